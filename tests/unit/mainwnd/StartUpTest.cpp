/*
 * Opens the window on simulated drives in different states and checks where start-up leads. An
 * accepted drive brings up one page, chosen by its password and fingerprints, with password entry
 * open or locked by the failure count. A missing or foreign drive ends the process after a notice,
 * which is watched from outside the child process.
 */
#include <gtest/gtest.h>

#include "device/DeviceMessages.h"
#include "support/case_name.h"
#include "unit/mainwnd/DialogScript.h"
#include "unit/mainwnd/MainWndFixture.h"

namespace mainwndtest {
namespace {

struct FirstPageCase {
    const char* name;
    sim::DriveSpec drive;
    const char16_t* page;
    const char16_t* focus;  // null: not looked at
    bool checking;          // a fingerprint check runs
    bool passwordEnabled;
    friend void PrintTo(const FirstPageCase& c, std::ostream* os) { *os << c.name; }
};

// The lock begins between 15 and 16 stored failures. It closes password entry only: a locked drive
// with fingerprints still opens on the fingerprint page with its check running.
const FirstPageCase kFirstPageCases[] = {
    {"new drive", {.accessoryType = 4}, u"zhuce", u"zhuce_title", false, true},
    {"no fingerprint", {.accessoryType = 1, .password = "abc123"}, u"checkpasswd", u"edit_checkpasswd", false, true},
    {"fingerprints", {.password = "abc123", .fingers = {{"A", "admin"}}}, u"checkzhiwen", nullptr, true, true},
    {"locked out, no fingerprint", {.password = "abc123", .failCount = 16}, u"checkpasswd", nullptr, false, false},
    {"locked out, fingerprints",
     {.password = "abc123", .failCount = 16, .fingers = {{"A", "admin"}}},
     u"checkzhiwen",
     nullptr,
     true,
     false},
    {"fifteen failures", {.password = "abc123", .failCount = 15}, u"checkpasswd", u"edit_checkpasswd", false, true},
};

class FirstPages : public MainWndTest, public ::testing::WithParamInterface<FirstPageCase> {};

TEST_P(FirstPages, FirstPageFollowsTheDriveState) {
    const FirstPageCase& c = GetParam();
    ASSERT_NE(Open(c.drive), nullptr);
    EXPECT_TRUE(Shown(c.page));
    EXPECT_FALSE(Shown(u"green"));
    int pagesShown = 0;
    // Counts the visible pages, as Shown alone would miss a second page left visible beside the
    // right one.
    for (ui::CControlUI* page : window->m_vecWhitePages) pagesShown += page->IsVisible() ? 1 : 0;
    EXPECT_EQ(pagesShown, 1);
    if (c.focus) {
        EXPECT_EQ(FocusName(), c.focus);
    }
    EXPECT_EQ(window->m_FingerModuleHandle.m_bRunning.load() != 0, c.checking);
    EXPECT_EQ(Control(u"edit_checkpasswd")->IsEnabled(), c.passwordEnabled);
    EXPECT_EQ(Control(u"btn_checkpasswd")->IsEnabled(), c.passwordEnabled);
    // The lock is told by the tool tip, since the last check of this test allows no dialog.
    EXPECT_EQ(Control(u"edit_checkpasswd")->GetToolTip().str(), c.passwordEnabled ? u"" : Text(u"TipsMaxErrorTimes"));
    EXPECT_EQ(Control(u"btn_Version")->GetText().str(), Text(u"TextProduct") + u"7.9");
    EXPECT_EQ(Control(u"lab_Version")->GetText().str(), Text(u"TextProduct") + u"7.9");
    EXPECT_TRUE(dialogscript::Calls().empty());
}

INSTANTIATE_TEST_SUITE_P(StartUp, FirstPages, ::testing::ValuesIn(kFirstPageCases), test_support::CaseName());

TEST_F(MainWndTest, RefusedStartUpEndsAfterItsNotice) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        bool drive;
        sim::DriveSpec spec;
        const char* notice;  // English text of the notice, as the dialog logs it
    };
    const Case cases[] = {
        {"no drive", false, {}, "dialog 5: Fail to initialize the U disk. Exit"},
        {"other model", true, {.model = "KS-FP9 Secure"}, "dialog 5: This drive is not a supported product"},
        {"vendor in other case", true, {.vendor = "Orvex"}, "dialog 5: This drive is not a supported product"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drive and window are set up inside the statement because it runs in the child process,
        // while the parent only matches exit code and notice. The notice is a regular expression
        // searched for in stderr, so its dot matches any character.
        EXPECT_EXIT(
            {
                if (c.drive) sim::AddDrive(c.spec);
                OpenWindow();
            },
            testing::ExitedWithCode(255), c.notice);
    }
}

}  // namespace
}  // namespace mainwndtest
