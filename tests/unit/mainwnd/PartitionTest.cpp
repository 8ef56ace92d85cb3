/*
 * Covers the partition page: what it shows when it is filled, how a slider move turns into two
 * shares, and what becomes of the window when a repartition is declined or fails. Filling sets the
 * slider and size labels from the drive and locks the OK button; a slider move recomputes the
 * shares and unlocks it. The failure test skips the command itself, sets the window's state by
 * hand and passes a result straight to the handler.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/conversions.h"
#include "device/DeviceMessages.h"
#include "dialogs/MessageDlg.h"
#include "support/case_name.h"
#include "ui/Progress.h"
#include "unit/mainwnd/DialogScript.h"
#include "unit/mainwnd/MainWndFixture.h"

namespace mainwndtest {
namespace {

constexpr int64_t kGiB = int64_t{1} << 30;

class PartitionTest : public MainWndTest {
protected:
    // GetInterface picks the slider part of the control, which is what makes the static_cast
    // valid.
    ui::CSliderUI* Slider() {
        return static_cast<ui::CSliderUI*>(Control(u"slider_operator_size")->GetInterface(u"Slider"));
    }
    // As a drag that ends at that value.
    void Drag(int value) {
        // The value is set first because the notification's handler reads it from the slider. The
        // handler may write a clamped value back.
        Slider()->SetValue(value);
        window->GetPaintManager().SendNotify(Slider(), u"valuechanged");
    }
    std::u16string TextOf(const char16_t* name) { return Control(name)->GetText().str(); }
    // The management area as a password login opens it.
    void LogIn() {
        Edit(u"edit_checkpasswd")->SetText(u"abc123");
        window->OnCheckPwdBtnCommand();
        ASSERT_TRUE(PumpUntilIdle());
        ASSERT_TRUE(Shown(u"green"));
        dialogscript::Reset();
    }
};

struct PartitionFillCase {
    const char* name;
    sim::DriveSpec drive;
    int position;
    std::u16string total, pub, priv;
    // GoogleTest finds this overload by the argument's type and prints the case's name in place of
    // the raw bytes of the struct.
    friend void PrintTo(const PartitionFillCase& c, std::ostream* os) { *os << c.name; }
};

// Both drives reach position 75 from their sizes: 16 - 4 = 12 and 12 / 16 = 75 %, 64 - 16 = 48 and
// 48 / 64 = 75 %. The sizes differ so that the labels still tell the cases apart.
const PartitionFillCase kPartitionFillCases[] = {
    {"type 4",
     {.accessoryType = 4, .capacity = 16 * kGiB, .privateSize = 4 * kGiB, .password = "abc123"},
     75,
     u"16.00GB",
     u"12.00GB",
     u"4.00GB"},
    {"type 1",
     {.accessoryType = 1, .capacity = 64 * kGiB, .privateSize = 16 * kGiB, .password = "abc123"},
     75,
     u"64.00GB",
     u"48.00GB",
     u"16.00GB"},
};

class PartitionFills : public PartitionTest, public ::testing::WithParamInterface<PartitionFillCase> {};

TEST_P(PartitionFills, FillShowsTheVolumesAndLocksOk) {
    const PartitionFillCase& c = GetParam();
    ASSERT_NE(Open(c.drive), nullptr);
    LogIn();
    EXPECT_EQ(Slider()->GetValue(), c.position);
    EXPECT_EQ(TextOf(u"lab_total_disk"), c.total);
    EXPECT_EQ(TextOf(u"lab_pub_disk"), c.pub);
    EXPECT_EQ(TextOf(u"lab_pir_disk"), c.priv);
    // The page shows the present split, so there is nothing to apply until the slider is moved.
    EXPECT_FALSE(Control(u"btn_operator_udisk")->IsEnabled());
}

INSTANTIATE_TEST_SUITE_P(Partition, PartitionFills, ::testing::ValuesIn(kPartitionFillCases), test_support::CaseName());

TEST_F(PartitionTest, UnknownCapacityShowsEmptySharesWithoutDividing) {
    // Queued before Open, because the capacity is read during the start-up that Open runs.
    ASSERT_TRUE(sim::QueueFaults("vsGetDiskCapacity", {{.result = 0}}).ok());
    ASSERT_NE(Open({.accessoryType = 1, .password = "abc123"}), nullptr);
    ASSERT_EQ(window->m_llDiskTotal, 0);
    window->ShowManagerArea();
    // With a total of 0 a percentage cannot be computed; the slider rests at its minimum and the
    // three labels show a size of zero.
    EXPECT_EQ(Slider()->GetValue(), Slider()->GetMinValue());
    EXPECT_EQ(TextOf(u"lab_total_disk"), FormatSize(0));
    EXPECT_EQ(TextOf(u"lab_pub_disk"), FormatSize(0));
    EXPECT_EQ(TextOf(u"lab_pir_disk"), FormatSize(0));
}

TEST_F(PartitionTest, SliderChoiceEnablesOkUntilTheNextFill) {
    ASSERT_NE(Open({.accessoryType = 4, .capacity = 64 * kGiB, .password = "abc123"}), nullptr);
    LogIn();
    window->OnOperatorUdisk();
    struct Case {
        int dragged, shown;
        std::u16string pub, priv;
    };
    // Shares are limited to 5 to 95 percent. Dragging to 2 puts the slider back to 5, which leaves
    // 3.2 GiB public and 60.8 GiB private; 97 becomes 95 with the shares the other way round.
    const Case cases[] = {
        {2, 5, FormatSize(static_cast<int64_t>(0.05 * 64 * kGiB)),
         FormatSize(64 * kGiB - static_cast<int64_t>(0.05 * 64 * kGiB))},
        {97, 95, FormatSize(static_cast<int64_t>(0.95 * 64 * kGiB)),
         FormatSize(64 * kGiB - static_cast<int64_t>(0.95 * 64 * kGiB))},
        {50, 50, u"32.00GB", u"32.00GB"},
    };
    for (const Case& c : cases) {
        Drag(c.dragged);
        EXPECT_EQ(Slider()->GetValue(), c.shown);
        EXPECT_EQ(TextOf(u"lab_pub_disk"), c.pub);
        EXPECT_EQ(TextOf(u"lab_pir_disk"), c.priv);
        EXPECT_TRUE(Control(u"btn_operator_udisk")->IsEnabled());
        EXPECT_EQ(TextOf(u"btn_operator_udisk"), Text(u"SetTextOK"));
    }
    // Left by the last drag: 50 % of 64 GiB. This is the private size that has been chosen but not
    // yet applied.
    EXPECT_EQ(window->m_llNewPrivateSize, 32 * kGiB);

    // Cancel in the warning starts nothing.
    dialogscript::AnswerNext({0});
    window->OnPartitionBtnCommand();
    ASSERT_EQ(dialogscript::Calls().size(), 1u);
    EXPECT_EQ(dialogscript::Calls()[0].text,
              Text(u"MessageBoxPartitionPrompts") + u"\n" + Text(u"MessageBoxPartitionPrompts1"));
    // No progress window, an enabled OK button and an enabled main window together show that the
    // command was not begun.
    EXPECT_EQ(dialogscript::ProgressWindowsOpened(), 0);
    EXPECT_TRUE(Control(u"btn_operator_udisk")->IsEnabled());
    EXPECT_TRUE(plat::IsWindowEnabled(window->GetHWND()));

    window->ShowManagerArea();
    // Filling the page again locks OK, yet the size chosen earlier stays in the member. The locked
    // button is what keeps that old choice from being applied.
    EXPECT_FALSE(Control(u"btn_operator_udisk")->IsEnabled());
    EXPECT_EQ(window->m_llNewPrivateSize, 32 * kGiB);
}

TEST_F(PartitionTest, FailedRepartitionReportsItsCodeFirstAndUnlocksTheWindow) {
    ASSERT_NE(Open({.accessoryType = 4, .password = "abc123"}), nullptr);
    LogIn();
    // Recreates the state of a running repartition: main window and OK button disabled, progress
    // window open. Without it the checks for unlocking would pass on controls that had been
    // enabled throughout.
    plat::EnableWindow(window->GetHWND(), false);
    Control(u"btn_operator_udisk")->SetEnabled(false);
    window->m_hProgressDlg = dialogscript::ProgressWindowHandle();
    window->OnCmdResult(REQ_CREATE_PARTITION, STATUS_NOT_BACK);
    ASSERT_EQ(dialogscript::Calls().size(), 1u);
    // The message box carries the numeric code, here -101 for STATUS_NOT_BACK, while the progress
    // window gets the readable reason.
    EXPECT_EQ(dialogscript::Calls()[0].text, Text(u"MessageBoxErrorCode") + u"=-101");
    EXPECT_EQ(dialogscript::ProgressResult(), Text(u"MessageBoxCreateHiddenPartitionError"));
    EXPECT_TRUE(plat::IsWindowEnabled(window->GetHWND()));
    EXPECT_TRUE(Control(u"btn_operator_udisk")->IsEnabled());
    EXPECT_EQ(TextOf(u"btn_operator_udisk"), Text(u"SetTextOK"));
}

}  // namespace
}  // namespace mainwndtest
