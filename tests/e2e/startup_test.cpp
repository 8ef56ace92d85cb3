/*
 * Runs the client as a child process and checks from outside how its start-up goes: exit code,
 * output, windows and crash dump. Each run has a host directory of its own, which also holds the
 * socket through which the test lists windows, reads their controls and clicks. The tests first
 * wait for a window, then act on it, and judge exit code and dump only after the process has
 * ended.
 */
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/kernel.h"
#include "support/scoped_host.h"
#include "ui/automation/AutomationClient.h"
#include "unit/startup/child_process.h"

namespace {

using test_support::ChildProcess;
using test_support::ChildResult;
using test_support::ScopedHost;
using Env = std::vector<std::pair<std::string, std::string>>;

constexpr char kMissingD3d9[] = "d3d9.dll=/nonexistent/libGL.so.1";
// The class of the system's message boxes.
constexpr char kMessageBoxClass[] = "#32770";
constexpr char kMainWindowClass[] = "ORVEX";

std::string Client(const char* name = "tessaly") { return test_support::BinDir() + "/" + name; }

// Off screen, with its windows open to inspection through a socket in the host.
class ClientRun {
public:
    // Members are built in the order they are declared, so the host directory and the socket path
    // exist before the process that receives them in its environment. On destruction the process
    // goes before the host directory.
    ClientRun(const char* program, const char* libraryMap, const char* langId = "0x0409")
        : m_socket(m_host.Dir() + "/automation.sock"),
          m_process({Client(program)}, {{"TESSALY_HOST", m_host.Dir()},
                                        {"TESSALY_LIBRARY_MAP", libraryMap},
                                        {"TESSALY_LANGID", langId},
                                        {"SDL_VIDEODRIVER", "offscreen"},
                                        {"TESSALY_AUTOMATION", m_socket}}) {}

    ChildProcess& Process() { return m_process; }
    // Not connected until a wait below has reached the socket, so call one of them first.
    ui::AutomationClient& Automation() { return m_automation; }
    const ScopedHost& Host() const { return m_host; }

