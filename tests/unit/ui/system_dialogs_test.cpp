/*
 * Shows the toolkit's message box and format prompt, finds them by window class and title, and
 * checks their texts, owner, focus and closing. A message box blocks its caller, so those tests
 * first post kInspectBox to a window of their own. The window's onCustom hook then runs while the
 * box is open, reads it and clicks OK, which lets MessageBox return. The format prompt does not
 * block: the test gets or looks up its handle and closes it itself.
 */
#include <gtest/gtest.h>

#include "platform/format_prompt.h"
#include "platform/message_box.h"
#include "ui/Inspect.h"
#include "ui/SystemDialogs.h"
#include "ui_test_support.h"

namespace {

using uitest::TestWindow;

constexpr plat::UINT kInspectBox = plat::WM_USER + 5;

// A missing control gives a text that no test expects, so the comparison fails with a readable
// message and no null pointer is used.
std::u16string TextOf(plat::HWND hwnd, const char16_t* name) {
    ui::CControlUI* c = ui::inspect::FindControl(hwnd, name);
    return c ? c->GetText().str() : u"<none>";
}

// Presses and releases at the control's centre. The input goes to the given window, so this works
// on dialogs that are not a TestWindow.
void ClickControl(plat::HWND hwnd, const char16_t* name) {
    plat::RECT rc = uitest::TestWindowControlPos(hwnd, name);
    int x = (rc.left + rc.right) / 2, y = (rc.top + rc.bottom) / 2;
    plat::InjectMouseButton(hwnd, x, y, plat::MouseButton::Left, true);
    plat::InjectMouseButton(hwnd, x, y, plat::MouseButton::Left, false);
}

TEST(SystemDialogs, MessageBoxIsAModalStandardDialogOverItsOwner) {
    TestWindow owner;
    ASSERT_NE(owner.Open(), nullptr);
    ui::InstallMessageBoxPresenter();
    plat::HWND box = nullptr;
    // Starts as the opposite of what is expected, as do the empty texts and hasIcon, so a hook
    // that never ran cannot pass for a good result.
    bool ownerEnabled = true;
    std::u16string text, okText;
    bool hasIcon = false;
    owner.onCustom = [&](plat::UINT msg, plat::WPARAM, plat::LPARAM, bool& handled) -> plat::LRESULT {
        handled = false;
        if (msg == kInspectBox) {
            box = plat::FindWindow("#32770", u"Warning caption");
            if (!box) return 0;
            ownerEnabled = plat::IsWindowEnabled(owner.GetHWND());
            text = TextOf(box, u"text");
            okText = TextOf(box, u"ok_btn");
            hasIcon = ui::inspect::FindControl(box, u"icon") != nullptr;
            // Comes last because it closes the box, whose controls could not be read afterwards.
            ClickControl(box, u"ok_btn");
        }
        return 0;
    };
    plat::PostMessage(owner.GetHWND(), kInspectBox, 0, 0);
    int result = plat::MessageBox(owner.GetHWND(), u"Something went wrong.", u"Warning caption",
                                  plat::MB_OK | plat::MB_ICONWARNING);
    EXPECT_EQ(result, plat::IDOK);
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(plat::IsWindow(box));  // gone once it returned
    EXPECT_FALSE(ownerEnabled);
    EXPECT_EQ(text, u"Something went wrong.");
    EXPECT_EQ(okText, u"OK");
    EXPECT_TRUE(hasIcon);
    EXPECT_TRUE(plat::IsWindowEnabled(owner.GetHWND()));
    plat::DestroyWindow(owner.GetHWND());
}

TEST(SystemDialogs, FormatPromptIsFoundByItsTitleAndClosedByWmClose) {
    uitest::UseTestSkin();
    plat::HWND prompt = ui::ShowFormatPrompt('E');
    ASSERT_NE(prompt, nullptr);
    uitest::Pump();
    EXPECT_EQ(plat::FindWindow("#32770", u"Microsoft Windows"), prompt);
    // Without a title the class alone decides, so this also relies on no other dialog of that
    // class being open.
    EXPECT_EQ(plat::FindWindow("#32770", nullptr), prompt);
    EXPECT_TRUE(plat::IsWindowVisible(prompt));
    EXPECT_NE(TextOf(prompt, u"text").find(u"drive E:"), std::u16string::npos);
    EXPECT_EQ(TextOf(prompt, u"format_btn"), u"Format disk");
    EXPECT_EQ(TextOf(prompt, u"cancel_btn"), u"Cancel");
    plat::PostMessage(prompt, plat::WM_CLOSE, 0, 0);
    // The close was only posted, so messages have to be pumped until the window is gone.
    EXPECT_TRUE(uitest::PumpUntil([&] { return !plat::IsWindow(prompt); }));
    EXPECT_EQ(plat::FindWindow("#32770", nullptr), nullptr);
}

// The platform asks for the prompt; the toolkit, once it installed its presenter, draws it.
TEST(SystemDialogs, PlatformsFormatPromptIsDrawnByTheInstalledPresenter) {
    uitest::UseTestSkin();
    ui::InstallFormatPromptPresenter();
    plat::PromptToFormat('F');
    // Takes the presenter out again so that it does not stay behind for other tests. The prompt is
    // already up by then and does not need it any more.
    plat::SetFormatPromptPresenter({});
    // PromptToFormat hands back no handle here, so the prompt is looked up by its title.
    plat::HWND prompt = plat::FindWindow("#32770", u"Microsoft Windows");
    ASSERT_NE(prompt, nullptr);
    EXPECT_NE(TextOf(prompt, u"text").find(u"drive F:"), std::u16string::npos);
    plat::DestroyWindow(prompt);
}

// A box or prompt without an owner of its caller's still stands over the window the user
// works in: owned by it, and for the box with it disabled meanwhile and focused after.
TEST(SystemDialogs, WithoutAnOwnerTheyBelongToTheWindowTheUserWorksIn) {
    TestWindow main;
    ASSERT_NE(main.Open(), nullptr);
    TestWindow dialog(u"test/main.xml", u"TessalyUiDialog");
    ASSERT_NE(dialog.Open(main.GetHWND()), nullptr);
    ui::InstallMessageBoxPresenter();

    // What the hook saw while the box was open. The defaults are wrong answers on purpose: if the
    // hook does not run, the checks fail.
    struct Seen {
        plat::HWND owner = nullptr;
        bool ownerEnabled = true;
    };
    // Gives one window the focus, opens a box with no owner and returns what was seen from inside.
    // The hook sits on the focused window, so that window must still handle posted messages while
    // it is disabled.
    auto boxOver = [&](TestWindow& focused) {
        plat::SetFocus(focused.GetHWND());
        Seen seen;
        focused.onCustom = [&](plat::UINT msg, plat::WPARAM, plat::LPARAM, bool& handled) -> plat::LRESULT {
            handled = false;
            if (msg != kInspectBox) return 0;
            plat::HWND box = plat::FindWindow("#32770", u"Caption");
            seen.owner = plat::GetWindowOwner(box);
            seen.ownerEnabled = plat::IsWindowEnabled(focused.GetHWND());
            ClickControl(box, u"ok_btn");
            return 0;
        };
        plat::PostMessage(focused.GetHWND(), kInspectBox, 0, 0);
        EXPECT_EQ(plat::MessageBox(nullptr, u"Text", u"Caption", plat::MB_OK), plat::IDOK);
        // The hook refers to locals of this call, so it is removed before they go out of scope.
        focused.onCustom = nullptr;
        return seen;
    };
    // The dialog is itself owned by main, so its case shows that the box takes the focused window
    // as owner and not the one at the top.
    for (TestWindow* focused : {&main, &dialog}) {
        const Seen seen = boxOver(*focused);
        EXPECT_EQ(seen.owner, focused->GetHWND());
        EXPECT_FALSE(seen.ownerEnabled);
        EXPECT_TRUE(plat::IsWindowEnabled(focused->GetHWND()));
        EXPECT_EQ(plat::GetFocus(), focused->GetHWND());
    }

    // The prompt stands over the top window, not over the dialog it may outlive.
    plat::SetFocus(dialog.GetHWND());
    plat::HWND prompt = ui::ShowFormatPrompt('E');
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(plat::GetWindowOwner(prompt), main.GetHWND());
    EXPECT_EQ(plat::GetFocus(), dialog.GetHWND());  // shown without taking the focus
    plat::DestroyWindow(prompt);
    plat::DestroyWindow(main.GetHWND());
}

}  // namespace
