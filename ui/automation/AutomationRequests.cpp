/*
 * Maps the op of a request to its handler and supplies what handlers share. A connection thread
 * asks IsKnownOp first, then Execute runs the handler on the UI thread; the order matters because
 * Execute calls the looked-up handler without a null check. Handlers narrow their target step by
 * step, from arguments to a window, its paint manager and a named control. Each step reports
 * failure through its result and an error string, which Failure turns into a response. The
 * geometry helpers walk the parent chain to tell what part of a control can be seen.
 */
#include "ui/automation/AutomationRequests.h"

#include <limits>
#include <string_view>
#include <vector>

#include "platform/native_window.h"
#include "platform/utf8.h"
#include "ui/Container.h"
#include "ui/Control.h"
#include "ui/PaintManager.h"

namespace ui::automation {

namespace {

using Handler = json (*)(const json& request, bool* injected);

// Gives a handler that queues no input the signature the table needs. F is a template argument, so
// each instance is a plain function with an address; *injected keeps the false that Execute set.
template <json (*F)(const json&)>
json WithoutInput(const json& request, bool*) {
    return F(request);
}

struct NamedHandler {
    std::string_view op;
    Handler handler;
};

// Constant, with nothing to destroy at exit: connection threads look ops up here.
constexpr NamedHandler kHandlers[] = {
    {"windows", &WithoutInput<ListWindows>},
    {"tree", &WithoutInput<DumpTree>},
    {"frame", &WithoutInput<CaptureFrame>},
    {"click", &Click},
    {"mouse", &Mouse},
    {"type", &TypeText},
    {"key", &PressKey},
    {"paste", &Paste},
    {"close", &CloseWindow},
};

// Null is the only sign of an unknown op. The match is exact, case included.
Handler FindHandler(std::string_view op) {
    for (const NamedHandler& entry : kHandlers) {
        if (entry.op == op) {
            return entry.handler;
        }
    }
    return nullptr;
}

const char* TypeName(const json& value) { return value.type_name(); }

// Visits a control before its children, and children in index order, which fixes what "nth" means
// to FindNamedControl. Names need not be unique; each match is kept.
void CollectNamed(CControlUI* control, const std::u16string& name, std::vector<CControlUI*>* found) {
    if (control->GetName().str() == name) {
        found->push_back(control);
    }
    for (int i = 0; i < control->GetChildCount(); ++i) {
        if (CControlUI* child = control->GetChildAt(i)) {
            CollectNamed(child, name, found);
        }
    }
}

}  // namespace

bool IsKnownOp(const std::string& op) { return FindHandler(op) != nullptr; }

json Execute(const json& request, bool* injected) {
    *injected = false;
    // at and get_ref throw when "op" is missing or no string, so the caller must have checked both
    // as well as the name.
    return FindHandler(request.at("op").get_ref<const std::string&>())(request, injected);
}

json Failure(const std::string& error) { return json{{"ok", false}, {"error", error}}; }

json Success() { return json{{"ok", true}}; }

bool ReadString(const json& request, const char* key, bool required, std::string* out, std::string* error) {
    auto it = request.find(key);
    // Only a missing key counts as absent. A JSON null is present and fails the type test below,
    // even for an optional field.
    if (it == request.end()) {
        if (required) {
            *error = std::string("missing \"") + key + "\"";
        }
        return !required;
    }
    if (!it->is_string()) {
        *error = std::string("\"") + key + "\" must be a string, not " + TypeName(*it);
        return false;
    }
    *out = it->get<std::string>();
    return true;
}

bool ReadInt(const json& request, const char* key, bool required, int* out, std::string* error) {
    auto it = request.find(key);
    if (it == request.end()) {
        if (required) {
            *error = std::string("missing \"") + key + "\"";
        }
        return !required;
    }
    // Parsed positive numbers are unsigned, so both ranges need their own check.
    const bool fits = it->is_number_unsigned()
                          ? it->get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int>::max())
                      : it->is_number_integer() ? it->get<int64_t>() >= std::numeric_limits<int>::min() &&
                                                      it->get<int64_t>() <= std::numeric_limits<int>::max()
                                                : false;
    // 3000000000 is parsed as unsigned and exceeds 2147483647, so it is refused; -5 takes the
    // signed branch and fits. 1.0 is a floating-point number and is refused, as are strings and
    // booleans.
    if (!fits) {
        *error = std::string("\"") + key + "\" must be a 32-bit integer";
        return false;
    }
    *out = it->get<int>();
    return true;
}

