#pragma once
// The client and fpdrive of an installed tree (a prefix, or an unpacked package), started
// by their commands on the path on a fresh host, with the client's windows open to
// inspection through its automation socket.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/scoped_host.h"
#include "ui/automation/AutomationClient.h"
#include "unit/startup/child_process.h"

namespace test_support {

using Env = std::vector<std::pair<std::string, std::string>>;

// A program of the PATH, run to its end.
inline ChildResult RunTool(std::vector<std::string> argv) {
    argv[0] = FindProgram(argv[0].c_str());
    return ChildProcess(argv, {}).Wait(60000);
}

class InstalledClient {
public:
    static constexpr int kWaitMs = 10000;

    explicit InstalledClient(std::string bin) : m_bin(std::move(bin)), m_socket(m_host.Dir() + "/automation.sock") {}

    const ScopedHost& Host() const { return m_host; }
    ChildProcess& Process() { return *m_client; }
    ui::AutomationClient& Automation() { return m_automation; }

    bool Drive(std::vector<std::string> words) {
        words.insert(words.begin(), m_bin + "/fpdrive");
        ChildResult result = ChildProcess(words, {{"TESSALY_HOST", m_host.Dir()}}).Wait(kWaitMs);
        return result.exited && result.exitCode == 0;
    }

    // Off screen unless env names a display; from the root folder, so that nothing is found
    // by being in the working folder.
    bool Start(Env env = {{"SDL_VIDEODRIVER", "offscreen"}}) {
        Env settings = {{"TESSALY_HOST", m_host.Dir()},
                        {"TESSALY_AUTOMATION", m_socket},
                        {"TESSALY_TIME_SCALE", "0.02"},
                        {"TESSALY_LANGID", "0x0409"},
                        {"TESSALY_ACP", ""},
                        {"TESSALY_LIBRARY_MAP", ""}};
        settings.insert(settings.end(), env.begin(), env.end());
        m_client = std::make_unique<ChildProcess>(
            std::vector<std::string>{"/bin/sh", "-c", "cd / && exec \"$0\"", m_bin + "/tessaly"}, settings);
        return m_automation.Connect(m_socket, std::chrono::milliseconds(kWaitMs));
    }

    // The handle of a shown window of that class (other than one that may still close), 0
    // when none came up in time.
    uint64_t WaitForWindow(const std::string& className, uint64_t other = 0) {
        for (int waited = 0; waited < kWaitMs && m_client->Running(); waited += 20) {
            ui::AutomationReply reply = m_automation.Windows();
            for (const nlohmann::json& window : reply.body["windows"]) {
                if (window["class"] == className && window["visible"] == true && window["handle"] != other)
                    return window["handle"];
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return 0;
    }

    // Polls the window's control tree until the condition holds; *tree is the last one read.
    bool WaitForTree(uint64_t window, const std::function<bool(const nlohmann::json&)>& holds, nlohmann::json* tree) {
        for (int waited = 0; waited < kWaitMs; waited += 20) {
            ui::AutomationReply reply = m_automation.Tree(ui::AutomationWindow::Handle(window));
            if (reply) {
                *tree = reply.body;
                if (holds(*tree)) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // First control of that name that shows, as the user sees it.
    static const nlohmann::json* Shown(const nlohmann::json& tree, const std::string& name) {
        for (int nth = 0;; ++nth) {
            const nlohmann::json* control = ui::AutomationClient::FindControl(tree, name, nth);
            if (!control || (*control)["effectiveVisible"] == true) return control;
        }
    }

    static std::string TextOf(const nlohmann::json& tree, const std::string& name) {
        const nlohmann::json* control = Shown(tree, name);
        return control ? (*control)["text"].get<std::string>() : "<" + name + " not shown>";
    }

    // Waits until the control shows in the window, then clicks it.
    ::testing::AssertionResult ClickWhenShown(uint64_t window, const std::string& name) {
        nlohmann::json tree;
        if (!WaitForTree(
                window, [&](const nlohmann::json& t) { return Shown(t, name) != nullptr; }, &tree))
            return ::testing::AssertionFailure() << name << " does not show: " << tree.dump();
        ui::AutomationReply click = m_automation.Click(name, ui::AutomationWindow::Handle(window));
        if (!click) return ::testing::AssertionFailure() << name << ": " << click.error;
        return ::testing::AssertionSuccess();
    }

private:
    ScopedHost m_host;
    std::string m_bin;
    std::string m_socket;
    std::unique_ptr<ChildProcess> m_client;
    ui::AutomationClient m_automation;
};

// A new drive opens on registration, in the texts of the language file beside the
// client, and the client ends normally when closed.
inline ::testing::AssertionResult StartsOnANewDrive(const std::string& bin) {
    InstalledClient client(bin);
    if (!client.Drive({"drive", "type=4", "capacity=16GiB"})) return ::testing::AssertionFailure() << "fpdrive failed";
    if (!client.Start()) return ::testing::AssertionFailure() << "no automation socket";
    uint64_t main = client.WaitForWindow("ORVEX");
    if (!main) return ::testing::AssertionFailure() << "no main window: " << client.Process().Wait(0).err;
    nlohmann::json tree;
    auto registration = [](const nlohmann::json& t) { return InstalledClient::Shown(t, "zhuce") != nullptr; };
    if (!client.WaitForTree(main, registration, &tree))
        return ::testing::AssertionFailure() << "not on the registration page: " << tree.dump();
    const nlohmann::json* version = ui::AutomationClient::FindControl(tree, "lab_Version");
    if (tree["window"]["title"] != "Tessaly" || !version || (*version)["text"] != "Product version : 7.9")
        return ::testing::AssertionFailure() << "texts missing: title " << tree["window"]["title"] << ", version label "
                                             << (version ? (*version)["text"].dump() : "none");
    // As its close button does; the reply may be lost with the process, which its end shows.
    client.Automation().Click("closebtn", ui::AutomationWindow::Handle(main));
    ChildResult end = client.Process().Wait(InstalledClient::kWaitMs);
    if (!end.exited || end.exitCode != 0)
        return ::testing::AssertionFailure() << "ended with " << end.exitCode << ": " << end.err;
    return ::testing::AssertionSuccess();
}

}  // namespace test_support
