#pragma once
// Whether and when the toolkit shows its windows to assistive technologies. Nothing is
// loaded at start-up: after the first frame the desktop is asked (or TESSALY_A11Y
// decides: 1 always, 0 never), and only a yes loads the bridge module, builds the tree
// and puts it on the accessibility bus.

namespace ui::accessibility {

// Class of the message-only window through which the bridge's work reaches the loop.
inline constexpr const char* kRelayClass = "TessalyAccessibilityRelay";

// On the UI thread, at the toolkit's end: takes the tree off the bus and stops asking the
// desktop.
void Deactivate();

}  // namespace ui::accessibility
