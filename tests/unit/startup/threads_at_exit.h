#pragma once
// For test programs that end by exit while other threads work: a function registered at
// exit before anything else, so it runs after every other clean-up. It gives a thread
// that outlived them time to run into what exit has destroyed, then reports on standard
// error how many threads are left ("threads left at exit: N").

#include <dirent.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace test_support {

// The main thread, and the one ThreadSanitizer runs in every process it checks.
#if defined(__SANITIZE_THREAD__)
inline constexpr int kThreadsOfAnIdleProcess = 2;
#else
inline constexpr int kThreadsOfAnIdleProcess = 1;
#endif

inline std::string ThreadsLeftReport(int threads) { return "threads left at exit: " + std::to_string(threads) + "\n"; }

inline int CountThreads() {
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return -1;
    int count = 0;
    while (dirent* entry = readdir(tasks)) count += entry->d_name[0] != '.';
    closedir(tasks);
    return count;
}

inline void ReportThreadsLeftAtExit() {
    std::atexit([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::fputs(ThreadsLeftReport(CountThreads()).c_str(), stderr);
    });
}

}  // namespace test_support
