// The client on a real X display, used with the real pointer and keyboard: a new drive
// registered and enrolled, then a fingerprint login in a second run. Every page on the
// screen must be what the client drew for it.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/client_on_display.h"
#include "e2e/screen_match.h"
#include "e2e/x_display.h"
#include "support/scoped_host.h"

namespace {

using nlohmann::json;
using test_support::ChildResult;
using test_support::ClientOnDisplay;
using test_support::ShownControl;
using test_support::ShownText;
using test_support::XDisplay;

// A channel may be off by this much (of 255) before a pixel counts as different, and that
// share of pixels may differ: the caret blinks.
constexpr int kPixelTolerance = 8;
constexpr double kDifferingShare = 0.005;

class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string missing = XDisplay::MissingPrograms();
        if (!missing.empty())
            GTEST_SKIP() << "needs a virtual X display: " << missing << " not installed (see packages.txt)";
        m_display = std::make_unique<XDisplay>();
        ASSERT_TRUE(m_display->Ready()) << "Xvfb did not start";
        m_shots = test_support::MakeTempDir();
    }

    void TearDown() override {
        if (m_shots.empty()) return;
        if (HasFailure()) {
            std::cout << "screens and frames kept in " << m_shots << "\n";
        } else {
            std::filesystem::remove_all(m_shots);
        }
    }

    void StartClient() {
        m_client = std::make_unique<ClientOnDisplay>(m_host.Dir(), *m_display);
        ASSERT_TRUE(m_client->Started()) << "no automation socket or no main window";
        m_main = m_client->Main();
    }

    ChildResult EndOfClient() { return m_client->End(); }

    bool Drive(std::vector<std::string> words) { return test_support::DriveWords(m_host.Dir(), std::move(words)); }

    uint64_t WaitForWindow(const std::string& className) { return m_client->WaitForWindow(className); }

    bool WaitForTree(uint64_t window, const std::function<bool(const json&)>& holds, json* tree) {
        return m_client->WaitForTree(window, holds, tree);
    }

    bool WaitForPage(const std::string& page, json* tree) { return m_client->WaitForPage(page, tree); }

    void ClickOn(const json& tree, const std::string& name) {
        ASSERT_TRUE(m_client->ClickOn(tree, name)) << name << " is not shown, or xdotool failed";
    }

    // The window's place on the screen must show the window's own frame, and differ from
    // the page shot before it, which keeps this comparison honest.
    // backdrop: what shows where the window is transparent or cut away; none over another window.
    void ExpectOnScreen(const std::string& shot, uint64_t window,
                        std::optional<uint32_t> backdrop = test_support::kBlackBackdrop) {
        ASSERT_TRUE(m_display->MoveAway());
        const std::string frame = m_shots + "/" + shot + "-frame.png";
        const std::string screen = m_shots + "/" + shot + "-screen.png";
        test_support::ScreenDifference difference;
        // The display may show the last paint a moment after the frame was taken.
        for (int attempt = 0; attempt < 20; ++attempt) {
            if (attempt) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ui::AutomationReply tree = m_client->Automation().Tree(ui::AutomationWindow::Handle(window));
            ASSERT_TRUE(tree) << tree.error;
            ASSERT_TRUE(m_client->Automation().SaveFrame(frame, ui::AutomationWindow::Handle(window)));
            const json& at = tree.body["window"];
            const double scale = at["scale"].get<double>();
            ASSERT_TRUE(m_display->Capture(static_cast<int>(std::lround(at["x"].get<int>() * scale)),
                                           static_cast<int>(std::lround(at["y"].get<int>() * scale)),
                                           static_cast<int>(std::lround(at["width"].get<int>() * scale)),
                                           static_cast<int>(std::lround(at["height"].get<int>() * scale)), screen))
                << "import failed";
            difference = test_support::CompareWithScreen(frame, screen, kPixelTolerance, backdrop);
            if (difference.loaded && difference.Share() <= kDifferingShare) break;
        }
        EXPECT_TRUE(difference.loaded) << shot << ": capture and frame differ in size or cannot be read";
        EXPECT_LE(difference.Share(), kDifferingShare)
            << shot << ": " << difference.differing << " of " << difference.width * difference.height
            << " pixels differ on the screen, by up to " << difference.largest << "; see " << screen << " and "
            << frame;
        if (!m_lastFrame.empty()) {
            test_support::ScreenDifference fromLast =
                test_support::CompareWithScreen(m_lastFrame, screen, kPixelTolerance, backdrop);
            if (fromLast.loaded) {
                EXPECT_GT(fromLast.Share(), 0.01) << shot << " looks like the page before it: " << m_lastFrame;
            }
        }
        m_lastFrame = frame;
    }

    // How many lines of the log carry each message.
    std::map<std::string, int> LogMessages() {
        std::map<std::string, int> count;
        std::ifstream log(m_host.DriveC() + "/Keystash.log");
        for (std::string line; std::getline(log, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            size_t at = line.find(": ");
            if (at != std::string::npos) ++count[line.substr(at + 2)];
        }
        return count;
    }

    test_support::ScopedHost m_host;
    std::unique_ptr<XDisplay> m_display;
    std::unique_ptr<ClientOnDisplay> m_client;
    uint64_t m_main = 0;
    std::string m_shots;
    std::string m_lastFrame;
};

