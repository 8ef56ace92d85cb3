// Which window a press, a closing window and a no-focus window leave the focus with, and
// the order owned windows keep in front of their owner.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/native_window.h"
#include "platform/window.h"
#include "window_test_support.h"

using namespace plat;
using window_test::Drain;
using window_test::Recorder;

namespace {

// Creates a window without a native one behind it and shows it without activating it, so that
// building a set of windows leaves the focus to the test. The name becomes the class name, by
// which results are compared later.
HWND Shown(Recorder* procedure, const char* name, HWND owner = nullptr, uint32_t exStyle = 0) {
    CreateParams params;
    params.className = name;
    params.owner = owner;
    params.exStyle = exStyle;
    params.native = false;
    params.width = 40;
    params.height = 30;
    HWND hwnd = CreateWindowEx(params, procedure);
    ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    return hwnd;
}

// Presses and releases at (5, 5), inside the 40 by 30 windows, then handles all that was queued,
// so the caller sees the settled focus.
void Press(HWND hwnd, MouseButton button = MouseButton::Left) {
    InjectMouseButton(hwnd, 5, 5, button, true);
    InjectMouseButton(hwnd, 5, 5, button, false);
    Drain();
}

// Owner, a dialog it owns, a box the dialog owns, another top window and a window that
// takes no focus, all shown; the test disables and hides as its case needs.
struct Windows {
    // Members are initialised in the order they are declared: the logs must come before the
    // windows that report to them, and each owner before the window it owns.
    Recorder ownerLog, dialogLog, boxLog, otherLog, panelLog;
    HWND owner = Shown(&ownerLog, "Owner");
    HWND dialog = Shown(&dialogLog, "Dialog", owner);
    HWND box = Shown(&boxLog, "Box", dialog);
    HWND other = Shown(&otherLog, "Other");
    HWND panel = Shown(&panelLog, "Panel", nullptr, WS_EX_NOACTIVATE);
    // The dialog and the box go with their owner, and a window that the test has already destroyed
    // is skipped. The logs still exist while this body runs, so messages sent during destruction
    // have somewhere to go. Clearing the focus gives the next set a clean start.
    ~Windows() {
        for (HWND hwnd : {panel, other, owner}) {
            if (IsWindow(hwnd)) DestroyWindow(hwnd);
        }
        SetFocus(nullptr);
    }
    // Turns a handle into a readable name, so that a failed comparison says which window had the
    // focus.
    std::string Name(HWND hwnd) const { return hwnd ? GetClassName(hwnd) : "(none)"; }
};

TEST(Activation, APressActivatesTheWindowUnderItOrThePopupItIsDisabledFor) {
    const struct {
        const char* what;
        std::function<void(Windows&)> arrange;
        std::function<HWND(Windows&)> pressed;
        MouseButton button;
        const char* focus;
    } cases[] = {
        {"an unfocused window", [](Windows& w) { SetFocus(w.other); }, [](Windows& w) { return w.owner; },
         MouseButton::Left, "Owner"},
        {"with the right button", [](Windows& w) { SetFocus(w.other); }, [](Windows& w) { return w.owner; },
         MouseButton::Right, "Owner"},
        {"an owner disabled for its dialog",
         [](Windows& w) {
             // With the box out of the way, the dialog is the last shown window in the chain of
             // owners.
             ShowWindow(w.box, SW_HIDE);
             EnableWindow(w.owner, false);
             SetFocus(w.other);
         },
         [](Windows& w) { return w.owner; }, MouseButton::Left, "Dialog"},
        {"an owner disabled for a dialog that is disabled for a box",
         [](Windows& w) {
             // Both links of the chain are disabled, so the focus has to pass over the dialog and
             // reach the box.
             EnableWindow(w.owner, false);
             EnableWindow(w.dialog, false);
             SetFocus(w.other);
         },
         [](Windows& w) { return w.owner; }, MouseButton::Left, "Box"},
        {"a disabled window without a shown popup",
         [](Windows& w) {
             // With both popups hidden nothing can take the focus in the owner's place, and it
             // stays where it was.
             ShowWindow(w.box, SW_HIDE);
             ShowWindow(w.dialog, SW_HIDE);
             EnableWindow(w.owner, false);
             SetFocus(w.other);
         },
         [](Windows& w) { return w.owner; }, MouseButton::Left, "Other"},
        {"a window that takes no focus", [](Windows& w) { SetFocus(w.other); }, [](Windows& w) { return w.panel; },
         MouseButton::Left, "Other"},
    };
    for (const auto& c : cases) {
        // A new set for each row, because the rows hide and disable windows.
        Windows w;
        c.arrange(w);
        // Lets the messages of the arrangement arrive before the log is cleared; later they would
        // be counted as part of the press.
        Drain();
        HWND pressed = c.pressed(w);
        Recorder& log = pressed == w.owner ? w.ownerLog : pressed == w.panel ? w.panelLog : w.otherLog;
        log.log.clear();
        Press(pressed, c.button);
        EXPECT_EQ(w.Name(GetFocus()), c.focus) << c.what;
        // Activated first: the press arrives in a window that has the focus already.
        const std::vector<MSG> seen = log.Received(WM_SETFOCUS, WM_RBUTTONUP);
        const bool enabled = IsWindowEnabled(pressed);
        const UINT down = c.button == MouseButton::Left ? WM_LBUTTONDOWN : WM_RBUTTONDOWN;
        std::vector<UINT> messages;
        for (const MSG& m : seen) {
            // Keeps only the two messages whose order matters and drops the release and whatever
            // else falls in the range.
            if (m.message == WM_SETFOCUS || m.message == down) messages.push_back(m.message);
        }
        std::vector<UINT> expected;
        // An enabled owner gets WM_SETFOCUS and then the press. The panel gets the press alone,
        // since it never takes the focus, and a disabled window gets neither.
        if (enabled && GetFocus() == pressed) expected.push_back(WM_SETFOCUS);
        if (enabled) expected.push_back(down);
        EXPECT_EQ(messages, expected) << c.what;
    }
}

TEST(Activation, AWindowThatTakesNoFocusRefusesItFromCodeToo) {
    Windows w;
    SetFocus(w.other);
    // Null here means refused, although another window had the focus; the check below shows that
    // it kept it.
    EXPECT_EQ(SetFocus(w.panel), nullptr);
    EXPECT_EQ(GetFocus(), w.other);
    EXPECT_EQ(w.panelLog.Count(WM_SETFOCUS), 0u);
}

TEST(Activation, TheFocusOfAWindowThatGoesPassesToItsOwner) {
    // The focus moves up only to an owner that could hold it. It does not go on to the next owner:
    // with the dialog hidden or disabled, the outer window is shown and enabled and still does not
    // get it.
    const struct {
        const char* what;
        std::function<void(Windows&)> arrange;
        const char* focus;
    } cases[] = {
        {"owner shown and enabled", [](Windows&) {}, "Dialog"},
        {"owner hidden", [](Windows& w) { ShowWindow(w.dialog, SW_HIDE); }, "(none)"},
        {"owner disabled", [](Windows& w) { EnableWindow(w.dialog, false); }, "(none)"},
    };
    for (const auto& c : cases) {
        Windows w;
        c.arrange(w);
        // Set after the arrangement, so that hiding or disabling the dialog cannot move the focus
        // again before the box is destroyed.
        SetFocus(w.box);
        ASSERT_EQ(GetFocus(), w.box) << c.what;
        DestroyWindow(w.box);
        EXPECT_EQ(w.Name(GetFocus()), c.focus) << c.what;
    }
    // A window that goes without the focus leaves it where it was.
    Windows w;
    SetFocus(w.other);
    DestroyWindow(w.box);
    EXPECT_EQ(GetFocus(), w.other);
}

TEST(Activation, OwnedWindowsStayInFrontOfTheirOwner) {
    Windows w;
    // Lists the windows from front to back. The filter leaves out the panel and top windows that
    // don't belong to this test.
    auto order = [&] {
        std::vector<std::string> names;
        for (HWND hwnd : EnumTopLevelWindows()) {
            if (hwnd == w.owner || hwnd == w.dialog || hwnd == w.box || hwnd == w.other) names.push_back(w.Name(hwnd));
        }
        return names;
    };
    // The window that takes the focus comes to the front, ahead of the three that belong together.
    SetFocus(w.other);
    EXPECT_EQ(order(), (std::vector<std::string>{"Other", "Box", "Dialog", "Owner"}));
    // Focusing the owner brings its whole group forward, and its popups stay before it, each in
    // front of the window that owns it.
    SetFocus(w.owner);
    EXPECT_EQ(order(), (std::vector<std::string>{"Box", "Dialog", "Owner", "Other"}));
    // The dialog has the focus but not the front: the box it owns stays before it.
    SetFocus(w.dialog);
    EXPECT_EQ(order(), (std::vector<std::string>{"Box", "Dialog", "Owner", "Other"}));
}

}  // namespace
