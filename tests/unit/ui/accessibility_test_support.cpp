/*
 * Records what an accessibility tree reports and keeps a copy of the tree built from those reports
 * alone, so tests can check that the reports are complete. Mirror takes the starting copy,
 * ChildAdded and ChildRemoved keep it up to date, and CompareWith sets it against the live tree.
 * Every report is also written to events as a line of text. QueueHost holds jobs back until a test
 * runs them.
 */
#include "accessibility_test_support.h"

#include <algorithm>

namespace uitest {

using namespace ui::accessibility;

// Expects a single flag; a combination of flags is not in the table and gives "?".
std::string StateName(uint32_t s) {
    static const std::map<uint32_t, std::string> names = {
        {state::kShowing, "showing"},       {state::kVisible, "visible"},
        {state::kEnabled, "enabled"},       {state::kSensitive, "sensitive"},
        {state::kFocusable, "focusable"},   {state::kFocused, "focused"},
        {state::kSelectable, "selectable"}, {state::kSelected, "selected"},
        {state::kEditable, "editable"},     {state::kSingleLine, "single-line"},
        {state::kMultiLine, "multi-line"},  {state::kActive, "active"},
        {state::kModal, "modal"},           {state::kReadOnly, "read-only"},
        {state::kIconified, "iconified"},
    };
    auto it = names.find(s);
    return it == names.end() ? "?" : it->second;
}

void RecordingBridge::CopySubtree(Toolkit& toolkit, NodeId id) {
    copy[id] = toolkit.Children(id);
    // Deeper calls add entries to copy while this loop walks one of its lists, so copy must be a
    // container whose elements stay put on insertion.
    for (NodeId child : copy[id]) CopySubtree(toolkit, child);
}

void RecordingBridge::Mirror(Toolkit& toolkit) {
    m_toolkit = &toolkit;
    copy.clear();
    CopySubtree(toolkit, toolkit.Application());
}

// An empty result means the two agree. The walk follows the live tree, so entries left over from
// removed nodes do not count as differences.
std::string RecordingBridge::CompareWith(Toolkit& toolkit) const {
    std::string difference;
    std::function<void(NodeId)> visit = [&](NodeId id) {
        auto it = copy.find(id);
        const std::vector<NodeId> actual = toolkit.Children(id);
        if (it == copy.end() || it->second != actual) {
            if (difference.empty()) difference = "children of " + std::to_string(id) + " differ";
            return;
        }
        for (NodeId child : actual) visit(child);
    };
    visit(toolkit.Application());
    return difference;
}

void RecordingBridge::ChildAdded(NodeId parent, int index, NodeId child) {
    events.push_back("add " + std::to_string(parent) + "[" + std::to_string(index) + "] " + std::to_string(child));
    auto& children = copy[parent];
    // An index equal to the size is valid and appends. A bad one is recorded as an event and
    // leaves the copy's list unchanged.
    if (index < 0 || index > static_cast<int>(children.size())) {
        events.push_back("bad add index");
        return;
    }
    children.insert(children.begin() + index, child);
    // A reader reads a new subtree when it learns of it.
    if (m_toolkit) {
        std::function<void(NodeId)> read = [&](NodeId id) {
            copy[id] = m_toolkit->Children(id);
            for (NodeId c : copy[id]) read(c);
        };
        read(child);
    }
}

void RecordingBridge::ChildRemoved(NodeId parent, int index, NodeId child) {
    events.push_back("remove " + std::to_string(parent) + "[" + std::to_string(index) + "] " + std::to_string(child));
    auto& children = copy[parent];
    // Here the index must be below the size and also hold the very child named, which catches
    // removals reported in the wrong order.
    if (index < 0 || index >= static_cast<int>(children.size()) || children[index] != child) {
        events.push_back("bad remove index");
        return;
    }
    children.erase(children.begin() + index);
}

void RecordingBridge::StateChanged(NodeId id, uint32_t s, bool on) {
    events.push_back("state " + std::to_string(id) + " " + StateName(s) + (on ? " on" : " off"));
}

void RecordingBridge::TextRemoved(NodeId id, int position, const std::string& text) {
    events.push_back("text " + std::to_string(id) + " -" + std::to_string(position) + " " + text);
}

void RecordingBridge::TextInserted(NodeId id, int position, const std::string& text) {
    events.push_back("text " + std::to_string(id) + " +" + std::to_string(position) + " " + text);
}

void RecordingBridge::CaretMoved(NodeId id, int offset) {
    events.push_back("caret " + std::to_string(id) + " " + std::to_string(offset));
}

void RecordingBridge::Window(NodeId id, WindowEvent event) {
    // Indexed by the event's numeric value, so the names must stay in the order of WindowEvent.
    static const char* const kNames[] = {"create", "destroy", "activate", "deactivate"};
    events.push_back(std::string("window ") + std::to_string(id) + " " + kNames[static_cast<int>(event)]);
}

void QueueHost::RunJobs() {
    std::vector<std::function<void()>> running;
    // Jobs queued by a running job land in the emptied queue and wait for the next call, and the
    // loop's own list is never changed while it runs.
    running.swap(jobs);
    for (auto& job : running) job();
}

}  // namespace uitest
