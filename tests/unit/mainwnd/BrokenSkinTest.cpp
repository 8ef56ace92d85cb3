#include <gtest/gtest.h>

#include "platform/resource.h"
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
    void TearDown() override {
        MainWndTest::TearDown();
        plat::HINSTANCE module = ui::CPaintManagerUI::GetResourceDll();
        plat::HRSRC skin = plat::FindResource(module, plat::MAKEINTRESOURCE(114), "ZIPRES");
        ui::CPaintManagerUI::SetResourceZip(plat::LockResource(plat::LoadResource(module, skin)),
                                            plat::SizeofResource(module, skin));
    }
};

TEST_F(BrokenSkinTest, StartsWithoutItsControls) {
    const struct {
        const char* name;
        sim::DriveSpec drive;
    } cases[] = {
        {"new drive", {.accessoryType = 4}},
        {"no fingerprint", {.accessoryType = 1, .password = "abc123"}},
        {"fingerprints", {.password = "abc123", .fingers = {{"A", "admin"}}}},
        {"locked out", {.password = "abc123", .failCount = 16}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(sim::ResetHost().ok());
        ASSERT_NE(Open(c.drive), nullptr);
        EXPECT_TRUE(plat::IsWindow(window->GetHWND()));
        EXPECT_EQ(Control(u"white"), nullptr);
        Pump();
        MainWndTest::TearDown();
    }
}

}  // namespace
}  // namespace mainwndtest
