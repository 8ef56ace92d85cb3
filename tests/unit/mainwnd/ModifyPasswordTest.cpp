/*
 * Walks the page on which a forgotten password is replaced after a fingerprint check. OnLostPasswd
 * opens the page, starts the check and disables the change button until an enrolled finger is
 * recognised. OnModifyPasswd then compares the two entries and changes the password, while
 * OnModifyPasswdReturn leads back to the password page and resets the controls. A successful
 * change ends the client, so that test runs in a child process.
 */
#include <gtest/gtest.h>

#include <string>

#include "device/DeviceMessages.h"
#include "dialogs/MessageDlg.h"
#include "unit/mainwnd/DialogScript.h"
#include "unit/mainwnd/MainWndFixture.h"

namespace mainwndtest {
namespace {

class ModifyPasswordTest : public MainWndTest {
protected:
    ui::CControlUI* Button() { return Control(u"btn_modifypasswd"); }
    // Needs the page open with its button disabled: the enabled button is the sign of recognition,
    // and if it were enabled beforehand the wait would end at once. The finger is lifted again so
    // that the reader is free for the next one.
    void Recognise() {
        ASSERT_TRUE(sim::PlaceFinger("A").ok());
        ASSERT_TRUE(PumpUntil([&] { return Button()->IsEnabled(); }));
        ASSERT_TRUE(sim::LiftFinger().ok());
    }
};

TEST_F(ModifyPasswordTest, ChangeButtonWaitsForARecognisedFinger) {
    ASSERT_NE(Open({.password = "abc123", .fingers = {{"A", "admin"}}}), nullptr);
    window->OnLostPasswd();
    EXPECT_TRUE(Shown(u"modifypasswd"));
    EXPECT_EQ(FocusName(), u"edit_1_modifypasswd");
    EXPECT_FALSE(Button()->IsEnabled());
    EXPECT_EQ(Button()->GetText().str(), Text(u"SetTextFirstVerifyFingerPrint"));
    EXPECT_NE(window->m_FingerModuleHandle.m_bRunning, 0);

    // B is not enrolled, so the button must stay disabled.
    ASSERT_TRUE(sim::PlaceFinger("B").ok());
    ASSERT_TRUE(PumpUntil([&] { return Control(u"lab_checkzhiwen_")->GetBkImage().str() == u"check_fail.png"; }));
    EXPECT_FALSE(Button()->IsEnabled());
    ASSERT_TRUE(sim::LiftFinger().ok());
    // Waits until the failure display is over before the next finger is placed, so that A meets a
    // fresh check.
    ASSERT_TRUE(PumpUntil([&] { return Control(u"lab_checkzhiwen_")->GetBkImage().str() == u"check_nor.png"; }));

    Recognise();
    EXPECT_EQ(Button()->GetText().str(), Text(u"TextChangePW"));
    EXPECT_EQ(Control(u"lab_checkzhiwen_")->GetBkImage().str(), u"check_ok.png");
    EXPECT_TRUE(dialogscript::Calls().empty());

    Edit(u"edit_1_modifypasswd")->SetText(u"new1");
    Edit(u"edit_2_modifypasswd")->SetText(u"new2");
    window->OnModifyPasswd();
    // Differing entries give one message and put the focus on the second field. The recognition is
    // kept, so the button stays enabled and the user can correct the entry without another finger
    // check.
    ASSERT_EQ(dialogscript::Calls().size(), 1u);
    EXPECT_EQ(dialogscript::Calls()[0].text, Text(u"MessageBoxPasswordNotSame"));
    EXPECT_EQ(dialogscript::Calls()[0].mode, MSGDLG_QUESTION);
    EXPECT_EQ(FocusName(), u"edit_2_modifypasswd");
    EXPECT_TRUE(Button()->IsEnabled());
    EXPECT_EQ(DriveState().password, "abc123");
}

TEST_F(ModifyPasswordTest, ReturnLeavesThePageReadyForAnotherCheck) {
    ASSERT_NE(Open({.password = "abc123", .fingers = {{"A", "admin"}}}), nullptr);
    window->OnLostPasswd();
    Recognise();
    Edit(u"edit_1_modifypasswd")->SetText(u"abc");
    window->OnModifyPasswdReturn();
    EXPECT_TRUE(Shown(u"checkpasswd"));
    EXPECT_EQ(FocusName(), u"edit_checkpasswd");
    // On return the button is enabled and has its other caption, the opposite of the state in
    // which the page opens; the entries are emptied and both finger pictures are neutral.
    EXPECT_TRUE(Button()->IsEnabled());
    EXPECT_EQ(Button()->GetText().str(), Text(u"SetTextConfirmAndVerify"));
    EXPECT_EQ(Edit(u"edit_1_modifypasswd")->GetText().str(), u"");
    EXPECT_EQ(Control(u"lab_checkzhiwen")->GetBkImage().str(), u"check_nor.png");
    EXPECT_EQ(Control(u"lab_checkzhiwen_")->GetBkImage().str(), u"check_nor.png");
    EXPECT_EQ(Control(u"lab_checkzhiwentext")->GetText().str(), Text(u"SetTextPushToCheck"));

    // Back again: a new check, the button disabled until it succeeds.
    window->OnLostPasswd();
    // The earlier recognition does not carry over to a second visit.
    EXPECT_FALSE(Button()->IsEnabled());
    EXPECT_NE(window->m_FingerModuleHandle.m_bRunning, 0);
}

TEST_F(ModifyPasswordTest, SuccessfulChangeEndsTheClient) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Both entries match, so the change goes through. The pattern requires the success message,
    // which tells this end from others that also exit with 255.
    EXPECT_EXIT(
        {
            sim::AddDrive({.password = "abc123", .fingers = {{"A", "admin"}}});
            OpenWindow();
            window->OnLostPasswd();
            Recognise();
            Edit(u"edit_1_modifypasswd")->SetText(u"new123");
            Edit(u"edit_2_modifypasswd")->SetText(u"new123");
            window->OnModifyPasswd();
            PumpFor(20000);
        },
        testing::ExitedWithCode(255), "dialog 5: Password is set successfully");
}

}  // namespace
}  // namespace mainwndtest
