/*
 * Checks that the scope guards let go of what they hold when their block ends: a handle is closed,
 * and a mutex or critical section becomes free again. Whether a lock is held is judged from a
 * second thread, since the mutex and the section are recursive and their owner could enter again.
 */
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "platform/kernel.h"
#include "platform/kernel_scope.h"

namespace {

// Whether another thread takes the mutex at once (and gives it back).
bool FreeForOtherThread(plat::HANDLE mutex) {
    bool taken = false;
    std::thread([&] {
        taken = plat::WaitForSingleObject(mutex, 0) == plat::WAIT_OBJECT_0;
        if (taken) plat::ReleaseMutex(mutex);
    }).join();
    return taken;
}

}  // namespace

TEST(ScopedHandle, ClosesWhatItHoldsAndLeavesNullAlone) {
    plat::HANDLE mutex = plat::CreateMutex(nullptr);
    ASSERT_NE(mutex, nullptr);
    {
        plat::ScopedHandle held(mutex);
        EXPECT_EQ(held.get(), mutex);
    }
    EXPECT_FALSE(plat::CloseHandle(mutex)) << "the guard closed it";

    // The last error serves as a marker: it is cleared first, so a failed attempt to close null
    // could show up in it.
    plat::SetLastError(plat::ERROR_SUCCESS);
    { plat::ScopedHandle none(nullptr); }
    EXPECT_EQ(plat::GetLastError(), plat::ERROR_SUCCESS) << "no close was tried";
}

TEST(MutexLock, HoldsTheMutexForItsScope) {
    plat::HANDLE mutex = plat::CreateMutex(nullptr);
    ASSERT_NE(mutex, nullptr);
    {
        plat::MutexLock lock(mutex);
        EXPECT_FALSE(FreeForOtherThread(mutex));
    }
    EXPECT_TRUE(FreeForOtherThread(mutex));
    plat::CloseHandle(mutex);
}

TEST(CriticalSectionLock, HoldsTheSectionForItsScope) {
    plat::CriticalSection section;
    std::atomic<bool> entered{false};
    std::thread other;
    {
        plat::CriticalSectionLock lock(section);
        other = std::thread([&] {
            section.Enter();
            entered = true;
            section.Leave();
        });
        // Gives the other thread time to reach Enter; otherwise the check could pass merely
        // because it had not started.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(entered);
    }
    // Joining inside the block would deadlock, as the thread cannot end while the guard holds the
    // section.
    other.join();
    EXPECT_TRUE(entered);
}
