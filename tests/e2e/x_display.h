#pragma once
// A virtual X display of its own for a test, with real pointer and keyboard input
// (xdotool) and screen captures (ImageMagick's import) on it; optionally managed by
// openbox, its windows' properties, focus and stacking read with the X utilities.

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "unit/startup/child_process.h"

namespace test_support {

// True once a compositing manager owns the display's screen (x_compositor.cpp).
bool WaitForCompositor(const std::string& display, int timeoutMs);

class XDisplay {
public:
    static constexpr int kWidth = 1280;
    static constexpr int kHeight = 800;

    // Empty when the programs a real display needs are all there, and the extra ones a
    // test asks for; otherwise which are missing.
    static std::string MissingPrograms(std::initializer_list<const char*> extra = {}) {
        std::string missing;
        std::vector<const char*> programs = {"Xvfb", "xdotool", "import", "xprop"};
        programs.insert(programs.end(), extra);
        for (const char* program : programs) {
            if (FindProgram(program).empty()) missing += std::string(missing.empty() ? "" : ", ") + program;
        }
        return missing;
    }

    // Xvfb picks a free display number itself, so parallel tests never meet on one. It
    // keeps what is set on its root (the X resources) when its last client goes, and its
    // root is black, a dark desktop on which anything a window leaves white stands out.
    explicit XDisplay(int width = kWidth, int height = kHeight)
        : m_server({FindProgram("Xvfb"), "-displayfd", "1", "-nolisten", "tcp", "-noreset", "-br", "-screen", "0",
                    std::to_string(width) + "x" + std::to_string(height) + "x24"},
                   {}),
          m_width(width),
          m_height(height) {
        if (m_server.WaitForStdout("\n", 10000)) {
            std::string number = m_server.Stdout();
            m_name = ":" + number.substr(0, number.find('\n'));
        }
    }

    ~XDisplay() {
        if (m_windowManager) {
            m_windowManager->Signal(SIGTERM);
            m_windowManager->Wait(5000);
        }
        // Terminated, not killed: Xvfb then removes its lock file and socket.
        m_server.Signal(SIGTERM);
        m_server.Wait(5000);
    }

    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    bool Ready() const { return !m_name.empty(); }
    const std::string& Name() const { return m_name; }

    // Left button pressed and released at that screen point. (No --sync: it waits forever
    // when the pointer is there already; the server keeps the order of the events anyway.)
    bool Click(int x, int y) { return Xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"}); }
    // The left button pressed at that point and held, then let go wherever the pointer is.
    bool Press(int x, int y) { return Xdotool({"mousemove", std::to_string(x), std::to_string(y), "mousedown", "1"}); }
    bool Release() { return Xdotool({"mouseup", "1"}); }
    // Out of every window, so that nothing shows a hover look.
    bool MoveAway() { return Xdotool({"mousemove", std::to_string(m_width - 1), std::to_string(m_height - 1)}); }
    bool Type(const std::string& text) { return Xdotool({"type", "--delay", "15", text}); }
    // X key names with modifiers, as "Return" or "ctrl+a".
    bool Key(const std::string& keys) { return Xdotool({"key", keys}); }

    // openbox manages the display, keeping what it writes in stateDir; true once it does.
    bool StartWindowManager(const std::string& stateDir) {
        m_windowManager = std::make_unique<ChildProcess>(
            std::vector<std::string>{FindProgram("openbox"), "--sm-disable"},
            std::vector<std::pair<std::string, std::string>>{
                {"DISPLAY", m_name}, {"XDG_CONFIG_HOME", stateDir}, {"XDG_CACHE_HOME", stateDir}});
        for (int waited = 0; waited < 10000 && m_windowManager->Running(); waited += 50) {
            if (Output({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id") != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // The X window of the shown window of that title; 0 when there is none.
    unsigned long WindowTitled(const std::string& title) {
        return std::strtoul(Output({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"}).c_str(),
                            nullptr, 10);
    }
    // The keyboard to the root window, as where a window that had it went away.
    bool FocusRoot() {
        const std::string root = Output({"xwininfo", "-root"});
        const size_t at = root.find("Window id: ");
        return at != std::string::npos &&
               Xdotool({"windowfocus", std::to_string(std::strtoul(root.c_str() + at + 11, nullptr, 16))});
    }
    unsigned long FocusedWindow() { return std::strtoul(Output({"xdotool", "getwindowfocus"}).c_str(), nullptr, 10); }
    // The property as xprop prints it, "NAME(TYPE) = value" or "NAME:  not found.".
    std::string Property(unsigned long window, const std::string& name) {
        return Output({"xprop", "-id", std::to_string(window), name});
    }
    // The client windows from the top down: the window manager's stacking while one runs,
    // else the order of the root's children.
    std::vector<unsigned long> StackingTopDown() {
        std::vector<unsigned long> windows;
        if (m_windowManager) {
            const std::string listed = Output({"xprop", "-root", "_NET_CLIENT_LIST_STACKING"});
            for (size_t at = listed.find("0x"); at != std::string::npos; at = listed.find("0x", at + 2)) {
                windows.insert(windows.begin(), std::strtoul(listed.c_str() + at, nullptr, 16));
            }
        } else {
            // xwininfo lists the children from the top down, one "0x... " line each.
            std::istringstream lines(Output({"xwininfo", "-root", "-children"}));
            for (std::string line; std::getline(lines, line);) {
                const size_t at = line.find_first_not_of(' ');
                if (at != std::string::npos && line.compare(at, 2, "0x") == 0 && line.find('"') != std::string::npos) {
                    windows.push_back(std::strtoul(line.c_str() + at, nullptr, 16));
                }
            }
        }
        return windows;
    }

    // The X resources, as xrdb would leave them, for the programs started afterwards.
    bool SetResources(const std::string& resources) {
        return Run({FindProgram("xprop"), "-display", m_name, "-root", "-f", "RESOURCE_MANAGER", "8s", "-set",
                    "RESOURCE_MANAGER", resources});
    }

    // That rectangle of the screen as a PNG file.
    bool Capture(int x, int y, int width, int height, const std::string& path) {
        std::string geometry =
            std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) + "+" + std::to_string(y);
        return Run({FindProgram("import"), "-display", m_name, "-window", "root", "-crop", geometry, "+repage",
                    "png:" + path});
    }

private:
    bool Xdotool(std::vector<std::string> words) {
        words.insert(words.begin(), FindProgram("xdotool"));
        return Run(std::move(words));
    }

    bool Run(std::vector<std::string> argv) {
        ChildProcess tool(std::move(argv), {{"DISPLAY", m_name}});
        ChildResult result = tool.Wait(10000);
        return result.exited && result.exitCode == 0;
    }

    // What a program of the X utilities prints; empty when it fails.
    std::string Output(std::vector<std::string> argv) {
        argv[0] = FindProgram(argv[0].c_str());
        ChildProcess tool(std::move(argv), {{"DISPLAY", m_name}});
        ChildResult result = tool.Wait(10000);
        return result.exited && result.exitCode == 0 ? result.out : std::string();
    }

    ChildProcess m_server;
    int m_width, m_height;
    std::string m_name;
    std::unique_ptr<ChildProcess> m_windowManager;
};

}  // namespace test_support
