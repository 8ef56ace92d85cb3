/*
 * Checks the progress window in both ways it can be used: shown beside an enabled owner with the
 * test pumping messages, and run modally with scripted steps. In both, WM_PROGRESS_UPDATE carries
 * the result text, which replaces the waiting text and brings up the OK button. Until then neither
 * clicks nor Enter may close the window.
 */
#include <gtest/gtest.h>

#include <string>

#include "DialogDriver.h"
#include "dialogs/MessageDlg.h"
#include "platform/native_window.h"
#include "ui/Progress.h"

namespace {

using dlgtest::DialogDriver;
using dlgtest::Find;

struct ProgressLook {
    std::u16string title;
    int value = 0, min = 0, max = 0;
    bool okShown = false;
    std::u16string focus;
    uint32_t band = 0;
};

// Reads the live controls, so the window must still exist. The bar is found by name and then asked
// for its slider interface before the cast.
ProgressLook Look(plat::HWND d) {
    ProgressLook look;
    look.title = dlgtest::TextOf(d, u"message_process_title");
    auto* bar = static_cast<ui::CSliderUI*>(Find(d, u"slider_operator_size")->GetInterface(u"Slider"));
    look.value = bar->GetValue();
    look.min = bar->GetMinValue();
    look.max = bar->GetMaxValue();
    look.okShown = dlgtest::Shown(d, u"process_confirm_btn");
    look.focus = dlgtest::FocusName(d);
    look.band = Find(d, u"process_ver")->GetBkColor();
    return look;
}

// SendMessage returns only after the window has handled the message, so a local string is enough.
// Overwriting it afterwards makes a window that kept the pointer show a row of x instead of the
// result.
void SendResult(plat::HWND d, std::u16string text) {
    plat::SendMessage(d, WM_PROGRESS_UPDATE, 0, reinterpret_cast<plat::LPARAM>(text.c_str()));
    text.assign(text.size(), u'x');  // the window must have copied it
}

TEST(ProgressWindow, ShowsTheWaitUntilTheResultArrivesThenCloses) {
    dlgtest::UseLanguage(false);
    DialogDriver owner;
    plat::HWND hwnd = ShowProgressDlg(owner.Owner(), u"Partition resizing, please wait.");
    ASSERT_NE(hwnd, nullptr);
    dlgtest::Pump();
    EXPECT_EQ(plat::GetClassName(hwnd), "MessageDlg");
    EXPECT_TRUE(plat::GetWindowText(hwnd) == u"MessageDlg_P");
    EXPECT_EQ(plat::GetWindowOwner(hwnd), owner.Owner());
    EXPECT_TRUE(plat::IsWindowVisible(hwnd));
    EXPECT_EQ(plat::GetFocus(), hwnd);
    EXPECT_TRUE(plat::IsWindowEnabled(owner.Owner()));  // not modal: the caller decides
    plat::RECT content = dlgtest::ContentRect(hwnd);
    EXPECT_EQ(content.right - content.left, 360);
    EXPECT_EQ(content.bottom - content.top, 180);

    // The bar waits at 3 on a scale of 1 to 10 and jumps to 10 with the result.
    ProgressLook waiting = Look(hwnd);
    EXPECT_TRUE(waiting.title == u"Partition resizing, please wait.");
    EXPECT_EQ(waiting.value, 3);
    EXPECT_EQ(waiting.min, 1);
    EXPECT_EQ(waiting.max, 10);
    EXPECT_FALSE(waiting.okShown);
    EXPECT_TRUE(waiting.focus.empty());
    EXPECT_EQ(waiting.band, 0xFFFFFFFFu);

    SendResult(hwnd, u"make partition successfully");
    ProgressLook done = Look(hwnd);
    EXPECT_TRUE(done.title == u"make partition successfully");
    EXPECT_EQ(done.value, 10);
    EXPECT_TRUE(done.okShown);
    EXPECT_TRUE(done.focus == u"process_confirm_btn");
    EXPECT_EQ(done.band, 0xFFDDDDDDu);

    // The focused OK takes Enter.
    dlgtest::PressKey(hwnd, plat::VK_RETURN);
    // Closing may need further messages, so the test pumps until the handle is no longer a window.
    EXPECT_TRUE(dlgtest::PumpUntil([&] { return !plat::IsWindow(hwnd); }));
}

TEST(ProgressWindow, OnlyTheOkShownByTheResultClosesItWithOne) {
    dlgtest::UseLanguage(true);
    DialogDriver driver;
    bool openAfterEarlyClicks = false;
    // The covered question buttons lie where a click before the result lands.
    driver.Then([](plat::HWND d) { dlgtest::Click(d, Find(d, u"confirm_btn")); });
    // If this click reached the covered Cancel button, the run would end with 0 instead of the
    // expected 1.
    driver.Then([](plat::HWND d) { dlgtest::Click(d, Find(d, u"cancel_btn")); });
    driver.Then([](plat::HWND d) { dlgtest::PressKey(d, plat::VK_RETURN); });
    driver.Then([&](plat::HWND d) { openAfterEarlyClicks = plat::IsWindow(d); });
    driver.Then([](plat::HWND d) { SendResult(d, u"分区成功"); });
    driver.Then([](plat::HWND d) { dlgtest::Click(d, Find(d, u"process_confirm_btn")); });

    auto* dialog = new CMessageDlg(u"分区中,请稍等..", MSGDLG_PROGRESS);
    ASSERT_NE(
        dialog->Create(driver.Owner(), u"MessageDlg", plat::WS_POPUP | plat::WS_CLIPCHILDREN, plat::WS_EX_TOOLWINDOW),
        nullptr);
    // ShowModal does not return until the dialog closes, so the timer has to be running
    // beforehand. Start's default title matches the one given to Create, which is how the driver
    // finds this dialog.
    driver.Start();
    EXPECT_EQ(dialog->ShowModal(), 1u);
    EXPECT_TRUE(openAfterEarlyClicks);
}

}  // namespace
