/*
 * Checks what the text fields of the main window accept: which characters survive, how long typed
 * text may become and what Enter does. Text goes in either whole through SetText or character by
 * character through ReplaceSel, and the two differ, since only the second is cut to the length
 * limit. Enter is judged by the dialogs recorded in DialogScript and by the focus.
 */
#include <gtest/gtest.h>

#include <string>

#include "dialogs/MessageDlg.h"
#include "support/scoped_host.h"
#include "unit/mainwnd/DialogScript.h"
#include "unit/mainwnd/MainWndFixture.h"

namespace mainwndtest {
namespace {

TEST_F(MainWndTest, FieldsDropDisallowedCharactersAndKeepTheCaretAtTheEnd) {
    ASSERT_NE(Open({.password = "abc123"}), nullptr);
    struct Case {
        const char* acp;
        const char16_t* field;
        std::u16string text;
        std::u16string kept;
    };
    // The characters '@', '[', '`' and '{' sit directly beside the ASCII letter ranges, so a range
    // check that is off by one would let one of them through.
    const Case cases[] = {
        {"1252", u"edit_setname", u"a b", u"ab"},
        {"936", u"edit_setname", u"张三!", u"张三"},
        // The name would reach the drive as '?': only what the code page stores is kept.
        {"1252", u"edit_setname", u"张三!x", u"x"},
        {"1252", u"edit_setname", u"\u20ac\u0152\u0100", u"\u20ac\u0152"},
        {"1252", u"edit_setname", u"\u00e9t\u00e91", u"t1"},  // Latin-1 letters are refused
        {"1252", u"edit_setname", u"#@[`{", u""},
        {"1252", u"edit_1_setpasswd", u"a!!b", u"ab"},
        {"936", u"edit_2_modifypasswd", u"\u5bc6x", u"x"},  // passwords take no Chinese
        {"1252", u"edit_checkpasswd", u"  9Z ", u"9Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kept.size() << " kept in a field under " << c.acp);
        // The code page holds for one case only and has to be set before the text, because the
        // filtering of names depends on it.
        test_support::ScopedEnv acp("TESSALY_ACP", c.acp);
        ui::CRichEditUI* edit = Edit(c.field);
        edit->SetText(c.text.c_str());
        EXPECT_EQ(edit->GetText().str(), c.kept);
        // Start and end both equal to the kept length mean a caret at the end with nothing
        // selected: "a b" becomes "ab" with both at 2. The initial -1 can match no length.
        long start = -1, end = -1;
        edit->GetSel(start, end);
        EXPECT_EQ(start, static_cast<long>(c.kept.size()));
        EXPECT_EQ(end, static_cast<long>(c.kept.size()));
    }
}

TEST_F(MainWndTest, LengthLimitsHoldFromTheFirstTextChange) {
    ASSERT_NE(Open({.password = "abc123"}), nullptr);
    // A text written in whole keeps its length; the limits hold for typing.
    Edit(u"edit_1_setpasswd")->SetText(u"abcdefghijk");
    EXPECT_EQ(Edit(u"edit_1_setpasswd")->GetText().str(), u"abcdefghijk");

    struct Case {
        const char16_t* field;
        std::u16string typed;
        std::u16string kept;
    };
    // A code page that stores the Chinese names.
    test_support::ScopedEnv acp("TESSALY_ACP", "936");
    // Passwords stop at 8 characters and names at 10, so the ninth digit and the eleventh Chinese
    // character are dropped. The name of exactly ten shows that the limit itself is still allowed.
    const Case cases[] = {
        {u"edit_2_setpasswd", u"abcdefghi", u"abcdefgh"},
        {u"edit_checkpasswd", u"123456789", u"12345678"},
        {u"edit_setname", u"一二三四五六七八九十", u"一二三四五六七八九十"},
        {u"edit_setname", u"一二三四五六七八九十亿", u"一二三四五六七八九十"},
    };
    for (const Case& c : cases) {
        ui::CRichEditUI* edit = Edit(c.field);
        edit->SetText(u"");
        // One character at a time, as typing does; SetText would bypass the limit.
        for (char16_t ch : c.typed) edit->ReplaceSel(std::u16string(1, ch).c_str());
        EXPECT_EQ(edit->GetText().str(), c.kept);
    }
}

TEST_F(MainWndTest, EnterActsOnlyInTheLastFieldOfAForm) {
    ASSERT_NE(Open({.password = "abc123"}), nullptr);
    // The key goes to the window, not to a field, so the focus set first decides which field it
    // acts for.
    auto pressEnter = [&](const char16_t* field) {
        Control(field)->SetFocus();
        window->SendMessage(plat::WM_CHAR, 13, 0);
    };
    // The change page before the fingerprint was recognised: its button is not the change button.
    window->ShowPage(window->m_pModifyPasswd);
    window->SetChangeButtonState(false);
    // The two passwords differ, so an Enter that got through to the change would raise a notice;
    // an empty call list means it did nothing.
    Edit(u"edit_1_modifypasswd")->SetText(u"abc");
    Edit(u"edit_2_modifypasswd")->SetText(u"xyz");
    pressEnter(u"edit_2_modifypasswd");
    EXPECT_TRUE(dialogscript::Calls().empty());
    window->SetChangeButtonState(true);
    pressEnter(u"edit_1_modifypasswd");
    EXPECT_TRUE(dialogscript::Calls().empty());
    pressEnter(u"edit_2_modifypasswd");
    ASSERT_EQ(dialogscript::Calls().size(), 1u);
    EXPECT_EQ(dialogscript::Calls()[0].text, Text(u"MessageBoxPasswordNotSame"));

    window->ShowPage(window->m_pSetPasswd);
    pressEnter(u"edit_1_setpasswd");
    // The calls are not reset between the forms, so the counts run on: still 1 here, then 2 once
    // the last field is reached.
    EXPECT_EQ(dialogscript::Calls().size(), 1u);
    pressEnter(u"edit_2_setpasswd");
    ASSERT_EQ(dialogscript::Calls().size(), 2u);
    // Neither field of this page was filled, so the notice is about an empty password and not
    // about a mismatch.
    EXPECT_EQ(dialogscript::Calls()[1].text, Text(u"MessageBoxPasswordNull"));

    // An empty password only keeps the focus in its field.
    window->ShowPage(window->m_pCheckPasswd);
    Edit(u"edit_checkpasswd")->SetText(u"");
    pressEnter(u"edit_checkpasswd");
    EXPECT_EQ(dialogscript::Calls().size(), 2u);
    EXPECT_EQ(FocusName(), u"edit_checkpasswd");
}

}  // namespace
}  // namespace mainwndtest
