// The alternate signal stack a stack overflow needs to reach the crash filter. A new
// thread starts without one, so every thread the process starts gets its own: threads
// made by libraries too (the toolkit's, the window system's, the font thread), which is
// why pthread_create itself is wrapped rather than our own thread starters.

#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "platform/crash.h"

namespace plat {

namespace {

constexpr size_t kCrashStackSize = 256 * 1024;

// The mapping this thread's alternate stack lives in, when InstallCrashStack made it.
thread_local void* t_crashStackMapping = nullptr;

}  // namespace

bool InstallCrashStack() {
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return true;
    long page = sysconf(_SC_PAGESIZE);
    void* memory = mmap(nullptr, kCrashStackSize + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return false;
    mprotect(memory, page, PROT_NONE);  // guard: a handler that overruns faults, not corrupts
    stack_t stack{};
    stack.ss_sp = static_cast<char*>(memory) + page;
    stack.ss_size = kCrashStackSize;
    if (sigaltstack(&stack, nullptr) != 0) {
        munmap(memory, kCrashStackSize + page);
        return false;
    }
    t_crashStackMapping = memory;
    return true;
}

void ReleaseCrashStack() {
    if (!t_crashStackMapping) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    if (sigaltstack(&off, nullptr) != 0) return;  // still in use: keep it mapped
    munmap(t_crashStackMapping, kCrashStackSize + sysconf(_SC_PAGESIZE));
    t_crashStackMapping = nullptr;
}

namespace {

struct ThreadStart {
    void* (*routine)(void*);
    void* argument;
};

// Also unmaps the stack when the thread leaves by pthread_exit or cancellation, which
// unwind through here.
struct CrashStackScope {
    CrashStackScope() { InstallCrashStack(); }
    ~CrashStackScope() { ReleaseCrashStack(); }
};

void* StartWithCrashStack(void* param) {
    const ThreadStart start = *static_cast<ThreadStart*>(param);
    delete static_cast<ThreadStart*>(param);
    CrashStackScope scope;
    return start.routine(start.argument);
}

}  // namespace

}  // namespace plat

// Found before the C library's by every caller in the process; hands over to the next
// definition (the C library's, or a sanitizer's that wraps it in turn).
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*routine)(void*),
                              void* argument) noexcept {
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const auto next = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    if (!next) return EAGAIN;
    auto* start = new (std::nothrow) plat::ThreadStart{routine, argument};
    if (!start) return EAGAIN;
    const int result = next(thread, attributes, plat::StartWithCrashStack, start);
    if (result != 0) delete start;
    return result;
}
