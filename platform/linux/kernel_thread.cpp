#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/crash.h"
#include "platform/linux/kernel_object.h"

namespace plat {
namespace {

struct ThreadObject final : KernelObject {
    std::mutex m;
    std::condition_variable ended;
    bool done = false;
    DWORD exitCode = STILL_ACTIVE;

    DWORD Wait(DWORD realMilliseconds) override {
        std::unique_lock lock(m);
        auto isDone = [this] { return done; };
        if (realMilliseconds == INFINITE)
            ended.wait(lock, isDone);
        else if (!ended.wait_for(lock, std::chrono::milliseconds(realMilliseconds), isDone))
            return WAIT_TIMEOUT;
        return WAIT_OBJECT_0;
    }
};

}  // namespace

HANDLE CreateThread(ThreadProc proc, void* param) {
    if (!proc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto object = std::make_shared<ThreadObject>();
    try {
        // The thread keeps its object alive, so closing the handle early is harmless.
        std::thread([object, proc, param] {
            // A worker's stack overflow must reach the crash filter too.
            bool crashStack = IsCrashFilterInstalled() && InstallCrashStack();
            DWORD code = proc(param);
            if (crashStack) ReleaseCrashStack();
            std::lock_guard lock(object->m);
            object->exitCode = code;
            object->done = true;
            object->ended.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return AdoptKernelObject(object);
}

DWORD GetCurrentThreadId() {
    thread_local const DWORD id = static_cast<DWORD>(syscall(SYS_gettid));
    return id;
}

bool GetExitCodeThread(HANDLE thread, DWORD* code) {
    std::shared_ptr<KernelObject> object = LookUpKernelObject(thread);
    auto* t = dynamic_cast<ThreadObject*>(object.get());
    if (!t || !code) {
        SetLastError(t ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return false;
    }
    std::lock_guard lock(t->m);
    *code = t->exitCode;
    return true;
}

}  // namespace plat
