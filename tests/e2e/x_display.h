#pragma once
// A virtual X display of its own for a test, with real pointer and keyboard input
// (xdotool) and screen captures (ImageMagick's import) on it.

#include <signal.h>

#include <string>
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

    // Empty when the programs a real display needs are all there; otherwise which is missing.
    static std::string MissingPrograms() {
        std::string missing;
        for (const char* program : {"Xvfb", "xdotool", "import", "xprop"}) {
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
    // Out of every window, so that nothing shows a hover look.
    bool MoveAway() { return Xdotool({"mousemove", std::to_string(m_width - 1), std::to_string(m_height - 1)}); }
    bool Type(const std::string& text) { return Xdotool({"type", "--delay", "15", text}); }
    // X key names with modifiers, as "Return" or "ctrl+a".
    bool Key(const std::string& keys) { return Xdotool({"key", keys}); }

    // The X resources, as xrdb would leave them, for the programs started afterwards.
    bool SetResources(const std::string& resources) {
        return Run({FindProgram("xprop"), "-display", m_name, "-root", "-f", "RESOURCE_MANAGER", "8s", "-set",
                    "RESOURCE_MANAGER", resources});
    }

    // That rectangle of the screen as a PNG file.
    bool Capture(int x, int y, int width, int height, const std::string& path) {
        std::string geometry = std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) + "+" +
                               std::to_string(y);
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

    ChildProcess m_server;
    int m_width, m_height;
    std::string m_name;
};

}  // namespace test_support
