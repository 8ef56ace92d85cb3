#pragma once
// An X server of its own for a test (Xvfb), and the client's windows on it seen from
// outside through xdotool, as a user would see them.

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "unit/startup/child_process.h"

namespace test_support {

class VirtualDisplay {
public:
    VirtualDisplay()
        : m_server({FindProgram("Xvfb"), "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, {}) {
        if (m_server.WaitForStdout("\n", 10000)) {
            std::string number = m_server.Stdout();
            m_name = ":" + number.substr(0, number.find('\n'));
        }
    }

    bool Ready() const { return !m_name.empty(); }
    const std::string& Name() const { return m_name; }

    // Top-level windows of an X class, by id.
    std::vector<std::string> WindowsOfClass(const std::string& windowClass) {
        std::string out = Xdotool({"search", "--class", "^" + windowClass + "$"});
        std::vector<std::string> ids;
        for (size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1) {
            ids.push_back(out.substr(at, end - at));
        }
        return ids;
    }

    // Waits for the first window of the class while the process lives; empty when none came.
    std::string WaitForWindow(const std::string& windowClass, ChildProcess& owner, int timeoutMs) {
        for (int waited = 0; waited < timeoutMs && owner.Running(); waited += 50) {
            std::vector<std::string> ids = WindowsOfClass(windowClass);
            if (!ids.empty()) return ids.front();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return {};
    }

    std::string WindowName(const std::string& id) {
        std::string name = Xdotool({"getwindowname", id});
        return name.substr(0, name.find('\n'));
    }

    void PressKey(const std::string& id, const std::string& key) {
        Xdotool({"windowfocus", "--sync", id});
        Xdotool({"key", key});
    }

private:
    std::string Xdotool(std::vector<std::string> args) {
        args.insert(args.begin(), FindProgram("xdotool"));
        ChildProcess tool(args, {{"DISPLAY", m_name}});
        return tool.Wait(5000).out;
    }

    ChildProcess m_server;
    std::string m_name;
};

}  // namespace test_support
