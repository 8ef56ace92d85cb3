/*
 * Scripts typing, pasting and key presses into the rename prompt and checks the name at both ends:
 * as wide text in the field and as code page bytes in the caller's buffer. RenameWith wraps a list
 * of steps between a click into the field and a click on OK; tests that cancel or expect a refusal
 * queue their own steps. The selected language decides which characters can be stored and how many
 * bytes each one takes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "DialogDriver.h"
#include "app/conversions.h"
#include "dialogs/MessageDlg.h"
#include "platform/native_window.h"
#include "ui/RichEdit.h"

namespace {

using dlgtest::DialogDriver;
using dlgtest::Find;
using Step = DialogDriver::Step;

// Ten characters of two bytes each take 20 bytes under code page 936, which leaves a tail of six
// zero bytes to check.
constexpr size_t kBufferBytes = 26;

// Only the pointer is kept, so name must outlive the step; the callers pass literals. The control
// is looked up when the step runs, as no dialog exists before.
Step ClickOn(const char16_t* name) {
    return [name](plat::HWND d) { dlgtest::Click(d, Find(d, name)); };
}
Step Type(std::u16string text) {
    return [text](plat::HWND d) { plat::InjectText(d, text); };
}
Step Key(plat::WPARAM vk, uint32_t modifiers = 0) {
    return [vk, modifiers](plat::HWND d) { dlgtest::PressKey(d, vk, modifiers); };
}
// Puts the whole text in as one change, so the field has to filter and shorten several characters
// at once. The clipboard content is replaced.
Step Paste(std::u16string text) {
    return [text](plat::HWND d) {
        plat::SetClipboardText(text);
        dlgtest::PressKey(d, 'V', plat::MOD_CONTROL);
    };
}

ui::CRichEditUI* NameField(plat::HWND d) {
    return static_cast<ui::CRichEditUI*>(Find(d, u"messagedlg_edit")->GetInterface(u"RichEdit"));
}

// With from set to the name's length this checks the tail, which covers the terminator and
// everything after it.
bool AllZero(const char* buffer, size_t from = 0) {
    for (size_t i = from; i < kBufferBytes; ++i) {
        if (buffer[i] != 0) return false;
    }
    return true;
}

struct RenameRun {
    int result = -1;
    std::u16string field;  // the name field just before the dialog closed
    char buffer[kBufferBytes] = {};
};

// Runs the rename prompt with the steps, notes the field, then confirms with OK.
RenameRun RenameWith(const std::vector<Step>& steps) {
    RenameRun run;
    DialogDriver driver;
    driver.Then(ClickOn(u"messagedlg_edit"));
    for (const Step& s : steps) driver.Then(s);
    // Has to come before the click on OK, because the field goes away with the dialog.
    driver.Then([&run](plat::HWND d) { run.field = NameField(d)->GetText().str(); });
    driver.Then(ClickOn(u"confirm_btn"));
    run.result = driver.Run(u"Rename", MSGDLG_RENAME, run.buffer);
    return run;
}

// The second case puts the direct neighbours of the kept ranges next to their ends: / and : around
// the digits, @ and [ around the capitals, ` and { around the small letters. In the last case the
// caret stands between a and b; removing the pasted blank moves it to the end, so x gives abx and
// not axb.
TEST(RenamePrompt, TheNameFieldKeepsTenLettersAndDigits) {
    dlgtest::UseLanguage(false);
    const struct {
        const char* what;
        std::vector<Step> steps;
        const char* name;
    } cases[] = {
        {"typed with a blank and a mark", {Type(u"a"), Type(u" "), Type(u"b"), Type(u"!"), Type(u"c")}, "abc"},
        {"the edges of every removed range", {Type(u"0/9:A@Z[a`z{~\u00e9\u00ff")}, "09AZaz"},
        // Code page 1252 would hand these to the drive as '?'; its own € passes.
        {"what the code page cannot store", {Type(u"a\u5f20\u0100b\u20ac")}, "ab\x80"},
        {"an eleventh character", {Type(u"abcdefghij"), Type(u"k")}, "abcdefghij"},
        {"an eleventh character pasted first", {Paste(u"abcdefghijk")}, "abcdefghij"},
        {"pasted marks, then typed at the caret", {Paste(u"!!ab"), Type(u"c")}, "abc"},
        {"a blank removed mid-text sends the caret to the end",
         {Type(u"ab"), Key(plat::VK_LEFT), Paste(u" "), Type(u"x")},
         "abx"},
    };
    for (const auto& c : cases) {
        RenameRun run = RenameWith(c.steps);
        EXPECT_EQ(run.result, 1) << c.what;
        // The expected name is in code page bytes, so it is widened first; under 1252 the byte
        // 0x80 becomes the euro sign.
        EXPECT_TRUE(run.field == AnsiToWide(c.name)) << c.what;
        EXPECT_STREQ(run.buffer, c.name) << c.what;
        EXPECT_TRUE(AllZero(run.buffer, std::strlen(c.name))) << c.what;
    }
}

TEST(RenamePrompt, PastedMarksAreRemovedWithTheCaretAtTheEnd) {
    dlgtest::UseLanguage(false);
    long start = -1, end = -1;
    // The selection is read in a step, while the field exists. Start and end both at 2 mean a bare
    // caret behind the two letters that were kept.
    RenameRun run = RenameWith({Paste(u"!!ab"), [&](plat::HWND d) { NameField(d)->GetSel(start, end); }});
    EXPECT_TRUE(run.field == u"ab");
    EXPECT_EQ(start, 2);
    EXPECT_EQ(end, 2);
}

// The limit counts characters, not bytes: ten fit although they need 20 bytes, and the eleventh is
// dropped.
TEST(RenamePrompt, TenChineseCharactersFillTwentyBytesUnderCodePage936) {
    dlgtest::UseLanguage(true);
    const std::u16string name = u"一二三四五六七八九十";
    RenameRun run = RenameWith({Type(name), Type(u"零")});
    EXPECT_EQ(run.result, 1);
    EXPECT_TRUE(run.field == name);
    EXPECT_EQ(std::strlen(run.buffer), 20u);
    EXPECT_EQ(std::string(run.buffer), WideToAnsi(name));
    EXPECT_EQ(static_cast<unsigned char>(run.buffer[0]), 0xD2);  // GBK 一 is D2 BB
    EXPECT_EQ(static_cast<unsigned char>(run.buffer[1]), 0xBB);
    EXPECT_TRUE(AllZero(run.buffer, 20));
}

TEST(RenamePrompt, AnEmptyNameKeepsThePromptOpenWithTheFocusInTheField) {
    dlgtest::UseLanguage(false);
    // Modes that are no other kind of dialog are the rename prompt.
    for (int mode : {MSGDLG_RENAME, 0, 4}) {
        SCOPED_TRACE(mode);
        char buffer[kBufferBytes] = {};
        bool openAfterClick = false, openAfterEnter = false;
        std::u16string focusAfterClick;
        DialogDriver driver;
        // Clicking OK takes the focus off the field, so finding it there one step later shows that
        // the refusal put it back.
        driver.Then(ClickOn(u"confirm_btn"));
        driver.Then([&](plat::HWND d) {
            openAfterClick = plat::IsWindow(d);
            focusAfterClick = dlgtest::FocusName(d);
        });
        driver.Then(Key(plat::VK_RETURN));
        driver.Then([&](plat::HWND d) { openAfterEnter = plat::IsWindow(d); });
        // Ends the run with 0; had OK or Enter been accepted on the empty field, the result would
        // have been 1.
        driver.Then(ClickOn(u"cancel_btn"));
        EXPECT_EQ(driver.Run(u"Rename", mode, buffer), 0);
        EXPECT_TRUE(openAfterClick);
        EXPECT_TRUE(focusAfterClick == u"messagedlg_edit");
        EXPECT_TRUE(openAfterEnter);
        EXPECT_TRUE(AllZero(buffer));
    }
}

TEST(RenamePrompt, EnterInTheFieldConfirmsAndCancelLeavesTheBufferZeroed) {
    dlgtest::UseLanguage(false);
    const struct {
        const char* what;
        std::vector<Step> steps;
        int result;
        const char* name;
    } cases[] = {
        {"Enter in the field", {ClickOn(u"messagedlg_edit"), Type(u"neo"), Key(plat::VK_RETURN)}, 1, "neo"},
        {"Cancel after typing", {ClickOn(u"messagedlg_edit"), Type(u"neo"), ClickOn(u"cancel_btn")}, 0, ""},
        {"Escape after typing", {ClickOn(u"messagedlg_edit"), Type(u"neo"), Key(plat::VK_ESCAPE)}, 0, ""},
    };
    for (const auto& c : cases) {
        char buffer[kBufferBytes] = {};
        DialogDriver driver;
        for (const Step& s : c.steps) driver.Then(s);
        EXPECT_EQ(driver.Run(u"Rename", MSGDLG_RENAME, buffer), c.result) << c.what;
        EXPECT_STREQ(buffer, c.name) << c.what;
        // For the two cancelled cases the length is 0, so all 26 bytes are checked and no part of
        // the typed name may have been written.
        EXPECT_TRUE(AllZero(buffer, std::strlen(c.name))) << c.what;
    }
}

}  // namespace
