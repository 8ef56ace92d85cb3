/*
 * Changes a slider by code, by click and by drag, and checks both the value and when
 * "valuechanged" is raised: once when the mouse is released, and not for values set by code. The
 * tests that work out their own mouse points update the layout first, because those points come
 * from the slider's rectangle. Recorded notifications add up within a test, so the expected counts
 * are running totals.
 */
#include <gtest/gtest.h>

#include "ui/Progress.h"
#include "ui_test_support.h"

namespace {

using uitest::CountNotes;
using uitest::TestWindow;

class SliderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(window.Open(), nullptr);
        slider = static_cast<ui::CSliderUI*>(window.Find(u"slider"));
        ASSERT_NE(slider, nullptr);
    }
    void TearDown() override {
        if (plat::IsWindow(window.GetHWND())) plat::DestroyWindow(window.GetHWND());
    }
    TestWindow window;
    ui::CSliderUI* slider = nullptr;
};

TEST_F(SliderTest, ValuesSetByCodeAreClampedAndRaiseNothing) {
    // The slider runs from 1 to 99: 0 and -20 are raised to 1, and 100 is cut to 99.
    const struct {
        int set;
        int expected;
    } cases[] = {{50, 50}, {0, 1}, {-20, 1}, {99, 99}, {100, 99}, {1, 1}};
    for (const auto& c : cases) {
        slider->SetValue(c.set);
        EXPECT_EQ(slider->GetValue(), c.expected) << c.set;
    }
    // The last case left the value at 1, which the new maximum does not touch; 60 is then cut to
    // 40.
    slider->SetMaxValue(40);
    EXPECT_EQ(slider->GetValue(), 1);
    slider->SetValue(60);
    EXPECT_EQ(slider->GetValue(), 40);
    EXPECT_EQ(CountNotes(window, u"valuechanged", u"slider"), 0);
}

TEST_F(SliderTest, AClickSetsTheValueUnderTheMouseAndNotifiesOnRelease) {
    window.Manager().UpdateLayout();
    const plat::RECT rc = slider->GetPos();
    const int y = (rc.top + rc.bottom) / 2;
    // Over a range of 1 to 99, the middle is 1 + 0.5 * 98 = 50 and a quarter is 25.5, which is why
    // a difference of 1 is allowed below.
    const struct {
        double at;  // share of the width
        int expected;
    } cases[] = {{0.5, 50}, {0.0, 1}, {1.0, 99}, {0.25, 25}};
    int notes = 0;
    for (const auto& c : cases) {
        int x = rc.left + static_cast<int>(c.at * (rc.right - rc.left));
        // The right edge is outside the rectangle, so the click at share 1.0 moves in by one pixel
        // to hit the slider.
        if (x >= rc.right) x = rc.right - 1;
        window.ClickAt(x, y);
        EXPECT_NEAR(slider->GetValue(), c.expected, 1) << c.at;
        EXPECT_EQ(CountNotes(window, u"valuechanged", u"slider"), ++notes);
    }
}

TEST_F(SliderTest, DraggingMovesTheValueAndNotifiesOnce) {
    window.Manager().UpdateLayout();
    const plat::RECT rc = slider->GetPos();
    const int y = (rc.top + rc.bottom) / 2;
    plat::HWND hwnd = window.GetHWND();
    plat::InjectMouseMove(hwnd, rc.left + 10, y);
    plat::InjectMouseButton(hwnd, rc.left + 10, y, plat::MouseButton::Left, true);
    plat::InjectMouseMove(hwnd, rc.left + 100, y);
    // The point is also below the slider, so the drag must go on outside its rectangle, with the
    // value stopping at 99.
    plat::InjectMouseMove(hwnd, rc.right + 50, y + 30);  // beyond the end
    uitest::Pump();
    EXPECT_EQ(slider->GetValue(), 99);
    // Checked while the button is still down: the moves alone raise nothing, and the release that
    // follows raises the single notification.
    EXPECT_EQ(CountNotes(window, u"valuechanged", u"slider"), 0);
    plat::InjectMouseButton(hwnd, rc.right + 50, y + 30, plat::MouseButton::Left, false);
    uitest::Pump();
    EXPECT_EQ(CountNotes(window, u"valuechanged", u"slider"), 1);
}

TEST_F(SliderTest, ASliderWithoutMouseKeepsItsValue) {
    auto* fixed = static_cast<ui::CSliderUI*>(window.Find(u"slider_fixed"));
    window.Click(u"slider_fixed");
    EXPECT_EQ(fixed->GetValue(), 3);
    EXPECT_EQ(CountNotes(window, u"valuechanged", u"slider_fixed"), 0);
    // Ignoring the mouse does not lock the value; code can still change it.
    fixed->SetValue(10);
    EXPECT_EQ(fixed->GetValue(), 10);
}

}  // namespace
