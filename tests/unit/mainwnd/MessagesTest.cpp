#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/DeviceMessages.h"
#include "dialogs/MessageDlg.h"
#include "platform/window.h"
#include "ui/SystemDialogs.h"
#include "unit/mainwnd/DialogScript.h"
#include "unit/mainwnd/MainWndFixture.h"

namespace mainwndtest {
namespace {

TEST_F(MainWndTest, RemovalOfAnotherDeviceIsNoticedAndIgnored) {
    ASSERT_NE(Open({.password = "abc123"}), nullptr);
    ASSERT_TRUE(sim::AddStick(int64_t{8} << 30).ok());
    ASSERT_TRUE(sim::UnplugStick().ok());
    for (int i = 0; i < 3; ++i) window->SendMessage(plat::WM_DEVICECHANGE, plat::DBT_DEVICEREMOVECOMPLETE, 0);
    EXPECT_EQ(window->m_FingerModuleHandle.m_bArrived, 0);
    // The check runs one timer period after the last removal, then waits once more.
    PumpFor(4000);
    EXPECT_TRUE(dialogscript::Calls().empty());
    EXPECT_TRUE(Shown(u"checkpasswd"));
}

TEST_F(MainWndTest, PulledOutDriveEndsTheClient) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            sim::AddDrive({.password = "abc123"});
            OpenWindow();
            sim::UnplugDrive();
            window->SendMessage(plat::WM_DEVICECHANGE, plat::DBT_DEVICEREMOVECOMPLETE, 0);
            PumpFor(10000);
        },
        testing::ExitedWithCode(255), "dialog 5: The U disk has been pulled out");
}

TEST_F(MainWndTest, FormatPromptsCloseWhileARepartitionWaits) {
    ASSERT_NE(Open({.password = "abc123"}), nullptr);
    // Without a repartition waiting, an arrival starts no sweep.
    window->SendMessage(plat::WM_DEVICECHANGE, plat::DBT_DEVICEARRIVAL, 0);
    EXPECT_EQ(window->m_FingerModuleHandle.m_bArrived, 1);
    plat::HWND untouched = ui::ShowFormatPrompt('E');
    PumpFor(2000);
    EXPECT_TRUE(plat::IsWindow(untouched));
    plat::DestroyWindow(untouched);

    window->m_FingerModuleHandle.m_bWaitArrival = 1;
    window->SendMessage(plat::WM_DEVICECHANGE, plat::DBT_DEVICEARRIVAL, 0);
    plat::HWND prompt = ui::ShowFormatPrompt('E');
    ASSERT_TRUE(PumpUntil([&] { return !plat::IsWindow(prompt); }));
    // One last sweep after the wait ended, then the sweeps stop.
    window->m_FingerModuleHandle.m_bWaitArrival = 0;
    PumpFor(2000);
    plat::HWND later = ui::ShowFormatPrompt('F');
    PumpFor(2000);
    EXPECT_TRUE(plat::IsWindow(later));
    plat::DestroyWindow(later);

    // Log readers find the sweep by the message handler's name.
    for (const char* message : {"SetTimer...", "...KillTimer", "fn_KillWin7DiagWnd()"}) {
        SCOPED_TRACE(message);
        std::vector<std::string> functions = LogFunctionsOf(message);
        EXPECT_FALSE(functions.empty());
        EXPECT_EQ(functions, std::vector<std::string>(functions.size(), "CMainWnd::HandleCustomMessage"));
    }
}

TEST_F(MainWndTest, WrongFingerShowsTheFailureThenChecksAgain) {
    ASSERT_NE(Open({.password = "abc123", .fingers = {{"A", "admin"}}}), nullptr);
    ASSERT_TRUE(sim::PlaceFinger("B").ok());
    ASSERT_TRUE(PumpUntil([&] { return Control(u"lab_checkzhiwen")->GetBkImage().str() == u"check_fail.png"; }));
    EXPECT_EQ(Control(u"lab_checkzhiwen_")->GetBkImage().str(), u"check_fail.png");
    EXPECT_EQ(Control(u"lab_checkzhiwentext")->GetText().str(), Text(u"SetTextCheckError"));
    ASSERT_TRUE(sim::LiftFinger().ok());
    ASSERT_TRUE(PumpUntil([&] { return Control(u"lab_checkzhiwen")->GetBkImage().str() == u"check_nor.png"; }));
    EXPECT_EQ(Control(u"lab_checkzhiwentext")->GetText().str(), Text(u"SetTextPushToCheck"));
    EXPECT_TRUE(Shown(u"checkzhiwen"));
    EXPECT_NE(window->m_FingerModuleHandle.m_bRunning, 0);

    ASSERT_TRUE(sim::PlaceFinger("A").ok());
    ASSERT_TRUE(PumpUntil([&] { return Control(u"lab_checkzhiwen")->GetBkImage().str() == u"check_ok.png"; }));
    EXPECT_EQ(Control(u"lab_checkzhiwentext")->GetText().str(), Text(u"SetTextCheckSuccess"));
    EXPECT_FALSE(Shown(u"green"));
    ASSERT_TRUE(PumpUntil([&] { return Shown(u"green"); }));
    EXPECT_TRUE(dialogscript::Calls().empty());
}

}  // namespace
}  // namespace mainwndtest
