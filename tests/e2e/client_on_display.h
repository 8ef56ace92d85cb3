#pragma once
// The client started on a virtual X display of a test, watched through its automation
// socket: waits for a window and for its control tree to reach a state, and real clicks
// on controls where the window says they are.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "e2e/x_display.h"
#include "ui/automation/AutomationClient.h"
#include "unit/startup/child_process.h"

namespace test_support {

constexpr int kDisplayWaitMs = 10000;

// First control of that name that shows, as the user sees it.
inline const nlohmann::json* ShownControl(const nlohmann::json& tree, const std::string& name) {
    for (int nth = 0;; ++nth) {
        const nlohmann::json* control = ui::AutomationClient::FindControl(tree, name, nth);
        if (!control || (*control)["effectiveVisible"] == true) return control;
    }
}

inline std::string ShownText(const nlohmann::json& tree, const std::string& name) {
    const nlohmann::json* control = ShownControl(tree, name);
    return control ? (*control)["text"].get<std::string>() : "<" + name + " not shown>";
}

// An fpdrive call on that host; true when it did what it was told.
inline bool DriveWords(const std::string& host, std::vector<std::string> words) {
    words.insert(words.begin(), BinDir() + "/fpdrive");
    ChildResult result = ChildProcess(words, {{"TESSALY_HOST", host}}).Wait(kDisplayWaitMs);
    return result.exited && result.exitCode == 0;
}

class ClientOnDisplay {
public:
    // English, at the tests' time scale, on the X display only.
    ClientOnDisplay(const std::string& host, XDisplay& display) : m_display(display) {
        const std::string socket = host + "/automation.sock";
        m_process = std::make_unique<ChildProcess>(
            std::vector<std::string>{BinDir() + "/tessaly"},
            std::vector<std::pair<std::string, std::string>>{{"TESSALY_HOST", host},
                                                             {"TESSALY_AUTOMATION", socket},
                                                             {"TESSALY_TIME_SCALE", "0.02"},
                                                             {"TESSALY_LANGID", "0x0409"},
                                                             {"TESSALY_ACP", ""},
                                                             {"TESSALY_LIBRARY_MAP", ""},
                                                             {"DISPLAY", display.Name()},
                                                             {"WAYLAND_DISPLAY", ""},
                                                             {"SDL_VIDEODRIVER", "x11"}});
        if (m_automation.Connect(socket, std::chrono::milliseconds(kDisplayWaitMs))) m_main = WaitForWindow("ORVEX");
    }

    // Connected, with the main window shown.
    bool Started() const { return m_main != 0; }
    uint64_t Main() const { return m_main; }
    ui::AutomationClient& Automation() { return m_automation; }
    bool Running() { return m_process->Running(); }

    // The handle of the shown window of that class, 0 when none came up in time.
    uint64_t WaitForWindow(const std::string& className) {
        for (int waited = 0; waited < kDisplayWaitMs && m_process->Running(); waited += 20) {
            ui::AutomationReply reply = m_automation.Windows();
            for (const nlohmann::json& window : reply.body["windows"]) {
                if (window["class"] == className && window["visible"] == true) return window["handle"];
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return 0;
    }

    // Whether no shown window of that class is left within the time.
    bool WaitUntilGone(const std::string& className) {
        for (int waited = 0; waited < kDisplayWaitMs; waited += 20) {
            bool shown = false;
            const ui::AutomationReply reply = m_automation.Windows();
            if (!reply) {  // not known to be gone
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                continue;
            }
            for (const nlohmann::json& window : reply.body["windows"]) {
                shown = shown || (window["class"] == className && window["visible"] == true);
            }
            if (!shown) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // Polls the window's control tree until the condition holds; *tree is the last one read.
    bool WaitForTree(uint64_t window, const std::function<bool(const nlohmann::json&)>& holds, nlohmann::json* tree) {
        for (int waited = 0; waited < kDisplayWaitMs; waited += 20) {
            ui::AutomationReply reply = m_automation.Tree(ui::AutomationWindow::Handle(window));
            if (reply) {
                *tree = reply.body;
                if (holds(*tree)) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    bool WaitForPage(const std::string& page, nlohmann::json* tree) {
        return WaitForTree(
            m_main, [&](const nlohmann::json& t) { return ShownControl(t, page) != nullptr; }, tree);
    }

    // A real click in the middle of the control, at the place the window says it is.
    // In the middle of the control, where the window says it is: in units, which the
    // window's scale makes the screen's pixels.
    bool ClickOn(const nlohmann::json& tree, const std::string& name) {
        const nlohmann::json* control = ShownControl(tree, name);
        if (!control) return false;
        const nlohmann::json& window = tree["window"];
        const double scale = window.value("scale", 1.0);
        const double x = window["x"].get<int>() + (*control)["x"].get<int>() + (*control)["width"].get<int>() / 2.0;
        const double y = window["y"].get<int>() + (*control)["y"].get<int>() + (*control)["height"].get<int>() / 2.0;
        return m_display.Click(static_cast<int>(x * scale), static_cast<int>(y * scale));
    }

    ChildResult End() {
        m_automation.Disconnect();
        return m_process->Wait(kDisplayWaitMs);
    }

private:
    XDisplay& m_display;
    std::unique_ptr<ChildProcess> m_process;
    ui::AutomationClient m_automation;
    uint64_t m_main = 0;
};

}  // namespace test_support
