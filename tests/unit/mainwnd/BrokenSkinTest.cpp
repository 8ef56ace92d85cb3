/*
 * Opens the main window while the toolkit has no skin archive, once for each of four drive states,
 * and expects a live window in which a control cannot be found by name. The fixture takes the
 * archive away before a test and puts it back afterwards, because the toolkit's archive is a
 * setting shared by the whole run.
 */
#include <gtest/gtest.h>

#include "platform/resource.h"
#include "support/case_name.h"
#include "ui/PaintManager.h"
#include "unit/mainwnd/MainWndFixture.h"

namespace mainwndtest {
namespace {

// The main window over a skin that yields no layout: it starts on every kind of drive and
// shows without its controls.
class BrokenSkinTest : public MainWndTest {
protected:
    void SetUp() override {
        MainWndTest::SetUp();
        ui::CPaintManagerUI::SetResourceZip(nullptr, 0);
    }
    // The window goes first, then the skin is loaded again from the same resource the global
    // environment uses. Without this, later tests in the process would open windows without
    // controls.
    void TearDown() override {
        MainWndTest::TearDown();
        plat::HINSTANCE module = ui::CPaintManagerUI::GetResourceDll();
        plat::HRSRC skin = plat::FindResource(module, plat::MAKEINTRESOURCE(114), "ZIPRES");
        ui::CPaintManagerUI::SetResourceZip(plat::LockResource(plat::LoadResource(module, skin)),
                                            plat::SizeofResource(module, skin));
    }
};

struct BrokenSkinCase {
    const char* name;
    sim::DriveSpec drive;
    friend void PrintTo(const BrokenSkinCase& c, std::ostream* os) { *os << c.name; }
};

const BrokenSkinCase kBrokenSkinCases[] = {
    {"new drive", {.accessoryType = 4}},
    {"no fingerprint", {.accessoryType = 1, .password = "abc123"}},
    {"fingerprints", {.password = "abc123", .fingers = {{"A", "admin"}}}},
    {"locked out", {.password = "abc123", .failCount = 16}},
};

class BrokenSkinStarts : public BrokenSkinTest, public ::testing::WithParamInterface<BrokenSkinCase> {};

TEST_P(BrokenSkinStarts, StartsWithoutItsControls) {
    const BrokenSkinCase& c = GetParam();
    ASSERT_NE(Open(c.drive), nullptr);
    EXPECT_TRUE(plat::IsWindow(window->GetHWND()));
    EXPECT_EQ(Control(u"white"), nullptr);
    // Messages queued during the start are handled too, so a handler that relies on a missing
    // control would show up here.
    Pump();
}

INSTANTIATE_TEST_SUITE_P(BrokenSkin, BrokenSkinStarts, ::testing::ValuesIn(kBrokenSkinCases), test_support::CaseName());

}  // namespace
}  // namespace mainwndtest
