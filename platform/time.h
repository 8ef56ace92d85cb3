#pragma once
// Sleeping and local time. Nominal milliseconds are what callers ask for; the real wait
// is scaled by TESSALY_TIME_SCALE.

#include <cstdint>
#include <functional>

namespace plat {

void Sleep(uint32_t nominalMilliseconds);

// Real milliseconds for a nominal duration, at least 1 for a non-zero one.
uint32_t ScaledMilliseconds(uint32_t nominalMilliseconds);

// Called with the nominal duration of every Sleep, on the sleeping thread; tests use it
// to see the waits a flow asked for. Pass an empty function to remove it.
// Observers outside the process set TESSALY_SLEEP_TRACE=<file>: every Sleep then appends
// its nominal duration as one decimal line ("2000\n"), before it sleeps.
using SleepObserver = std::function<void(uint32_t nominalMilliseconds)>;
void SetSleepObserver(SleepObserver observer);

struct SYSTEMTIME {
    uint16_t wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
};
void GetLocalTime(SYSTEMTIME* time);

// Monotonic real milliseconds, for timers and time-outs.
uint64_t TickCountMs();

}  // namespace plat
