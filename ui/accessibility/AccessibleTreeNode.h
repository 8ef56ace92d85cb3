#pragma once
// One exposed object of the tree's snapshot (private to the tree's sources).

#include "ui/accessibility/AccessibleTree.h"

namespace ui::accessibility {

struct AccessibleTree::Node {
    NodeId parent = 0;
    std::vector<NodeId> children;
    Role role = Role::Label;
    std::u16string name;
    std::u16string description;
    bool hasText = false;
    std::u16string text;
    int caret = 0, selectionStart = 0, selectionEnd = 0;  // UTF-16 indices into text
    bool hasValue = false;
    ValueInfo value;
    std::vector<std::string> actions;
    uint32_t states = 0;
    // Null for the application and windows, and once the control is deleted.
    CControlUI* control = nullptr;
    // The window it lies on; a window's own.
    plat::HWND hwnd = nullptr;
};

// The events that turn the old snapshot into the new, in the order the bridge wants them.
void ReportDifferences(const std::unordered_map<NodeId, AccessibleTree::Node>& before,
                       const std::unordered_map<NodeId, AccessibleTree::Node>& after, Bridge* bridge);

}  // namespace ui::accessibility
