#include <sched.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "platform/thread_start.h"

namespace {

// The cores this thread may run on, as a list.
std::vector<int> AllowedCores() {
    cpu_set_t set;
    std::vector<int> cores;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return cores;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set)) cores.push_back(cpu);
    }
    return cores;
}

bool AllowOnly(const std::vector<int>& cores) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu : cores) CPU_SET(cpu, &set);
    return sched_setaffinity(0, sizeof set, &set) == 0;
}

struct Seen {
    int startCore = -1;
    std::vector<int> allowed;
};

// Where the work found itself when it began, and which cores it was then allowed. The
// caller keeps its core busy meanwhile, as start-up does.
Seen RunAndWatch() {
    struct Shared {
        Seen seen;
        std::atomic<bool> done{false};
    };
    auto shared = std::make_shared<Shared>();  // the work may outlive a caller that gave up
    EXPECT_TRUE(plat::StartThreadOnAnotherCore([shared] {
        shared->seen = {sched_getcpu(), AllowedCores()};
        shared->done = true;
    }));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!shared->done && std::chrono::steady_clock::now() < until) {
    }
    EXPECT_TRUE(shared->done) << "the work never ran";
    return shared->done ? shared->seen : Seen{};
}

class ThreadStartTest : public ::testing::Test {
protected:
    void SetUp() override { m_cores = AllowedCores(); }
    void TearDown() override { AllowOnly(m_cores); }
    std::vector<int> m_cores;
};

TEST_F(ThreadStartTest, WorkBeginsOnAnotherCoreThenMayRunOnAllTheCallersCores) {
    if (m_cores.size() < 2) GTEST_SKIP() << "one core only";
    const std::vector<int> two = {m_cores[0], m_cores[1]};
    ASSERT_TRUE(AllowOnly(two));
    const int here = sched_getcpu();
    Seen seen = RunAndWatch();
    EXPECT_NE(seen.startCore, here) << "the thread began on its starter's core";
    EXPECT_EQ(seen.allowed, two) << "the thread did not take back the starter's cores";
}

TEST_F(ThreadStartTest, WithOneCoreTheWorkStillRunsThere) {
    ASSERT_TRUE(AllowOnly({m_cores[0]}));
    Seen seen = RunAndWatch();
    EXPECT_EQ(seen.startCore, m_cores[0]);
    EXPECT_EQ(seen.allowed, std::vector<int>{m_cores[0]});
}

}  // namespace
