#include "ui/Inspect.h"

#include <cairo.h>
#include <nlohmann/json.hpp>

#include "ui/Control.h"
#include "ui/List.h"
#include "ui/PaintManager.h"
#include "ui/Progress.h"
#include "ui/RichEdit.h"
#include "ui/Utf.h"

namespace ui::inspect {
namespace {

bool ShownInTree(const CControlUI* c) {
    for (; c; c = c->GetParent()) {
        if (!c->IsSelfVisible()) return false;
    }
    return true;
}

nlohmann::json ToJson(const ControlState& s) {
    nlohmann::json j = {
        {"name", ToUtf8(s.name)},
        {"kind", ToUtf8(s.kind)},
        {"text", ToUtf8(s.text)},
        {"tooltip", ToUtf8(s.toolTip)},
        {"bkimage", ToUtf8(s.bkImage)},
        {"userdata", ToUtf8(s.userData)},
        {"visible", s.visible},
        {"shown", s.shown},
        {"enabled", s.enabled},
        {"focused", s.focused},
        {"pos", {s.pos.left, s.pos.top, s.pos.right, s.pos.bottom}},
    };
    if (s.kind == u"RichEditUI") {
        j["password"] = s.password;
        j["tipvalue"] = ToUtf8(s.tipValue);
    }
    if (s.hasValue) j["value"] = s.value, j["min"] = s.minValue, j["max"] = s.maxValue;
    if (s.isList) j["cursel"] = s.curSel, j["count"] = s.itemCount;
    if (!s.children.empty()) {
        nlohmann::json children = nlohmann::json::array();
        for (const auto& c : s.children) children.push_back(ToJson(c));
        j["children"] = std::move(children);
    }
    return j;
}

cairo_status_t AppendPng(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

CPaintManagerUI* ManagerOf(plat::HWND hwnd) { return CPaintManagerUI::FromWindow(hwnd); }

ControlState Describe(const CControlUI* control, bool withChildren) {
    ControlState s;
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
    s.shown = c->IsVisible() && ShownInTree(c) && manager && manager->GetPaintWindow() && plat::IsWindowVisible(manager->GetPaintWindow());
    s.enabled = c->IsEnabled();
    s.focused = c->IsFocused();
    s.pos = c->GetPos();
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
    if (withChildren) {
        for (int i = 0; i < c->GetChildCount(); ++i) s.children.push_back(Describe(c->GetChildAt(i), true));
    }
    return s;
}

bool Snapshot(plat::HWND hwnd, ControlState* root) {
    CPaintManagerUI* manager = ManagerOf(hwnd);
    if (!manager || !manager->GetRoot()) return false;
    manager->UpdateLayout();
    *root = Describe(manager->GetRoot(), true);
    return true;
}

std::string SnapshotJson(plat::HWND hwnd) {
    ControlState root;
    if (!Snapshot(hwnd, &root)) return {};
    plat::RECT rc;
    plat::GetWindowRect(hwnd, &rc);
    nlohmann::json window = {
        {"class", plat::GetClassName(hwnd)},
        {"title", ToUtf8(plat::GetWindowText(hwnd))},
        {"x", rc.left},
        {"y", rc.top},
        {"width", rc.right - rc.left},
        {"height", rc.bottom - rc.top},
        {"visible", plat::IsWindowVisible(hwnd)},
        {"enabled", plat::IsWindowEnabled(hwnd)},
    };
    CPaintManagerUI* manager = ManagerOf(hwnd);
    if (CControlUI* focus = manager->GetFocus()) window["focus"] = ToUtf8(focus->GetName().str());
    if (!manager->GetShownToolTip().IsEmpty()) window["tooltip"] = ToUtf8(manager->GetShownToolTip().str());
    return nlohmann::json{{"window", window}, {"root", ToJson(root)}}.dump();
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
    plat::RECT rc;
    if (!manager || !plat::GetWindowRect(hwnd, &rc) || rc.right <= rc.left || rc.bottom <= rc.top) return false;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, rc.right - rc.left, rc.bottom - rc.top);
    cairo_t* cr = cairo_create(surface);
    manager->RenderFrame(cr);
    cairo_destroy(cr);
    png->clear();
    bool ok = cairo_surface_write_to_png_stream(surface, AppendPng, png) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
}

}  // namespace ui::inspect