TEST_F(DisplayTest, RegistersANewDriveThenLogsInWithTheFinger) {
    ASSERT_TRUE(Drive({"drive", "type=4", "capacity=16GiB"}));
    json tree;

    StartClient();
    ASSERT_TRUE(WaitForPage("zhuce", &tree)) << tree.dump();
    ExpectOnScreen("welcome", m_main);
    ClickOn(tree, "btn_zhuce");

    ASSERT_TRUE(WaitForTree(
        m_main, [](const json& t) { return t["focus"] == "edit_1_setpasswd"; }, &tree))
        << "the first password field has no focus: " << tree["focus"];
    ASSERT_TRUE(m_display->Type("abc123"));
    ClickOn(tree, "edit_2_setpasswd");
    ASSERT_TRUE(m_display->Type("abc123"));
    ASSERT_TRUE(WaitForTree(
        m_main, [](const json& t) { return ShownText(t, "edit_2_setpasswd") == "●●●●●●"; }, &tree))
        << ShownText(tree, "edit_1_setpasswd") << " / " << ShownText(tree, "edit_2_setpasswd");
    EXPECT_EQ(ShownText(tree, "edit_1_setpasswd"), "●●●●●●");
    ExpectOnScreen("password", m_main);
    ASSERT_TRUE(m_display->Key("Return"));

    ASSERT_TRUE(WaitForPage("setname", &tree));
    ASSERT_TRUE(WaitForTree(
        m_main, [](const json& t) { return t["focus"] == "edit_setname"; }, &tree));
    EXPECT_EQ(ShownText(tree, "edit_setname"), "admin");
    ASSERT_TRUE(m_display->Key("ctrl+a"));
    ASSERT_TRUE(m_display->Type("Alice"));
    ASSERT_TRUE(WaitForTree(
        m_main, [](const json& t) { return ShownText(t, "edit_setname") == "Alice"; }, &tree))
        << ShownText(tree, "edit_setname");
    ExpectOnScreen("name", m_main);
    ClickOn(tree, "btn_setname");

    ASSERT_TRUE(WaitForPage("setzhiwen", &tree));
    // The fifth capture's picture shows only until the fingerprint is stored.
    for (int capture = 1; capture < 5; ++capture) {
        SCOPED_TRACE("capture " + std::to_string(capture));
        ASSERT_TRUE(Drive({"finger", "A"}));
        const std::string picture = "zhiwen" + std::to_string(capture) + ".png";
        ASSERT_TRUE(WaitForTree(
            m_main,
            [&](const json& t) {
                const json* image = ShownControl(t, "lab_addzhiwen_img");
                return image && (*image)["bkimage"].get<std::string>().find(picture) != std::string::npos;
            },
            &tree))
            << "no " << picture;
        if (capture == 3) ExpectOnScreen("capturing", m_main);
        ASSERT_TRUE(Drive({"lift"}));
        ASSERT_TRUE(WaitForTree(
            m_main, [](const json& t) { return ShownText(t, "lab_addzhiwen") == "Press your finger."; }, &tree))
            << ShownText(tree, "lab_addzhiwen");
    }
    ASSERT_TRUE(Drive({"finger", "A"}));
    uint64_t notice = WaitForWindow("MessageDlg");
    ASSERT_NE(notice, 0u) << "no notice after the first fingerprint";
    ASSERT_TRUE(WaitForTree(
        notice, [](const json& t) { return ShownControl(t, "confirm_btn") != nullptr; }, &tree));
    EXPECT_EQ(ShownText(tree, "messagedlgPop_title"), "Please make partition after registration");
    ExpectOnScreen("first-fingerprint", notice, std::nullopt);
    ASSERT_TRUE(Drive({"lift"}));
    ClickOn(tree, "confirm_btn");

    ASSERT_TRUE(WaitForPage("operator_udisk", &tree));
    EXPECT_EQ(ShownText(tree, "lab_total_disk"), "16.00GB");
    ExpectOnScreen("partition", m_main);
    ClickOn(tree, "closebtn");
    ChildResult first = EndOfClient();
    EXPECT_TRUE(first.exited && first.exitCode == 0) << "first run: exit " << first.exitCode << "\n" << first.err;

    StartClient();
    ASSERT_TRUE(WaitForPage("checkzhiwen", &tree)) << tree.dump();
    ExpectOnScreen("finger-login", m_main);
    ASSERT_TRUE(Drive({"finger", "A"}));
    ASSERT_TRUE(WaitForPage("operator_zhiwen", &tree));
    ASSERT_TRUE(Drive({"lift"}));
    EXPECT_EQ(ShownText(tree, "lab_listitem_name"), "Alice");
    ExpectOnScreen("fingerprints", m_main);
    ClickOn(tree, "closebtn");
    ChildResult second = EndOfClient();
    EXPECT_TRUE(second.exited && second.exitCode == 0) << "second run: exit " << second.exitCode << "\n" << second.err;

    // Each step once: a key or click the display delivered twice would show here.
    std::map<std::string, int> log = LogMessages();
    EXPECT_EQ(log["Init Begin...."], 2);
    EXPECT_EQ(log["Init end"], 2);
    EXPECT_EQ(log["OnSetPasswdBtnCommand Begin.."], 1);
    EXPECT_EQ(log["OnSetNameBtnCommand Begin.."], 1);
}

