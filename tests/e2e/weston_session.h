#pragma once
// A Wayland desktop of its own for a test: weston nested in a virtual X display, on a
// black background without a panel, so that what a client draws is all there is on it.

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "e2e/x_display.h"
#include "support/scoped_host.h"
#include "unit/startup/child_process.h"

namespace test_support {

class WestonSession {
public:
    static constexpr int kWidth = 1000;
    static constexpr int kHeight = 700;
    static constexpr const char* kSocket = "tessaly-wayland-0";

    static std::string MissingPrograms() {
        std::string missing = XDisplay::MissingPrograms();
        if (FindProgram("weston").empty()) missing += std::string(missing.empty() ? "" : ", ") + "weston";
        return missing;
    }

    // scale: the output's, as a HiDPI screen has it; the size is in its units.
    explicit WestonSession(const XDisplay& x, int scale = 1, int width = kWidth, int height = kHeight)
        : m_runtime(MakeTempDir()), m_pixelWidth(width * scale), m_pixelHeight(height * scale) {
        chmod(m_runtime.c_str(), 0700);
        std::ofstream(m_runtime + "/weston.ini") << "[core]\nidle-time=0\n"
                                                 << "[shell]\nbackground-color=0xff000000\npanel-position=none\n"
                                                 << "locking=false\n";
        m_server = std::make_unique<ChildProcess>(
            std::vector<std::string>{FindProgram("weston"), "--backend=x11-backend.so", "--use-pixman",
                                     "--socket=" + std::string(kSocket), "--config=" + m_runtime + "/weston.ini",
                                     "--log=" + m_runtime + "/weston.log", "--width=" + std::to_string(width),
                                     "--height=" + std::to_string(height), "--scale=" + std::to_string(scale)},
            std::vector<std::pair<std::string, std::string>>{
                {"DISPLAY", x.Name()}, {"XDG_RUNTIME_DIR", m_runtime}, {"WAYLAND_DISPLAY", ""}});
        // Ready once its socket is there and the shell has drawn the background.
        for (int waited = 0; waited < 10000 && m_server->Running(); waited += 50) {
            if (std::filesystem::exists(m_runtime + "/" + kSocket)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                m_ready = m_server->Running();
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    ~WestonSession() {
        m_server->Signal(SIGTERM);
        m_server->Wait(5000);
        std::filesystem::remove_all(m_runtime);
    }

    WestonSession(const WestonSession&) = delete;
    WestonSession& operator=(const WestonSession&) = delete;

    bool Ready() const { return m_ready; }
    // Its output on the X display, from the top left.
    int PixelWidth() const { return m_pixelWidth; }
    int PixelHeight() const { return m_pixelHeight; }
    std::string Log() const {
        std::ifstream in(m_runtime + "/weston.log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // What a Wayland-only client sees: this compositor and no X display.
    std::vector<std::pair<std::string, std::string>> ClientEnvironment() const {
        return {{"XDG_RUNTIME_DIR", m_runtime}, {"WAYLAND_DISPLAY", kSocket}, {"DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}};
    }

private:
    std::string m_runtime;
    int m_pixelWidth, m_pixelHeight;
    std::unique_ptr<ChildProcess> m_server;
    bool m_ready = false;
};

}  // namespace test_support