    // The top-level windows once there are any; empty when the client ended first.
    nlohmann::json WaitForWindows(int timeoutMs) {
        // Only the sleeps count towards the timeout. A connection attempt may add 50 ms to a
        // round, so 10000 means 200 rounds and may take about 20 s.
        for (int waited = 0; waited < timeoutMs && m_process.Running(); waited += 50) {
            if (m_automation.IsConnected() || m_automation.Connect(m_socket, std::chrono::milliseconds(50))) {
                ui::AutomationReply reply = m_automation.Windows();
                // A reply without windows is no result yet: the socket can answer before the first
                // window is open.
                if (reply && !reply.body["windows"].empty()) return reply.body["windows"];
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // Reached on a timeout as well as when the client ended, so a caller that must tell them
        // apart has to check the process.
        return nlohmann::json::array();
    }

    bool WaitForWindowOfClass(const char* className, int timeoutMs) {
        for (int waited = 0; waited < timeoutMs && m_process.Running(); waited += 50) {
            // The inner wait returns at once while another window is open, a message box for
            // instance, so the outer loop is what keeps asking until the class turns up.
            for (const nlohmann::json& window : WaitForWindows(timeoutMs - waited)) {
                if (window["class"] == className) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

private:
    ScopedHost m_host;
    std::string m_socket;
    ChildProcess m_process;
    ui::AutomationClient m_automation;
};

TEST(StartupTest, SecondInstanceEndsAtOnceShowingNothing) {
    ScopedHost host;
    // This process is the first instance: it holds the mutex of the same host.
    plat::HANDLE first = plat::CreateMutex("ORVEX");
    ASSERT_NE(first, nullptr);
    auto start = std::chrono::steady_clock::now();
    // The missing runtime would show the warning box if start-up went on.
    ChildProcess second(
        {Client()},
        {{"TESSALY_HOST", host.Dir()}, {"TESSALY_LIBRARY_MAP", kMissingD3d9}, {"SDL_VIDEODRIVER", "offscreen"}});
    // The wait is longer than the 3 s allowed below, so a slow exit still yields its code and
    // output and fails on time alone.
    ChildResult result = second.Wait(10000);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "");
    EXPECT_LT(took, std::chrono::seconds(3));
    // Held until the second process has ended; released earlier, it could let that one start as
    // the first instance.
    plat::CloseHandle(first);
}

TEST(StartupTest, MissingGraphicsRuntimeWarnsInTheSystemLanguage) {
    struct Case {
        const char* libraryMap;
        const char* langId;
        const char* caption;  // of the warning box; null: no box
        const char* text;
    };
    // The first two cases differ only in language id, so caption and text must follow it.
    const Case cases[] = {
        {kMissingD3d9, "0x0409", "Prompts", "Failed to load d3d9.dll, Some effects may be not available"},
        {kMissingD3d9, "0x0804", "提示", "加载 d3d9.dll 失败，一些特效可能无法显示！"},
        {"", "0x0409", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.langId) + " " + c.libraryMap);
        ClientRun run("tessaly", c.libraryMap, c.langId);
        nlohmann::json windows = run.WaitForWindows(10000);
        if (c.caption) {
            // Exactly one window: the main window must not be there while the box waits.
            ASSERT_EQ(windows.size(), 1u) << windows.dump();
            const nlohmann::json& box = windows[0];
            EXPECT_EQ(box["class"], kMessageBoxClass);
            EXPECT_EQ(box["title"], c.caption);
            EXPECT_TRUE(box["owner"].is_null());
            ui::AutomationReply tree = run.Automation().Tree(ui::AutomationWindow::Handle(box["handle"]));
            ASSERT_TRUE(tree) << tree.error;
            const nlohmann::json* text = ui::AutomationClient::FindControl(tree.body, "text");
            ASSERT_NE(text, nullptr);
            EXPECT_EQ((*text)["text"], c.text);
            EXPECT_NE(ui::AutomationClient::FindControl(tree.body, "icon"), nullptr) << "no warning icon";
            // Start-up goes on once the box is closed.
            run.Automation().Click("ok_btn", ui::AutomationWindow::Handle(box["handle"]));
        } else {
            // An empty list passes here; the wait for the main window below catches a client that
            // ended or showed nothing.
            for (const nlohmann::json& window : windows) EXPECT_NE(window["class"], kMessageBoxClass) << windows.dump();
        }
        // The closed box may still be listed for a moment, which this wait tolerates.
        EXPECT_TRUE(run.WaitForWindowOfClass(kMainWindowClass, 10000)) << "start-up did not go on to the main window";
    }
}

TEST(StartupTest, WithoutSkinArchiveStartUpEndsSilently) {
    for (const char* variant : {"tessaly_without_skin", "tessaly_empty_skin"}) {
        ClientRun run(variant, kMissingD3d9);
        // It ends before the graphics probe, whose box would keep it waiting.
        EXPECT_TRUE(run.WaitForWindows(10000).empty()) << variant;
        // No windows could also mean a client still running unseen, so its end is checked
        // separately.
        ChildResult result = run.Process().Wait(10000);
        EXPECT_TRUE(result.exited) << variant;
        EXPECT_EQ(result.exitCode, 0) << variant;
        EXPECT_EQ(result.err, "") << variant;
    }
}

TEST(StartupTest, CrashWhileTheWarningWaitsLeavesADump) {
    ClientRun run("tessaly", kMissingD3d9);
    nlohmann::json windows = run.WaitForWindows(10000);
    ASSERT_EQ(windows.size(), 1u) << "no warning box";
    ASSERT_EQ(windows[0]["class"], kMessageBoxClass);
    // To the first thread, which waits in the box; a signal to the process may reach any thread.
    syscall(SYS_tgkill, run.Process().Pid(), run.Process().Pid(), SIGSEGV);
    ChildResult result = run.Process().Wait(30000);
    EXPECT_TRUE(result.exited);
    // SIGSEGV is 11 on Linux, so this is 139, the code a shell reports for a death by that signal.
    EXPECT_EQ(result.exitCode, 128 + SIGSEGV);

    std::vector<std::string> dumps;
    // Read only after the process has ended, when nothing is still writing the dump.
    for (auto& entry : std::filesystem::directory_iterator(run.Host().DriveC())) {
        if (entry.path().extension() == ".dmp") dumps.push_back(entry.path().string());
    }
    ASSERT_EQ(dumps.size(), 1u);
    const std::string debugger = test_support::FindProgram("lldb");
    ASSERT_FALSE(debugger.empty()) << "lldb is part of packages.txt";
    // The dump is opened as a core file beside the client's binary, which supplies the function
    // names; batch mode makes lldb quit after the backtrace.
    ChildProcess lldb({debugger, "--batch", "--no-lldbinit", "-c", dumps[0], Client(), "-o", "thread backtrace -c 40"},
                      {});
    ChildResult shown = lldb.Wait(60000);
    EXPECT_NE(shown.out.find("stop reason = signal SIGSEGV"), std::string::npos) << shown.out;
    // Finding both the box and main shows that the stack can be followed from the wait back to the
    // program's entry.
    EXPECT_NE(shown.out.find("plat::MessageBox("), std::string::npos) << shown.out;
    // lldb prints module and function with a backtick between them; the trailing space keeps
    // longer names that begin with main from matching.
    EXPECT_NE(shown.out.find("tessaly`main "), std::string::npos) << shown.out;
}

}  // namespace
