// The client's windows as a window manager (openbox) and a bare X server see them: a
// notice belongs to the main window, is a modal dialog, stays above it and keeps the
// keyboard when the main window is clicked, and hands the keyboard back when it closes;
// the drive panel never takes the keyboard, not even while a finger button is held.
// Every key and click is real X input.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/client_on_display.h"
#include "e2e/x_display.h"
#include "support/scoped_host.h"

namespace {

using nlohmann::json;
using test_support::ClientOnDisplay;
using test_support::ShownControl;
using test_support::ShownText;
using test_support::XDisplay;

std::string Hex(unsigned long window) {
    std::ostringstream out;
    out << "0x" << std::hex << window;
    return out.str();
}

bool Eventually(const std::function<bool()>& holds) {
    for (int waited = 0; waited < test_support::kDisplayWaitMs; waited += 20) {
        if (holds()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Whether it holds all along a while: what must not happen has had its chance.
bool Stays(const std::function<bool()>& holds) {
    for (int waited = 0; waited < 400; waited += 20) {
        if (!holds()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class WindowManagerTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        std::string missing = XDisplay::MissingPrograms({"openbox", "xprop", "xwininfo"});
        if (!missing.empty())
            GTEST_SKIP() << "needs a virtual X display: " << missing << " not installed (see packages.txt)";
        m_display = std::make_unique<XDisplay>();
        ASSERT_TRUE(m_display->Ready()) << "Xvfb did not start";
        if (GetParam()) {
            ASSERT_TRUE(m_display->StartWindowManager(m_host.Dir())) << "openbox did not take the display";
        }
        // A registered drive without fingerprints opens on the password, focused there.
        ASSERT_TRUE(test_support::DriveWords(m_host.Dir(), {"drive", "type=4", "password=abc123"}));
        m_client = std::make_unique<ClientOnDisplay>(m_host.Dir(), *m_display);
        ASSERT_TRUE(m_client->Started()) << "no automation socket or no main window";
        ASSERT_TRUE(m_client->WaitForPage("checkpasswd", &m_tree));
        m_mainWindow = m_display->WindowTitled("Tessaly");
        ASSERT_NE(m_mainWindow, 0u);
        ASSERT_TRUE(Eventually([&] { return m_display->FocusedWindow() == m_mainWindow; }))
            << "the main window has not the keyboard at the start";
    }

    void TearDown() override {
        if (!m_client) return;
        m_client->Automation().Close(ui::AutomationWindow::Class("ORVEX"));
        test_support::ChildResult end = m_client->End();
        EXPECT_TRUE(end.exited && end.exitCode == 0) << "the client did not end when closed\n" << end.err;
    }

    // The password field's text once it is as expected, else the last one seen.
    std::string FieldWhenItShows(const std::string& expected) {
        m_client->WaitForTree(
            m_client->Main(), [&](const json& t) { return ShownText(t, "edit_checkpasswd") == expected; }, &m_tree);
        return ShownText(m_tree, "edit_checkpasswd");
    }

    bool Above(unsigned long upper, unsigned long lower) {
        const std::vector<unsigned long> order = m_display->StackingTopDown();
        auto at = [&](unsigned long w) { return std::find(order.begin(), order.end(), w) - order.begin(); };
        return at(upper) < at(lower) && at(lower) < static_cast<long>(order.size());
    }

    test_support::ScopedHost m_host;
    std::unique_ptr<XDisplay> m_display;
    std::unique_ptr<ClientOnDisplay> m_client;
    json m_tree;
    unsigned long m_mainWindow = 0;
};

TEST_P(WindowManagerTest, ANoticeBelongsToTheMainWindowKeepsTheKeyboardAndGivesItBack) {
    ASSERT_TRUE(m_display->Type("wrong1"));
    ASSERT_TRUE(m_display->Key("Return"));
    ASSERT_NE(m_client->WaitForWindow("MessageDlg"), 0u) << "no notice after a wrong password";
    const unsigned long notice = m_display->WindowTitled("MessageDlg");
    ASSERT_NE(notice, 0u);

    EXPECT_NE(m_display->Property(notice, "WM_TRANSIENT_FOR").find(Hex(m_mainWindow)), std::string::npos)
        << m_display->Property(notice, "WM_TRANSIENT_FOR");
    EXPECT_NE(m_display->Property(notice, "_NET_WM_WINDOW_TYPE").find("_NET_WM_WINDOW_TYPE_DIALOG"), std::string::npos)
        << m_display->Property(notice, "_NET_WM_WINDOW_TYPE");
    EXPECT_NE(m_display->Property(notice, "_NET_WM_STATE").find("_NET_WM_STATE_MODAL"), std::string::npos)
        << m_display->Property(notice, "_NET_WM_STATE");
    EXPECT_TRUE(Eventually([&] { return m_display->FocusedWindow() == notice; })) << "the notice has not the keyboard";

    // A click on the main window, off the notice: the notice stays in front and keeps
    // the keyboard, so the keys below reach it.
    const json& window = m_tree["window"];
    ASSERT_TRUE(
        m_display->Click(window["x"].get<int>() + 40, window["y"].get<int>() + window["height"].get<int>() - 40));
    EXPECT_TRUE(Stays([&] { return Above(notice, m_mainWindow); })) << "the main window came over the notice";
    EXPECT_TRUE(Stays([&] { return m_display->FocusedWindow() == notice; }))
        << "the click took the keyboard off the notice";

    // Tab reaches the notice's OK, Return presses it.
    ASSERT_TRUE(m_display->Key("Tab"));
    ASSERT_TRUE(m_display->Key("Return"));
    ASSERT_TRUE(m_client->WaitUntilGone("MessageDlg")) << "Tab and Return did not press the notice's OK";
    EXPECT_TRUE(Eventually([&] { return m_display->FocusedWindow() == m_mainWindow; }))
        << "the keyboard did not come back to the main window";
    ASSERT_TRUE(m_display->Type("ab"));
    EXPECT_EQ(FieldWhenItShows("●●●●●●●●"), "●●●●●●●●") << "typing after the notice was lost";
}

// Where no window manager gives the keyboard on a click, the client takes it itself (openbox
// gives it back at once, so the root cannot keep it there).
class NoWindowManagerTest : public WindowManagerTest {};

TEST_P(NoWindowManagerTest, AClickGivesTheMainWindowTheKeyboard) {
    ASSERT_TRUE(m_display->FocusRoot());
    ASSERT_TRUE(Eventually([&] { return m_display->FocusedWindow() != m_mainWindow; }));
    // On the field that has the focus in the window already.
    ASSERT_TRUE(m_client->ClickOn(m_tree, "edit_checkpasswd"));
    EXPECT_TRUE(Eventually([&] { return m_display->FocusedWindow() == m_mainWindow; }))
        << "the click left the keyboard elsewhere";
    ASSERT_TRUE(m_display->Type("abc"));
    EXPECT_EQ(FieldWhenItShows("●●●"), "●●●") << "typing after the click was lost";
}

TEST_P(WindowManagerTest, TheDrivePanelNeverTakesTheKeyboard) {
    const std::string socket = m_host.Dir() + "/panel.sock";
    test_support::ChildProcess panel({test_support::BinDir() + "/fpdrive", "panel", "at=900,100"},
                                     {{"TESSALY_HOST", m_host.Dir()},
                                      {"TESSALY_AUTOMATION", socket},
                                      {"DISPLAY", m_display->Name()},
                                      {"WAYLAND_DISPLAY", ""},
                                      {"SDL_VIDEODRIVER", "x11"}});
    ui::AutomationClient automation;
    ASSERT_TRUE(automation.Connect(socket, std::chrono::milliseconds(test_support::kDisplayWaitMs)))
        << "the panel " << (panel.Running() ? "runs" : "ended") << "; it said: " << panel.Stderr();
    unsigned long panelWindow = 0;
    ASSERT_TRUE(Eventually([&] { return (panelWindow = m_display->WindowTitled("Drive panel")) != 0; }));
    EXPECT_NE(m_display->Property(panelWindow, "_NET_WM_WINDOW_TYPE").find("_NET_WM_WINDOW_TYPE_UTILITY"),
              std::string::npos)
        << m_display->Property(panelWindow, "_NET_WM_WINDOW_TYPE");
    EXPECT_NE(m_display->Property(panelWindow, "WM_HINTS").find("input focus: False"), std::string::npos)
        << m_display->Property(panelWindow, "WM_HINTS");
    EXPECT_TRUE(Stays([&] { return m_display->FocusedWindow() == m_mainWindow; }))
        << "showing the panel took the keyboard";

    // A finger held on the sensor while the user goes on typing in the client.
    ui::AutomationReply tree = automation.Tree(ui::AutomationWindow::Class("TessalyDrivePanel"));
    ASSERT_TRUE(tree) << tree.error;
    const json* finger = ShownControl(tree.body, "btn_finger_a");
    ASSERT_NE(finger, nullptr);
    const json& at = tree.body["window"];
    EXPECT_EQ(at["x"].get<int>(), 900) << "the panel's place as it has it is not where it shows";
    EXPECT_EQ(at["y"].get<int>(), 100) << "the panel's place as it has it is not where it shows";
    const int x = at["x"].get<int>() + (*finger)["x"].get<int>() + (*finger)["width"].get<int>() / 2;
    const int y = at["y"].get<int>() + (*finger)["y"].get<int>() + (*finger)["height"].get<int>() / 2;
    ASSERT_TRUE(m_display->Press(x, y));
    EXPECT_TRUE(Eventually([&] {
        test_support::ChildResult status = test_support::ChildProcess({test_support::BinDir() + "/fpdrive", "status"},
                                                                      {{"TESSALY_HOST", m_host.Dir()}})
                                               .Wait(test_support::kDisplayWaitMs);
        return status.out.find("sensor: A") != std::string::npos;
    })) << "holding the button did not lay the finger on the sensor";
    EXPECT_EQ(m_display->FocusedWindow(), m_mainWindow) << "the press on the panel took the keyboard";
    ASSERT_TRUE(m_display->Type("abc"));
    EXPECT_EQ(FieldWhenItShows("●●●"), "●●●") << "typing while the finger was held was lost";
    ASSERT_TRUE(m_display->Release());
    EXPECT_EQ(m_display->FocusedWindow(), m_mainWindow);
    automation.Disconnect();
    panel.Signal(SIGTERM);
    panel.Wait(test_support::kDisplayWaitMs);
}

INSTANTIATE_TEST_SUITE_P(Displays, WindowManagerTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "WithOpenbox" : "WithoutWindowManager"; });
INSTANTIATE_TEST_SUITE_P(Displays, NoWindowManagerTest, ::testing::Values(false),
                         [](const auto&) { return "WithoutWindowManager"; });

}  // namespace
