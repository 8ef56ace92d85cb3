#pragma once
// Where the toolkit tells its accessibility tree that something changed. While no
// assistive technology reads the tree the observer is null, and each hook costs one
// test of it.

namespace ui {
class CControlUI;
}

namespace ui::accessibility {

class ToolkitObserver {
public:
    // Something an assistive technology may see changed: a control's text, state or
    // place, the focus, a window shown, hidden, enabled or focused.
    virtual void TreeChanged() = 0;
    // The control and what it holds leave the tree (to be deleted, or being deleted):
    // nothing may touch them afterwards.
    virtual void ControlGone(CControlUI* control) = 0;

protected:
    ~ToolkitObserver() = default;
};

extern ToolkitObserver* g_observer;
extern bool g_framePresented;

inline void OnTreeChanged() {
    if (g_observer) g_observer->TreeChanged();
}

inline void OnControlGone(CControlUI* control) {
    if (g_observer) g_observer->ControlGone(control);
}

// Asking the desktop whether an assistive technology runs waits for the first frame, so
// start-up never pays for it.
void FirstFramePresented();
inline void OnFramePresented() {
    if (!g_framePresented) FirstFramePresented();
}

}  // namespace ui::accessibility
