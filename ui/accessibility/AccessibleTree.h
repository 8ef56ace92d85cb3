#pragma once
// The toolkit's windows and controls as an assistive technology sees them: a snapshot of
// the exposed objects, brought up to date by Refresh, which tells the bridge every
// difference as events. Queries answer from the snapshot, so what a reader is told and
// what it reads back always agree; actions and edits act on the live controls.

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/window.h"
#include "ui/accessibility/Bridge.h"
#include "ui/accessibility/Hooks.h"

namespace ui {
class CControlUI;
class CPaintManagerUI;
}  // namespace ui

namespace ui::accessibility {

// What the tree needs of the thread it lives on.
class TreeHost {
public:
    // Have Refresh called soon, from the message loop.
    virtual void ScheduleRefresh() = 0;
    // Any thread: have the bridge's Dispatch called soon.
    virtual void ScheduleDispatch() = 0;
    // Run work from the message loop, after the current message.
    virtual void Post(std::function<void()> work) = 0;

protected:
    ~TreeHost() = default;
};

class AccessibleTree final : public Toolkit, public ToolkitObserver {
public:
    AccessibleTree(TreeHost* host, std::u16string applicationName);
    ~AccessibleTree();
    AccessibleTree(const AccessibleTree&) = delete;
    AccessibleTree& operator=(const AccessibleTree&) = delete;

    // Events go to the bridge from the next Refresh on; null stops them.
    void SetBridge(Bridge* bridge) { m_bridge = bridge; }
    void Refresh();
    // Tells the bridge which window is active and what has the focus, as if it had just
    // happened: a reader that arrives late learns where the user is.
    void AnnounceFocus();
    void RefreshIfChanged() {
        if (m_changed) Refresh();
    }

    // The object standing for a control or a window, 0 when none is exposed.
    NodeId IdOf(const CControlUI* control) const;
    NodeId IdOf(plat::HWND hwnd) const;

    // Toolkit
    NodeId Application() override { return kApplicationId; }
    bool Describe(NodeId id, NodeInfo* info) override;
    std::vector<NodeId> Children(NodeId id) override;
    ScreenRect Extents(NodeId id) override;
    std::string Text(NodeId id) override;
    int CaretOffset(NodeId id) override;
    bool Selection(NodeId id, int* start, int* end) override;
    bool SetSelection(NodeId id, int start, int end) override;
    bool InsertText(NodeId id, int position, const std::string& text) override;
    bool DeleteText(NodeId id, int start, int end) override;
    bool SetTextContents(NodeId id, const std::string& text) override;
    bool DoAction(NodeId id, int index) override;
    bool GetValue(NodeId id, ValueInfo* value) override;
    bool SetValue(NodeId id, double value) override;
    bool GrabFocus(NodeId id) override;
    void RequestDispatch() override { m_host->ScheduleDispatch(); }

    // ToolkitObserver
    void TreeChanged() override;
    void ControlGone(CControlUI* control) override;

    // One exposed object as last seen (AccessibleTreeNode.h).
    struct Node;
    using Snapshot = std::unordered_map<NodeId, Node>;

private:
    Snapshot Build();
    void BuildWindow(plat::HWND hwnd, CPaintManagerUI* manager, Snapshot* nodes);
    void Walk(CControlUI* control, NodeId parent, plat::HWND hwnd, CPaintManagerUI* manager, bool windowShowing,
              Snapshot* nodes);
    NodeId ControlId(CControlUI* control);
    NodeId WindowId(plat::HWND hwnd);
    const Node* Find(NodeId id) const;
    // The live control of an exposed object that input can reach now, else null.
    CControlUI* Reachable(NodeId id) const;
    // Types text into the focused field as a person would, at its caret.
    bool Type(CControlUI* control, const std::u16string& text);
    // Whether the control is alive and has its window's focus.
    bool HoldsFocus(const CControlUI* control) const;

    TreeHost* m_host;
    std::u16string m_applicationName;
    Bridge* m_bridge = nullptr;
    std::unique_ptr<Snapshot> m_nodes;
    std::unordered_map<const CControlUI*, NodeId> m_controlIds;
    std::unordered_map<plat::HWND, NodeId> m_windowIds;
    NodeId m_nextId = kApplicationId + 1;
    bool m_changed = true;
    bool m_refreshScheduled = false;
};

}  // namespace ui::accessibility
