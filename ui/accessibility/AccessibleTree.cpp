/*
 * Mirrors the toolkit's visible windows and controls as nodes keyed by id and answers lookups by
 * id. A reported change only marks the tree and asks the host for a refresh; Refresh then builds a
 * complete new snapshot, swaps it in and has the differences sent to the bridge. Ids live in two
 * maps outside the snapshots, so an object keeps its id from one refresh to the next. Nodes also
 * hold raw pointers to live controls, which is why ControlGone must run before a control's memory
 * goes.
 */
#include "ui/accessibility/AccessibleTree.h"

#include <algorithm>

#include "platform/native_window.h"
#include "platform/utf8.h"
#include "ui/PaintManager.h"
#include "ui/accessibility/AccessibleTreeNode.h"
#include "ui/accessibility/ControlFacts.h"
#include "ui/accessibility/TextOffsets.h"
#include "ui/automation/AutomationRequests.h"

namespace ui::accessibility {

namespace {

// A modal window disables its owner while it runs.
bool IsModal(plat::HWND hwnd) {
    const plat::HWND owner = plat::GetWindowOwner(hwnd);
    return owner && !plat::IsWindowEnabled(owner);
}

// Having an owner is enough to count as a dialog; the class test adds unowned windows of the
// system's dialog class.
bool IsDialog(plat::HWND hwnd) { return plat::GetWindowOwner(hwnd) || plat::GetClassName(hwnd) == "#32770"; }

// Window pixels to the screen's.
ScreenRect OnScreen(plat::HWND hwnd, const RECT& rc) {
    plat::RECT window;
    if (IsEmptyRect(rc) || !plat::GetWindowRect(hwnd, &window)) return {};
    // With the window at (100, 50), a rectangle from (10, 20) to (60, 40) becomes x 110, y 70,
    // width 50, height 20.
    return {window.left + rc.left, window.top + rc.top, Width(rc), Height(rc)};
}

}  // namespace

// The application node exists from the start, so its id can be looked up before the first Refresh.
AccessibleTree::AccessibleTree(TreeHost* host, std::u16string applicationName)
    : m_host(host), m_applicationName(std::move(applicationName)), m_nodes(std::make_unique<Snapshot>()) {
    Node& app = (*m_nodes)[kApplicationId];
    app.role = Role::Application;
    app.name = m_applicationName;
}

// Defined here because Node is incomplete in the header, and destroying the snapshot needs the
// full type.
AccessibleTree::~AccessibleTree() = default;

NodeId AccessibleTree::IdOf(const CControlUI* control) const {
    auto it = m_controlIds.find(control);
    // An id can outlast its node, for instance while the control is hidden, so the current
    // snapshot is checked too.
    return it != m_controlIds.end() && m_nodes->count(it->second) ? it->second : 0;
}

NodeId AccessibleTree::IdOf(plat::HWND hwnd) const {
    auto it = m_windowIds.find(hwnd);
    return it != m_windowIds.end() && m_nodes->count(it->second) ? it->second : 0;
}

NodeId AccessibleTree::ControlId(CControlUI* control) {
    // An existing entry is left as it is, so a control that was hidden comes back under its old
    // id. Windows draw from the same counter, which keeps the two kinds of id apart.
    auto [it, added] = m_controlIds.try_emplace(control, m_nextId);
    if (added) ++m_nextId;
    return it->second;
}

NodeId AccessibleTree::WindowId(plat::HWND hwnd) {
    auto [it, added] = m_windowIds.try_emplace(hwnd, m_nextId);
    if (added) ++m_nextId;
    return it->second;
}

const AccessibleTree::Node* AccessibleTree::Find(NodeId id) const {
    auto it = m_nodes->find(id);
    return it == m_nodes->end() ? nullptr : &it->second;
}

void AccessibleTree::TreeChanged() {
    m_changed = true;
    // Further changes before the next Refresh share the request already made: ten changes in a row
    // call ScheduleRefresh once.
    if (m_refreshScheduled) return;
    m_refreshScheduled = true;
    m_host->ScheduleRefresh();
}

void AccessibleTree::ControlGone(CControlUI* control) {
    // Called in a control's last destructor too, where it has no children any more.
    for (int i = 0; i < control->GetChildCount(); ++i) {
        if (CControlUI* child = control->GetChildAt(i)) ControlGone(child);
    }
    auto it = m_controlIds.find(control);
    if (it == m_controlIds.end()) return;
    // The node itself stays until the next Refresh, which needs it to report the removal; without
    // its control, Reachable refuses it.
    if (auto node = m_nodes->find(it->second); node != m_nodes->end()) node->second.control = nullptr;
    // A new control may be allocated at the same address, and must not inherit this id.
    m_controlIds.erase(it);
    TreeChanged();
}

void AccessibleTree::Refresh() {
    // Both flags are cleared before Build, so a change reported while it runs schedules another
    // refresh instead of being lost.
    m_changed = false;
    m_refreshScheduled = false;
    auto next = std::make_unique<Snapshot>(Build());
    // From here next holds the old snapshot, hence its place as the "before" argument below.
    std::swap(m_nodes, next);
    // Windows that are gone keep no id: their handles mean nothing any more.
    std::erase_if(m_windowIds, [](const auto& entry) { return !plat::IsWindow(entry.first); });
    // Answers given while the events go out already come from the new snapshot.
    if (m_bridge) ReportDifferences(*next, *m_nodes, m_bridge);
}

void AccessibleTree::AnnounceFocus() {
    if (!m_bridge) return;
    for (NodeId window : Children(kApplicationId)) {
        if (!(Find(window)->states & state::kActive)) continue;
        m_bridge->Window(window, WindowEvent::Activate);
        m_bridge->StateChanged(window, state::kActive, true);
    }
    for (const auto& [id, node] : *m_nodes) {
        // A node whose control has gone since the snapshot was built is skipped.
        if (node.control && (node.states & state::kFocused)) m_bridge->StateChanged(id, state::kFocused, true);
    }
}

AccessibleTree::Snapshot AccessibleTree::Build() {
    Snapshot nodes;
    Node& app = nodes[kApplicationId];
    app.role = Role::Application;
    app.name = m_applicationName;
    std::vector<std::pair<NodeId, plat::HWND>> windows;
    for (plat::HWND hwnd : plat::EnumTopLevelWindows()) {
        // Windows without a paint manager are not the toolkit's own and stay out of the tree.
        if (CPaintManagerUI::FromWindow(hwnd) && plat::IsWindowVisible(hwnd))
            windows.emplace_back(WindowId(hwnd), hwnd);
    }
    // In the order they were first shown: raising a window does not reorder the tree.
    std::sort(windows.begin(), windows.end());
    for (const auto& [id, hwnd] : windows) {
        nodes[kApplicationId].children.push_back(id);
        BuildWindow(hwnd, CPaintManagerUI::FromWindow(hwnd), &nodes);
    }
    return nodes;
}

void AccessibleTree::BuildWindow(plat::HWND hwnd, CPaintManagerUI* manager, Snapshot* nodes) {
    const NodeId id = WindowId(hwnd);
    Node& window = (*nodes)[id];
    window.parent = kApplicationId;
    window.hwnd = hwnd;
    window.role = IsDialog(hwnd) ? Role::Dialog : Role::Frame;
    window.name = plat::GetWindowText(hwnd);
    const bool iconic = plat::IsIconic(hwnd);
    window.states = state::kVisible | (iconic ? state::kIconified : state::kShowing);
    // A window disabled behind a modal one stays in the tree but loses both of these states.
    if (plat::IsWindowEnabled(hwnd)) window.states |= state::kEnabled | state::kSensitive;
    if (plat::GetFocus() == hwnd) window.states |= state::kActive;
    if (IsModal(hwnd)) window.states |= state::kModal;
    // Positions as the next frame will show them.
    manager->UpdateLayout();
    // Controls of a minimised window are still walked, but none of them is marked as showing.
    if (CControlUI* root = manager->GetRoot()) Walk(root, id, hwnd, manager, !iconic, nodes);
}

// Adds the control and its subtree in child order. A control that is not described gets no node,
// and its children attach to the nearest exposed ancestor: two labels in a plain panel directly
// under the root become children of whatever node the panel would have had.
void AccessibleTree::Walk(CControlUI* control, NodeId parent, plat::HWND hwnd, CPaintManagerUI* manager,
                          bool windowShowing, Snapshot* nodes) {
    // Leaves out the whole subtree, not just this control.
    if (!control->IsSelfVisible() || IsCoveredBySibling(control)) return;
    ControlFacts facts;
    NodeId here = parent;
    // A status line that empties for a moment stays the object a reader follows; it only
    // stops showing until its next text.
    const bool described = DescribeControl(control, &facts);
    // Only a label that already has an id qualifies; one that has been empty since it was created
    // stays out.
    const bool emptied = !described && facts.role == Role::Label && facts.hasText && m_controlIds.count(control);
    if (described || emptied) {
        here = ControlId(control);
        (*nodes)[parent].children.push_back(here);
        Node& node = (*nodes)[here];
        node.parent = parent;
        node.role = facts.role;
        node.name = std::move(facts.name);
        node.description = std::move(facts.description);
        node.hasText = facts.hasText;
        node.text = std::move(facts.text);
        node.caret = facts.caret;
        node.selectionStart = facts.selectionStart;
        node.selectionEnd = facts.selectionEnd;
        node.hasValue = facts.hasValue;
        node.value = facts.value;
        node.actions = std::move(facts.actions);
        node.states = facts.states | state::kVisible;
        // Showing needs a window that is not minimised, text that has not emptied, and some part
        // of the control left visible.
        if (windowShowing && !emptied && !IsEmptyRect(automation::VisibleRect(control))) node.states |= state::kShowing;
        // A click focuses labels too; readers are told of the focus of what can take it.
        if ((node.states & state::kFocusable) && manager->GetFocus() == control && plat::GetFocus() == hwnd) {
            node.states |= state::kFocused;
        }
        node.control = control;
        node.hwnd = hwnd;
    }
    for (int i = 0; i < control->GetChildCount(); ++i) {
        if (CControlUI* child = control->GetChildAt(i)) Walk(child, here, hwnd, manager, windowShowing, nodes);
    }
}

// --- reading -------------------------------------------------------------------------

bool AccessibleTree::Describe(NodeId id, NodeInfo* info) {
    const Node* node = Find(id);
    if (!node) return false;
    info->parent = node->parent;
    // Stays -1 for a node whose parent is not in the snapshot.
    info->indexInParent = -1;
    if (const Node* parent = Find(node->parent)) {
        auto it = std::find(parent->children.begin(), parent->children.end(), id);
        info->indexInParent = static_cast<int>(it - parent->children.begin());
    }
    info->role = node->role;
    info->name = plat::ToUtf8Replacing(node->name);
    info->description = plat::ToUtf8Replacing(node->description);
    info->states = node->states;
    info->hasText = node->hasText;
    info->hasValue = node->hasValue;
    info->actions = node->actions;
    return true;
}

std::vector<NodeId> AccessibleTree::Children(NodeId id) {
    const Node* node = Find(id);
    return node ? node->children : std::vector<NodeId>{};
}

ScreenRect AccessibleTree::Extents(NodeId id) {
    const Node* node = Find(id);
    if (!node || !node->hwnd || !plat::IsWindow(node->hwnd)) return {};
    // No control means either a window or a control that has gone; the role tells them apart, and
    // the latter gets an empty rectangle.
    if (!node->control) {
        if (node->role != Role::Frame && node->role != Role::Dialog) return {};
        plat::RECT rc;
        plat::GetWindowRect(node->hwnd, &rc);
        return {rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top};
    }
    // Read from the live control, so a move shows here without waiting for a Refresh.
    return OnScreen(node->hwnd, node->control->GetPos());
}

std::string AccessibleTree::Text(NodeId id) {
    const Node* node = Find(id);
    return node && node->hasText ? plat::ToUtf8Replacing(node->text) : std::string();
}

int AccessibleTree::CaretOffset(NodeId id) {
    const Node* node = Find(id);
    // The node keeps the caret as an index into its UTF-16 text, converted here to the offset
    // readers use.
    return node && node->hasText ? CharacterOffset(node->text, node->caret) : 0;
}

bool AccessibleTree::Selection(NodeId id, int* start, int* end) {
    const Node* node = Find(id);
    // A bare caret, where start equals end, is no selection, and the outputs are left untouched.
    if (!node || !node->hasText || node->selectionStart == node->selectionEnd) return false;
    *start = CharacterOffset(node->text, node->selectionStart);
    *end = CharacterOffset(node->text, node->selectionEnd);
    return true;
}

bool AccessibleTree::GetValue(NodeId id, ValueInfo* value) {
    const Node* node = Find(id);
    if (!node || !node->hasValue) return false;
    *value = node->value;
    return true;
}

// Judges by the live state, not the snapshot's. Callers that run handlers between steps, as
// DoAction does, must ask again after each step, since a handler can hide, disable or destroy the
// control.
CControlUI* AccessibleTree::Reachable(NodeId id) const {
    const Node* node = Find(id);
    if (!node || !node->control || !plat::IsWindow(node->hwnd) || !plat::IsWindowEnabled(node->hwnd)) return nullptr;
    CControlUI* control = node->control;
    for (const CControlUI* c = control; c; c = c->GetParent()) {
        // Ancestors count as well: a button in a disabled or hidden panel cannot be reached even
        // if it is enabled itself.
        if (!c->IsSelfVisible() || !c->IsEnabled()) return nullptr;
    }
    return control;
}

}  // namespace ui::accessibility
