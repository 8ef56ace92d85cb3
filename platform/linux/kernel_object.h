#pragma once
// The base of every kernel object behind a HANDLE, for the parts of the platform layer
// that add their own kinds (process handles). Register an object with AdoptKernelObject;
// WaitForSingleObject and CloseHandle then accept its handle.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/kernel.h"

namespace plat {

struct KernelObject {
    virtual ~KernelObject() = default;

    // WAIT_OBJECT_0 once signalled (a mutex: once taken), WAIT_TIMEOUT, or WAIT_FAILED with
    // the last error set. realMilliseconds is already scaled; INFINITE waits for ever.
    virtual DWORD Wait(DWORD realMilliseconds) = 0;
};

// Signalled once, when what it stands for (a thread, a process) ends with a code.
struct EndingObject : KernelObject {
    DWORD Wait(DWORD realMilliseconds) override {
        std::unique_lock lock(m_mutex);
        auto isDone = [this] { return m_done; };
        if (realMilliseconds == INFINITE) m_ended.wait(lock, isDone);
        else if (!m_ended.wait_for(lock, std::chrono::milliseconds(realMilliseconds), isDone)) return WAIT_TIMEOUT;
        return WAIT_OBJECT_0;
    }

    void End(DWORD code) {
        std::lock_guard lock(m_mutex);
        m_exitCode = code;
        m_done = true;
        m_ended.notify_all();
    }

    // STILL_ACTIVE until it ended.
    DWORD ExitCode() {
        std::lock_guard lock(m_mutex);
        return m_exitCode;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_done = false;
    DWORD m_exitCode = STILL_ACTIVE;
};

// Makes the object reachable through its handle until CloseHandle. Waits that run while
// the handle is closed keep the object alive until they return.
HANDLE AdoptKernelObject(std::shared_ptr<KernelObject> object);

// The object behind a handle, or null (with ERROR_INVALID_HANDLE) for a closed or
// unknown one.
std::shared_ptr<KernelObject> LookUpKernelObject(HANDLE handle);

}  // namespace plat
