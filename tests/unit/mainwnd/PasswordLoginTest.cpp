#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "dialogs/MessageDlg.h"
#include "support/case_name.h"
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

struct FailedPasswordCase {
    const char* name;
    int storedFailures;
    const char16_t* typed;
    int failuresAfter;
    // The notice: the text of its key, or the attempts left when there are any; none
    // without either. Texts are read in the test, once the language is chosen.
    const char16_t* noticeKey;
    int attemptsLeft;
    bool enabledAfter;
    friend void PrintTo(const FailedPasswordCase& c, std::ostream* os) { *os << c.name; }
};

const FailedPasswordCase kFailedPasswordCases[] = {
    {"first failure", 0, u"wrong1", 1, u"MessageBoxCheckPasswordError", 0, true},
    {"tenth failure", 9, u"wrong1", 10, u"MessageBoxCheckPasswordError", 0, true},
    {"eleventh failure counts down", 10, u"wrong1", 11, nullptr, 5, true},
    {"fifteenth failure, one left", 14, u"wrong1", 15, nullptr, 1, true},
    {"sixteenth failure locks", 15, u"wrong1", 16, u"TipsDisabled", 0, false},
    // Refused before the drive is asked: the count stays.
    {"empty password", 3, u"", 3, nullptr, 0, true},
    {"password too long", 3, u"abcdefghijklmnopq", 3, u"MessageBoxPasswordLimited", 0, true},
    {"right password clears the count", 12, u"abc123", 0, nullptr, 0, true},
};

class FailedPasswords : public MainWndTest, public ::testing::WithParamInterface<FailedPasswordCase> {};

TEST_P(FailedPasswords, FailedPasswordsAreCountedOnTheDriveAndLockPasswordLogin) {
    const FailedPasswordCase& c = GetParam();
    ASSERT_NE(Open({.password = "abc123", .failCount = c.storedFailures}), nullptr);
    // Typed before any text change in the window, so no field limit holds yet.
    Edit(u"edit_checkpasswd")->SetText(c.typed);
    window->OnCheckPwdBtnCommand();
    ASSERT_TRUE(PumpUntilIdle());
    EXPECT_EQ(DriveState().failCount, c.failuresAfter);
    EXPECT_EQ(window->m_FingerModuleHandle.m_nFailCount, c.failuresAfter);
    const std::u16string notice = c.attemptsLeft ? RemainingAttempts(c.attemptsLeft)
                                  : c.noticeKey  ? Text(c.noticeKey)
                                                 : u"";
    if (notice.empty()) {
        EXPECT_TRUE(dialogscript::Calls().empty());
    } else {
        ASSERT_EQ(dialogscript::Calls().size(), 1u);
        EXPECT_EQ(dialogscript::Calls()[0].text, notice);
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
}

INSTANTIATE_TEST_SUITE_P(PasswordLogin, FailedPasswords, ::testing::ValuesIn(kFailedPasswordCases),
                         test_support::CaseName());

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
