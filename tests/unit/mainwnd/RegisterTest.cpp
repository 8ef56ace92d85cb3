/*
 * Takes the registration pages for password and name through their button handlers on a simulated
 * drive. Each test opens the window, fills the fields, calls the handler and looks at the page
 * shown and the scripted dialogs. What reached the drive is read from its simulated state. Dialog
 * calls add up until they are reset, so the tables clear them for each row.
 */
#include <gtest/gtest.h>

#include <string>

#include "device/DeviceMessages.h"
#include "dialogs/MessageDlg.h"
#include "unit/mainwnd/DialogScript.h"
#include "unit/mainwnd/MainWndFixture.h"

namespace mainwndtest {
namespace {

TEST_F(MainWndTest, PasswordPageRefusesUntilBothPasswordsAgree) {
    ASSERT_NE(Open({}), nullptr);
    struct Case {
        std::u16string first, second;
        const char16_t* key;
        int mode;
        const char16_t* focus;
    };
    // The rows fix the order of the checks: with both fields empty, the first is the one
    // complained about. Passwords that differ in the last character or only in case do not agree.
    // Seventeen equal characters agree and are refused for their length alone, one more than the
    // next test gets accepted.
    const Case cases[] = {
        {u"", u"", u"MessageBoxPasswordNull", MSGDLG_QUESTION, u"edit_1_setpasswd"},
        {u"", u"abc", u"MessageBoxPasswordNull", MSGDLG_QUESTION, u"edit_1_setpasswd"},
        {u"abc", u"", u"MessageBoxSecondPasswordNull", MSGDLG_QUESTION, u"edit_2_setpasswd"},
        {u"abc12345", u"abc12346", u"MessageBoxPasswordNotSame", MSGDLG_QUESTION, u"edit_2_setpasswd"},
        {u"abcdefgh", u"ABCDEFGH", u"MessageBoxPasswordNotSame", MSGDLG_QUESTION, u"edit_2_setpasswd"},
        {u"abcdefghijklmnopq", u"abcdefghijklmnopq", u"MessageBoxPasswordLimited", MSGDLG_NOTICE, u"edit_1_setpasswd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first.size() << "/" << c.second.size());
        dialogscript::Reset();
        window->ShowPage(window->m_pSetPasswd);
        Edit(u"edit_1_setpasswd")->SetText(c.first.c_str());
        Edit(u"edit_2_setpasswd")->SetText(c.second.c_str());
        window->OnSetPasswdBtnCommand();
        ASSERT_EQ(dialogscript::Calls().size(), 1u);
        EXPECT_EQ(dialogscript::Calls()[0].text, Text(c.key));
        EXPECT_EQ(dialogscript::Calls()[0].mode, c.mode);
        EXPECT_EQ(FocusName(), c.focus);
        EXPECT_TRUE(Shown(u"setpasswd"));
        EXPECT_TRUE(Control(u"btn_setpasswd")->IsEnabled());
    }
    EXPECT_EQ(DriveState().password, "");
}

TEST_F(MainWndTest, AcceptedPasswordMovesOnBeforeTheDriveAnswers) {
    ASSERT_NE(Open({}), nullptr);
    window->ShowPage(window->m_pSetPasswd);
    // 16 bytes pass: written before the field limits exist.
    Edit(u"edit_1_setpasswd")->SetText(u"abcdefghijklmnop");
    Edit(u"edit_2_setpasswd")->SetText(u"abcdefghijklmnop");
    window->OnSetPasswdBtnCommand();
    // Looked at before any message is pumped, so the page has moved on without the result of the
    // drive.
    EXPECT_TRUE(Shown(u"setname"));
    EXPECT_EQ(Edit(u"edit_setname")->GetText().str(), Text(u"TextAdmin"));
    EXPECT_EQ(FocusName(), u"edit_setname");
    EXPECT_FALSE(Control(u"btn_setpasswd")->IsEnabled());
    EXPECT_TRUE(dialogscript::Calls().empty());
    ASSERT_TRUE(PumpUntilIdle());
    EXPECT_EQ(DriveState().password, "abcdefghijklmnop");
    // The create-password result changes nothing on screen.
    EXPECT_TRUE(Shown(u"setname"));
    EXPECT_TRUE(dialogscript::Calls().empty());
}

TEST_F(MainWndTest, NamePageRefusesEmptyAndUsedNames) {
    ASSERT_NE(Open({.password = "abc123", .fingers = {{"A", "admin"}}}), nullptr);
    struct Case {
        const char16_t* name;
        bool refused;
        std::u16string notice;
    };
    // The empty name is refused by staying on the page, with no dialog at all.
    const Case cases[] = {
        {u"", true, u""},
        {u"admin", true, Text(u"MessageBoxNameAlreadyExist")},
        {u"Admin", false, u""},  // names differ in case
    };
    for (const Case& c : cases) {
        dialogscript::Reset();
        // Ends the fingerprint run left from opening the window or from an accepted name, and
        // waits until it is quiet. Otherwise a refused name would still find m_bRunning set at the
        // end of its round.
        window->m_FingerModuleHandle.m_bRunning = 0;
        ASSERT_TRUE(PumpUntilIdle());
        window->ShowPage(window->m_pSetName);
        Edit(u"edit_setname")->SetText(c.name);
        window->OnSetNameBtnCommand();
        EXPECT_EQ(Shown(u"setname"), c.refused);
        EXPECT_EQ(Shown(u"setzhiwen"), !c.refused);
        EXPECT_TRUE(Control(u"btn_setname")->IsEnabled());
        if (c.notice.empty()) {
            EXPECT_TRUE(dialogscript::Calls().empty());
        } else {
            ASSERT_EQ(dialogscript::Calls().size(), 1u);
            EXPECT_EQ(dialogscript::Calls()[0].text, c.notice);
        }
        EXPECT_EQ(window->m_FingerModuleHandle.m_bRunning != 0, !c.refused);
    }
}

}  // namespace
}  // namespace mainwndtest
