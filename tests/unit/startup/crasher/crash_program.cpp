// crash_program <how>: installs the client's crash filter and writer, then crashes the
// way it is told, in a function of its own name.

#include <SDL.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "app/crash_dump.h"
#include "platform/crash.h"
#include "platform/kernel.h"

// Only the data segments of a dump hold this: it is written at run time into .bss.
char g_crashMarker[64];
volatile bool g_neverTrue = false;

// The faults must reach the filter, also in a build that checks for undefined behaviour.
#define DELIBERATE_FAULT __attribute__((noinline, no_sanitize("undefined")))

DELIBERATE_FAULT void CrashWithNullWrite() {
    volatile int* volatile target = nullptr;
    *target = 1;
}

// Large frames: the debugger that reads the dump gives up on tens of thousands of them.
__attribute__((noinline)) int RecurseWithoutEnd(int depth) {
    volatile char frame[64 * 1024];
    frame[0] = static_cast<char>(depth);
    if (g_neverTrue) return 0;
    return RecurseWithoutEnd(depth + 1) + frame[0];
}

__attribute__((noinline)) void AbortOnPurpose() { abort(); }

__attribute__((noinline)) void ThrowWithoutCatch() { throw std::runtime_error("nobody catches this"); }

DELIBERATE_FAULT int DivideByZero() {
    volatile int one = 1, zero = 0;  // a constant dividend would let the compiler drop the division
    return one / zero;
}

DELIBERATE_FAULT void CrashOnWorkerThread() {
    volatile int* volatile target = nullptr;
    *target = 2;
}

plat::DWORD OverflowOnWorker(void*) { return static_cast<plat::DWORD>(RecurseWithoutEnd(0)); }

int OverflowOnSdlThread(void*) { return RecurseWithoutEnd(0); }

std::atomic<bool> g_filterInstalled{false};

// Started before the filter is installed, as the client's font thread is.
void OverflowOnceTheFilterIsInstalled() {
    while (!g_filterInstalled) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    RecurseWithoutEnd(0);
}

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    snprintf(g_crashMarker, sizeof g_crashMarker, "marker-%d", static_cast<int>(getpid()));
    const char* how = argv[1];
    std::thread early;
    if (!strcmp(how, "early_thread_overflow")) early = std::thread(OverflowOnceTheFilterIsInstalled);
    plat::SetUnhandledExceptionFilter(CrashDumpFilter);
    g_filterInstalled = true;
    if (early.joinable()) early.join();
    if (!strcmp(how, "segv")) CrashWithNullWrite();
    if (!strcmp(how, "overflow")) return RecurseWithoutEnd(0);
    if (!strcmp(how, "abort")) AbortOnPurpose();
    if (!strcmp(how, "throw")) ThrowWithoutCatch();
    if (!strcmp(how, "fpe")) return DivideByZero();
    if (!strcmp(how, "thread")) std::thread(CrashOnWorkerThread).join();
    if (!strcmp(how, "worker_overflow")) {
        plat::WaitForSingleObject(plat::CreateThread(OverflowOnWorker, nullptr), plat::INFINITE);
    }
    if (!strcmp(how, "thread_overflow")) std::thread([] { RecurseWithoutEnd(0); }).join();
    if (!strcmp(how, "sdl_thread_overflow")) {
        int ignored = 0;
        SDL_WaitThread(SDL_CreateThread(OverflowOnSdlThread, "overflow", nullptr), &ignored);
    }
    return 3;
}
