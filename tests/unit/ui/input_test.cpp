/*
 * These tests drive a real test window with injected mouse, keyboard and clipboard input and check
 * what its controls make of it: notifications, text, caret, focus, tooltips and the window's own
 * state. The fixture opens a window for each test and looks up its two edit fields. Keys go to the
 * focused control, so a test clicks or focuses a field before typing. Notification counts are
 * running totals within one test, so an expected count includes what earlier steps raised.
 */
#include <gtest/gtest.h>

#include "ui/Button.h"
#include "ui/PaintManager.h"
#include "ui/RichEdit.h"
#include "ui_test_support.h"

namespace {

using uitest::CountNotes;
using uitest::TestWindow;

class InputTest : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so no test works on a window that did
    // not open. The casts are unchecked: both names must belong to rich edit controls in the
    // window's layout.
    void SetUp() override {
        ASSERT_NE(window.Open(), nullptr);
        name = static_cast<ui::CRichEditUI*>(window.Find(u"edit_name"));
        pwd = static_cast<ui::CRichEditUI*>(window.Find(u"edit_pwd"));
    }
    // A test may already have closed its window, as the close button's does, so the handle is
    // checked before it is destroyed.
    void TearDown() override {
        if (plat::IsWindow(window.GetHWND())) plat::DestroyWindow(window.GetHWND());
    }
    // Gives the caret position only when nothing is selected, and -1 otherwise. Comparing it with
    // a position therefore also proves that the selection is empty.
    long Caret(ui::CRichEditUI* edit) {
        long a = 0, b = 0;
        edit->GetSel(a, b);
        return a == b ? a : -1;
    }
    TestWindow window;
    // Both fields belong to the window and are only borrowed here.
    ui::CRichEditUI* name = nullptr;
    ui::CRichEditUI* pwd = nullptr;
};

// The count for btn_ok goes to 1 with the first click, stays there through the drag off the button
// and the click while disabled, and reaches 2 once the button is enabled again.
TEST_F(InputTest, ClickRaisesClickWithItsSenderOnlyWhenReleasedOverIt) {
    window.Click(u"btn_ok");
    window.Click(u"btn_link");
    window.Click(u"title");  // a label: no click
    EXPECT_EQ(CountNotes(window, u"click", u"btn_ok"), 1);
    EXPECT_EQ(CountNotes(window, u"click", u"btn_link"), 1);
    EXPECT_EQ(CountNotes(window, u"click", u"title"), 0);

    // Pressed on the button, released elsewhere: no click.
    const plat::RECT rc = window.Find(u"btn_ok")->GetPos();
    plat::HWND hwnd = window.GetHWND();
    plat::InjectMouseButton(hwnd, rc.left + 5, rc.top + 5, plat::MouseButton::Left, true);
    // Moves 60 units past the right edge at the same height before the release, so press and
    // release fall on different places.
    plat::InjectMouseMove(hwnd, rc.right + 60, rc.top + 5);
    plat::InjectMouseButton(hwnd, rc.right + 60, rc.top + 5, plat::MouseButton::Left, false);
    // Injected input has to be pumped through the window before its effect, or the lack of one,
    // can be checked.
    uitest::Pump();
    EXPECT_EQ(CountNotes(window, u"click", u"btn_ok"), 1);

    // A disabled button takes no click; enabled again it does.
    window.Find(u"btn_ok")->SetEnabled(false);
    window.Click(u"btn_ok");
    EXPECT_EQ(CountNotes(window, u"click", u"btn_ok"), 1);
    window.Find(u"btn_ok")->SetEnabled(true);
    window.Click(u"btn_ok");
    EXPECT_EQ(CountNotes(window, u"click", u"btn_ok"), 2);
}

// The pointer first rests 3 units inside the corner, then goes 20 units below the button; each
// move is pumped before the state is read.
TEST_F(InputTest, HoverMakesAButtonHotAndLeavingMakesItCold) {
    auto* ok = static_cast<ui::CButtonUI*>(window.Find(u"btn_ok"));
    const plat::RECT rc = ok->GetPos();
    plat::InjectMouseMove(window.GetHWND(), rc.left + 3, rc.top + 3);
    uitest::Pump();
    EXPECT_TRUE(ok->IsHot());
    plat::InjectMouseMove(window.GetHWND(), rc.left + 3, rc.bottom + 20);
    uitest::Pump();
    EXPECT_FALSE(ok->IsHot());
}

