#pragma once
// Whether and when the toolkit shows its windows to assistive technologies. Nothing is
// loaded at start-up: after the first frame the desktop is asked (or TESSALY_A11Y
// decides: 1 always, 0 never), and only a yes loads the bridge module, builds the tree
// and puts it on the accessibility bus.

namespace ui::accessibility {

class AccessibleTree;

// Class of the message-only window through which the bridge's work reaches the loop.
inline constexpr const char* kRelayClass = "TessalyAccessibilityRelay";

// On the UI thread: loads the bridge now, if it is not loaded yet. False when it cannot
// be (no module, no accessibility bus).
bool Activate();
// On the UI thread: takes the tree off the bus and stops asking the desktop.
void Deactivate();
// The tree while the bridge is loaded, else null.
AccessibleTree* ActiveTree();

}  // namespace ui::accessibility
