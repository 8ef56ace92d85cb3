/*
 * Runs a thread procedure on a detached std::thread and ties it to a waitable handle. The
 * procedure's return value goes through End into an object shared by thread and handle, where
 * waits see the end and GetExitCodeThread reads the code.
 */
#include <sys/syscall.h>
#include <unistd.h>

#include <system_error>
#include <thread>

#include "platform/linux/kernel_object.h"

namespace plat {
namespace {

struct ThreadObject final : EndingObject {};

}  // namespace

HANDLE CreateThread(ThreadProc proc, void* param) {
    if (!proc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto object = std::make_shared<ThreadObject>();
    try {
        // The thread keeps its object alive, so closing the handle early is harmless.
        std::thread([object, proc, param] { object->End(proc(param)); }).detach();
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
    // The cast turns down handles of other kinds, such as processes, and a failed lookup's null
    // object gives null here too.
    auto* t = dynamic_cast<ThreadObject*>(object.get());
    if (!t || !code) {
        SetLastError(t ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return false;
    }
    *code = t->ExitCode();
    return true;
}

}  // namespace plat