TEST_F(InputTest, FocusFollowsTheMouseCodeAndTab) {
    window.Click(u"edit_name");
    EXPECT_TRUE(name->IsFocused());
    EXPECT_EQ(window.Manager().GetFocus(), name);
    window.Key(plat::VK_TAB);
    EXPECT_TRUE(pwd->IsFocused());
    EXPECT_FALSE(name->IsFocused());
    window.Key(plat::VK_TAB, plat::MOD_SHIFT);
    EXPECT_TRUE(name->IsFocused());
    window.Key(plat::VK_TAB);
    EXPECT_TRUE(pwd->IsFocused());
    // A label can hold the focus when code gives it, and the field that had it must let go.
    window.Find(u"title")->SetFocus();
    EXPECT_TRUE(window.Find(u"title")->IsFocused());
    EXPECT_FALSE(pwd->IsFocused());
    // edit_name gains the focus by the click and by Shift+Tab; edit_pwd loses it to that Shift+Tab
    // and to the label, so both counts are 2.
    EXPECT_EQ(CountNotes(window, u"setfocus", u"edit_name"), 2);
    EXPECT_EQ(CountNotes(window, u"killfocus", u"edit_pwd"), 2);
}

// Return reaches the window's characters as \r and raises its own notification, but adds nothing
// to the field. That leaves three text changes, one for each typed character.
TEST_F(InputTest, TypedCharactersReachOnCharAndTheFocusedField) {
    window.Click(u"edit_name");
    window.Type(u"ab中");
    window.Key(plat::VK_RETURN);
    EXPECT_EQ(name->GetText(), u"ab中");
    EXPECT_EQ(window.chars, u"ab中\r");
    EXPECT_EQ(CountNotes(window, u"textchanged", u"edit_name"), 3);
    EXPECT_EQ(CountNotes(window, u"return", u"edit_name"), 1);
}

// Two changes count, to "abc" and to empty; setting the same text again raises nothing.
TEST_F(InputTest, TextChangedFollowsChangesByCodeToo) {
    name->SetText(u"abc");
    name->SetText(u"abc");  // no change, no notification
    name->SetText(u"");
    EXPECT_EQ(CountNotes(window, u"textchanged", u"edit_name"), 2);
}

