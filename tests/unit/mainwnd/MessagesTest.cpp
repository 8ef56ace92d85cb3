/*
 * Sends device change messages to the window and puts fingers on the simulated reader, then pumps
 * to see how the client reacts. A removal message arms a delayed check that ends the client if its
 * own drive is gone. An arrival message starts the closing of format prompts while a repartition
 * waits for its drive. Tests in which the client ends run their body in a child process and match
 * its exit code and its stderr text. The pumped times must outlast the timers involved, or a check
 * that is still pending looks like one that did nothing.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "device/DeviceMessages.h"
#include "dialogs/MessageDlg.h"
#include "platform/time.h"
#include "platform/window.h"
#include "sim/MachineRules.h"
#include "sim/MachineStore.h"
#include "ui/SystemDialogs.h"
#include "unit/mainwnd/DialogScript.h"
#include "unit/mainwnd/MainWndFixture.h"

namespace mainwndtest {
namespace {

TEST_F(MainWndTest, RemovalOfAnotherDeviceIsNoticedAndIgnored) {
    ASSERT_NE(Open({.password = "abc123"}), nullptr);
    // The stick comes and goes beside the client's drive, so the removal messages below are
    // genuine but concern another device.
    ASSERT_TRUE(sim::AddStick(int64_t{8} << 30).ok());
    ASSERT_TRUE(sim::UnplugStick().ok());
    for (int i = 0; i < 3; ++i) window->SendMessage(plat::WM_DEVICECHANGE, plat::DBT_DEVICEREMOVECOMPLETE, 0);
    // Removals leave the arrival flag at 0; DBT_DEVICEARRIVAL is what sets it to 1, as the format
    // prompt test shows.
    EXPECT_EQ(window->m_FingerModuleHandle.m_bArrived, 0);
    // The check runs one timer period after the last removal, then waits once more.
    PumpFor(4000);
    // The drive is still attached, so the check finds it and the client stays on its password page
    // without a message.
    EXPECT_TRUE(dialogscript::Calls().empty());
    EXPECT_TRUE(Shown(u"checkpasswd"));
}

TEST_F(MainWndTest, PulledOutDriveEndsTheClient) {
    // In this style the child process runs the test again from its start instead of continuing
    // from a fork, which matters when the parent may already have threads.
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

// A removal check ends the client only for a drive that is itself gone: no volume with a
// letter, and nothing attached under its device path.
TEST_F(MainWndTest, RemovalCheckEndsTheClientOnlyWhenTheDriveIsGone) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        int accessoryType;
        std::function<void()> change;
        // 0 comes from the block's own _exit after the pump, so it means the client survived; 255
        // is the exit code of the client ending itself.
        int exitCode;
        const char* output;
    };
    const Case cases[] = {
        {"another device went", 4,
         [] {
             sim::AddStick(8LL << 30);
             sim::UnplugStick();
         },
         0, "checks: 1"},
        {"its repartitioned volumes wait for a rescan", 1,
         [] {
             // The drive stays attached while its volumes are replaced, so a check that went by
             // volumes alone would take it for gone. The device path still has to count as
             // present.
             sim::UpdateMachine(
                 [](sim::Machine& m) { return sim::Repartition(m.drives.at(0), 2LL << 30, "Public", 2, "Secret", 2); });
         },
         0, "checks: 1"},
        {"the drive went", 4, [] { sim::UnplugDrive(); }, 255, "dialog 5: The U disk has been pulled out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The sleep observer counts waits of exactly 1000 ms, and the total goes to stderr for the
        // pattern. "checks: 1" in the surviving cases proves that the check really ran, so the
        // client did not live on merely because nothing was looked at. In the last case the client
        // exits inside PumpFor and the count is not printed.
        EXPECT_EXIT(
            {
                int checks = 0;
                plat::SetSleepObserver([&](uint32_t ms) { checks += ms == 1000; });
                sim::AddDrive({.accessoryType = c.accessoryType, .password = "abc123"});
                OpenWindow();
                c.change();
                window->SendMessage(plat::WM_DEVICECHANGE, plat::DBT_DEVICEREMOVECOMPLETE, 0);
                PumpFor(4000);
                std::fprintf(stderr, "checks: %d\n", checks);
                _exit(0);
            },
            testing::ExitedWithCode(c.exitCode), c.output);
    }
}

// While a repartition runs, or waits for its drive, the drive's volumes come and go: a
// check that comes due then waits for the command's end and judges the drive after it.
TEST_F(MainWndTest, RemovalCheckWaitsForTheRepartitionToEnd) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Either flag alone must hold the check back: the first pass sets m_bPartitionRunning, the
    // second m_bWaitArrival, with the other one cleared.
    for (bool waitingForTheDrive : {false, true}) {
        SCOPED_TRACE(waitingForTheDrive ? "waiting for the drive" : "repartition running");
        // The pattern wants "command over" before the dialog text. A client that judged the
        // missing drive during the first 5000 ms would have ended before printing the marker, and
        // the match would fail. Clearing both flags then lets the postponed check find the drive
        // gone.
        EXPECT_EXIT(
            {
                sim::AddDrive({.password = "abc123"});
                OpenWindow();
                // Pulled out during the command: a stick's removal armed the check before.
                window->SendMessage(plat::WM_DEVICECHANGE, plat::DBT_DEVICEREMOVECOMPLETE, 0);
                window->m_bPartitionRunning = !waitingForTheDrive;
                window->m_FingerModuleHandle.m_bWaitArrival = waitingForTheDrive ? 1 : 0;
                sim::UnplugDrive();
                PumpFor(5000);
                std::fprintf(stderr, "command over\n");
                window->m_bPartitionRunning = false;
                window->m_FingerModuleHandle.m_bWaitArrival = 0;
                PumpFor(4000);
                _exit(0);
            },
            testing::ExitedWithCode(255), "command over.*dialog 5: The U disk has been pulled out");
    }
}

TEST_F(MainWndTest, FormatPromptsCloseWhileARepartitionWaits) {
    ASSERT_NE(Open({.password = "abc123"}), nullptr);
    // Without a repartition waiting, an arrival starts no sweep.
    window->SendMessage(plat::WM_DEVICECHANGE, plat::DBT_DEVICEARRIVAL, 0);
    EXPECT_EQ(window->m_FingerModuleHandle.m_bArrived, 1);
    // Opened with no repartition waiting, this prompt must outlive two nominal seconds; it is
    // destroyed afterwards so that it is not still open when the sweeps start.
    plat::HWND untouched = ui::ShowFormatPrompt('E');
    PumpFor(2000);
    EXPECT_TRUE(plat::IsWindow(untouched));
    plat::DestroyWindow(untouched);

    // The flag is set before the arrival message, since the handler looks at it to decide whether
    // to start sweeping.
    window->m_FingerModuleHandle.m_bWaitArrival = 1;
    window->SendMessage(plat::WM_DEVICECHANGE, plat::DBT_DEVICEARRIVAL, 0);
    plat::HWND prompt = ui::ShowFormatPrompt('E');
    ASSERT_TRUE(PumpUntil([&] { return !plat::IsWindow(prompt); }));
    // One last sweep after the wait ended, then the sweeps stop.
    window->m_FingerModuleHandle.m_bWaitArrival = 0;
    // Gives the final sweep time to pass before the next prompt opens; opened earlier, that prompt
    // could still be closed by it.
    PumpFor(2000);
    plat::HWND later = ui::ShowFormatPrompt('F');
    PumpFor(2000);
    EXPECT_TRUE(plat::IsWindow(later));
    plat::DestroyWindow(later);

    // Log readers find the sweep by the message handler's name.
    for (const char* message : {"SetTimer...", "...KillTimer", "fn_KillWin7DiagWnd()"}) {
        SCOPED_TRACE(message);
        std::vector<std::string> functions = LogFunctionsOf(message);
        // Without this check an empty result would pass the comparison below, which then sets two
        // empty vectors against each other.
        EXPECT_FALSE(functions.empty());
        EXPECT_EQ(functions, std::vector<std::string>(functions.size(), "CMainWnd::HandleCustomMessage"));
    }
}

TEST_F(MainWndTest, WrongFingerShowsTheFailureThenChecksAgain) {
    ASSERT_NE(Open({.password = "abc123", .fingers = {{"A", "admin"}}}), nullptr);
    ASSERT_TRUE(sim::PlaceFinger("B").ok());
    // Finger B is not enrolled, only A is. The failure picture is awaited while the finger still
    // rests on the reader; lifting it is what leads back to the neutral picture.
    ASSERT_TRUE(PumpUntil([&] { return Control(u"lab_checkzhiwen")->GetBkImage().str() == u"check_fail.png"; }));
    EXPECT_EQ(Control(u"lab_checkzhiwen_")->GetBkImage().str(), u"check_fail.png");
    EXPECT_EQ(Control(u"lab_checkzhiwentext")->GetText().str(), Text(u"SetTextCheckError"));
    ASSERT_TRUE(sim::LiftFinger().ok());
    ASSERT_TRUE(PumpUntil([&] { return Control(u"lab_checkzhiwen")->GetBkImage().str() == u"check_nor.png"; }));
    EXPECT_EQ(Control(u"lab_checkzhiwentext")->GetText().str(), Text(u"SetTextPushToCheck"));
    EXPECT_TRUE(Shown(u"checkzhiwen"));
    // The check is still running after the failure, so finger A can be tried without starting
    // anything anew.
    EXPECT_NE(window->m_FingerModuleHandle.m_bRunning, 0);

    ASSERT_TRUE(sim::PlaceFinger("A").ok());
    ASSERT_TRUE(PumpUntil([&] { return Control(u"lab_checkzhiwen")->GetBkImage().str() == u"check_ok.png"; }));
    EXPECT_EQ(Control(u"lab_checkzhiwentext")->GetText().str(), Text(u"SetTextCheckSuccess"));
    // The success picture appears before the management area opens; testing for the area right
    // away pins down that order.
    EXPECT_FALSE(Shown(u"green"));
    ASSERT_TRUE(PumpUntil([&] { return Shown(u"green"); }));
    EXPECT_TRUE(dialogscript::Calls().empty());
}

}  // namespace
}  // namespace mainwndtest
