// The requests that act as a person would: through injected input, which meets the same
// enabled check and dispatch as real input.

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <vector>

#include "platform/native_window.h"
#include "platform/utf8.h"
#include "ui/Container.h"
#include "ui/Control.h"
#include "ui/Inspect.h"
#include "ui/PaintManager.h"
#include "ui/automation/AutomationRequests.h"

namespace ui::automation {

namespace {

constexpr int kCoordinateMin = -32768;  // points travel as signed 16-bit values
constexpr int kCoordinateMax = 32767;

// Callers run this before they set *injected, so a disabled window is reported as such and
// receives no input.
bool CheckEnabled(plat::HWND hwnd, std::string* error) {
    if (!plat::IsWindowEnabled(hwnd)) {
        *error = "window " + std::to_string(HandleValue(hwnd)) + " is disabled";
        return false;
    }
    return true;
}

json Refused(plat::HWND hwnd) { return Failure("window " + std::to_string(HandleValue(hwnd)) + " refused the input"); }

// Filled by ParseChord, or directly by Paste, and played by InjectChord, which walks the modifiers
// forwards to press and backwards to release.
struct KeyChord {
    plat::WPARAM vk = 0;
    std::vector<std::pair<plat::WPARAM, uint32_t>> modifiers;  // key and flag, in press order
};

// 1 to 12 for "f1" to "f12", else 0.
int FunctionKeyNumber(const std::string& name) {
    if (name.size() < 2 || name[0] != 'f') {
        return 0;
    }
    int n = 0;
    const char* end = name.data() + name.size();
    // The whole rest must be digits: "f12" parses to the end and gives 12, while "f1x" stops at
    // the x and gives 0, as does "f13" by its range.
    auto [stop, ec] = std::from_chars(name.data() + 1, end, n);
    return ec == std::errc() && stop == end && n >= 1 && n <= 12 ? n : 0;
}

// Splits the text at each plus sign; the last part is the key and those before it must be
// modifiers. "Ctrl+Shift+a" gives two modifiers and the key A, while "a+ctrl" fails because "a" is
// no modifier. On failure, chord may already hold some modifiers, so it must not be used.
bool ParseChord(const std::string& text, KeyChord* chord, std::string* error) {
    static const std::map<std::string, plat::WPARAM> keys = {
        {"enter", plat::VK_RETURN},  {"return", plat::VK_RETURN}, {"escape", plat::VK_ESCAPE},
        {"esc", plat::VK_ESCAPE},    {"tab", plat::VK_TAB},       {"backspace", plat::VK_BACK},
        {"delete", plat::VK_DELETE}, {"del", plat::VK_DELETE},    {"insert", plat::VK_INSERT},
        {"left", plat::VK_LEFT},     {"right", plat::VK_RIGHT},   {"up", plat::VK_UP},
        {"down", plat::VK_DOWN},     {"home", plat::VK_HOME},     {"end", plat::VK_END},
        {"pageup", plat::VK_PRIOR},  {"pagedown", plat::VK_NEXT}, {"space", plat::VK_SPACE},
    };
    static const std::map<std::string, std::pair<plat::WPARAM, uint32_t>> modifierKeys = {
        {"ctrl", {plat::VK_CONTROL, plat::MOD_CONTROL}},
        {"control", {plat::VK_CONTROL, plat::MOD_CONTROL}},
        {"shift", {plat::VK_SHIFT, plat::MOD_SHIFT}},
        {"alt", {plat::VK_MENU, plat::MOD_ALT}},
    };
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t plus; (plus = text.find('+', start)) != std::string::npos; start = plus + 1) {
        parts.push_back(text.substr(start, plus - start));
    }
    // The rest after the last plus sign, or the whole text when there is none. It may be empty, as
    // in "ctrl+", and is then refused as an unknown key.
    parts.push_back(text.substr(start));
    for (size_t i = 0; i < parts.size(); ++i) {
        std::string part = parts[i];
        // Lookups ignore case; the error messages quote parts[i] as it was written.
        std::transform(part.begin(), part.end(), part.begin(), [](unsigned char c) { return std::tolower(c); });
        const bool last = i + 1 == parts.size();
        if (!last) {
            auto modifier = modifierKeys.find(part);
            if (modifier == modifierKeys.end()) {
                *error = "unknown modifier \"" + parts[i] + "\" in key \"" + text + "\"";
                return false;
            }
            chord->modifiers.push_back(modifier->second);
            continue;
        }
        if (auto key = keys.find(part); key != keys.end()) {
            chord->vk = key->second;
        } else if (part.size() == 1 && std::isalnum(static_cast<unsigned char>(part[0]))) {
            // Letter keys go by their upper-case character, so "a" and "A" both give 'A'. Shift is
            // pressed only when the chord names it.
            chord->vk = static_cast<plat::WPARAM>(std::toupper(static_cast<unsigned char>(part[0])));
        } else if (const int n = FunctionKeyNumber(part); n > 0) {
            // Counts on from VK_F1: "f5" gives n = 5 and so VK_F1 + 4.
            chord->vk = plat::VK_F1 + static_cast<plat::WPARAM>(n - 1);
        } else {
            *error = "unknown key \"" + parts[i] + "\" in \"" + text + "\"";
            return false;
        }
    }
    return true;
}

// Modifiers go down first and up last, as fingers do.
bool InjectChord(plat::HWND hwnd, const KeyChord& chord) {
    uint32_t held = 0;
    for (const auto& [vk, flag] : chord.modifiers) {
        // A modifier's flag is already set in its own press and already cleared in its own
        // release. For ctrl+shift+a, held is ctrl, then both, both again for A down and up, then
        // ctrl, then 0.
        held |= flag;
        if (!plat::InjectKey(hwnd, vk, true, held)) {
            return false;
        }
    }
    if (!plat::InjectKey(hwnd, chord.vk, true, held) || !plat::InjectKey(hwnd, chord.vk, false, held)) {
        return false;
    }
    for (auto it = chord.modifiers.rbegin(); it != chord.modifiers.rend(); ++it) {
        held &= ~it->second;
        if (!plat::InjectKey(hwnd, it->first, false, held)) {
            return false;
        }
    }
    return true;
}

// Words the reason for a failed click. An ancestor that shows a vertical scroll bar is reported as
// scrolling the control out of view, any other as clipping it. One without a name is called by its
// class.
std::string ClippedBy(const CControlUI* ancestor) {
    auto* container = static_cast<CContainerUI*>(const_cast<CControlUI*>(ancestor)->GetInterface(u"Container"));
    const std::u16string name = ancestor->GetName().str();
    const std::string label = name.empty() ? "its " + Utf8(ancestor->GetClass()) : "\"" + Utf8(name) + "\"";
    return container && container->IsVScrollBarShown() ? "is scrolled out of view in " + label
                                                       : "is clipped by " + label;
}

}  // namespace

