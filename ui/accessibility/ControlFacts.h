#pragma once
// What one control is to an assistive technology: whether it is shown to one at all, its
// role, name, text, value, actions and the states it has of itself. Layout containers
// and decoration (spacers, pictures without text) are left out; their children stand in
// their place.

#include <string>
#include <vector>

#include "ui/accessibility/Bridge.h"

namespace ui {
class CControlUI;
}

namespace ui::accessibility {

struct ControlFacts {
    Role role = Role::Label;
    std::u16string name;
    std::u16string description;
    bool hasText = false;
    std::u16string text;  // a password field's is one bullet per character
    int caret = 0, selectionStart = 0, selectionEnd = 0;
    bool hasValue = false;
    ValueInfo value;
    std::vector<std::string> actions;
    // Of the control and its ancestors alone; showing and focus depend on the window.
    uint32_t states = 0;
};

// False for a control an assistive technology is not shown (its children may be). A
// label without text is not shown either, but its facts are filled in.
bool DescribeControl(CControlUI* control, ControlFacts* facts);

// Whether a later sibling in the same container lies wholly over the control and paints,
// so that nothing of it shows (the panels of a dialog stacked in one place).
bool IsCoveredBySibling(const CControlUI* control);

// The texts of the labels nearest before the control: of the closest preceding sibling,
// of its parent's or further up, that holds any; joined by ", ". Empty when none is.
std::u16string LabelNextTo(const CControlUI* control);

}  // namespace ui::accessibility
