/*
 * Provides scaled sleeping, local wall time and a monotonic tick. A sleep first reports its
 * nominal length to an observer and an optional trace file, then waits for the scaled length, so
 * both reports are independent of the time scale.
 */
#include "platform/time.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>

#include "platform/host.h"
#include "platform/linux/host_internal.h"

namespace plat {
namespace {

std::mutex& ObserverMutex() {
    static auto* m = new std::mutex;
    return *m;
}

SleepObserver& Observer() {
    static auto* observer = new SleepObserver;
    return *observer;
}

void TraceSleep(uint32_t nominal) {
    std::string file = detail::SleepTraceFile();
    if (file.empty()) return;
    // The longest line, "4294967295" with its newline and terminator, takes 12 bytes.
    char line[16];
    int n = std::snprintf(line, sizeof line, "%u\n", nominal);
    int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    // Tracing is best effort: the sleep goes on without it.
    if (fd < 0) return;
    // One write per line keeps lines whole when several processes trace into one file.
    ssize_t ignored = write(fd, line, static_cast<size_t>(n));
    (void)ignored;
    close(fd);
}

}  // namespace

// Only zero gives zero. At scale 0.5, 25 ms becomes 12.5 and rounds to 13; at scale 0, it still
// gives 1.
uint32_t ScaledMilliseconds(uint32_t nominalMilliseconds) {
    if (nominalMilliseconds == 0) return 0;
    double real = std::round(nominalMilliseconds * TimeScale());
    if (real < 1) return 1;
    // Never reaches INFINITE.
    return real >= 0xFFFFFFFE ? 0xFFFFFFFE : static_cast<uint32_t>(real);
}

void Sleep(uint32_t nominalMilliseconds) {
    SleepObserver observer;
    {
        std::lock_guard lock(ObserverMutex());
        // Copied so that the observer runs without the lock and may replace itself.
        observer = Observer();
    }
    if (observer) observer(nominalMilliseconds);
    TraceSleep(nominalMilliseconds);
    uint32_t real = ScaledMilliseconds(nominalMilliseconds);
    if (real == 0) std::this_thread::yield();
    else std::this_thread::sleep_for(std::chrono::milliseconds(real));
}

void SetSleepObserver(SleepObserver observer) {
    std::lock_guard lock(ObserverMutex());
    Observer() = std::move(observer);
}

void GetLocalTime(SYSTEMTIME* time) {
    if (!time) return;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    time->wYear = static_cast<uint16_t>(local.tm_year + 1900);
    time->wMonth = static_cast<uint16_t>(local.tm_mon + 1);
    time->wDayOfWeek = static_cast<uint16_t>(local.tm_wday);
    time->wDay = static_cast<uint16_t>(local.tm_mday);
    time->wHour = static_cast<uint16_t>(local.tm_hour);
    time->wMinute = static_cast<uint16_t>(local.tm_min);
    // A leap second can appear as 60, which is clamped to 59.
    time->wSecond = static_cast<uint16_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
    time->wMilliseconds = static_cast<uint16_t>(now.tv_nsec / 1000000);
}

uint64_t TickCountMs() {
    using namespace std::chrono;
    // The steady clock is unaffected by changes to the wall clock.
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace plat