// Finds the control by name and clicks its centre with injected mouse input. Each obstacle a
// person would meet, such as a hidden, disabled or clipped control, has its own failure, found
// before any input goes out.
json Click(const json& request, bool* injected) {
    plat::HWND hwnd;
    CPaintManagerUI* manager;
    std::string name, error;
    int nth = 0;
    if (!ResolveToolkitWindow(request, &hwnd, &manager, &error) ||
        !ReadString(request, "control", true, &name, &error) || !ReadInt(request, "nth", false, &nth, &error)) {
        return Failure(error);
    }
    // Layout still owed is done first, since the visibility, position and clipping checks below
    // depend on it.
    manager->UpdateLayout();
    CControlUI* control = FindNamedControl(manager, name, nth, &error);
    if (!control) {
        return Failure(error);
    }
    if (!inspect::Describe(control).shown) {
        return Failure("control \"" + name + "\" is not visible");
    }
    if (!IsEffectivelyEnabled(control)) {
        return Failure("control \"" + name + "\" is disabled");
    }
    const RECT& rc = control->GetPos();
    // The centre is the one point tested and clicked: edges 10 and 51 give 30. A partly covered
    // control can therefore still be clicked if its centre shows.
    const int x = (rc.left + rc.right) / 2;
    const int y = (rc.top + rc.bottom) / 2;
    plat::RECT window;
    plat::GetWindowRect(hwnd, &window);
    // The window rectangle gives only the size here, because x and y count from the window's own
    // corner. In a window 400 wide, x may run from 0 to 399.
    const bool inWindow = x >= 0 && y >= 0 && x < window.right - window.left && y < window.bottom - window.top;
    if (IsEmptyRect(rc)) {
        return Failure("control \"" + name + "\" lies outside the window");
    }
    // A real click there would reach whatever the container shows in its place.
    if (const CControlUI* clip = ClippingAncestor(control, {x, y}); clip && (clip->GetParent() || inWindow)) {
        return Failure("control \"" + name + "\" " + ClippedBy(clip));
    }
    // The clipping test above leaves this case alone when the clipping ancestor is the root, which
    // has no parent, so the window's edge is named as the reason instead of the root control.
    if (!inWindow) {
        return Failure("control \"" + name + "\" lies outside the window");
    }
    // The last check that can fail without input. After it, *injected turns true before the first
    // event, so it is set even if that event is refused.
    if (!CheckEnabled(hwnd, &error)) {
        return Failure(error);
    }
    *injected = true;
    // The pointer moves to the spot before the button goes down and up there. The first refused
    // event ends the sequence.
    if (!plat::InjectMouseMove(hwnd, x, y) || !plat::InjectMouseButton(hwnd, x, y, plat::MouseButton::Left, true) ||
        !plat::InjectMouseButton(hwnd, x, y, plat::MouseButton::Left, false)) {
        return Refused(hwnd);
    }
    json response = Success();
    response["x"] = x;
    response["y"] = y;
    return response;
}

