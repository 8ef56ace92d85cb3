/*
 * Follows a fingerprint enrollment through the main window, from single events up to a whole
 * registration. The first tests hand finger events and command results straight to the window and
 * check prompt, picture and notices. The last one places and lifts simulated fingers and pumps
 * messages until the page reacts, so there the events come from the running enrollment.
 */
#include <gtest/gtest.h>

#include <string>

#include "device/DeviceMessages.h"
#include "dialogs/MessageDlg.h"
#include "support/case_name.h"
#include "unit/mainwnd/DialogScript.h"
#include "unit/mainwnd/MainWndFixture.h"

namespace mainwndtest {
namespace {

TEST_F(MainWndTest, FingerEventsMoveTheEnrollmentPicture) {
    ASSERT_NE(Open({.password = "abc123"}), nullptr);
    struct Case {
        int event, value;
        std::u16string prompt;
        const char16_t* picture;
    };
    // One window serves all the cases, so their order matters: the two unknown events expect what
    // event 5 left behind. Event 8 carries the value 2, and the picture staying at zhiwen5.png
    // instead of zhiwen2.png shows it was ignored. Event 5 carries 0 yet shows zhiwen5.png, so the
    // value alone does not choose the picture.
    const Case cases[] = {
        {1, 0, Text(u"NOFINGER"), u"zhiwen0.png"},
        {2, 1, u"", u"zhiwen1.png"},
        {3, 2, Text(u"SetTextPushPress"), u"zhiwen2.png"},
        {4, 3, Text(u"SetTextPushPress"), u"zhiwen3.png"},
        {7, 4, Text(u"SetTextChangerPosition"), u"zhiwen4.png"},
        {5, 0, Text(u"SetTextRecordingSuccess"), u"zhiwen5.png"},
        // Unknown events change nothing.
        {8, 2, Text(u"SetTextRecordingSuccess"), u"zhiwen5.png"},
        {6, 1, Text(u"SetTextRecordingSuccess"), u"zhiwen5.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "event " << c.event);
        window->SendMessage(WM_FINGER_EVENT, c.event, c.value);
        EXPECT_EQ(Control(u"lab_addzhiwen")->GetText().str(), c.prompt);
        EXPECT_EQ(Control(u"lab_addzhiwen_img")->GetBkImage().str(), c.picture);
    }
}

TEST_F(MainWndTest, FailedEnrollmentAsksToAddAgain) {
    ASSERT_NE(Open({.password = "abc123"}), nullptr);
    struct Case {
        int status;
        std::u16string notice;  // empty: no reaction at all
    };
    // A failure other than SDK_ALREADY_ENROLLED has its status appended in signed decimal, as in
    // ":ErrorCode=2". Status 1 must leave the page as it was.
    const Case cases[] = {
        {SDK_ALREADY_ENROLLED, Text(u"MessageBoxAlreadyRegister")},
        {2, Text(u"MessageBoxAddFingerprintError") + u":ErrorCode=2"},
        {-189270060, Text(u"MessageBoxAddFingerprintError") + u":ErrorCode=-189270060"},
        {1, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // The calls of the previous status are cleared, so the count below belongs to this one
        // alone.
        dialogscript::Reset();
        window->ShowPage(window->m_pSetZhiwen);
        // The button, prompt and picture get values the failure handling replaces, so both a reset
        // and the lack of one can be seen.
        Control(u"btn_setname")->SetEnabled(false);
        Control(u"lab_addzhiwen")->SetText(u"-");
        Control(u"lab_addzhiwen_img")->SetBkImage(u"zhiwen3.png");
        window->OnCmdResult(REQ_ADD_FINGER, c.status);
        EXPECT_TRUE(Shown(u"setzhiwen"));
        if (c.notice.empty()) {
            EXPECT_TRUE(dialogscript::Calls().empty());
            EXPECT_FALSE(Control(u"btn_setname")->IsEnabled());
            EXPECT_EQ(Control(u"lab_addzhiwen")->GetText().str(), u"-");
            continue;
        }
        // This has to stop the test on a mismatch, since the next lines index the first call.
        ASSERT_EQ(dialogscript::Calls().size(), 1u);
        EXPECT_EQ(dialogscript::Calls()[0].text, c.notice);
        EXPECT_EQ(dialogscript::Calls()[0].mode, MSGDLG_NOTICE);
        EXPECT_TRUE(Control(u"btn_setname")->IsEnabled());
        EXPECT_EQ(Control(u"lab_addzhiwen")->GetText().str(), Text(u"SetTextAgainAdd"));
        EXPECT_EQ(Control(u"lab_addzhiwen_img")->GetBkImage().str(), u"zhiwen0.png");
    }
}

struct SeventhFingerprintCase {
    const char* name;
    int enrolled;
    friend void PrintTo(const SeventhFingerprintCase& c, std::ostream* os) { *os << c.name; }
};

// The two sides of the limit: with five the sixth may still be added, with six the button refuses.
const SeventhFingerprintCase kSeventhFingerprintCases[] = {
    {"five enrolled", 5},
    {"six enrolled", 6},
};

class SeventhFingerprint : public MainWndTest, public ::testing::WithParamInterface<SeventhFingerprintCase> {};

TEST_P(SeventhFingerprint, AddButtonRefusesASeventhFingerprint) {
    const SeventhFingerprintCase& c = GetParam();
    sim::DriveSpec spec{.password = "abc123"};
    // Each finger gets its own letter and name: five enrolled gives "A" to "E" with "user0" to
    // "user4".
    for (int i = 0; i < c.enrolled; ++i) spec.fingers.push_back({std::string(1, 'A' + i), "user" + std::to_string(i)});
    ASSERT_NE(Open(spec), nullptr);
    window->ShowManagerArea();
    window->OnAddZhiwenBtnCommand();
    // With five the naming page opens without a dialog; with six the list stays and exactly one
    // dialog appears.
    EXPECT_EQ(Shown(u"setname"), c.enrolled < 6);
    EXPECT_EQ(Shown(u"operator_zhiwen"), c.enrolled == 6);
    EXPECT_EQ(dialogscript::Calls().size(), c.enrolled == 6 ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Enroll, SeventhFingerprint, ::testing::ValuesIn(kSeventhFingerprintCases),
                         test_support::CaseName());

class EnrollmentTest : public MainWndTest {
protected:
    // Five captures, each a new placement once the enrollment has seen the sensor empty.
    void EnrollFinger(const std::string& finger) {
        // A failed ASSERT here leaves only this function, not the test that called it, so callers
        // check for "green" again themselves.
        for (int capture = 1; capture <= 5 && !Shown(u"green"); ++capture) {
            // The picture follows the capture number: the third capture waits for zhiwen3.png.
            std::u16string picture = u"zhiwen" + std::u16string(1, static_cast<char16_t>(u'0' + capture)) + u".png";
            ASSERT_TRUE(sim::PlaceFinger(finger).ok());
            // Both waits also accept "green", because the end of the enrollment sets the picture
            // and prompt back and the awaited values might never be seen.
            ASSERT_TRUE(PumpUntil(
                [&] { return Shown(u"green") || Control(u"lab_addzhiwen_img")->GetBkImage().str() == picture; }));
            ASSERT_TRUE(sim::LiftFinger().ok());
            ASSERT_TRUE(PumpUntil(
                [&] { return Shown(u"green") || Control(u"lab_addzhiwen")->GetText().str() == Text(u"NOFINGER"); }));
        }
    }
};

// The whole registration of a new drive, the way the user goes through it.
TEST_F(EnrollmentTest, FirstFingerprintEndsTheRegistrationOnThePartitionPage) {
    // The shift is done in 64 bits: 16 << 30 is 17179869184, too large for a 32-bit int.
    ASSERT_NE(Open({.accessoryType = 4, .capacity = int64_t{16} << 30}), nullptr);
    ASSERT_TRUE(Shown(u"zhuce"));
    // The click goes through the paint manager's notification; the later steps call the button
    // handlers directly.
    window->GetPaintManager().SendNotify(Control(u"btn_zhuce"), u"click");
    ASSERT_EQ(FocusName(), u"edit_1_setpasswd");
    Edit(u"edit_1_setpasswd")->SetText(u"abc123");
    Edit(u"edit_2_setpasswd")->SetText(u"abc123");
    window->OnSetPasswdBtnCommand();
    // No name has been typed at this point; the flow must reach the fingerprint page all the same.
    window->OnSetNameBtnCommand();
    ASSERT_TRUE(Shown(u"setzhiwen"));
    EnrollFinger("A");
    ASSERT_TRUE(PumpUntil([&] { return Shown(u"green"); }));
    ASSERT_EQ(dialogscript::Calls().size(), 1u);
    EXPECT_EQ(dialogscript::Calls()[0].text, Text(u"MessageBoxAfterFirstRegister"));
    EXPECT_TRUE(Shown(u"operator_udisk"));
    EXPECT_FALSE(Shown(u"operator_zhiwen"));
    // Prompt and picture are back at their starting state, ready for the next enrollment.
    EXPECT_EQ(Control(u"lab_addzhiwen")->GetText().str(), Text(u"NOFINGER"));
    EXPECT_EQ(Control(u"lab_addzhiwen_img")->GetBkImage().str(), u"zhiwen0.png");
    // The list is what the window shows, while DriveState reads the simulated machine, so the two
    // checks together show that the finger reached the drive.
    EXPECT_EQ(window->m_pListZhiwen->GetCount(), 1);
    EXPECT_EQ(DriveState().fingers.size(), 1u);

    // A second fingerprint ends in the list without the partition notice.
    window->OnOperatorZhiwen();
    // The partition notice of the first fingerprint is forgotten here, so that the empty call list
    // below speaks for the second one.
    dialogscript::Reset();
    window->OnAddZhiwenBtnCommand();
    Edit(u"edit_setname")->SetText(u"second");
    window->OnSetNameBtnCommand();
    EnrollFinger("B");
    ASSERT_TRUE(PumpUntil([&] { return Shown(u"green"); }));
    EXPECT_TRUE(dialogscript::Calls().empty());
    EXPECT_TRUE(Shown(u"operator_zhiwen"));
    EXPECT_EQ(window->m_pListZhiwen->GetCount(), 2);
}

}  // namespace
}  // namespace mainwndtest
