// Injected input: what messages it becomes, and the enabled check.

#include <gtest/gtest.h>

#include <functional>

#include "platform/native_window.h"
#include "platform/window.h"
#include "window_test_support.h"

using namespace plat;
using window_test::Drain;
using window_test::MessageWindow;
using window_test::Recorder;

namespace {

// The parts of a message that a case foresees; the window is left out, as each case has just one.
struct Expected {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// One parameter of the suite. The function returns whether its injections were accepted, so a
// refused one is told apart from one that produced the wrong messages.
struct InputCase {
    const char* name;
    std::function<bool(HWND)> inject;
    std::vector<Expected> messages;  // lParam -1: not compared
};

// Always compares the message and wParam, and lParam unless the case waives it with -1.
bool operator==(const MSG& m, const Expected& e) {
    return m.message == e.message && m.wParam == e.wParam && (e.lParam == -1 || m.lParam == e.lParam);
}

class InjectedInput : public ::testing::TestWithParam<InputCase> {};

// Injects first and drains afterwards, so the messages of a case are all queued before the first
// is handled. They must match in number and in order.
TEST_P(InjectedInput, BecomesTheMessagesOfTheOriginalPlatform) {
    Recorder procedure;
    HWND hwnd = MessageWindow(&procedure);
    ASSERT_TRUE(GetParam().inject(hwnd));
    Drain();
    const auto got = procedure.Received(WM_KEYDOWN, WM_MOUSELEAVE);
    // Has to stop the test when the counts differ, because the loop indexes both lists with one
    // counter.
    ASSERT_EQ(got.size(), GetParam().messages.size());
    for (size_t i = 0; i < got.size(); ++i) {
        const Expected& e = GetParam().messages[i];
        EXPECT_TRUE(got[i] == e) << "message " << i << ": got " << std::hex << got[i].message << " " << got[i].wParam
                                 << " " << got[i].lParam << ", wanted " << e.message << " " << e.wParam << " "
                                 << e.lParam;
    }
    DestroyWindow(hwnd);
}

constexpr LPARAM kAny = -1;

// The name of each case becomes part of the test's name, so it must be unique and hold only
// letters and digits. Ctrl+V gives 22 because V is the 22nd letter. Two wheel steps back are -240,
// which is 0xFF10 in the 16 bits of the high word, with the modifiers below it.
INSTANTIATE_TEST_SUITE_P(
    Window, InjectedInput,
    ::testing::Values(
        InputCase{"EnterGivesChar13",
                  [](HWND h) { return InjectKey(h, VK_RETURN, true); },
                  {{WM_KEYDOWN, VK_RETURN, kAny}, {WM_CHAR, 13, kAny}}},
        InputCase{"BackspaceTabEscapeGiveTheirChars",
                  [](HWND h) {
                      // The chain stops at the first injection that is refused and makes the whole
                      // case fail.
                      return InjectKey(h, VK_BACK, true) && InjectKey(h, VK_TAB, true) && InjectKey(h, VK_ESCAPE, true);
                  },
                  {{WM_KEYDOWN, VK_BACK, kAny},
                   {WM_CHAR, 8, kAny},
                   {WM_KEYDOWN, VK_TAB, kAny},
                   {WM_CHAR, 9, kAny},
                   {WM_KEYDOWN, VK_ESCAPE, kAny},
                   {WM_CHAR, 27, kAny}}},
        InputCase{"LetterKeyAloneGivesNoChar",
                  [](HWND h) { return InjectKey(h, 'A', true) && InjectKey(h, 'A', false); },
                  {{WM_KEYDOWN, 'A', 1}, {WM_KEYUP, 'A', kAny}}},
        InputCase{"CtrlLetterGivesControlCode",
                  [](HWND h) { return InjectKey(h, 'V', true, MOD_CONTROL); },
                  {{WM_KEYDOWN, 'V', kAny}, {WM_CHAR, 22, kAny}}},
        InputCase{"RepeatSetsBit30",
                  [](HWND h) { return InjectKey(h, VK_LEFT, true, 0, true); },
                  {{WM_KEYDOWN, VK_LEFT, 1 | (LPARAM{1} << 30)}}},
        InputCase{"TextBecomesUtf16Units",
                  [](HWND h) { return InjectText(h, std::string("a\xE4\xB8\xAD\xF0\x9F\x98\x80")); },
                  {{WM_CHAR, u'a', kAny}, {WM_CHAR, 0x4E2D, kAny}, {WM_CHAR, 0xD83D, kAny}, {WM_CHAR, 0xDE00, kAny}}},
        InputCase{"ClickAndDoubleClick",
                  [](HWND h) {
                      // The last argument counts the clicks: 2 turns the second press into a
                      // double-click message, while its release stays a plain WM_LBUTTONUP. A
                      // release has wParam 0, as the button is no longer held.
                      return InjectMouseButton(h, 5, 6, MouseButton::Left, true) &&
                             InjectMouseButton(h, 5, 6, MouseButton::Left, false) &&
                             InjectMouseButton(h, 5, 6, MouseButton::Left, true, 2) &&
                             InjectMouseButton(h, 5, 6, MouseButton::Left, false, 2);
                  },
                  {{WM_LBUTTONDOWN, MK_LBUTTON, MakePointParam(5, 6)},
                   {WM_LBUTTONUP, 0, MakePointParam(5, 6)},
                   {WM_LBUTTONDBLCLK, MK_LBUTTON, MakePointParam(5, 6)},
                   {WM_LBUTTONUP, 0, MakePointParam(5, 6)}}},
        InputCase{"DragCarriesTheButtonAndModifiers",
                  [](HWND h) {
                      // The moves are not told about the button. The one between press and release
                      // carries MK_LBUTTON because the press is remembered, and the one after the
                      // release carries nothing. The point at x = -3 shows that a negative
                      // coordinate survives the packing.
                      return InjectMouseButton(h, 1, 1, MouseButton::Left, true) &&
                             InjectMouseMove(h, -3, 40, MOD_SHIFT) &&
                             InjectMouseButton(h, -3, 40, MouseButton::Left, false) && InjectMouseMove(h, 2, 2) &&
                             InjectMouseLeave(h);
                  },
                  {{WM_LBUTTONDOWN, MK_LBUTTON, MakePointParam(1, 1)},
                   {WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, MakePointParam(-3, 40)},
                   {WM_LBUTTONUP, 0, MakePointParam(-3, 40)},
                   {WM_MOUSEMOVE, 0, MakePointParam(2, 2)},
                   {WM_MOUSELEAVE, 0, kAny}}},
        InputCase{"WheelDeltaInTheHighWord",
                  [](HWND h) { return InjectMouseWheel(h, 7, 8, 1) && InjectMouseWheel(h, 7, 8, -2, MOD_CONTROL); },
                  {{WM_MOUSEWHEEL, WPARAM{120} << 16, MakePointParam(7, 8)},
                   {WM_MOUSEWHEEL, (WPARAM{0xFF10} << 16) | MK_CONTROL, MakePointParam(7, 8)}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Window, KeyStateFollowsTheMessageBeingHandled) {
    Recorder procedure;
    std::vector<std::pair<bool, bool>> seen;  // control down, 'A' down, per WM_KEYDOWN/UP
    procedure.onMessage = [&](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
        if (message == WM_KEYDOWN || message == WM_KEYUP) {
            // A negative state means that the key is down. It is read inside the handler, since it
            // belongs to the message being handled.
            seen.emplace_back(GetKeyState(VK_CONTROL) < 0, GetKeyState('A') < 0);
        }
        return 0;
    };
    HWND hwnd = MessageWindow(&procedure);
    // All queued before any is handled: the state must still be that of each message.
    InjectKey(hwnd, 'A', true, MOD_CONTROL);
    InjectKey(hwnd, 'A', false, MOD_CONTROL);
    InjectKey(hwnd, 'A', true);
    Drain();
    // Ctrl is held for the first two messages and A is up in the second. Were the state that of
    // the last injection, all three entries would be {false, true}.
    const std::vector<std::pair<bool, bool>> expected = {{true, true}, {true, false}, {false, true}};
    EXPECT_EQ(seen, expected);
    // Lets go of the key, so that it does not stay down for a later test.
    InjectKey(hwnd, 'A', false);
    Drain();
    DestroyWindow(hwnd);
}

TEST(Window, DisabledWindowGetsNoInputButPostedMessages) {
    Recorder procedure;
    // Answers 9 to one message only, so the value that comes back to the sender must be from this
    // handler.
    procedure.onMessage = [](HWND, UINT message, WPARAM, LPARAM) -> LRESULT { return message == WM_USER + 6 ? 9 : 0; };
    HWND hwnd = MessageWindow(&procedure);

    // Queued while enabled, taken after disabling: dropped as well.
    ASSERT_TRUE(InjectMouseButton(hwnd, 3, 3, MouseButton::Left, true));
    // Returns whether the window was disabled before: false here, and true for the call that
    // enables it again.
    EXPECT_FALSE(EnableWindow(hwnd, false));
    EXPECT_FALSE(IsWindowEnabled(hwnd));

    // Each kind of injection is refused by its result already, while the posted message below is
    // accepted.
    EXPECT_FALSE(InjectMouseMove(hwnd, 1, 1));
    EXPECT_FALSE(InjectMouseButton(hwnd, 1, 1, MouseButton::Left, false));
    EXPECT_FALSE(InjectMouseWheel(hwnd, 1, 1, 1));
    EXPECT_FALSE(InjectKey(hwnd, VK_RETURN, true));
    EXPECT_FALSE(InjectText(hwnd, std::u16string(u"x")));
    EXPECT_TRUE(PostMessage(hwnd, WM_USER + 5, 1, 2));
    LRESULT sent = 0;
    // A message sent from another thread is handled by the window's own thread, so this one has to
    // pump until it arrives. The join then makes the result ready to be read.
    std::thread sender([&] { sent = SendMessage(hwnd, WM_USER + 6, 0, 0); });
    EXPECT_TRUE(window_test::PumpUntil([&] { return procedure.Count(WM_USER + 6) == 1; }));
    sender.join();
    EXPECT_EQ(sent, 9);
    Drain();

    // Also covers the press queued before the window was disabled: it was accepted then, yet must
    // not arrive.
    EXPECT_TRUE(procedure.Received(WM_KEYDOWN, WM_MOUSELEAVE).empty());
    EXPECT_EQ(procedure.Count(WM_USER + 5), 1u);
    // Counted before the window is enabled again, so it stands for the disabling alone.
    EXPECT_EQ(procedure.Count(WM_ENABLE), 1u);

    EXPECT_TRUE(EnableWindow(hwnd, true));
    EXPECT_TRUE(InjectKey(hwnd, VK_RETURN, true));
    Drain();
    // Exactly one: the Return key refused earlier was dropped, not kept until the window was
    // enabled.
    EXPECT_EQ(procedure.Count(WM_KEYDOWN), 1u);
    DestroyWindow(hwnd);
}

TEST(Window, FocusMovesWithKillThenSet) {
    Recorder a, b;
    HWND first = MessageWindow(&a);
    HWND second = MessageWindow(&b);
    SetFocus(first);
    EXPECT_EQ(GetFocus(), first);
    // Returns the window that had the focus before.
    EXPECT_EQ(SetFocus(second), first);
    EXPECT_EQ(GetFocus(), second);
    ASSERT_EQ(a.Count(WM_KILLFOCUS), 1u);
    // Each side is told about the other: the window that loses the focus gets the one that gains
    // it in wParam, and the gaining window gets the one that lost it.
    EXPECT_EQ(a.Received(WM_KILLFOCUS, WM_KILLFOCUS)[0].wParam, reinterpret_cast<WPARAM>(second));
    EXPECT_EQ(b.Received(WM_SETFOCUS, WM_SETFOCUS)[0].wParam, reinterpret_cast<WPARAM>(first));

    EnableWindow(second, false);  // a disabled window cannot keep or take focus
    // The focus is cleared and does not go back to the first window, although that one is still
    // enabled.
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_EQ(SetFocus(second), nullptr);
    EXPECT_EQ(GetFocus(), nullptr);
    DestroyWindow(first);
    DestroyWindow(second);
}

}  // namespace
