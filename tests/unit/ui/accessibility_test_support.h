#pragma once
// A bridge that records what the accessibility tree tells it and keeps a reader's copy of
// the tree from those events alone, and a host that runs the tree's work when asked.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ui/accessibility/AccessibleTree.h"

namespace uitest {

class RecordingBridge : public ui::accessibility::Bridge {
public:
    using NodeId = ui::accessibility::NodeId;

    // Starts the copy from what the tree answers now.
    void Mirror(ui::accessibility::Toolkit& toolkit);
    // The copy's children of every object against the tree's: empty when they agree,
    // else the first object that differs.
    std::string CompareWith(ui::accessibility::Toolkit& toolkit) const;

    std::vector<std::string> events;
    std::map<NodeId, std::vector<NodeId>> copy;

    void ChildAdded(NodeId parent, int index, NodeId child) override;
    void ChildRemoved(NodeId parent, int index, NodeId child) override;
    void Forget(NodeId id) override { events.push_back("forget " + std::to_string(id)); }
    void StateChanged(NodeId id, uint32_t state, bool on) override;
    void NameChanged(NodeId id) override { events.push_back("name " + std::to_string(id)); }
    void DescriptionChanged(NodeId id) override { events.push_back("description " + std::to_string(id)); }
    void TextRemoved(NodeId id, int position, const std::string& text) override;
    void TextInserted(NodeId id, int position, const std::string& text) override;
    void CaretMoved(NodeId id, int offset) override;
    void ValueChanged(NodeId id) override { events.push_back("value " + std::to_string(id)); }
    void Window(NodeId id, ui::accessibility::WindowEvent event) override;
    void Dispatch() override {}

private:
    void CopySubtree(ui::accessibility::Toolkit& toolkit, NodeId id);
    ui::accessibility::Toolkit* m_toolkit = nullptr;
};

class QueueHost : public ui::accessibility::TreeHost {
public:
    void ScheduleRefresh() override { ++refreshes; }
    void ScheduleDispatch() override {}
    void Post(std::function<void()> work) override { jobs.push_back(std::move(work)); }
    void RunJobs();

    int refreshes = 0;
    std::vector<std::function<void()>> jobs;
};

// Name of a state bit as the events spell it ("focused", "showing", ...).
std::string StateName(uint32_t state);

}  // namespace uitest
