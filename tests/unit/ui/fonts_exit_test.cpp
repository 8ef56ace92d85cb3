// A process that ends while the font thread still prepares fonts, before any text or after
// the first: the thread is off pango and harfbuzz before their clean-up at exit frees what
// it reads, and is gone by then.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "unit/startup/child_process.h"
#include "unit/startup/threads_at_exit.h"

namespace {

TEST(FontThreadAtExit, LetsGoBeforeTheLibrariesAreCleanedUp) {
    for (int round = 0; round < 6; ++round) {
        std::vector<std::string> argv = {test_support::BinDir() + "/tessaly_fonts_exit_program"};
        if (round % 2) argv.push_back("after-text");
        test_support::ChildProcess child(argv, {});
        test_support::ChildResult result = child.Wait(60000);
        ASSERT_FALSE(result.timedOut) << "round " << round;
        EXPECT_TRUE(result.exited) << "round " << round << ": signal " << result.signal << "\n" << result.err;
        EXPECT_EQ(result.exitCode, 0) << "round " << round << "\n" << result.err;
        const std::string idle = test_support::ThreadsLeftReport(test_support::kThreadsOfAnIdleProcess);
        EXPECT_NE(result.err.find(idle), std::string::npos) << "round " << round << "\n" << result.err;
        EXPECT_EQ(result.err.find("AddressSanitizer"), std::string::npos) << result.err;
    }
}

}  // namespace
