/*
 * Exercises the unnamed kernel objects: mutexes, threads, critical sections, the handles to them
 * and the per-thread last error. Ownership belongs to a thread, so the mutex tests take the object
 * on the test thread and probe it from a short-lived second one, mostly through
 * WaitFromOtherThread. The thread tests share one start routine, which spins on a global flag
 * until the test lets it end. Where a timeout has to run out, TESSALY_TIME_SCALE shortens the real
 * wait.
 */
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "platform/kernel.h"
#include "platform/time.h"
#include "support/scoped_host.h"

namespace {

using test_support::ScopedEnv;

// Result of a wait done by another thread, so ownership is tested across threads.
plat::DWORD WaitFromOtherThread(plat::HANDLE handle, plat::DWORD milliseconds, bool release = true) {
    plat::DWORD result = plat::WAIT_FAILED;
    std::thread([&] {
        result = plat::WaitForSingleObject(handle, milliseconds);
        // A mutex taken here is given back on the same thread, because no other thread may release
        // it and this one is about to end.
        if (result == plat::WAIT_OBJECT_0 && release) plat::ReleaseMutex(handle);
    }).join();
    return result;
}

}  // namespace

TEST(UnnamedMutex, IsRecursiveAndOwnedByOneThread) {
    // At this scale the 100 ms wait further down lasts about 2 ms.
    ScopedEnv scale("TESSALY_TIME_SCALE", "0.02");
    plat::HANDLE mutex = plat::CreateMutex(nullptr);
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(plat::GetLastError(), plat::ERROR_SUCCESS);

    EXPECT_EQ(WaitFromOtherThread(mutex, 0), plat::WAIT_OBJECT_0);  // not created owned
    ASSERT_EQ(plat::WaitForSingleObject(mutex, plat::INFINITE), plat::WAIT_OBJECT_0);
    // The owner's second wait succeeds at once and raises its hold count to two, so two releases
    // are needed below.
    ASSERT_EQ(plat::WaitForSingleObject(mutex, 0), plat::WAIT_OBJECT_0);

    plat::DWORD otherRelease = plat::ERROR_SUCCESS;
    std::thread([&] {
        EXPECT_FALSE(plat::ReleaseMutex(mutex));
        otherRelease = plat::GetLastError();
    }).join();
    EXPECT_EQ(otherRelease, plat::ERROR_NOT_OWNER);

    // The count falls from two to one, so another thread must still time out.
    EXPECT_TRUE(plat::ReleaseMutex(mutex));
    EXPECT_EQ(WaitFromOtherThread(mutex, 100), plat::WAIT_TIMEOUT);  // still held once
    EXPECT_TRUE(plat::ReleaseMutex(mutex));
    EXPECT_EQ(WaitFromOtherThread(mutex, 0), plat::WAIT_OBJECT_0);
    // The count is already zero, so even the former owner is refused.
    EXPECT_FALSE(plat::ReleaseMutex(mutex));
    EXPECT_EQ(plat::GetLastError(), plat::ERROR_NOT_OWNER);
    EXPECT_TRUE(plat::CloseHandle(mutex));
}

TEST(UnnamedMutex, WaiterTakesItWhenTheOwnerReleases) {
    plat::HANDLE mutex = plat::CreateMutex(nullptr);
    ASSERT_EQ(plat::WaitForSingleObject(mutex, plat::INFINITE), plat::WAIT_OBJECT_0);
    std::atomic<bool> taken{false};
    std::thread waiter([&] {
        if (plat::WaitForSingleObject(mutex, plat::INFINITE) == plat::WAIT_OBJECT_0) {
            taken = true;
            plat::ReleaseMutex(mutex);
        }
    });
    // Lets the waiter block first, so that the release below has to wake it instead of finding the
    // mutex free.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(taken);
    plat::ReleaseMutex(mutex);
    waiter.join();
    EXPECT_TRUE(taken);
    plat::CloseHandle(mutex);
}

TEST(WaitForSingleObject, TimeoutIsScaled) {
    ScopedEnv scale("TESSALY_TIME_SCALE", "0.02");
    plat::HANDLE mutex = plat::CreateMutex(nullptr);
    ASSERT_EQ(plat::WaitForSingleObject(mutex, 0), plat::WAIT_OBJECT_0);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitFromOtherThread(mutex, 5000), plat::WAIT_TIMEOUT);
    auto elapsed = std::chrono::steady_clock::now() - start;
    // 5000 ms at 0.02 is 100 ms; the lower bound leaves 5 ms of slack, and the upper one is half
    // the nominal wait, so an unscaled wait fails.
    EXPECT_GE(elapsed, std::chrono::milliseconds(95));
    EXPECT_LT(elapsed, std::chrono::milliseconds(2500));
    plat::ReleaseMutex(mutex);
    plat::CloseHandle(mutex);
}

