/*
 * Runs the message dialog in each of its modes and checks what is on screen, which click or key
 * ends it and which number the run returns. Steps queued on a DialogDriver act inside the dialog's
 * modal loop, so Observe copies what it sees into plain values there and the assertions read them
 * once Run has returned. The language is chosen before a driver is built, since texts and layout
 * depend on it. A sequence of steps has to close the dialog itself; if it does not, Run yields
 * kLeftOpen (77), which no case expects.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "DialogDriver.h"
#include "dialogs/MessageDlg.h"
#include "platform/native_window.h"
#include "ui/Inspect.h"
#include "ui/PaintManager.h"
#include "platform/utf8.h"

namespace {

using dlgtest::DialogDriver;
using dlgtest::Find;
using dlgtest::Shown;

// Plain copies only, so a snapshot stays readable after the dialog window is gone.
struct Observed {
    bool seen = false;
    std::u16string text;
    bool rename = false, mid = false, process = false, ok = false;
    // The controls' own flags, which can be true inside a hidden panel: a notice has
    // processConfirmOwn true while process is false.
    bool sliderOwn = false, processConfirmOwn = false;
    std::u16string topPanel;
    std::u16string focus;
    bool focusInFront = false;
    int width = 0, height = 0;
    int dx = 0, dy = 0;  // content centre less owner centre
    // Both start as the opposite of what the test expects, so an Observe that never filled them in
    // could not pass.
    bool ownerEnabled = true, ownerTookInput = true;
    std::u16string cancel, confirm, processConfirm, noticeConfirm;
    int titleFont = 0;
};

// The panel that the middle of the content belongs to, as a click there would find it.
std::u16string PanelAtCentre(plat::HWND dialog) {
    ui::CPaintManagerUI* manager = ui::inspect::ManagerOf(dialog);
    // The client area and the point lookup share the dialog's own coordinates, so no screen
    // conversion is needed.
    plat::RECT area = manager->GetClientArea();
    ui::CControlUI* hit = manager->FindControl(ui::POINT{(area.left + area.right) / 2, (area.top + area.bottom) / 2});
    // The hit may be a control nested deep in a panel, so its parents are climbed until one of the
    // three panel names turns up. No hit at all skips the loop.
    for (; hit; hit = hit->GetParent()) {
        std::u16string name = hit->GetName().str();
        if (name == u"message_rename" || name == u"message_process" || name == u"message_OK") return name;
    }
    // No expected topPanel has this text, so a miss fails the comparison instead of passing as an
    // unnamed control.
    return u"<none>";
}

// The focused control lies in the panel that a click in the middle reaches.
bool FocusInFront(plat::HWND dialog) {
    ui::CControlUI* focus = ui::inspect::ManagerOf(dialog)->GetFocus();
    const std::u16string front = PanelAtCentre(dialog);
    // With no focus the loop does not run and the answer is false, which the mode test relies on
    // for the question and the progress window.
    for (ui::CControlUI* c = focus; c; c = c->GetParent()) {
        if (c->GetName() == front) return true;
    }
    return false;
}

// Has to run as a driver step, while the dialog is open and its owner is blocked. The caller names
// textControl because the caller's text goes to a different control in the rename, progress and
// notice panels.
Observed Observe(plat::HWND dialog, plat::HWND owner, const char16_t* textControl) {
    Observed o;
    o.seen = true;
    o.text = dlgtest::TextOf(dialog, textControl);
    o.rename = Shown(dialog, u"message_rename");
    o.mid = Shown(dialog, u"layout_mid");
    o.process = Shown(dialog, u"message_process");
    o.ok = Shown(dialog, u"message_OK");
    o.sliderOwn = Find(dialog, u"slider_operator_size")->IsSelfVisible();
    o.processConfirmOwn = Find(dialog, u"process_confirm_btn")->IsSelfVisible();
    o.topPanel = PanelAtCentre(dialog);
    o.focus = dlgtest::FocusName(dialog);
    o.focusInFront = FocusInFront(dialog);
    // The window rectangle includes the shadow, so sizes such as 360 by 200 hold only for the
    // content rectangle.
    plat::RECT content = dlgtest::ContentRect(dialog);
    o.width = content.right - content.left;
    o.height = content.bottom - content.top;
    plat::RECT rc;
    plat::GetWindowRect(owner, &rc);
    // Each centre is halved in integers, so exact centring can still come out one off. With an
    // owner from 0 to 401 the centre is 200; content from 21 to 381 has its centre at 201, which
    // gives dx 1. The test therefore allows a distance of 1.
    o.dx = (content.left + content.right) / 2 - (rc.left + rc.right) / 2;
    o.dy = (content.top + content.bottom) / 2 - (rc.top + rc.bottom) / 2;
    o.ownerEnabled = plat::IsWindowEnabled(owner);
    // Checks the block from the input side as well: the move should be refused while the modal run
    // keeps the owner disabled.
    o.ownerTookInput = plat::InjectMouseMove(owner, 10, 10);
    o.cancel = dlgtest::TextOf(dialog, u"cancel_btn");
    o.confirm = dlgtest::TextOf(dialog, u"confirm_btn");
    o.processConfirm = dlgtest::TextOf(dialog, u"process_confirm_btn");
    // The name alone would find the first confirm_btn, so the search is limited to the notice
    // panel to reach the other one.
    o.noticeConfirm = Find(dialog, u"confirm_btn", u"message_OK")->GetText().str();
    o.titleFont = ui::inspect::ManagerOf(dialog)->Fonts().Find(1)->size;
    return o;
}

// Opens twelve dialogs, six modes in two languages. Modes 0 and 4 have the same row as
// MSGDLG_RENAME, which pins down that such numbers fall back to the rename prompt.
TEST(MessageDlgModes, EachModeShowsItsPanelAtItsSizeCentredOnTheOwner) {
    // There is no column for message_rename because it is shown in every mode; the progress and
    // notice panels lie in front of it. The question is the same panel without layout_mid, hence
    // 150 high instead of 200.
    const struct {
        int mode;
        const char16_t* textControl;
        bool mid, process, ok, sliderOwn, processConfirmOwn;
        const char16_t* topPanel;
        int width, height;
        const char16_t* focus;  // the name of the focused control, in the panel in front
    } modes[] = {
        {0, u"messagedlg_title", true, false, false, true, false, u"message_rename", 360, 200, u"messagedlg_edit"},
        {MSGDLG_RENAME, u"messagedlg_title", true, false, false, true, false, u"message_rename", 360, 200,
         u"messagedlg_edit"},
        {MSGDLG_QUESTION, u"messagedlg_title", false, false, false, true, false, u"message_rename", 360, 150, u""},
        {MSGDLG_PROGRESS, u"message_process_title", false, true, false, true, false, u"message_process", 360, 180, u""},
        {4, u"messagedlg_title", true, false, false, true, false, u"message_rename", 360, 200, u"messagedlg_edit"},
        // The notice sets process_confirm_btn visible, though it stays unseen in the hidden
        // progress panel; the notice's own OK holds the focus.
        {MSGDLG_NOTICE, u"messagedlgPop_title", false, false, true, false, true, u"message_OK", 300, 180,
         u"confirm_btn"},
    };
    // One OK text serves three buttons: the question's, the progress panel's and the notice's.
    const struct {
        bool chinese;
        const char16_t* cancel;
        const char16_t* ok;
        int titleFont;
    } languages[] = {{false, u"Cancel", u"OK", 16}, {true, u"取消", u"确定", 18}};

    for (const auto& lang : languages) {
        dlgtest::UseLanguage(lang.chinese);
        for (const auto& m : modes) {
            SCOPED_TRACE(testing::Message() << "mode " << m.mode << (lang.chinese ? " Chinese" : " English"));
            // The line break checks that text of several lines reaches the control unchanged.
            const std::u16string text = u"Text of the caller\nsecond line";
            DialogDriver driver;
            Observed o;
            // Capturing by reference works because the steps run inside Run, while o and driver
            // are still in scope.
            driver.Then([&](plat::HWND dialog) { o = Observe(dialog, driver.Owner(), m.textControl); });
            // Comes second so that the snapshot is taken before Escape closes the dialog with 0.
            driver.Then([](plat::HWND dialog) { dlgtest::PressKey(dialog, plat::VK_ESCAPE); });
            EXPECT_EQ(driver.Run(text.c_str(), m.mode, nullptr), 0);
            // Stops here if the step never ran, since the checks below would only compare default
            // values.
            ASSERT_TRUE(o.seen);
            EXPECT_TRUE(o.text == text);
            EXPECT_TRUE(o.rename);
            EXPECT_EQ(o.mid, m.mid);
            EXPECT_EQ(o.process, m.process);
            EXPECT_EQ(o.ok, m.ok);
            EXPECT_EQ(o.sliderOwn, m.sliderOwn);
            EXPECT_EQ(o.processConfirmOwn, m.processConfirmOwn);
            EXPECT_TRUE(o.topPanel == m.topPanel);
            EXPECT_TRUE(o.focus == m.focus) << plat::ToUtf8Replacing(o.focus);
            // A focused control must lie in the front panel. Where nothing is focused both sides
            // are false.
            EXPECT_EQ(o.focusInFront, !o.focus.empty());
            EXPECT_EQ(o.width, m.width);
            EXPECT_EQ(o.height, m.height);
            EXPECT_LE(std::abs(o.dx), 1);
            EXPECT_LE(std::abs(o.dy), 1);
            EXPECT_FALSE(o.ownerEnabled);
            EXPECT_FALSE(o.ownerTookInput);
            // Asked after Run, unlike o.ownerEnabled: the owner must get its input back once the
            // dialog has closed.
            EXPECT_TRUE(plat::IsWindowEnabled(driver.Owner()));
            EXPECT_TRUE(o.cancel == lang.cancel);
            EXPECT_TRUE(o.confirm == lang.ok);
            EXPECT_TRUE(o.processConfirm == lang.ok);
            EXPECT_TRUE(o.noticeConfirm == lang.ok);
            EXPECT_EQ(o.titleFont, lang.titleFont);
        }
    }
}

// Confirming gives 1; Cancel, Escape and the system close give 0. In the "notice over Cancel" case
// the click goes to the place of the question's Cancel, so a 0 would mean that it passed through
// the notice.
TEST(MessageDlgModes, ButtonsGiveTheirResult) {
    dlgtest::UseLanguage(false);
    const struct {
        const char* what;
        int mode;
        std::function<void(plat::HWND)> act;
        int result;
    } cases[] = {
        {"question OK", MSGDLG_QUESTION, [](plat::HWND d) { dlgtest::Click(d, Find(d, u"confirm_btn")); }, 1},
        {"question Cancel", MSGDLG_QUESTION, [](plat::HWND d) { dlgtest::Click(d, Find(d, u"cancel_btn")); }, 0},
        {"notice OK", MSGDLG_NOTICE, [](plat::HWND d) { dlgtest::Click(d, Find(d, u"confirm_btn", u"message_OK")); },
         1},
        // The covered question buttons take no clicks through the notice.
        {"notice over Cancel", MSGDLG_NOTICE, [](plat::HWND d) { dlgtest::Click(d, Find(d, u"cancel_btn")); }, 1},
        {"notice Enter", MSGDLG_NOTICE, [](plat::HWND d) { dlgtest::PressKey(d, plat::VK_RETURN); }, 1},
        {"notice Space", MSGDLG_NOTICE, [](plat::HWND d) { dlgtest::PressKey(d, plat::VK_SPACE); }, 1},
        {"notice Escape", MSGDLG_NOTICE, [](plat::HWND d) { dlgtest::PressKey(d, plat::VK_ESCAPE); }, 0},
        {"system close", MSGDLG_QUESTION,
         [](plat::HWND d) { plat::PostMessage(d, plat::WM_SYSCOMMAND, plat::SC_CLOSE, 0); }, 0},
    };
    for (const auto& c : cases) {
        DialogDriver driver;
        driver.Then(c.act);
        EXPECT_EQ(driver.Run(u"Delete the user's fingerprint or not?", c.mode, nullptr), c.result) << c.what;
        // Searches by class with any title, so a dialog that outlives its run is reported under
        // the case that left it.
        EXPECT_EQ(plat::FindWindow("MessageDlg", nullptr), nullptr) << c.what;
    }
}

TEST(MessageDlgModes, KeysPressOnlyTheFocusedButton) {
    dlgtest::UseLanguage(false);
    using Keys = std::vector<std::pair<plat::WPARAM, uint32_t>>;
    constexpr plat::WPARAM kTab = plat::VK_TAB, kEnter = plat::VK_RETURN, kSpace = plat::VK_SPACE;
    // What a dialog that the keys left open is closed with at the end.
    constexpr int kStillOpen = 42;
    // Focus starts nowhere in a question. Tab, Tab, Tab goes to Cancel, OK and Cancel again, so
    // Enter then gives 0; Shift+Tab enters from the other end at OK and gives 1.
    const struct {
        const char* what;
        int mode;
        Keys keys;
        int result;
    } cases[] = {
        // No default answer: a stray Enter gives none, destructive or not.
        {"question Enter", MSGDLG_QUESTION, {{kEnter, 0}}, kStillOpen},
        {"question Space", MSGDLG_QUESTION, {{kSpace, 0}}, kStillOpen},
        {"question Tab Enter: Cancel first", MSGDLG_QUESTION, {{kTab, 0}, {kEnter, 0}}, 0},
        {"question Tab Tab Space: then OK", MSGDLG_QUESTION, {{kTab, 0}, {kTab, 0}, {kSpace, 0}}, 1},
        {"question Tab wraps", MSGDLG_QUESTION, {{kTab, 0}, {kTab, 0}, {kTab, 0}, {kEnter, 0}}, 0},
        {"question Shift+Tab: OK last", MSGDLG_QUESTION, {{kTab, plat::MOD_SHIFT}, {kEnter, 0}}, 1},
        {"question Escape", MSGDLG_QUESTION, {{kTab, 0}, {kTab, 0}, {plat::VK_ESCAPE, 0}}, 0},
        // The question's buttons lie under the notice and take no Tab there.
        {"notice Tab Enter", MSGDLG_NOTICE, {{kTab, 0}, {kEnter, 0}}, 1},
        {"notice Tab Tab Enter", MSGDLG_NOTICE, {{kTab, 0}, {kTab, 0}, {kEnter, 0}}, 1},
        {"rename from its field Tab Enter: Cancel", MSGDLG_RENAME, {{kTab, 0}, {kEnter, 0}}, 0},
    };
    for (const auto& c : cases) {
        DialogDriver driver;
        for (const auto& [vk, modifiers] : c.keys) {
            // One key per step gives the dialog a tick to move its focus before the next key
            // arrives. The values are copied because the steps run after this loop has ended.
            driver.Then([vk, modifiers](plat::HWND d) { dlgtest::PressKey(d, vk, modifiers); });
        }
        // The close carries 42 as its result, which tells a dialog that ignored the keys apart
        // from one that was cancelled with 0.
        driver.Then([](plat::HWND d) { plat::PostMessage(d, plat::WM_CLOSE, kStillOpen, 0); });
        char name[26] = {};
        EXPECT_EQ(driver.Run(u"Delete the user's fingerprint or not?", c.mode, name), c.result) << c.what;
    }
}

// No step clicks the field first, so the text arrives only if the prompt opens with the focus
// already there.
TEST(MessageDlgModes, TheRenamePromptTakesTypingAtOnce) {
    dlgtest::UseLanguage(false);
    DialogDriver driver;
    driver.Then([](plat::HWND d) { plat::InjectText(d, u"Carol"); });
    driver.Then([](plat::HWND d) { dlgtest::PressKey(d, plat::VK_RETURN); });
    char name[26] = {};
    EXPECT_EQ(driver.Run(u"Rename", MSGDLG_RENAME, name), 1);
    EXPECT_STREQ(name, "Carol");
}

}  // namespace