// A handle takes precedence, and "class" and "title" are then not read. *hwnd may already be
// overwritten when this returns false, so use it only on success.
bool ResolveWindow(const json& request, plat::HWND* hwnd, std::string* error) {
    auto handle = request.find("window");
    if (handle != request.end()) {
        if (!handle->is_number_unsigned()) {
            *error = "\"window\" must be a window handle from \"windows\"";
            return false;
        }
        *hwnd = reinterpret_cast<plat::HWND>(static_cast<uintptr_t>(handle->get<uint64_t>()));
        // The handle comes from the client and may be outdated, so it is checked before its class
        // is asked for.
        if (!plat::IsWindow(*hwnd) || plat::GetClassName(*hwnd) == kRelayClass) {
            *error = "no window " + std::to_string(handle->get<uint64_t>());
            return false;
        }
        return true;
    }
    std::string className, title;
    // Presence is kept apart from the value: an empty title matches only untitled windows, while
    // an absent one matches any. An empty class counts as not given.
    const bool hasTitle = request.contains("title");
    if (!ReadString(request, "class", false, &className, error) ||
        !ReadString(request, "title", false, &title, error)) {
        return false;
    }
    if (!className.empty() || hasTitle) {
        const std::u16string wideTitle = plat::FromUtf8Replacing(title);
        for (plat::HWND candidate : plat::EnumTopLevelWindows()) {
            const std::string candidateClass = plat::GetClassName(candidate);
            // Class and title are compared whole, and the first match in enumeration order wins,
            // even if several windows fit.
            if (candidateClass != kRelayClass && (className.empty() || candidateClass == className) &&
                (!hasTitle || plat::GetWindowText(candidate) == wideTitle)) {
                *hwnd = candidate;
                return true;
            }
        }
        *error = "no window of class \"" + className + "\"" + (hasTitle ? " titled \"" + title + "\"" : "");
        return false;
    }
    *hwnd = plat::GetFocus();
    if (!*hwnd) {
        *error = "no window has the keyboard focus; name one by \"window\" or \"class\"";
        return false;
    }
    return true;
}

bool ResolveToolkitWindow(const json& request, plat::HWND* hwnd, CPaintManagerUI** manager, std::string* error) {
    if (!ResolveWindow(request, hwnd, error)) {
        return false;
    }
    *manager = CPaintManagerUI::FromWindow(*hwnd);
    // A window can lack a manager, or have one without a root; both are refused, so callers may
    // use the manager and its root unchecked.
    if (!*manager || !(*manager)->GetRoot()) {
        *error = "window " + std::to_string(HandleValue(*hwnd)) + " has no controls";
        return false;
    }
    return true;
}

CControlUI* FindNamedControl(CPaintManagerUI* manager, const std::string& name, int nth, std::string* error) {
    std::vector<CControlUI*> found;
    CollectNamed(manager->GetRoot(), plat::FromUtf8Replacing(name), &found);
    // The whole tree is searched first so that the message can give the count. With two matches,
    // nth 0 and 1 succeed, and 2 gives "only 2 controls named".
    if (nth < 0 || static_cast<size_t>(nth) >= found.size()) {
        *error = found.empty() ? "no control named \"" + name + "\""
                               : "only " + std::to_string(found.size()) + " controls named \"" + name + "\"";
        return nullptr;
    }
    return found[static_cast<size_t>(nth)];
}

bool IsEffectivelyEnabled(const CControlUI* control) {
    // Starts at the control itself, so its own flag counts too.
    for (; control; control = control->GetParent()) {
        if (!control->IsEnabled()) {
            return false;
        }
    }
    return true;
}

namespace {

// A container's children are confined to its position less its inset; a control that is no
// container has no inset, so its full position is used.
RECT ChildArea(const CControlUI* ancestor) {
    auto* container = static_cast<CContainerUI*>(const_cast<CControlUI*>(ancestor)->GetInterface(u"Container"));
    return container ? Deflate(ancestor->GetPos(), container->GetInset()) : ancestor->GetPos();
}

}  // namespace

RECT VisibleRect(const CControlUI* control) {
    RECT visible = control->GetPos();
    // Each ancestor can only shrink the rectangle, so the walk ends once it is empty. A control
    // spanning 0 to 100 across, in an area spanning 20 to 80, keeps 20 to 80.
    for (const CControlUI* a = control->GetParent(); a && !IsEmptyRect(visible); a = a->GetParent()) {
        visible = Intersect(visible, ChildArea(a));
    }
    // An empty intersection may have odd or inverted edges; callers get all zeros instead.
    return IsEmptyRect(visible) ? RECT{} : visible;
}

const CControlUI* ClippingAncestor(const CControlUI* control, POINT pt) {
    // The control's own rectangle is not tested, so null does not mean that pt lies inside the
    // control.
    for (const CControlUI* a = control->GetParent(); a; a = a->GetParent()) {
        if (!Contains(ChildArea(a), pt)) {
            return a;
        }
    }
    return nullptr;
}

// ResolveWindow reverses this conversion, so a handle reported to a client can be sent back as
// "window".
uint64_t HandleValue(plat::HWND hwnd) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(hwnd)); }

std::string Utf8(const std::u16string& text) { return plat::ToUtf8Replacing(text); }

}  // namespace ui::automation