json Mouse(const json& request, bool* injected) {
    plat::HWND hwnd;
    std::string action, button = "left", error;
    int x = 0, y = 0, notches = 0;
    // The readers run in order and stop at the first failure, so error describes that one.
    // "notches" is required only for the wheel, and "button" stays "left" when absent.
    if (!ResolveWindow(request, &hwnd, &error) || !ReadString(request, "action", true, &action, &error) ||
        !ReadInt(request, "x", true, &x, &error) || !ReadInt(request, "y", true, &y, &error) ||
        !ReadString(request, "button", false, &button, &error) ||
        !ReadInt(request, "notches", action == "wheel", &notches, &error)) {
        return Failure(error);
    }
    if (action != "down" && action != "up" && action != "move" && action != "wheel") {
        return Failure("\"action\" must be \"down\", \"move\", \"up\" or \"wheel\"");
    }
    // The wheel delta travels as a signed 16-bit multiple of 120.
    if (action == "wheel" && (notches == 0 || notches < -273 || notches > 273)) {
        // 273 notches make 32760, which still fits below 32767; 274 would make 32880 and not fit.
        return Failure("\"notches\" must lie between -273 and 273 and not be 0");
    }
    if (button != "left" && button != "right") {
        return Failure("\"button\" must be \"left\" or \"right\"");
    }
    // Refused rather than cut to 16 bits, where 40000 would turn into -25536.
    if (x < kCoordinateMin || x > kCoordinateMax || y < kCoordinateMin || y > kCoordinateMax) {
        return Failure("the point lies beyond the 16-bit coordinate range");
    }
    if (!CheckEnabled(hwnd, &error)) {
        return Failure(error);
    }
    // Only "down" and "up" use the button, though its name is checked for every action.
    const auto which = button == "left" ? plat::MouseButton::Left : plat::MouseButton::Right;
    *injected = true;
    const bool taken = action == "move"    ? plat::InjectMouseMove(hwnd, x, y)
                       : action == "wheel" ? plat::InjectMouseWheel(hwnd, x, y, notches)
                                           : plat::InjectMouseButton(hwnd, x, y, which, action == "down");
    return taken ? Success() : Refused(hwnd);
}

json TypeText(const json& request, bool* injected) {
    plat::HWND hwnd;
    std::string text, error;
    if (!ResolveWindow(request, &hwnd, &error) || !ReadString(request, "text", true, &text, &error) ||
        !CheckEnabled(hwnd, &error)) {
        return Failure(error);
    }
    *injected = true;
    return plat::InjectText(hwnd, text) ? Success() : Refused(hwnd);
}

// The whole chord is parsed before the first key goes down, so a misspelt key leaves no modifier
// pressed.
json PressKey(const json& request, bool* injected) {
    plat::HWND hwnd;
    std::string key, error;
    KeyChord chord;
    if (!ResolveWindow(request, &hwnd, &error) || !ReadString(request, "key", true, &key, &error) ||
        !ParseChord(key, &chord, &error) || !CheckEnabled(hwnd, &error)) {
        return Failure(error);
    }
    *injected = true;
    return InjectChord(hwnd, chord) ? Success() : Refused(hwnd);
}

json Paste(const json& request, bool* injected) {
    plat::HWND hwnd;
    std::string text, error;
    if (!ResolveWindow(request, &hwnd, &error) || !ReadString(request, "text", true, &text, &error) ||
        !CheckEnabled(hwnd, &error)) {
        return Failure(error);
    }
    // The text must be on the clipboard before Ctrl+V arrives. If this fails, no key is sent and
    // *injected is left alone.
    if (!plat::SetClipboardText(plat::FromUtf8Replacing(text))) {
        return Failure("the clipboard refused the text");
    }
    KeyChord chord;
    // Upper case, as ParseChord would give for "v".
    chord.vk = 'V';
    chord.modifiers.push_back({plat::VK_CONTROL, plat::MOD_CONTROL});
    *injected = true;
    return InjectChord(hwnd, chord) ? Success() : Refused(hwnd);
}

json CloseWindow(const json& request, bool* injected) {
    plat::HWND hwnd;
    std::string error;
    // A disabled window's close button does nothing either.
    if (!ResolveWindow(request, &hwnd, &error) || !CheckEnabled(hwnd, &error)) {
        return Failure(error);
    }
    *injected = true;
    // Success means that the message was accepted, not that the window has gone.
    return plat::PostMessage(hwnd, plat::WM_CLOSE, 0, 0) ? Success() : Refused(hwnd);
}

}  // namespace ui::automation
