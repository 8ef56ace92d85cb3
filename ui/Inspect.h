#pragma once
// Looking into the toolkit's windows from outside, for automation and tests: each
// control's state, and the current frame as pixels or PNG.

#include <string>

#include "platform/window.h"
#include "ui/Geometry.h"

typedef struct _cairo cairo_t;

namespace ui {

class CControlUI;
class CPaintManagerUI;

namespace inspect {

struct ControlState {
    std::u16string name;
    std::u16string kind;  // the class: "ButtonUI", "RichEditUI", ...
    std::u16string text;  // what the control holds (a password field's real text)
    std::u16string toolTip;
    std::u16string tipValue;  // an edit's text shown while empty
    std::u16string bkImage;
    std::u16string userData;
    bool visible = false;  // its own flag
    bool shown = false;    // it and every ancestor visible, in a visible window
    bool enabled = false;
    bool focused = false;
    bool password = false;
    RECT pos{};             // window pixels
    bool hasValue = false;  // progress and slider
    int value = 0, minValue = 0, maxValue = 0;
    bool isList = false;
    int curSel = -1, itemCount = 0;
};

// The toolkit manager drawing that window, null when it draws none.
CPaintManagerUI* ManagerOf(plat::HWND hwnd);
// The state of one control.
ControlState Describe(const CControlUI* control);
// First control of that name in the window, null when none.
CControlUI* FindControl(plat::HWND hwnd, const char16_t* name);
// Renders the window's whole current frame into cr, in its pixels (at its scale).
bool RenderFrame(plat::HWND hwnd, cairo_t* cr);
// The window's current frame rendered afresh, as PNG bytes.
bool CaptureFramePng(plat::HWND hwnd, std::string* png);

}  // namespace inspect
}  // namespace ui
