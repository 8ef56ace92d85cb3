#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "e2e/virtual_display.h"
#include "platform/kernel.h"
#include "unit/platform_core/scoped_host.h"
#include "unit/startup/child_process.h"

namespace {

using test_support::ChildProcess;
using test_support::ChildResult;
using test_support::ScopedHost;
using test_support::VirtualDisplay;
using Env = std::vector<std::pair<std::string, std::string>>;

constexpr char kMissingD3d9[] = "d3d9.dll=/nonexistent/libGL.so.1";
// The X class of every window of the client.
constexpr char kClientWindows[] = "tessaly";

std::string Client(const char* name = "tessaly") {
    return test_support::BinDir() + "/" + name;
}

// Without a display name the client draws off screen.
Env ClientEnv(const ScopedHost& host, const char* libraryMap, const char* langId = "0x0409",
              const std::string& display = "") {
    Env env = {{"TESSALY_HOST", host.Dir()}, {"TESSALY_LIBRARY_MAP", libraryMap}, {"TESSALY_LANGID", langId}};
    if (display.empty()) {
        env.push_back({"SDL_VIDEODRIVER", "offscreen"});
    } else {
        env.push_back({"DISPLAY", display});
        env.push_back({"SDL_VIDEODRIVER", ""});
    }
    return env;
}

TEST(StartupTest, SecondInstanceEndsAtOnceShowingNothing) {
    ScopedHost host;
    // This process is the first instance: it holds the mutex of the same host.
    plat::HANDLE first = plat::CreateMutex("ORVEX");
    ASSERT_NE(first, nullptr);
    auto start = std::chrono::steady_clock::now();
    // The missing runtime would show the warning box if start-up went on.
    ChildProcess second({Client()}, ClientEnv(host, kMissingD3d9));
    ChildResult result = second.Wait(10000);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "");
    EXPECT_LT(took, std::chrono::seconds(3));
    plat::CloseHandle(first);
}

TEST(StartupTest, MissingGraphicsRuntimeWarnsInTheSystemLanguage) {
    struct Case {
        const char* libraryMap;
        const char* langId;
        const char* caption;  // of the warning box; null: no box
    };
    const Case cases[] = {
        {kMissingD3d9, "0x0409", "Prompts"},
        {kMissingD3d9, "0x0804", "提示"},
        {"", "0x0409", nullptr},
    };
    VirtualDisplay display;
    ASSERT_TRUE(display.Ready()) << "Xvfb is part of packages.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.langId) + " " + c.libraryMap);
        ScopedHost host;
        ChildProcess client({Client()}, ClientEnv(host, c.libraryMap, c.langId, display.Name()));
        std::string box = display.WaitForWindow(kClientWindows, client, 10000);
        if (c.caption) {
            ASSERT_FALSE(box.empty()) << "no warning box";
            EXPECT_EQ(display.WindowName(box), c.caption);
            EXPECT_EQ(display.WindowsOfClass(kClientWindows).size(), 1u);
            // Start-up goes on once the box is closed.
            display.PressKey(box, "Return");
        } else {
            EXPECT_TRUE(box.empty()) << display.WindowName(box);
        }
        ChildResult result = client.Wait(10000);
        ASSERT_FALSE(result.timedOut);
        EXPECT_EQ(result.exitCode, 0);
    }
}

TEST(StartupTest, WithoutSkinArchiveStartUpEndsSilently) {
    for (const char* variant : {"tessaly_without_skin", "tessaly_empty_skin"}) {
        ScopedHost host;
        ChildProcess client({Client(variant)}, ClientEnv(host, kMissingD3d9));
        ChildResult result = client.Wait(10000);
        // It ended before the graphics probe, whose box would have kept it waiting.
        EXPECT_FALSE(result.timedOut) << variant;
        EXPECT_TRUE(result.exited) << variant;
        EXPECT_EQ(result.exitCode, 0) << variant;
        EXPECT_EQ(result.err, "") << variant;
    }
}

TEST(StartupTest, CrashWhileTheWarningWaitsLeavesADump) {
    VirtualDisplay display;
    ASSERT_TRUE(display.Ready()) << "Xvfb is part of packages.txt";
    ScopedHost host;
    ChildProcess client({Client()}, ClientEnv(host, kMissingD3d9, "0x0409", display.Name()));
    ASSERT_FALSE(display.WaitForWindow(kClientWindows, client, 10000).empty()) << "no warning box";
    // To the first thread, which waits in the box; a signal to the process may reach any thread.
    syscall(SYS_tgkill, client.Pid(), client.Pid(), SIGSEGV);
    ChildResult result = client.Wait(30000);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 128 + SIGSEGV);

    std::vector<std::string> dumps;
    for (auto& entry : std::filesystem::directory_iterator(host.DriveC())) {
        if (entry.path().extension() == ".dmp") dumps.push_back(entry.path().string());
    }
    ASSERT_EQ(dumps.size(), 1u);
    const std::string debugger = test_support::FindProgram("lldb");
    ASSERT_FALSE(debugger.empty()) << "lldb is part of packages.txt";
    ChildProcess lldb({debugger, "--batch", "--no-lldbinit", "-c", dumps[0], Client(), "-o", "thread backtrace -c 40"},
                      {});
    ChildResult shown = lldb.Wait(60000);
    EXPECT_NE(shown.out.find("stop reason = signal SIGSEGV"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("plat::MessageBox("), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("tessaly`main "), std::string::npos) << shown.out;
}

}  // namespace
