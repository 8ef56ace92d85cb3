#pragma once
// Kernel objects: mutexes, critical sections, threads and handles.

#include <cstdint>

#include "platform/last_error.h"

namespace plat {

constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
constexpr DWORD STILL_ACTIVE = 259;

// An opaque kernel object; waitable ones are mutexes, threads and processes.
struct KernelObject;
using HANDLE = KernelObject*;

// CreateMutex: never initially owned. An unnamed mutex lives in this process; a named
// one lives in the host (every process on the same host sees it) and is held by the
// creating process until it ends. A named mutex that another process already holds
// returns a handle with the last error ERROR_ALREADY_EXISTS. The host-wide part is only
// the existence: the process that created the name holds it until its last handle to it
// is closed or it ends; waiting and releasing stay within each process. Null on failure.
HANDLE CreateMutex(const char* name);

// Mutexes are owned per thread and recursive, like the original's. A thread that does not
// own the mutex fails with ERROR_NOT_OWNER.
bool ReleaseMutex(HANDLE mutex);

// Waits for a mutex (taking it), a thread or a process to end. Timeouts are nominal
// milliseconds and scaled. WAIT_OBJECT_0, WAIT_TIMEOUT or WAIT_FAILED.
DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds);

bool CloseHandle(HANDLE object);

// A thread running proc(param) at once; null (and no thread) on failure.
using ThreadProc = DWORD (*)(void* param);
HANDLE CreateThread(ThreadProc proc, void* param);
DWORD GetCurrentThreadId();
// STILL_ACTIVE while the thread runs.
bool GetExitCodeThread(HANDLE thread, DWORD* code);

class CriticalSection {
public:
    explicit CriticalSection(unsigned spinCount = 0);
    ~CriticalSection();
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;
    void Enter();
    void Leave();

private:
    struct Impl;
    Impl* m_impl;
};

}  // namespace plat
