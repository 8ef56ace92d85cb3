#pragma once
// What the runner knows of the client's windows: the top-level windows and the control
// tree of each, as the automation interface reports them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace scenario {

struct Box {
    int x = 0, y = 0, width = 0, height = 0;
};

struct Control {
    std::string name;
    std::string kind;
    std::string text;
    std::string tooltip;             // hover hint
    std::optional<std::string> tip;  // an edit's placeholder; edits only
    std::string image;               // background image
    std::string userData;
    bool visible = true;  // its own flag
    bool shown = true;    // it and every ancestor visible
    bool enabled = true;  // its own flag
    bool usable = true;   // it and every ancestor enabled
    bool focused = false;
    int height = 0;                                // fixed height attribute
    Box box;                                       // position and size in the window
    std::optional<Box> visibleBox;                 // the part its containers leave showing, when reported
    std::optional<int> value, minValue, maxValue;  // sliders and progress bars
    std::optional<int> selection, count;           // lists
    std::vector<Control> children;
};

struct WindowInfo {
    uint64_t handle = 0;
    std::string className;
    std::string title;
    bool visible = true;
    bool enabled = true;
    bool toolkit = false;  // drawn by the toolkit, so it has a control tree
    Box box;
};

struct Snapshot {
    std::vector<WindowInfo> windows;  // in the order the interface lists them
    std::vector<Control> trees;       // one per window; empty root for non-toolkit ones
};

// Depth-first, parents before children.
template <typename F>
void ForEachControl(const Control& root, F&& visit) {
    visit(root);
    for (const Control& child : root.children) ForEachControl(child, visit);
}

const Control* FindFirst(const Control& root, const std::string& name);

// The controls from root down to the parent of control; empty when it lies elsewhere.
std::vector<const Control*> AncestorsOf(const Control& root, const Control* control);

}  // namespace scenario
