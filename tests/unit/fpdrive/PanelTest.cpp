/*
 * Operates the drive panel with injected mouse input against a simulated machine and compares
 * three things: the stored state, the panel's labels and which buttons are usable. The panel and
 * the tests share that stored state. What a button changes can be read as soon as the click has
 * been pumped, but a change made directly through sim reaches the panel only by its timer, so
 * those tests wait with PumpUntil. The fixture gives each test its own host and panel.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <string>

#include "platform/host.h"
#include "platform/native_window.h"
#include "platform/time.h"
#include "platform/utf8.h"
#include "sim/Devices.h"
#include "sim/MachineStore.h"
#include "support/scoped_host.h"
#include "tools/fpdrive/PanelWindow.h"
#include "ui/Fonts.h"
#include "ui/PaintManager.h"

namespace {

// Before SDL starts: the panel runs without a display.
const bool g_headless = [] {
    // Runs while the program's globals are initialised, ahead of any test. The last argument
    // replaces a driver already set in the environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    return true;
}();

// Handles waiting messages without blocking. The limit of 10000 keeps a message that posts itself
// again from hanging the test.
void Pump() {
    plat::MSG msg;
    for (int guard = 0; guard < 10000 && plat::PeekMessage(&msg, true); ++guard)
        if (!ui::CPaintManagerUI::TranslateMessage(&msg)) plat::DispatchMessage(msg);
}

// The panel's own timer brings outside changes in; this only waits for it.
template <typename Done>
bool PumpUntil(Done done) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!done()) {
        // The deadline is looked at only after done() has failed, so a condition that is met late
        // still counts as success.
        if (std::chrono::steady_clock::now() > until) return false;
        Pump();
        // Gives the panel's timer time to come due instead of spinning on an empty queue.
        plat::Sleep(5);
    }
    return true;
}

class PanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_host.Dir().empty());
        ui::CPaintManagerUI::SetInstance(nullptr);
        ui::InstallFontAliases();
    }

    void TearDown() override {
        // A test may have destroyed the window itself, so the handle is checked first. This runs
        // before the members are destroyed, while the host still exists.
        if (plat::IsWindow(panel.GetHWND())) plat::DestroyWindow(panel.GetHWND());
    }

    // A drive added before this call is there from the start; one added later appears only after a
    // timer tick. A failed ASSERT here leaves only this helper, not the test that called it.
    void Open() {
        ASSERT_NE(panel.Create(nullptr, u"Drive panel", plat::WS_POPUP, 0, 0, 0, 360, 480), nullptr);
        panel.ShowWindow(true, true);
        Pump();
    }

    ui::CControlUI* Find(const char16_t* name) { return panel.GetPaintManager().FindControl(name); }
    std::string Text(const char16_t* name) { return plat::ToUtf8Replacing(Find(name)->GetText().str()); }

    ui::POINT Centre(const char16_t* name) {
        // Showing or hiding a button can move the others, so the layout is brought up to date
        // before a position is read.
        panel.GetPaintManager().UpdateLayout();
        const plat::RECT& rc = Find(name)->GetPos();
        return {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    }
    // Returns after the messages are handled, so the caller can read the effect at once while the
    // button is still down.
    void Press(ui::POINT at) {
        plat::InjectMouseMove(panel.GetHWND(), at.x, at.y);
        plat::InjectMouseButton(panel.GetHWND(), at.x, at.y, plat::MouseButton::Left, true);
        Pump();
    }
    void Release(ui::POINT at) {
        plat::InjectMouseMove(panel.GetHWND(), at.x, at.y);
        plat::InjectMouseButton(panel.GetHWND(), at.x, at.y, plat::MouseButton::Left, false);
        Pump();
    }
    void Click(const char16_t* name) {
        Press(Centre(name));
        // The centre is worked out again because the press may have changed the layout.
        Release(Centre(name));
    }

    // Reads the stored state anew on each call, so a check sees what the panel wrote and not what
    // it displays.
    static sim::Machine State() {
        sim::Machine m;
        sim::StoreResult r = sim::ReadMachine(m);
        EXPECT_TRUE(r.ok()) << r.error;
        return m;
    }
    static void AddDrive(sim::DriveSpec spec = {}) {
        sim::StoreResult r = sim::AddDrive(spec);
        ASSERT_TRUE(r.ok()) << r.error;
    }

    // Declared first, so the host outlives the panel.
    test_support::ScopedHost m_host;
    fpdrive::PanelWindow panel;
};

TEST_F(PanelTest, AFingerLiesOnTheSensorWhileItsButtonIsHeld) {
    AddDrive();
    Open();
    struct Case {
        const char16_t* button;
        std::string finger;
        bool poor;
        bool releasedOutside;
    };
    // The first four rows cover each pairing of good or poor placement with a release inside or
    // outside the button.
    const Case cases[] = {
        {u"btn_finger_a", "A", false, false}, {u"btn_finger_b", "B", false, true},  {u"btn_finger_c", "C", true, false},
        {u"btn_finger_d", "D", true, true},   {u"btn_finger_e", "E", false, false}, {u"btn_finger_f", "F", true, false},
    };
    bool poor = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.finger);
        // btn_poor is a toggle, so it is clicked only when the wanted value differs from the last
        // one. Over these rows that happens before C, E and F.
        if (poor != c.poor) {
            Click(u"btn_poor");
            poor = c.poor;
        }
        Press(Centre(c.button));
        sim::Sensor held = State().drives[0].sensor;
        EXPECT_EQ(held.finger, c.finger);
        EXPECT_EQ(held.poor, c.poor);
        EXPECT_NE(Text(u"lab_sensor").find("finger " + c.finger), std::string::npos) << Text(u"lab_sensor");

        ui::POINT release = Centre(c.button);
        // Letting go over another control must still lift the finger, so the button has to follow
        // the mouse beyond its own edge.
        if (c.releasedOutside) release = Centre(u"lab_drive");
        Release(release);
        EXPECT_EQ(State().drives[0].sensor.finger, "");
        EXPECT_EQ(Text(u"lab_sensor"), "empty");
    }
}

TEST_F(PanelTest, ClosingThePanelLiftsAHeldFinger) {
    AddDrive();
    Open();
    Press(Centre(u"btn_finger_b"));
    ASSERT_EQ(State().drives[0].sensor.finger, "B");
    // No release is sent, so only the closing of the window can lift the finger.
    plat::DestroyWindow(panel.GetHWND());
    EXPECT_EQ(State().drives[0].sensor.finger, "");
}

TEST_F(PanelTest, StatusFollowsChangesMadeElsewhere) {
    Open();
    EXPECT_EQ(Text(u"lab_drive"), "none on this host");
    EXPECT_TRUE(Find(u"btn_new_drive")->IsVisible());
    EXPECT_FALSE(Find(u"btn_drive")->IsVisible());
    EXPECT_FALSE(Find(u"btn_finger_a")->IsEnabled());

    sim::DriveSpec spec;
    spec.accessoryType = 1;
    spec.password = "abc123";
    spec.failCount = 2;
    spec.fingers = {{"A", "admin"}, {"C", "carol"}};
    AddDrive(spec);
    // Nothing tells the panel about the new drive; the test waits until the label leaves its text
    // for no drive, then checks the rest.
    ASSERT_TRUE(PumpUntil([&] { return Text(u"lab_drive") != "none on this host"; }));
    EXPECT_NE(Text(u"lab_drive").find("type 1"), std::string::npos) << Text(u"lab_drive");
    EXPECT_EQ(Text(u"lab_password"), "set");
    EXPECT_EQ(Text(u"lab_fails"), "2");
    EXPECT_EQ(Text(u"lab_private"), "locked");
    EXPECT_NE(Text(u"lab_fingerprints").find("admin (A)"), std::string::npos) << Text(u"lab_fingerprints");
    EXPECT_NE(Text(u"lab_fingerprints").find("carol (C)"), std::string::npos) << Text(u"lab_fingerprints");
    EXPECT_FALSE(Find(u"btn_new_drive")->IsVisible());
    EXPECT_TRUE(Find(u"btn_finger_a")->IsEnabled());

    // Placed through sim and not by a button, so the panel must also show a finger that it did not
    // put there itself.
    ASSERT_TRUE(sim::PlaceFinger("E", true).ok());
    EXPECT_TRUE(PumpUntil([&] { return Text(u"lab_sensor") == "finger E, placed poorly"; })) << Text(u"lab_sensor");

    ASSERT_TRUE(sim::UnplugDrive().ok());
    ASSERT_TRUE(PumpUntil([&] { return Text(u"lab_connection") == "pulled out"; })) << Text(u"lab_connection");
    EXPECT_FALSE(Find(u"btn_finger_a")->IsEnabled());
    EXPECT_EQ(Text(u"btn_drive"), "Plug in drive");
}

TEST_F(PanelTest, DeviceButtonsAddPullOutAndPlugIn) {
    Open();
    Click(u"btn_new_drive");
    ASSERT_EQ(State().drives.size(), 1u);
    EXPECT_TRUE(State().drives[0].password.empty());
    EXPECT_FALSE(Find(u"btn_new_drive")->IsVisible());

    // The same button pulls the drive out and plugs it back in, depending on the current state.
    Click(u"btn_drive");
    EXPECT_FALSE(State().drives[0].attached);
    Click(u"btn_drive");
    EXPECT_TRUE(State().drives[0].attached);

    EXPECT_FALSE(Find(u"btn_stick")->IsVisible());
    // The LL suffix matters: 8 << 30 is 8589934592, which does not fit a 32-bit int.
    ASSERT_TRUE(sim::AddStick(8LL << 30).ok());
    ASSERT_TRUE(PumpUntil([&] { return Find(u"btn_stick")->IsVisible(); }));
    Click(u"btn_stick");
    EXPECT_FALSE(State().sticks[0].attached);
    EXPECT_EQ(Text(u"btn_stick"), "Plug in stick");
    Click(u"btn_stick");
    EXPECT_TRUE(State().sticks[0].attached);
    // Clicks on the stick's button must leave the list of drives as it was.
    EXPECT_EQ(State().drives.size(), 1u);
}

TEST_F(PanelTest, ADamagedStateIsReportedInsteadOfTheLastDriveSeen) {
    AddDrive();
    Open();
    ASSERT_NE(Text(u"lab_drive"), "none on this host");
    // The temporary stream is closed at the end of this statement, so the broken text is in the
    // file before the panel looks again.
    std::ofstream(sim::StateFilePath(), std::ios::trunc) << "{ not json";
    ASSERT_TRUE(PumpUntil([&] { return Text(u"lab_drive") == "machine state unreadable"; })) << Text(u"lab_drive");
    // The drive added earlier must no longer be offered: a message is shown and the finger buttons
    // are switched off.
    EXPECT_FALSE(Text(u"lab_message").empty());
    EXPECT_FALSE(Find(u"btn_finger_a")->IsEnabled());
}

}  // namespace
