#pragma once
// The mark the floors leave for the benchmark, in the client's own form: the
// CLOCK_MONOTONIC nanoseconds as a decimal line in a new file. Header-only, so a floor
// links nothing of ours for it.

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

namespace bench {

inline void WriteMonotonicMark(const char* path) {
    if (!path || !*path) return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    char text[32];
    int length =
        std::snprintf(text, sizeof text, "%lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    ssize_t ignored = write(fd, text, static_cast<size_t>(length));
    (void)ignored;
    close(fd);
}

}  // namespace bench
