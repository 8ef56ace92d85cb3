// The client and the drive panel on a Wayland-only desktop (weston nested in a virtual X
// display): each window's first frame must show on that screen, and a window that
// cannot be drawn there is said so on stderr, never left running unseen.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "e2e/screen_match.h"
#include "e2e/weston_session.h"
#include "e2e/x_display.h"
#include "support/scoped_host.h"
#include "ui/automation/AutomationClient.h"
#include "unit/startup/child_process.h"

namespace {

using nlohmann::json;
using test_support::ChildProcess;
using test_support::ChildResult;
using test_support::WestonSession;
using test_support::XDisplay;
using Environment = std::vector<std::pair<std::string, std::string>>;

constexpr int kWaitMs = 10000;
constexpr int kPixelTolerance = 8;
constexpr double kDifferingShare = 0.005;  // the cursor may lie over the window

class WaylandTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string missing = WestonSession::MissingPrograms();
        if (!missing.empty()) GTEST_SKIP() << "needs weston in a virtual X display: " << missing << " not installed";
        m_display = std::make_unique<XDisplay>();
        ASSERT_TRUE(m_display->Ready()) << "Xvfb did not start";
        m_weston = std::make_unique<WestonSession>(*m_display);
        ASSERT_TRUE(m_weston->Ready()) << "weston did not start:\n" << m_weston->Log();
        m_shots = test_support::MakeTempDir();
        ASSERT_TRUE(Drive({"drive", "type=4", "capacity=16GiB"}));
    }

    void TearDown() override {
        if (m_shots.empty()) return;
        if (HasFailure()) std::cout << "screens and frames kept in " << m_shots << "\n";
        else std::filesystem::remove_all(m_shots);
    }

    bool Drive(std::vector<std::string> words) {
        words.insert(words.begin(), test_support::BinDir() + "/fpdrive");
        ChildResult result = ChildProcess(words, {{"TESSALY_HOST", m_host.Dir()}}).Wait(kWaitMs);
        return result.exited && result.exitCode == 0;
    }

    // One of our programs on the Wayland desktop, with the automation socket open.
    std::unique_ptr<ChildProcess> Start(std::vector<std::string> argv, Environment extra = {}) {
        Environment env = m_weston->ClientEnvironment();
        env.insert(env.end(), {{"TESSALY_HOST", m_host.Dir()},
                               {"TESSALY_AUTOMATION", m_host.Dir() + "/automation.sock"},
                               {"TESSALY_TIME_SCALE", "0.02"},
                               {"TESSALY_LANGID", "0x0409"},
                               {"TESSALY_LIBRARY_MAP", ""}});
        for (auto& setting : extra) {
            auto same = std::find_if(env.begin(), env.end(), [&](const auto& e) { return e.first == setting.first; });
            if (same != env.end()) same->second = setting.second;
            else env.push_back(setting);
        }
        argv[0] = test_support::BinDir() + "/" + argv[0];
        return std::make_unique<ChildProcess>(argv, env);
    }

    // The handle of the shown window of that class, 0 when none came up in time.
    uint64_t WaitForWindow(ui::AutomationClient& automation, ChildProcess& process, const std::string& className) {
        if (!automation.Connect(m_host.Dir() + "/automation.sock", std::chrono::milliseconds(kWaitMs))) return 0;
        for (int waited = 0; waited < kWaitMs && process.Running(); waited += 20) {
            const ui::AutomationReply reply = automation.Windows();
            for (const json& window : reply.body["windows"]) {
                if (window["class"] == className && window["visible"] == true) return window["handle"];
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return 0;
    }

    // The window's frame must be somewhere on the screen, on the black desktop.
    void ExpectOnScreen(ui::AutomationClient& automation, uint64_t window, const std::string& shot, int screenWidth,
                        int screenHeight) {
        const std::string frame = m_shots + "/" + shot + "-frame.png";
        const std::string screen = m_shots + "/" + shot + "-screen.png";
        std::optional<test_support::ScreenPlace> place;
        // The compositor shows a frame a moment after the client presented it.
        for (int attempt = 0; attempt < 40 && !place; ++attempt) {
            if (attempt) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ASSERT_TRUE(automation.SaveFrame(frame, ui::AutomationWindow::Handle(window)));
            ASSERT_TRUE(m_display->Capture(0, 0, screenWidth, screenHeight, screen)) << "import failed";
            place = test_support::LocateOnScreen(frame, screen, kPixelTolerance, test_support::kBlackBackdrop,
                                                 kDifferingShare);
        }
        EXPECT_TRUE(place) << shot << ": the frame shows nowhere on the screen; see " << screen << " and " << frame;
    }

    test_support::ScopedHost m_host;
    std::unique_ptr<XDisplay> m_display;
    std::unique_ptr<WestonSession> m_weston;
    std::string m_shots;
};

TEST_F(WaylandTest, ClientAndPanelShowTheirFirstFrame) {
    struct Case {
        std::vector<std::string> argv;
        const char* windowClass;
    };
    const Case cases[] = {{{"tessaly"}, "ORVEX"}, {{"fpdrive", "panel"}, "TessalyDrivePanel"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argv[0]);
        std::unique_ptr<ChildProcess> process = Start(c.argv);
        ui::AutomationClient automation;
        const uint64_t window = WaitForWindow(automation, *process, c.windowClass);
        ASSERT_NE(window, 0u) << "no window; stderr:\n" << process->Stderr();
        ExpectOnScreen(automation, window, c.windowClass, m_weston->PixelWidth(), m_weston->PixelHeight());
        automation.Close(ui::AutomationWindow::Handle(window));  // the process may end before it answers
        automation.Disconnect();
        ChildResult result = process->Wait(kWaitMs);
        EXPECT_TRUE(result.exited && result.exitCode == 0) << "exit " << result.exitCode << "\n" << result.err;
        EXPECT_EQ(result.err, "");
    }
}

// An output of scale 2, as a HiDPI screen's: the window takes twice the pixels, every
// one of them the client's own rather than the compositor's enlargement.
TEST_F(WaylandTest, OnAScaledOutputTheClientDrawsAtItsScale) {
    m_weston.reset();
    m_display = std::make_unique<XDisplay>(1200, 1200);
    ASSERT_TRUE(m_display->Ready()) << "Xvfb did not start";
    m_weston = std::make_unique<WestonSession>(*m_display, 2, 600, 600);
    ASSERT_TRUE(m_weston->Ready()) << "weston did not start:\n" << m_weston->Log();
    std::unique_ptr<ChildProcess> process = Start({"tessaly"});
    ui::AutomationClient automation;
    const uint64_t window = WaitForWindow(automation, *process, "ORVEX");
    ASSERT_NE(window, 0u) << "no window; stderr:\n" << process->Stderr();
    const ui::AutomationReply tree = automation.Tree(ui::AutomationWindow::Handle(window));
    EXPECT_EQ(tree.body["window"]["scale"], 2.0) << tree.body["window"].dump();
    std::string png;
    const ui::AutomationReply frame = automation.Frame(&png, ui::AutomationWindow::Handle(window));
    EXPECT_EQ(frame.body["width"], 864);
    EXPECT_EQ(frame.body["height"], 944);
    ExpectOnScreen(automation, window, "scaled", m_weston->PixelWidth(), m_weston->PixelHeight());
}

// Without an EGL driver nothing can be drawn on Wayland, as on a compositor that gives
// the client nothing to draw with.
TEST_F(WaylandTest, WithNothingToDrawWithItSaysSoAndTakesTheXDisplayWhenThereIsOne) {
    const std::pair<std::string, std::string> noEgl{"__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent/egl.json"};
    const std::string said = "window \"Tessaly\" cannot be made on wayland: ";
    {
        SCOPED_TRACE("with DISPLAY");
        std::unique_ptr<ChildProcess> process = Start({"tessaly"}, {noEgl, {"DISPLAY", m_display->Name()}});
        ui::AutomationClient automation;
        const uint64_t window = WaitForWindow(automation, *process, "ORVEX");
        ASSERT_NE(window, 0u) << "no window; stderr:\n" << process->Stderr();
        ExpectOnScreen(automation, window, "x11", XDisplay::kWidth, XDisplay::kHeight);
        const std::string err = process->Stderr();
        EXPECT_NE(err.find(said), std::string::npos) << err;
        EXPECT_NE(err.find("windows are drawn on the X display " + m_display->Name() + " instead"), std::string::npos)
            << err;
    }
    {
        SCOPED_TRACE("without DISPLAY");
        std::unique_ptr<ChildProcess> process = Start({"tessaly"}, {noEgl});
        ChildResult result = process->Wait(kWaitMs);
        EXPECT_TRUE(result.exited) << "the client runs on, unseen";
        EXPECT_NE(result.err.find(said), std::string::npos) << result.err;
    }
}

}  // namespace
