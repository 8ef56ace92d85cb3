/*
 * Maps handles to kernel objects and offers the operations common to them. The table owns a share
 * of each object, and a lookup hands out another, so closing a handle during a wait does not
 * destroy the object being waited on.
 */
#include <mutex>
#include <unordered_map>

#include "platform/linux/kernel_object.h"
#include "platform/time.h"

namespace plat {
namespace {

struct HandleTable {
    std::mutex mutex;
    std::unordered_map<HANDLE, std::shared_ptr<KernelObject>> objects;
};

// Never destroyed: detached threads may still close or wait while the process exits.
HandleTable& Table() {
    static auto* table = new HandleTable;
    return *table;
}

}  // namespace

HANDLE AdoptKernelObject(std::shared_ptr<KernelObject> object) {
    if (!object) return nullptr;
    // The handle is the object's address, unique while the table holds the object; after closing,
    // a new object may get the same value.
    HANDLE handle = object.get();
    HandleTable& table = Table();
    std::lock_guard lock(table.mutex);
    table.objects.emplace(handle, std::move(object));
    return handle;
}

std::shared_ptr<KernelObject> LookUpKernelObject(HANDLE handle) {
    HandleTable& table = Table();
    {
        std::lock_guard lock(table.mutex);
        auto it = table.objects.find(handle);
        if (it != table.objects.end()) return it->second;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

bool CloseHandle(HANDLE object) {
    std::shared_ptr<KernelObject> released;
    HandleTable& table = Table();
    {
        std::lock_guard lock(table.mutex);
        auto it = table.objects.find(object);
        if (it == table.objects.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return false;
        }
        // Moved out so that erasing the entry does not run the destructor under the lock.
        released = std::move(it->second);
        table.objects.erase(it);
    }
    // The object's destructor may take locks of its own; run it outside the table lock.
    released.reset();
    return true;
}

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds) {
    std::shared_ptr<KernelObject> target = LookUpKernelObject(object);
    if (!target) return WAIT_FAILED;
    // INFINITE is a marker, not a duration, so it must bypass the scaling. The wait itself runs
    // without the table lock.
    DWORD real = milliseconds == INFINITE ? INFINITE : ScaledMilliseconds(milliseconds);
    return target->Wait(real);
}

}  // namespace plat
