/*
 * Hands status codes straight to the window's result handlers and checks what the user gets to
 * see, so an outcome needs no real request to bring it about. Scripted dialogs record the notices,
 * and outcomes that end the process are watched in a child process.
 */
#include <gtest/gtest.h>

#include <string>

#include "device/DeviceMessages.h"
#include "dialogs/MessageDlg.h"
#include "unit/mainwnd/DialogScript.h"
#include "unit/mainwnd/MainWndFixture.h"

namespace mainwndtest {
namespace {

TEST_F(MainWndTest, OperationErrorsNameTheirCodeUnlessTheyHaveATextOfTheirOwn) {
    ASSERT_NE(Open({.password = "abc123"}), nullptr);
    struct Case {
        int status;
        std::u16string text;
    };
    // A code without a text of its own is appended in decimal to a general one, as in "=-104".
    // SDK_ALREADY_ENROLLED is among these although the code has a name for it.
    const Case cases[] = {
        {-189270017, Text(u"MessageBoxCheckPasswordError")},
        {-189270024, Text(u"MessageBoxNoLogin")},
        {-104, Text(u"MessageBoxErrorCode") + u"=-104"},
        {SDK_ALREADY_ENROLLED, Text(u"MessageBoxErrorCode") + u"=-189270050"},
        {3, Text(u"MessageBoxErrorCode") + u"=3"},
    };
    for (const Case& c : cases) {
        dialogscript::Reset();
        window->OnShowDoOperatorError(c.status);
        ASSERT_EQ(dialogscript::Calls().size(), 1u);
        EXPECT_EQ(dialogscript::Calls()[0].text, c.text);
        EXPECT_EQ(dialogscript::Calls()[0].mode, MSGDLG_NOTICE);
    }
}

TEST_F(MainWndTest, ResultsWithoutReactionChangeNothing) {
    ASSERT_NE(Open({.password = "abc123"}), nullptr);
    struct Case {
        int request, status;
    };
    const Case cases[] = {
        {REQ_CREATE_PASSWORD, 0},
        {REQ_CREATE_PASSWORD, SDK_PASSWORD_EXISTS},
        {REQ_FINGER_LOGIN, STATUS_CANCELLED},
        {REQ_FINGER_RECOVERY, STATUS_CANCELLED},
        {REQ_ADD_FINGER, STATUS_CANCELLED},
        {5, 0},  // no request of this window
    };
    // Set by hand so that a result which restarts or resets the fingerprint page shows as a
    // changed image.
    Control(u"lab_checkzhiwen")->SetBkImage(u"check_fail.png");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.request << " " << c.status);
        window->OnCmdResult(c.request, c.status);
        EXPECT_TRUE(Shown(u"checkpasswd"));
        EXPECT_TRUE(dialogscript::Calls().empty());
        EXPECT_EQ(Control(u"lab_checkzhiwen")->GetBkImage().str(), u"check_fail.png");
    }
}

TEST_F(MainWndTest, PasswordChangeEndsTheClientInBothOutcomes) {
    // The threadsafe style runs the test again in a fresh child process, so the drive is added
    // inside the statement. Both outcomes exit with 255, and only the notice on stderr tells them
    // apart.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            sim::AddDrive({.password = "abc123"});
            OpenWindow();
            window->OnCmdResult(REQ_MODIFY_PASSWORD, 0);
        },
        testing::ExitedWithCode(255), "dialog 5: Password is set successfully");
    EXPECT_EXIT(
        {
            sim::AddDrive({.password = "abc123"});
            OpenWindow();
            window->OnCmdResult(REQ_MODIFY_PASSWORD, SDK_NOT_UNLOCKED);
        },
        testing::ExitedWithCode(255), "dialog 5: No decryption");
}

}  // namespace
}  // namespace mainwndtest