TEST_F(InputTest, AFilterThatWritesTheTextBackKeepsTheCaretAtTheEnd) {
    // The product's filter: drop anything but letters and digits, write back, caret to end.
    window.onNotify = [&](ui::TNotifyUI& msg) {
        // The handler sees notifications of the whole window, so others are passed over.
        if (msg.sType != u"textchanged" || msg.pSender != name) return;
        std::u16string text = name->GetText().str();
        std::u16string kept;
        for (char16_t c : text) {
            if ((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c >= 0x100)
                kept += c;
        }
        // Writing the text back raises textchanged again. By then nothing is left to drop, so this
        // condition is what ends the cycle.
        if (kept != text) {
            name->SetText(kept.c_str());
            name->SetSel(static_cast<long>(kept.size()), static_cast<long>(kept.size()));
        }
    };
    // Typing "a b!c" has the space and the exclamation mark removed as they arrive. A caret left
    // in the wrong place would put the next letter out of order, so "abc" with the caret at 3
    // checks both.
    window.Click(u"edit_name");
    window.Type(u"a b!c");
    EXPECT_EQ(name->GetText(), u"abc");
    EXPECT_EQ(Caret(name), 3);
    plat::SetClipboardText(u"!!xy");
    window.Key('V', plat::MOD_CONTROL);
    EXPECT_EQ(name->GetText(), u"abcxy");
    EXPECT_EQ(Caret(name), 5);
}

// A limit of 8 cuts input, not text already there: ten typed characters leave eight, and pasting
// six after "abcde" takes only the first three.
TEST_F(InputTest, TheLengthLimitHoldsForTypingAndPastingButKeepsOldText) {
    name->SetText(u"0123456789AB");
    name->SetLimitText(8);
    EXPECT_EQ(name->GetText(), u"0123456789AB");  // what is there stays
    name->SetText(u"");
    window.Click(u"edit_name");
    window.Type(u"abcdefghij");
    EXPECT_EQ(name->GetText(), u"abcdefgh");
    name->SetText(u"abcde");
    plat::SetClipboardText(u"123456");
    window.Key('V', plat::MOD_CONTROL);
    EXPECT_EQ(name->GetText(), u"abcde123");
    // Replacing a selection makes room.
    name->SetSel(0, 2);
    // The field is full with two characters selected. X replaces them and leaves 7, Y fills it to
    // 8, and Z is refused.
    window.Type(u"XYZ");
    EXPECT_EQ(name->GetText(), u"XYcde123");
}

// The keys are pressed first and the text typed after them, so typed text shows where the keys
// left the caret. Equal selection ends mean a plain caret, and a modifier of 0 means none.
// Positions count UTF-16 units.
struct EditCase {
    const char* what;
    std::u16string start;
    long selStart, selEnd;
    std::vector<std::pair<plat::WPARAM, uint32_t>> keys;
    std::u16string typed;
    std::u16string expected;
    long caret;
};

// An arrow key without Shift drops a selection and goes to its near end: with 1 to 3 selected in
// "abcd", Left puts X at 1 and Right puts it at 3. The emoji takes two units, so one Backspace at
// 3 must remove both and leave the caret at 1.
TEST_F(InputTest, CaretKeysSelectionAndDeletion) {
    const EditCase cases[] = {
        {"left then type", u"abc", 3, 3, {{plat::VK_LEFT, 0}}, u"X", u"abXc", 3},
        {"home then type", u"abc", 3, 3, {{plat::VK_HOME, 0}}, u"X", u"Xabc", 1},
        {"end after home", u"abc", 0, 0, {{plat::VK_END, 0}}, u"X", u"abcX", 4},
        {"backspace", u"abc", 3, 3, {{plat::VK_BACK, 0}}, u"", u"ab", 2},
        {"backspace at start", u"abc", 0, 0, {{plat::VK_BACK, 0}}, u"", u"abc", 0},
        {"delete", u"abc", 0, 0, {{plat::VK_DELETE, 0}}, u"", u"bc", 0},
        {"delete at end", u"abc", 3, 3, {{plat::VK_DELETE, 0}}, u"", u"abc", 3},
        {"shift left twice and delete",
         u"abcd",
         4,
         4,
         {{plat::VK_LEFT, plat::MOD_SHIFT}, {plat::VK_LEFT, plat::MOD_SHIFT}, {plat::VK_BACK, 0}},
         u"",
         u"ab",
         2},
        {"shift right and type", u"abcd", 0, 0, {{plat::VK_RIGHT, plat::MOD_SHIFT}}, u"Z", u"Zbcd", 1},
        {"ctrl+a and type", u"abcd", 1, 1, {{'A', plat::MOD_CONTROL}}, u"Q", u"Q", 1},
        {"left collapses a selection", u"abcd", 1, 3, {{plat::VK_LEFT, 0}}, u"X", u"aXbcd", 2},
        {"right collapses a selection", u"abcd", 1, 3, {{plat::VK_RIGHT, 0}}, u"X", u"abcXd", 4},
        {"surrogate pair is one step", u"a\U0001F600", 3, 3, {{plat::VK_BACK, 0}}, u"", u"a", 1},
    };
    window.Click(u"edit_name");
    for (const auto& c : cases) {
        // All rows share one focused field, so text and selection are set anew before the keys of
        // each.
        name->SetText(c.start.c_str());
        name->SetSel(c.selStart, c.selEnd);
        for (auto [vk, mods] : c.keys) window.Key(vk, mods);
        if (!c.typed.empty()) window.Type(c.typed);
        EXPECT_EQ(name->GetText().str(), c.expected) << c.what;
        EXPECT_EQ(Caret(name), c.caret) << c.what;
    }
}

// An end of -1 selects to the end of the text, and an end beyond it is cut to it. A start of -1
// drops the selection and leaves the caret at its end, which is 4 only because 2 to 4 was selected
// just before; the order of the steps matters.
TEST_F(InputTest, SetSelFollowsTheWindowsConventions) {
    name->SetText(u"abcdef");
    name->SetSel(0, -1);
    EXPECT_EQ(name->GetSelText(), u"abcdef");
    name->SetSel(2, 4);
    EXPECT_EQ(name->GetSelText(), u"cd");
    name->SetSel(-1, 0);
    EXPECT_EQ(Caret(name), 4);
    name->SetSel(1, 99);
    EXPECT_EQ(name->GetSelText(), u"bcdef");
}

TEST_F(InputTest, PasswordFieldsShowBulletsAndDoNotCopy) {
    window.Click(u"edit_pwd");
    window.Type(u"abc");
    EXPECT_EQ(pwd->GetText(), u"abc");
    const plat::RECT rc = pwd->GetPos();
    // Takes only the field's own pixels, row by row, so changes elsewhere in the window, such as
    // the focus, do not count.
    auto crop = [&](const uitest::Frame& f) {
        std::vector<uint32_t> px;
        for (int y = rc.top; y < rc.bottom; ++y)
            for (int x = rc.left; x < rc.right; ++x) px.push_back(f.At(x, y));
        return px;
    };
    window.Find(u"title")->SetFocus();  // no caret in the pictures
    auto abc = crop(uitest::RenderWindow(window.GetHWND()));
    pwd->SetText(u"xyz");
    auto xyz = crop(uitest::RenderWindow(window.GetHWND()));
    EXPECT_EQ(abc, xyz);  // three bullets either way
    pwd->SetPasswordMode(false);
    // Shows that the pictures can differ at all; otherwise their being equal above would prove
    // little.
    EXPECT_NE(crop(uitest::RenderWindow(window.GetHWND())), xyz);
    pwd->SetPasswordMode(true);

    // A known text goes on the clipboard first, so that a copy would be seen to replace it. Ctrl+A
    // makes sure there is a selection to copy.
    plat::SetClipboardText(u"unchanged");
    pwd->SetFocus();
    window.Key('A', plat::MOD_CONTROL);
    window.Key('C', plat::MOD_CONTROL);
    EXPECT_EQ(plat::GetClipboardText(), u"unchanged");
}

TEST_F(InputTest, EnterOrSpaceOnAFocusedButtonClicksIt) {
    window.Find(u"btn_ok")->SetFocus();
    window.Key(plat::VK_RETURN);
    window.Key(u' ');
    EXPECT_EQ(CountNotes(window, u"click", u"btn_ok"), 2);
}

TEST_F(InputTest, RestingOnAControlShowsItsToolTip) {
    const plat::RECT rc = window.Find(u"btn_ok")->GetPos();
    plat::InjectMouseMove(window.GetHWND(), rc.left + 4, rc.top + 4);
    // The tooltip comes only after the pointer has rested, so this waits for it; once the pointer
    // has left, a single pump must be enough to clear it.
    EXPECT_TRUE(uitest::PumpUntil([&] { return window.Manager().GetShownToolTip() == u"Confirm"; }));
    plat::InjectMouseMove(window.GetHWND(), rc.left + 4, rc.bottom + 30);
    uitest::Pump();
    EXPECT_TRUE(window.Manager().GetShownToolTip().IsEmpty());
}

TEST_F(InputTest, MinimiseButtonMinimisesTheWindow) {
    window.Click(u"minbtn");
    EXPECT_TRUE(plat::IsIconic(window.GetHWND()));
}

TEST_F(InputTest, CloseButtonClosesTheWindow) {
    // The handle is kept from before the click, since the wait asks about that window after it has
    // gone.
    plat::HWND hwnd = window.GetHWND();
    window.Click(u"closebtn");
    EXPECT_TRUE(uitest::PumpUntil([&] { return !plat::IsWindow(hwnd); }));
}

}  // namespace
