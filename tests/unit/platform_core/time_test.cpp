/*
 * Tests the simulated clock: nominal waits are multiplied by TESSALY_TIME_SCALE, while the sleep
 * observer and the trace file still receive the nominal figures. Each test sets the scale through
 * ScopedEnv, so it is undone afterwards. The local time is compared with the C library's.
 */
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/time.h"
#include "support/scoped_host.h"

using test_support::ScopedEnv;

TEST(ScaledMilliseconds, ScalesRoundsAndKeepsNonZeroWaitsNonZero) {
    struct Case {
        const char* scale;
        uint32_t nominal;
        uint32_t real;
    } cases[] = {
        {"1", 2000, 2000},
        {"0.02", 2000, 40},
        {"0.02", 10, 1},
        {"0.02", 0, 0},
        {"0.5", 3, 2},
        {"0", 500, 1},
        {"2", 0xF0000000, 0xFFFFFFFE},
    };
    // 3 at 0.5 is 1.5 and rounds to 2; 10 at 0.02 is 0.2 but becomes 1, as only a nominal zero may
    // give zero. Doubling 0xF0000000 overflows 32 bits and is held at one below the largest value.
    for (const Case& c : cases) {
        ScopedEnv scale("TESSALY_TIME_SCALE", c.scale);
        EXPECT_EQ(plat::ScaledMilliseconds(c.nominal), c.real) << c.scale << " x " << c.nominal;
    }
}

TEST(Sleep, ObserverSeesNominalWaitsOnTheSleepingThreadWhileTheRealWaitIsScaled) {
    ScopedEnv scale("TESSALY_TIME_SCALE", "0.02");
    std::vector<uint32_t> seen;
    std::thread::id observedOn;
    // Runs on the sleeping thread without a lock, so its results are read only after the join.
    plat::SetSleepObserver([&](uint32_t ms) {
        seen.push_back(ms);
        observedOn = std::this_thread::get_id();
    });
    auto start = std::chrono::steady_clock::now();
    std::thread sleeper([] {
        plat::Sleep(2000);
        plat::Sleep(0);
    });
    std::thread::id sleeperId = sleeper.get_id();
    sleeper.join();
    auto elapsed = std::chrono::steady_clock::now() - start;
    // The observer refers to locals of this test and must be removed before they go; the 500 that
    // follows must not appear in the list.
    plat::SetSleepObserver(nullptr);
    plat::Sleep(500);

    EXPECT_EQ(seen, (std::vector<uint32_t>{2000, 0}));
    EXPECT_EQ(observedOn, sleeperId);
    // 2000 ms at 0.02 is 40 ms, and the zero wait adds no required time.
    EXPECT_GE(elapsed, std::chrono::milliseconds(40));
    EXPECT_LT(elapsed, std::chrono::milliseconds(1000));
}

TEST(Sleep, TraceFileGetsOneLinePerNominalWait) {
    ScopedEnv scale("TESSALY_TIME_SCALE", "0.001");
    std::string dir = test_support::MakeTempDir();
    std::string trace = dir + "/sleeps.txt";
    {
        // Tracing lasts for this block only, so the later wait of 5 must leave no line.
        ScopedEnv traceEnv("TESSALY_SLEEP_TRACE", trace.c_str());
        plat::Sleep(2000);
        plat::Sleep(1);
        plat::Sleep(300);
    }
    plat::Sleep(5);  // tracing off again
    std::ifstream in(trace);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "2000\n1\n300\n");
    std::filesystem::remove_all(dir);
}

TEST(LocalTime, AgreesWithTheCLibrary) {
    plat::SYSTEMTIME now{};
    plat::GetLocalTime(&now);
    time_t t = time(nullptr);
    tm local{};
    localtime_r(&t, &local);
    // The C library counts years from 1900 and months from zero, hence the offsets; weekdays need
    // none.
    EXPECT_EQ(now.wYear, local.tm_year + 1900);
    EXPECT_EQ(now.wMonth, local.tm_mon + 1);
    EXPECT_EQ(now.wDay, local.tm_mday);
    EXPECT_EQ(now.wDayOfWeek, local.tm_wday);
    EXPECT_LT(now.wMilliseconds, 1000);
}
