// A process that ends by exit(-1) while automation requests are in flight: no connection
// thread may outlive the server into exit's clean-up, where it would read freed tables.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/scoped_host.h"
#include "ui/automation/AutomationClient.h"
#include "unit/startup/child_process.h"
#include "unit/startup/threads_at_exit.h"

namespace automation_test {
namespace {

using test_support::ChildProcess;

// Each round starts a new child process, keeps four clients sending, asks the window to close in
// the middle of that traffic, and then judges the child by its exit code, its error output and its
// socket file.
TEST(AutomationExitTest, ExitDuringTrafficLeavesNoConnectionThreadBehind) {
    constexpr int kRounds = 3;
    constexpr int kClients = 4;
    const char* const kLines[] = {
        R"({"op":"windows","id":1})",
        R"({"op":"nope","id":"x"})",
        R"({"op":"tree","class":"EndOnClose"})",
        R"({"op":)",
    };
    for (int round = 0; round < kRounds; ++round) {
        const std::string dir = test_support::MakeTempDir();
        const std::string socket = dir + "/exit.sock";
        ChildProcess child({test_support::BinDir() + "/tessaly_automation_exit_program"},
                           {{"TESSALY_AUTOMATION", socket}});
        // The child prints "ready" once its server and window exist, so neither the clients nor
        // the close request can come too early.
        ASSERT_TRUE(child.WaitForStderr("ready", 20000)) << child.Wait(0).err;

        std::atomic<int> answered{0};
        std::vector<std::thread> clients;
        for (int i = 0; i < kClients; ++i) {
            clients.emplace_back([&, i] {
                ui::AutomationClient client;
                if (!client.Connect(socket, std::chrono::seconds(5))) return;
                std::string reply;
                // The loop ends when a send or a read fails, which is how these threads finish
                // once the child is gone.
                for (size_t n = static_cast<size_t>(i);
                     client.SendLine(kLines[n % std::size(kLines)]) && client.ReadLine(&reply); ++n) {
                    ++answered;
                }
            });
        }
        const auto busyBy = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Waits for 400 replies over all clients together, so that the close lands in running
        // traffic and not in the connection phase.
        while (answered < 400 && std::chrono::steady_clock::now() < busyBy) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_GE(answered, 400) << "round " << round;
        ui::AutomationClient closer;
        ASSERT_TRUE(closer.Connect(socket, std::chrono::seconds(5)));
        closer.SetReplyTimeout(std::chrono::seconds(10));
        // The reply is not checked, because the process may end before it can send one.
        closer.Call({{"op", "close"}, {"class", "EndOnClose"}});

        // The child is awaited before the joins, since the clients keep sending for as long as it
        // answers.
        test_support::ChildResult result = child.Wait(60000);
        for (std::thread& t : clients) t.join();
        // Looked up before remove_all, which would delete a leftover socket and hide it. Both come
        // before the fatal assertion, so the directory goes even when the round fails.
        const bool socketLeft = std::filesystem::exists(socket);
        std::filesystem::remove_all(dir);
        ASSERT_FALSE(result.timedOut) << "round " << round;
        EXPECT_TRUE(result.exited) << "round " << round << ": signal " << result.signal << "\n" << result.err;
        // An exit status keeps the low eight bits, so exit(-1) arrives as 255.
        EXPECT_EQ(result.exitCode, 255) << "round " << round << "\n" << result.err;
        const std::string idle = test_support::ThreadsLeftReport(test_support::kThreadsOfAnIdleProcess);
        EXPECT_NE(result.err.find(idle), std::string::npos) << "round " << round << "\n" << result.err;
        EXPECT_EQ(result.err.find("AddressSanitizer"), std::string::npos) << result.err;
        EXPECT_FALSE(socketLeft) << "round " << round;
    }
}

}  // namespace
}  // namespace automation_test