// With a compositing manager the window is transparent around its content: its shadow
// and rounded corners fall on the desktop (xcompmgr lays its own grey under windows).
// Without one, the other tests here, it is cut to its content: black shows all round.
TEST_F(DisplayTest, WithACompositorTheShadowFallsOnTheDesktop) {
    if (test_support::FindProgram("xcompmgr").empty()) GTEST_SKIP() << "needs xcompmgr (see packages.txt)";
    test_support::ChildProcess compositor({test_support::FindProgram("xcompmgr"), "-n"},
                                          {{"DISPLAY", m_display->Name()}});
    ASSERT_TRUE(test_support::WaitForCompositor(m_display->Name(), test_support::kDisplayWaitMs))
        << "xcompmgr did not start";
    ASSERT_TRUE(Drive({"drive", "type=4", "capacity=16GiB"}));
    json tree;
    StartClient();
    ASSERT_TRUE(WaitForPage("zhuce", &tree)) << tree.dump();
    const std::string corner = m_shots + "/corner.png";
    ASSERT_TRUE(m_display->Capture(0, 0, 1, 1, corner));
    const std::optional<uint32_t> desktop = test_support::PixelOf(corner, 0, 0);
    ASSERT_TRUE(desktop);
    ExpectOnScreen("composited", m_main, *desktop & 0xFFFFFF);
    // The shadow is there: beside the content the frame is neither clear nor opaque.
    const std::optional<uint32_t> beside =
        test_support::PixelOf(m_shots + "/composited-frame.png", 3, tree["window"]["height"].get<int>() / 2);
    ASSERT_TRUE(beside);
    EXPECT_GT(*beside >> 24, 0u) << "no shadow beside the content";
    EXPECT_LT(*beside >> 24, 255u) << "the shadow is opaque";
    ClickOn(tree, "closebtn");
    EndOfClient();
}

// A desktop at 192 dpi (Xft.dpi in the X resources, as desktops set it): the window is
// drawn in twice as many pixels, all of it sharp on the screen, and a real click on the
// screen's pixels still lands on the button drawn there.
TEST_F(DisplayTest, At192DpiTheWindowTakesTwiceThePixels) {
    m_display = std::make_unique<XDisplay>(1920, 1200);
    ASSERT_TRUE(m_display->Ready()) << "Xvfb did not start";
    ASSERT_TRUE(m_display->SetResources("Xft.dpi:\t192\n"));
    ASSERT_TRUE(Drive({"drive", "type=4", "capacity=16GiB"}));
    json tree;
    StartClient();
    ASSERT_TRUE(WaitForPage("zhuce", &tree)) << tree.dump();
    EXPECT_EQ(tree["window"]["scale"], 2.0);
    EXPECT_EQ(tree["window"]["width"], 432) << "positions and sizes stay in units";
    std::string png;
    ui::AutomationReply frame = m_client->Automation().Frame(&png, ui::AutomationWindow::Handle(m_main));
    ASSERT_TRUE(frame) << frame.error;
    EXPECT_EQ(frame.body["width"], 864);
    EXPECT_EQ(frame.body["height"], 944);
    ExpectOnScreen("welcome-2x", m_main);
    ClickOn(tree, "btn_zhuce");
    ASSERT_TRUE(WaitForTree(
        m_main, [](const json& t) { return t["focus"] == "edit_1_setpasswd"; }, &tree))
        << "the click at twice the position did not reach the button: " << tree["focus"];
    ExpectOnScreen("password-2x", m_main);
    ClickOn(tree, "closebtn");
    ChildResult result = EndOfClient();
    EXPECT_TRUE(result.exited && result.exitCode == 0) << "exit " << result.exitCode << "\n" << result.err;
}

}  // namespace
