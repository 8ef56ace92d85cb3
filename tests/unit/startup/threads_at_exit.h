#pragma once
// For test programs that end by exit while other threads work: a function registered at
// exit before anything else, so it runs after every other clean-up. It gives a thread
// that outlived them time to run into what exit has destroyed, then reports on standard
// error how many threads are left ("threads left at exit: N").

#include <dirent.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace test_support {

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
        std::fprintf(stderr, "threads left at exit: %d\n", CountThreads());
    });
}

}  // namespace test_support
