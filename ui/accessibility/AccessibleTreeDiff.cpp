// Turning one snapshot into the next as events. A reader that keeps a copy of the tree
// (the bridge's cache, a screen reader's) follows them: removals go from the end of each
// child list, additions from the start, so every index is right when it is announced.

#include <functional>
#include <unordered_set>

#include "platform/utf8.h"
#include "ui/accessibility/AccessibleTreeNode.h"
#include "ui/accessibility/TextOffsets.h"

namespace ui::accessibility {
namespace {

using Snapshot = std::unordered_map<NodeId, AccessibleTree::Node>;

// Every id of the snapshot, parents before children, in reading order.
std::vector<NodeId> TreeOrder(const Snapshot& nodes) {
    std::vector<NodeId> order;
    std::function<void(NodeId)> visit = [&](NodeId id) {
        auto it = nodes.find(id);
        if (it == nodes.end()) return;
        order.push_back(id);
        for (NodeId child : it->second.children) visit(child);
    };
    visit(kApplicationId);
    return order;
}

// The objects that stay as they were placed: same parent, which stays too, and the same
// order among the siblings that stay. Anything else leaves and comes back new.
std::unordered_set<NodeId> Kept(const Snapshot& before, const Snapshot& after, const std::vector<NodeId>& order) {
    std::unordered_set<NodeId> kept{kApplicationId};
    for (NodeId id : order) {
        if (!kept.count(id)) continue;
        const auto& oldChildren = before.at(id).children;
        const auto& newChildren = after.at(id).children;
        auto stayingIn = [&](const std::vector<NodeId>& children, const Snapshot& other) {
            std::vector<NodeId> staying;
            for (NodeId child : children) {
                auto it = other.find(child);
                if (it != other.end() && it->second.parent == id) staying.push_back(child);
            }
            return staying;
        };
        const std::vector<NodeId> staying = stayingIn(newChildren, before);
        if (staying != stayingIn(oldChildren, after)) continue;  // reordered: all come back new
        kept.insert(staying.begin(), staying.end());
    }
    return kept;
}

bool IsWindow(const AccessibleTree::Node& node) { return node.role == Role::Frame || node.role == Role::Dialog; }

void ReportText(NodeId id, const std::u16string& was, const std::u16string& now, Bridge* bridge) {
    size_t prefix = 0;
    while (prefix < was.size() && prefix < now.size() && was[prefix] == now[prefix]) ++prefix;
    if (prefix > 0 && IsLeadSurrogate(was[prefix - 1])) --prefix;
    size_t suffix = 0;
    while (suffix < was.size() - prefix && suffix < now.size() - prefix &&
           was[was.size() - 1 - suffix] == now[now.size() - 1 - suffix]) {
        ++suffix;
    }
    if (suffix > 0 && IsTrailSurrogate(was[was.size() - suffix])) --suffix;
    const int position = CharacterOffset(was, static_cast<int>(prefix));
    const std::u16string removed = was.substr(prefix, was.size() - prefix - suffix);
    const std::u16string inserted = now.substr(prefix, now.size() - prefix - suffix);
    if (!removed.empty()) bridge->TextRemoved(id, position, plat::ToUtf8Replacing(removed));
    if (!inserted.empty()) bridge->TextInserted(id, position, plat::ToUtf8Replacing(inserted));
}

void ReportProperties(NodeId id, const AccessibleTree::Node& was, const AccessibleTree::Node& now, Bridge* bridge) {
    if (was.name != now.name) bridge->NameChanged(id);
    if (was.description != now.description) bridge->DescriptionChanged(id);
    if (now.hasText && was.text != now.text) ReportText(id, was.text, now.text, bridge);
    const bool field = now.role == Role::Text || now.role == Role::PasswordText;
    if (field && (was.text != now.text || was.caret != now.caret)) {
        bridge->CaretMoved(id, CharacterOffset(now.text, now.caret));
    }
    if (now.hasValue && (was.value.current != now.value.current || was.value.minimum != now.value.minimum ||
                         was.value.maximum != now.value.maximum)) {
        bridge->ValueChanged(id);
    }
}

// The changed states that the node now has (on) or has lost (off).
void ReportStates(NodeId id, const AccessibleTree::Node& node, uint32_t changed, bool on, Bridge* bridge) {
    for (int bit = 0; bit < state::kCount; ++bit) {
        const uint32_t s = 1u << bit;
        if (!(changed & s) || ((node.states & s) != 0) != on) continue;
        if (s == state::kActive && IsWindow(node))
            bridge->Window(id, on ? WindowEvent::Activate : WindowEvent::Deactivate);
        bridge->StateChanged(id, s, on);
    }
}

}  // namespace

void ReportDifferences(const Snapshot& before, const Snapshot& after, Bridge* bridge) {
    const std::vector<NodeId> oldOrder = TreeOrder(before);
    const std::vector<NodeId> newOrder = TreeOrder(after);
    const std::unordered_set<NodeId> kept = Kept(before, after, oldOrder);

    for (NodeId id : oldOrder) {
        if (!kept.count(id)) continue;
        const auto& children = before.at(id).children;
        for (size_t i = children.size(); i-- > 0;) {
            const NodeId child = children[i];
            if (kept.count(child)) continue;
            if (IsWindow(before.at(child))) bridge->Window(child, WindowEvent::Destroy);
            bridge->ChildRemoved(id, static_cast<int>(i), child);
        }
    }
    for (NodeId id : oldOrder) {
        if (!kept.count(id)) bridge->Forget(id);
    }
    for (NodeId id : newOrder) {
        if (!kept.count(id)) continue;
        const auto& children = after.at(id).children;
        for (size_t i = 0; i < children.size(); ++i) {
            const NodeId child = children[i];
            if (kept.count(child)) continue;
            bridge->ChildAdded(id, static_cast<int>(i), child);
            if (IsWindow(after.at(child))) bridge->Window(child, WindowEvent::Create);
        }
    }
    for (NodeId id : newOrder) {
        if (kept.count(id)) ReportProperties(id, before.at(id), after.at(id), bridge);
    }
    // What is lost goes first, so a reader never sees two objects focused at once; windows
    // before controls, so a dialog is active before its field takes the focus.
    for (bool on : {false, true}) {
        for (bool windows : {true, false}) {
            for (NodeId id : newOrder) {
                const AccessibleTree::Node& node = after.at(id);
                if (IsWindow(node) != windows) continue;
                if (kept.count(id)) {
                    ReportStates(id, node, before.at(id).states ^ node.states, on, bridge);
                } else if (on) {
                    // A new object tells only that it has the focus, or its window is active.
                    ReportStates(id, node, node.states & (state::kFocused | state::kActive), true, bridge);
                }
            }
        }
    }
}

}  // namespace ui::accessibility
