/*
 * Implements mutexes behind handles, unnamed or shared by name within the process. CreateMutex
 * wraps a MutexCore in a new MutexHandle, WaitForSingleObject reaches Acquire through Wait, and
 * ReleaseMutex finds the core again from the handle. For names, a registry finds a living core,
 * and a lock file in the host folder shows whether another process already has the name.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

#include "platform/host.h"
#include "platform/linux/host_internal.h"
#include "platform/linux/kernel_object.h"

namespace plat {
namespace {

// Ownership lives in the process; for a named mutex the lock file only marks that some
// process on the host has created the name.
struct MutexCore {
    std::mutex m;
    std::condition_variable released;
    // The owner has meaning while count is above 0; a count of 0 means the mutex is free.
    DWORD owner = 0;
    unsigned count = 0;
    // Stays -1 for unnamed mutexes and when another process holds the lock file.
    int lockFd = -1;
    std::string name;

    ~MutexCore();

    DWORD Acquire(DWORD realMilliseconds) {
        const DWORD self = GetCurrentThreadId();
        std::unique_lock lock(m);
        // The owner may acquire again without waiting, and each success needs its own Release.
        if (count > 0 && owner == self) {
            ++count;
            return WAIT_OBJECT_0;
        }
        auto free = [this] { return count == 0; };
        if (realMilliseconds == INFINITE) released.wait(lock, free);
        else if (!released.wait_for(lock, std::chrono::milliseconds(realMilliseconds), free)) return WAIT_TIMEOUT;
        owner = self;
        count = 1;
        return WAIT_OBJECT_0;
    }

    bool Release() {
        std::lock_guard lock(m);
        if (count == 0 || owner != GetCurrentThreadId()) {
            SetLastError(ERROR_NOT_OWNER);
            return false;
        }
        if (--count == 0) {
            owner = 0;
            // Waking one waiter is enough, as just one can take the mutex.
            released.notify_one();
        }
        return true;
    }
};

// Each CreateMutex call gives a handle of its own, as on Windows; handles to one name
// share the core.
struct MutexHandle final : KernelObject {
    explicit MutexHandle(std::shared_ptr<MutexCore> c) : core(std::move(c)) {}
    DWORD Wait(DWORD realMilliseconds) override { return core->Acquire(realMilliseconds); }
    std::shared_ptr<MutexCore> core;
};

struct NamedMutexes {
    std::mutex m;
    // Weak, so that the registry does not keep a mutex alive; when the last handle is gone, the
    // core closes its lock file.
    std::map<std::string, std::weak_ptr<MutexCore>> byName;
};

NamedMutexes& Names() {
    static auto* names = new NamedMutexes;
    return *names;
}

MutexCore::~MutexCore() {
    if (lockFd >= 0) close(lockFd);  // lets the next process create the name
}

// A file name that cannot leave the lock folder, whatever the mutex name holds.
std::string LockFileName(const std::string& name) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : name) {
        // Other bytes become a percent sign and two hex digits, so "Global\App" gives
        // "Global%5CApp.lock". The percent sign is escaped too, which keeps different names from
        // sharing a file.
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out + ".lock";
}

HANDLE CreateNamedMutex(const std::string& name) {
    NamedMutexes& names = Names();
    // Held to the end, so two threads asking for the same new name cannot both create a core. The
    // handle table's lock is taken inside this one, an order other code must keep.
    std::lock_guard lock(names.m);
    auto& slot = names.byName[name];
    if (std::shared_ptr<MutexCore> existing = slot.lock()) {
        HANDLE h = AdoptKernelObject(std::make_shared<MutexHandle>(existing));
        // Not a failure: the caller gets a valid handle and learns from the error code that the
        // name existed.
        SetLastError(ERROR_ALREADY_EXISTS);
        return h;
    }

    std::string fileName = LockFileName(name);
    // The limit applies after escaping and includes ".lock": 245 plain characters fit, 246 do not.
    if (fileName.size() > 250) {
        // The lookup above has already inserted an empty entry, so the failure paths take it out
        // again.
        names.byName.erase(name);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::string dir = HostDir() + "/.kernel";
    if (!detail::MakeDirectories(dir, 0700)) {
        names.byName.erase(name);
        SetLastError(ERROR_PATH_NOT_FOUND);
        return nullptr;
    }
    // Close-on-exec: a started child must not keep the name alive after we end.
    int fd = open((dir + "/" + fileName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        names.byName.erase(name);
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    int rc;
    do {
        // The lock belongs to the open file, so keeping fd open holds the name and closing it,
        // even by the process ending, gives it up. LOCK_NB makes this a test instead of a wait.
        rc = flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    bool heldElsewhere = rc != 0;
    // EWOULDBLOCK means someone else holds the lock and counts as an existing name; other errors
    // fail the call.
    if (rc != 0 && errno != EWOULDBLOCK) {
        close(fd);
        names.byName.erase(name);
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }

    auto core = std::make_shared<MutexCore>();
    core->name = name;
    if (heldElsewhere) close(fd);
    else core->lockFd = fd;
    slot = core;
    HANDLE h = AdoptKernelObject(std::make_shared<MutexHandle>(core));
    // Set last, on success too, because callers tell a new mutex from an existing one by this
    // code.
    SetLastError(heldElsewhere ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

}  // namespace

// A null or empty name gives a private mutex, reachable through its handle alone.
HANDLE CreateMutex(const char* name) {
    if (name && *name) return CreateNamedMutex(name);
    HANDLE h = AdoptKernelObject(std::make_shared<MutexHandle>(std::make_shared<MutexCore>()));
    SetLastError(ERROR_SUCCESS);
    return h;
}

bool ReleaseMutex(HANDLE mutex) {
    std::shared_ptr<KernelObject> object = LookUpKernelObject(mutex);
    // The cast yields null for an unknown handle as well as for an object of another kind, so one
    // check covers both.
    auto* handle = dynamic_cast<MutexHandle*>(object.get());
    if (!handle) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    return handle->core->Release();
}

}  // namespace plat
