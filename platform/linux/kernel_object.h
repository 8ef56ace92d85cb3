#pragma once
// The base of every kernel object behind a HANDLE, for the parts of the platform layer
// that add their own kinds (process handles). Register an object with AdoptKernelObject;
// WaitForSingleObject and CloseHandle then accept its handle.

#include <memory>

#include "platform/kernel.h"

namespace plat {

struct KernelObject {
    virtual ~KernelObject() = default;

    // WAIT_OBJECT_0 once signalled (a mutex: once taken), WAIT_TIMEOUT, or WAIT_FAILED with
    // the last error set. realMilliseconds is already scaled; INFINITE waits for ever.
    virtual DWORD Wait(DWORD realMilliseconds) = 0;
};

// Makes the object reachable through its handle until CloseHandle. Waits that run while
// the handle is closed keep the object alive until they return.
HANDLE AdoptKernelObject(std::shared_ptr<KernelObject> object);

// The object behind a handle, or null (with ERROR_INVALID_HANDLE) for a closed or
// unknown one.
std::shared_ptr<KernelObject> LookUpKernelObject(HANDLE handle);

}  // namespace plat
