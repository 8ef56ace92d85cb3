/*
 * Gives callers a view of a window's interface: the state of single controls as plain values, and
 * its frame as drawn. The functions that take a window handle go through its paint manager and
 * give null or false when there is none. Describe needs only a control and copies what it reads
 * into a ControlState.
 */
#include "ui/Inspect.h"

#include <cairo.h>

#include "ui/Control.h"
#include "ui/List.h"
#include "ui/PaintManager.h"
#include "ui/Progress.h"
#include "ui/RichEdit.h"

namespace ui::inspect {
namespace {

bool ShownInTree(const CControlUI* c) {
    // One hidden ancestor is enough to hide the control; reaching the root without finding one
    // means shown.
    for (; c; c = c->GetParent()) {
        if (!c->IsSelfVisible()) return false;
    }
    return true;
}

// Cairo delivers the PNG in chunks, in order, so each is appended to the string passed as closure.
cairo_status_t AppendPng(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

CPaintManagerUI* ManagerOf(plat::HWND hwnd) { return CPaintManagerUI::FromWindow(hwnd); }

ControlState Describe(const CControlUI* control) {
    ControlState s;
    // A null control gives the default state, so the result of a failed FindControl can be passed
    // straight in.
    if (!control) return s;
    auto* c = const_cast<CControlUI*>(control);
    s.name = c->GetName().str();
    s.kind = c->GetClass();
    s.text = c->GetText().str();
    s.toolTip = c->GetToolTip().str();
    s.bkImage = c->GetBkImage().str();
    s.userData = c->GetUserData().str();
    s.visible = c->IsSelfVisible();
    CPaintManagerUI* manager = c->GetManager();
    // Unlike visible, which is the control's own flag, this also needs its ancestors, a manager
    // and a window that is itself visible.
    s.shown = c->IsVisible() && ShownInTree(c) && manager && manager->GetPaintWindow() &&
              plat::IsWindowVisible(manager->GetPaintWindow());
    s.enabled = c->IsEnabled();
    s.focused = c->IsFocused();
    s.pos = c->GetPos();
    // GetInterface gives null for other kinds of control, whose fields then keep their defaults.
    // The name asked for must match the type cast to.
    if (auto* edit = static_cast<CRichEditUI*>(c->GetInterface(u"RichEdit"))) {
        s.password = edit->IsPasswordMode();
        s.tipValue = edit->GetTipValue().str();
    }
    if (auto* progress = static_cast<CProgressUI*>(c->GetInterface(u"Progress"))) {
        s.hasValue = true;
        s.value = progress->GetValue();
        s.minValue = progress->GetMinValue();
        s.maxValue = progress->GetMaxValue();
    }
    if (auto* list = static_cast<CListUI*>(c->GetInterface(u"List"))) {
        s.isList = true;
        s.curSel = list->GetCurSel();
        s.itemCount = list->GetCount();
    }
    return s;
}

CControlUI* FindControl(plat::HWND hwnd, const char16_t* name) {
    CPaintManagerUI* manager = ManagerOf(hwnd);
    return manager ? manager->FindControl(name) : nullptr;
}

bool RenderFrame(plat::HWND hwnd, cairo_t* cr) {
    CPaintManagerUI* manager = ManagerOf(hwnd);
    if (!manager) return false;
    manager->RenderFrame(cr);
    return true;
}

bool CaptureFramePng(plat::HWND hwnd, std::string* png) {
    CPaintManagerUI* manager = ManagerOf(hwnd);
    if (!manager) return false;
    const SIZE size = manager->GetFramePixels();
    // A window without a frame size fails before png is touched, so the caller's string keeps its
    // content.
    if (size.cx <= 0 || size.cy <= 0) return false;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.cx, size.cy);
    cairo_t* cr = cairo_create(surface);
    manager->RenderFrame(cr);
    cairo_destroy(cr);
    // Cleared because AppendPng only adds; if writing fails midway, the string may hold part of an
    // image.
    png->clear();
    bool ok = cairo_surface_write_to_png_stream(surface, AppendPng, png) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
}

}  // namespace ui::inspect
