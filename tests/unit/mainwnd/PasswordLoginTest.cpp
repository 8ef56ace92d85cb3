#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "dialogs/MessageDlg.h"
#include "ui/Button.h"
#include "unit/mainwnd/DialogScript.h"
#include "unit/mainwnd/MainWndFixture.h"

namespace mainwndtest {
namespace {

std::u16string RemainingAttempts(int remaining) {
    return Text(u"TipsInputTimes") + u":" + std::u16string(1, static_cast<char16_t>(u'0' + remaining)) + u" " +
           Text(u"TipsInput");
}

// Ends the run when the UI thread hangs, which would otherwise stall it until the ctest limit.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit)
        : m_thread([this, limit] {
              std::unique_lock<std::mutex> lock(m_lock);
              if (!m_done.wait_for(lock, limit, [this] { return m_finished; })) {
                  std::fprintf(stderr, "the UI thread hangs\n");
                  std::_Exit(1);
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_finished = true;
        }
        m_done.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};

TEST_F(MainWndTest, FailedPasswordsAreCountedOnTheDriveAndLockPasswordLogin) {
    struct Case {
        int storedFailures;
        const char16_t* typed;
        int failuresAfter;
        std::u16string notice;  // empty: none
        bool enabledAfter;
    };
    const Case cases[] = {
        {0, u"wrong1", 1, Text(u"MessageBoxCheckPasswordError"), true},
        {9, u"wrong1", 10, Text(u"MessageBoxCheckPasswordError"), true},
        {10, u"wrong1", 11, RemainingAttempts(5), true},
        {14, u"wrong1", 15, RemainingAttempts(1), true},
        {15, u"wrong1", 16, Text(u"TipsDisabled"), false},
        // Refused before the drive is asked: the count stays.
        {3, u"", 3, u"", true},
        {3, u"abcdefghijklmnopq", 3, Text(u"MessageBoxPasswordLimited"), true},
        {12, u"abc123", 0, u"", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.storedFailures << " stored");
        ASSERT_TRUE(sim::ResetHost().ok());
        dialogscript::Reset();
        ASSERT_NE(Open({.password = "abc123", .failCount = c.storedFailures}), nullptr);
        // Typed before any text change in the window, so no field limit holds yet.
        Edit(u"edit_checkpasswd")->SetText(c.typed);
        window->OnCheckPwdBtnCommand();
        ASSERT_TRUE(PumpUntilIdle());
        EXPECT_EQ(DriveState().failCount, c.failuresAfter);
        EXPECT_EQ(window->m_FingerModuleHandle.m_nFailCount, c.failuresAfter);
        if (c.notice.empty()) {
            EXPECT_TRUE(dialogscript::Calls().empty());
        } else {
            ASSERT_EQ(dialogscript::Calls().size(), 1u);
            EXPECT_EQ(dialogscript::Calls()[0].text, c.notice);
            EXPECT_EQ(dialogscript::Calls()[0].mode, MSGDLG_NOTICE);
        }
        EXPECT_EQ(Control(u"edit_checkpasswd")->IsEnabled(), c.enabledAfter);
        EXPECT_EQ(Control(u"btn_checkpasswd")->IsEnabled(), c.enabledAfter);
        bool unlocked = c.failuresAfter == 0;
        EXPECT_EQ(Shown(u"green"), unlocked);
        // A disabled field takes no focus.
        if (!unlocked && c.enabledAfter) {
            EXPECT_EQ(FocusName(), u"edit_checkpasswd");
        }
        TearDown();
    }
}

TEST_F(MainWndTest, FingerprintLoginLiftsThePasswordLock) {
    ASSERT_NE(Open({.password = "abc123", .failCount = 16, .fingers = {{"A", "admin"}}}), nullptr);
    ASSERT_TRUE(sim::PlaceFinger("A").ok());
    ASSERT_TRUE(PumpUntil([&] { return Shown(u"green"); }));
    EXPECT_EQ(DriveState().failCount, 0);
    EXPECT_TRUE(Control(u"edit_checkpasswd")->IsEnabled());
    EXPECT_TRUE(Control(u"btn_checkpasswd")->IsEnabled());
    EXPECT_EQ(Control(u"edit_checkpasswd")->GetToolTip().str(), u"");
}

// Leaving fingerprint login stops its check, whose worker still sends a last event to the
// window; a password sent at once must not wait for that worker while the window cannot
// answer it.
TEST_F(MainWndTest, PasswordRightAfterLeavingFingerprintLoginIsVerified) {
    ASSERT_NE(Open({.password = "abc123", .fingers = {{"A", "admin"}}}), nullptr);
    auto* other = static_cast<ui::CButtonUI*>(Control(u"btn_checkzhiwen")->GetInterface(u"Button"));
    Watchdog watchdog(std::chrono::seconds(20));
    for (int round = 0; round < 5; ++round) {
        if (round > 0) window->StartFingerLogin();
        // The check's waiting events reach the hidden enrollment page.
        Control(u"lab_addzhiwen")->SetText(u"");
        ASSERT_TRUE(PumpUntil([&] { return Control(u"lab_addzhiwen")->GetText().str() == Text(u"NOFINGER"); }));
        ASSERT_TRUE(other->Activate());
        ASSERT_TRUE(Shown(u"checkpasswd"));
        Edit(u"edit_checkpasswd")->SetText(round == 4 ? u"abc123" : u"wrong1");
        window->OnCheckPwdBtnCommand();
        ASSERT_TRUE(PumpUntilIdle());
    }
    EXPECT_TRUE(Shown(u"green"));
    EXPECT_EQ(DriveState().failCount, 0);
}

}  // namespace
}  // namespace mainwndtest
