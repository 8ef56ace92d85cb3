// The "windows" and "tree" requests: what is on screen, as data.

#include <string_view>

#include "platform/native_window.h"
#include "ui/Inspect.h"
#include "ui/List.h"
#include "ui/PaintManager.h"
#include "ui/accessibility/Activation.h"
#include "ui/automation/AutomationRequests.h"

namespace ui::automation {

namespace {

// A modal window disables its owner while it runs.
bool IsModal(plat::HWND hwnd) {
    // Modality is inferred from the owner's state, so each visible window whose owner is disabled
    // reports as modal, and an ownerless window does not.
    const plat::HWND owner = plat::GetWindowOwner(hwnd);
    return owner && plat::IsWindowVisible(hwnd) && !plat::IsWindowEnabled(owner);
}

// Shared by both requests, so an entry of "windows" and the "window" of a tree have the same
// fields. A window without an owner gets a JSON null there, not a zero handle.
json DescribeWindow(plat::HWND hwnd) {
    plat::RECT rc;
    plat::GetWindowRect(hwnd, &rc);
    const plat::HWND owner = plat::GetWindowOwner(hwnd);
    return json{
        {"handle", HandleValue(hwnd)},
        {"class", plat::GetClassName(hwnd)},
        {"title", Utf8(plat::GetWindowText(hwnd))},
        {"visible", plat::IsWindowVisible(hwnd)},
        {"enabled", plat::IsWindowEnabled(hwnd)},
        {"modal", IsModal(hwnd)},
        {"owner", owner ? json(HandleValue(owner)) : json(nullptr)},
        {"toolkit", CPaintManagerUI::FromWindow(hwnd) != nullptr},
        {"x", rc.left},
        {"y", rc.top},
        {"width", rc.right - rc.left},
        {"height", rc.bottom - rc.top},
        {"scale", plat::GetWindowScale(hwnd)},
    };
}

// The layout element name: "ButtonUI" is written <Button>.
std::string Kind(std::u16string_view cls) {
    // The size test leaves a class named just "UI" alone, since cutting it would give an empty
    // kind. "ListUI" has six characters, passes and becomes "List".
    if (cls.size() > 2 && cls.substr(cls.size() - 2) == u"UI") {
        cls.remove_suffix(2);
    }
    return Utf8(std::u16string(cls));
}

// Builds the node for one control and recurses into its children, so the JSON nests as the control
// tree does. control must not be null.
json DescribeControl(CControlUI* control) {
    const inspect::ControlState s = inspect::Describe(control);
    json node{
        {"name", Utf8(s.name)},
        {"kind", Kind(s.kind)},
        {"text", Utf8(s.text)},
        {"tooltip", Utf8(s.toolTip)},
        {"visible", s.visible},
        {"effectiveVisible", s.shown},
        {"enabled", s.enabled},
        {"effectiveEnabled", IsEffectivelyEnabled(control)},
        {"focused", s.focused},
        {"bkimage", Utf8(s.bkImage)},
        {"userdata", Utf8(s.userData)},
        {"fixedHeight", control->GetFixedHeight()},
        {"x", s.pos.left},
        {"y", s.pos.top},
        {"width", s.pos.right - s.pos.left},
        {"height", s.pos.bottom - s.pos.top},
    };
    // x, y, width and height above give the whole rectangle, this the part ancestors leave. A row
    // from 90 to 120 in an area ending at 100 has height 30 but a visible height of 10.
    const RECT visible = VisibleRect(control);
    node["visibleRect"] = {
        {"x", visible.left}, {"y", visible.top}, {"width", Width(visible)}, {"height", Height(visible)}};
    if (control->GetInterface(u"RichEdit")) {
        node["tip"] = Utf8(s.tipValue);
        node["password"] = s.password;
        // The node already holds the real text from the initializer, so this must overwrite it
        // before the node is returned. Only the length survives.
        if (s.password) {
            // A password leaves the process no more than the screen shows of it.
            node["text"] = Utf8(std::u16string(s.text.size(), u'\u25CF'));
        }
    }
    // The keys are left out for a control without a value, so a client can tell that from a value
    // of zero.
    if (s.hasValue) {
        node["value"] = s.value;
        node["min"] = s.minValue;
        node["max"] = s.maxValue;
    }
    if (s.isList) {
        node["selection"] = s.curSel;
        node["count"] = s.itemCount;
    }
    // The cast relies on the interface name matching the type, so change the two together.
    if (auto* item = static_cast<CListContainerElementUI*>(control->GetInterface(u"ListContainerElement"))) {
        node["index"] = item->GetIndex();
        node["selected"] = item->IsSelected();
    }
    if (control->GetChildCount() > 0) {
        json children = json::array();
        for (int i = 0; i < control->GetChildCount(); ++i) {
            // Null children are skipped, so a position in "children" can be lower than the index
            // GetChildAt takes.
            if (CControlUI* child = control->GetChildAt(i)) {
                children.push_back(DescribeControl(child));
            }
        }
        node["children"] = std::move(children);
    }
    return node;
}

}  // namespace

json ListWindows(const json&) {
    json windows = json::array();
    for (plat::HWND hwnd : plat::EnumTopLevelWindows()) {
        const std::string cls = plat::GetClassName(hwnd);
        // Two helper windows are left out by class, this server's and the accessibility one.
        if (cls != kRelayClass && cls != accessibility::kRelayClass) {
            windows.push_back(DescribeWindow(hwnd));
        }
    }
    json response = Success();
    response["windows"] = std::move(windows);
    return response;
}

json DumpTree(const json& request) {
    plat::HWND hwnd;
    CPaintManagerUI* manager;
    std::string error;
    // Success guarantees a manager with a root, which is why GetRoot() is passed on below without
    // a check.
    if (!ResolveToolkitWindow(request, &hwnd, &manager, &error)) {
        return Failure(error);
    }
    // Positions as the next paint will show them.
    manager->UpdateLayout();
    CControlUI* focus = manager->GetFocus();
    json response = Success();
    response["window"] = DescribeWindow(hwnd);
    // Null means no control has the focus; a focused control without a name gives an empty string.
    response["focus"] = focus ? json(Utf8(focus->GetName().str())) : json(nullptr);
    response["root"] = DescribeControl(manager->GetRoot());
    return response;
}

}  // namespace ui::automation