TEST(Handles, ClosedOrForeignHandlesFailWithoutHarm) {
    plat::HANDLE mutex = plat::CreateMutex(nullptr);
    ASSERT_TRUE(plat::CloseHandle(mutex));
    EXPECT_FALSE(plat::CloseHandle(mutex));
    EXPECT_EQ(plat::GetLastError(), plat::ERROR_INVALID_HANDLE);
    EXPECT_EQ(plat::WaitForSingleObject(mutex, 0), plat::WAIT_FAILED);
    EXPECT_FALSE(plat::ReleaseMutex(mutex));
    EXPECT_EQ(plat::GetLastError(), plat::ERROR_INVALID_HANDLE);

    // The address of a local variable is not null, yet was never given out as a handle, so it must
    // be refused like a closed one.
    int notAnObject = 0;
    EXPECT_FALSE(plat::CloseHandle(reinterpret_cast<plat::HANDLE>(&notAnObject)));
    EXPECT_FALSE(plat::CloseHandle(nullptr));
}

namespace {

// Gate for WaitThenReturn. Set it to false before each CreateThread, as the test before leaves it
// true and the thread would then end at once.
std::atomic<bool> g_threadMayEnd;

plat::DWORD WaitThenReturn(void* param) {
    while (!g_threadMayEnd) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return *static_cast<plat::DWORD*>(param);
}

}  // namespace

TEST(Threads, HandleSignalsAtTheEndAndGivesTheExitCode) {
    g_threadMayEnd = false;
    // May live on the stack because the test waits for the thread, which reads it through param,
    // before returning.
    plat::DWORD code = 42;
    plat::HANDLE thread = plat::CreateThread(WaitThenReturn, &code);
    ASSERT_NE(thread, nullptr);
    plat::DWORD seen = 0;
    ASSERT_TRUE(plat::GetExitCodeThread(thread, &seen));
    EXPECT_EQ(seen, plat::STILL_ACTIVE);
    EXPECT_EQ(plat::WaitForSingleObject(thread, 0), plat::WAIT_TIMEOUT);
    g_threadMayEnd = true;
    EXPECT_EQ(plat::WaitForSingleObject(thread, plat::INFINITE), plat::WAIT_OBJECT_0);
    ASSERT_TRUE(plat::GetExitCodeThread(thread, &seen));
    EXPECT_EQ(seen, 42u);
    EXPECT_TRUE(plat::CloseHandle(thread));
    EXPECT_FALSE(plat::GetExitCodeThread(thread, &seen));
}

TEST(Threads, ClosingTheHandleWhileTheThreadRunsIsHarmless) {
    g_threadMayEnd = false;
    // Static because the handle is closed and nothing can wait for the thread, which may still
    // read this after the test has returned.
    static plat::DWORD code = 7;
    plat::HANDLE thread = plat::CreateThread(WaitThenReturn, &code);
    ASSERT_TRUE(plat::CloseHandle(thread));
    g_threadMayEnd = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(plat::CreateThread(nullptr, nullptr), nullptr);
}

TEST(LastError, IsKeptPerThread) {
    plat::SetLastError(plat::ERROR_ACCESS_DENIED);
    plat::DWORD inOther = 1;
    // The new thread must start with ERROR_SUCCESS, not with its starter's error, and what it sets
    // must not come back.
    std::thread([&] {
        inOther = plat::GetLastError();
        plat::SetLastError(plat::ERROR_FILE_NOT_FOUND);
    }).join();
    EXPECT_EQ(inOther, plat::ERROR_SUCCESS);
    EXPECT_EQ(plat::GetLastError(), plat::ERROR_ACCESS_DENIED);
}

TEST(CriticalSection, IsRecursiveAndExcludesOtherThreads) {
    plat::CriticalSection section;
    section.Enter();
    section.Enter();
    std::atomic<bool> entered{false};
    std::thread other([&] {
        section.Enter();
        entered = true;
        section.Leave();
    });
    // One of two entries is undone, so the other thread must stay out until the second Leave.
    section.Leave();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(entered);
    section.Leave();
    other.join();
    EXPECT_TRUE(entered);
}
