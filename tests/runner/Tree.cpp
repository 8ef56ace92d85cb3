/*
 * Searches control trees depth-first, by name for a control and by address for its ancestors.
 */
#include "tests/runner/Tree.h"

namespace scenario {

const Control* FindFirst(const Control& root, const std::string& name) {
    if (root.name == name) return &root;
    for (const Control& child : root.children)
        if (const Control* found = FindFirst(child, name)) return found;
    return nullptr;
}

namespace {

// A node is pushed before its children are tried and popped when they all fail, leaving only the
// chain that leads to control. The control itself is not pushed.
bool PathTo(const Control& from, const Control* control, std::vector<const Control*>* path) {
    if (&from == control) return true;
    path->push_back(&from);
    for (const Control& child : from.children)
        if (PathTo(child, control, path)) return true;
    path->pop_back();
    return false;
}

}  // namespace

std::vector<const Control*> AncestorsOf(const Control& root, const Control* control) {
    std::vector<const Control*> path;
    PathTo(root, control, &path);
    return path;
}

}  // namespace scenario
