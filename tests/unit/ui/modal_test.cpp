/*
 * Runs dialogs modally over an owner window and checks the value ShowModal returns, the owner's
 * state meanwhile and afterwards, and the ways a close can be asked for or refused. ShowModal
 * blocks until the dialog has closed, so the closing input or message is sent before the call and
 * takes effect inside its loop, where the onCustom hook runs too. The dialog deletes itself, so
 * after ShowModal the tests read only the fixture, their own locals and a saved window handle.
 */
#include <gtest/gtest.h>

#include <functional>

#include "ui_test_support.h"

namespace {

using uitest::TestWindow;

// Both values lie above WM_USER, which keeps them apart from system messages such as WM_CLOSE that
// reach the same hook.
constexpr plat::UINT kCheck = plat::WM_USER + 1;
constexpr plat::UINT kCloseWith = plat::WM_USER + 2;

class ModalTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(owner.Open(), nullptr); }
    void TearDown() override {
        if (plat::IsWindow(owner.GetHWND())) plat::DestroyWindow(owner.GetHWND());
    }
    // A dialog that deletes itself when its window is gone, as the product's do.
    TestWindow* NewDialog() {
        auto* dialog = new TestWindow(u"test/main.xml", u"TessalyUiDialog");
        dialog->deleteOnFinal = true;
        // The flag belongs to the fixture, so it outlives the dialog that sets it.
        dialog->finalSeen = &finalSeen;
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        EXPECT_NE(dialog->Open(owner.GetHWND()), nullptr);
        return dialog;
    }
    TestWindow owner;
    bool finalSeen = false;
};

TEST_F(ModalTest, ShowModalReturnsTheCloseValueWithTheOwnerDisabledMeanwhile) {
    TestWindow* dialog = NewDialog();
    // Copied now, since the dialog pointer no longer points to anything once ShowModal has
    // returned.
    plat::HWND hwnd = dialog->GetHWND();
    // Both flags start as the opposite of what is expected, so the test fails if the hook never
    // runs.
    bool ownerEnabledDuringRun = true;
    bool ownerTookInput = true;
    dialog->onCustom = [&, dialog](plat::UINT msg, plat::WPARAM, plat::LPARAM, bool& handled) -> plat::LRESULT {
        // False leaves the message to the window's usual handling; true, as in the refusal test
        // below, swallows it.
        handled = false;
        if (msg == kCheck) {
            ownerEnabledDuringRun = plat::IsWindowEnabled(owner.GetHWND());
            ownerTookInput = plat::InjectMouseMove(owner.GetHWND(), 20, 20);
            dialog->Close(7);
        }
        return 0;
    };
    plat::PostMessage(hwnd, kCheck, 0, 0);
    EXPECT_EQ(dialog->ShowModal(), 7u);
    EXPECT_FALSE(ownerEnabledDuringRun);
    EXPECT_FALSE(ownerTookInput);
    EXPECT_TRUE(finalSeen);  // the dialog deleted itself before ShowModal returned
    EXPECT_FALSE(plat::IsWindow(hwnd));
    EXPECT_TRUE(plat::IsWindowEnabled(owner.GetHWND()));
}

TEST_F(ModalTest, EscapeAndTheSystemCloseGiveZero) {
    const struct {
        const char* what;
        std::function<void(plat::HWND)> close;
    } cases[] = {
        {"escape", [](plat::HWND h) { plat::InjectKey(h, plat::VK_ESCAPE, true); }},
        {"system close", [](plat::HWND h) { plat::PostMessage(h, plat::WM_SYSCOMMAND, plat::SC_CLOSE, 0); }},
        {"close message", [](plat::HWND h) { plat::PostMessage(h, plat::WM_CLOSE, 0, 0); }},
        {"close button",
         [](plat::HWND h) {
             plat::RECT rc = uitest::TestWindowControlPos(h, u"closebtn");
             plat::InjectMouseButton(h, (rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2, plat::MouseButton::Left,
                                     true);
             plat::InjectMouseButton(h, (rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2, plat::MouseButton::Left,
                                     false);
         }},
    };
    for (const auto& c : cases) {
        // The dialog of the case before left this true, so without the reset a later case could
        // pass without its dialog being deleted.
        finalSeen = false;
        TestWindow* dialog = NewDialog();
        c.close(dialog->GetHWND());
        EXPECT_EQ(dialog->ShowModal(), 0u) << c.what;
        EXPECT_TRUE(finalSeen) << c.what;
        EXPECT_TRUE(plat::IsWindowEnabled(owner.GetHWND())) << c.what;
    }
}

TEST_F(ModalTest, AWindowThatRefusesToCloseKeepsRunning) {
    TestWindow* dialog = NewDialog();
    int refused = 0;
    dialog->onCustom = [&, dialog](plat::UINT msg, plat::WPARAM, plat::LPARAM, bool& handled) -> plat::LRESULT {
        handled = false;
        // Escape leads to a first WM_CLOSE, which is swallowed while refused goes from 0 to 1. The
        // posted message then closes with 5, and any further WM_CLOSE passes because refused is no
        // longer 0.
        if (msg == plat::WM_CLOSE && refused == 0) {
            ++refused;
            handled = true;
            plat::PostMessage(dialog->GetHWND(), kCloseWith, 5, 0);
        } else if (msg == kCloseWith) {
            dialog->Close(static_cast<unsigned>(5));
        }
        return 0;
    };
    plat::InjectKey(dialog->GetHWND(), plat::VK_ESCAPE, true);
    EXPECT_EQ(dialog->ShowModal(), 5u);
    EXPECT_EQ(refused, 1);
}

TEST_F(ModalTest, EscapeLeavesAWindowThatIsNotModalOpen) {
    owner.Key(plat::VK_ESCAPE);
    // Handles whatever Escape may have posted, so that a delayed close would show in the check
    // below.
    uitest::Pump();
    EXPECT_TRUE(plat::IsWindow(owner.GetHWND()));
}

}  // namespace
