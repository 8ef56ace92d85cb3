/*
 * Implements the Windows file calls on host descriptors. An open maps the Windows path to a host
 * path, opens it, and checks the new handle's access and share modes against a process-wide table
 * of the handles already open on the same file; paths that name a device go to the device code
 * instead. The file object owns both its descriptor and its table entry and gives them up when its
 * last reference goes. Reads and writes find that object through the handle, and deletion consults
 * the same table. Failures are reported through SetLastError.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/host.h"
#include "platform/linux/kernel_object.h"
#include "platform/linux/storage/device_handle.h"
#include "platform/utf8.h"

namespace plat {
namespace {

using FileKey = std::pair<dev_t, ino_t>;

struct OpenMode {
    DWORD access;
    DWORD share;
};

// Share modes of the open handles per file, as Windows enforces them between opens.
struct ShareTable {
    std::mutex mutex;
    // Each pointer leads to the mode inside a live FileObject, so the object must remove its entry
    // before it dies. A file opened several times has several entries under one key.
    std::multimap<FileKey, const OpenMode*> opens;
};

// Never destroyed, so that a handle closed while static objects go away still finds the table and
// its mutex.
ShareTable& Shares() {
    static auto* table = new ShareTable;
    return *table;
}

// Checked both ways: each side's share mode must permit the other's access. A handle that shares
// only reading refuses a later open for writing, and a new open that shares only reading is
// refused while a writer is there.
bool Compatible(const OpenMode& a, const OpenMode& b) {
    auto permits = [](const OpenMode& holder, const OpenMode& other) {
        if ((other.access & GENERIC_READ) && !(holder.share & FILE_SHARE_READ)) return false;
        if ((other.access & GENERIC_WRITE) && !(holder.share & FILE_SHARE_WRITE)) return false;
        return true;
    };
    return permits(a, b) && permits(b, a);
}

struct FileObject final : KernelObject {
    int fd = -1;
    FileKey key{};
    OpenMode mode{};

    // The entry is found by its address, since other opens of the file have the same key. It goes
    // before the descriptor closes: until then the inode number cannot pass to another file.
    ~FileObject() override {
        {
            ShareTable& table = Shares();
            std::lock_guard lock(table.mutex);
            auto [begin, end] = table.opens.equal_range(key);
            for (auto it = begin; it != end; ++it)
                if (it->second == &mode) {
                    table.opens.erase(it);
                    break;
                }
        }
        if (fd >= 0) close(fd);
    }

    DWORD Wait(DWORD) override { return WAIT_OBJECT_0; }
};

// "/a/b" gives "/a"; "/a" gives "/".
std::string ParentOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

DWORD ErrorOfErrno(int error, const std::string& hostPath) {
    switch (error) {
        // Windows tells a missing file from a missing folder, while ENOENT covers both, so the
        // parent is looked at.
        case ENOENT: return IsDirectory(ParentOf(hostPath)) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
        case ENOTDIR: return ERROR_PATH_NOT_FOUND;
        case EEXIST: return ERROR_FILE_EXISTS;
        case ENAMETOOLONG: return ERROR_INVALID_NAME;
        default: return ERROR_ACCESS_DENIED;
    }
}

HANDLE Fail(DWORD error) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
}

// "\\?\E:\file" is a file path with the long-path prefix.
std::string_view WithoutLongPrefix(std::string_view path) {
    // Something must follow the colon: "\\?\E:\file" becomes "E:\file", while a bare "\\?\E:" has
    // just 6 characters and stays as it is.
    if (path.size() > 6 && path.substr(0, 4) == "\\\\?\\" && path[5] == ':') return path.substr(4);
    return path;
}

HANDLE OpenFile(const std::string& windowsPath, DWORD access, DWORD share, DWORD disposition) {
    if (storage::IsDevicePath(windowsPath)) {
        DWORD error = ERROR_FILE_NOT_FOUND;
        std::shared_ptr<storage::DeviceObject> device = storage::OpenDevice(windowsPath, &error);
        if (!device) return Fail(error);
        SetLastError(ERROR_SUCCESS);
        return AdoptKernelObject(std::move(device));
    }
    std::string windows(WithoutLongPrefix(windowsPath));
    storage::EnsureDriveResolver();
    if (windows.empty()) return Fail(ERROR_PATH_NOT_FOUND);
    std::string host = MapPath(windows);
    if (host.empty()) return Fail(ERROR_PATH_NOT_FOUND);
    // A folder cannot be opened as a file and gives access denied; a trailing slash on anything
    // else is an invalid name.
    if (windows.back() == '\\' || windows.back() == '/' || IsDirectory(host))
        return Fail(IsDirectory(host) ? ERROR_ACCESS_DENIED : ERROR_INVALID_NAME);
    if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) return Fail(ERROR_INVALID_PARAMETER);
    if (disposition == TRUNCATE_EXISTING && !(access & GENERIC_WRITE)) return Fail(ERROR_INVALID_PARAMETER);

    int flags = O_CLOEXEC;
    if ((access & GENERIC_READ) && (access & GENERIC_WRITE)) flags |= O_RDWR;
    else if (access & GENERIC_WRITE) flags |= O_WRONLY;
    else flags |= O_RDONLY;

    bool creates = disposition == CREATE_NEW || disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;
    bool existed = true;
    int fd = -1;
    if (creates) {
        // O_EXCL makes the host tell, in one step, whether this call created the file. If it was
        // there already, CREATE_NEW fails and the other two go on to the plain open below.
        fd = open(host.c_str(), flags | O_CREAT | O_EXCL, 0644);
        existed = fd < 0 && errno == EEXIST;
        if (fd < 0 && (!existed || disposition == CREATE_NEW)) return Fail(ErrorOfErrno(errno, host));
    }
    // Truncation waits for the share check: a refused open must not empty the file.
    if (fd < 0) fd = open(host.c_str(), flags);
    if (fd < 0) return Fail(ErrorOfErrno(errno, host));

    struct stat st {};
    fstat(fd, &st);
    auto file = std::make_shared<FileObject>();
    // From here the object owns the descriptor, so each early return below closes it.
    file->fd = fd;
    // Device and inode identify the file itself, so opens through different paths or hard links
    // still meet in the table.
    file->key = {st.st_dev, st.st_ino};
    file->mode = {access, share};
    {
        ShareTable& table = Shares();
        // Check and registration share one lock, or two conflicting opens could both pass. The
        // lock must be released before file is destroyed, because the destructor takes the same
        // mutex.
        std::lock_guard lock(table.mutex);
        auto [begin, end] = table.opens.equal_range(file->key);
        for (auto it = begin; it != end; ++it)
            if (!Compatible(*it->second, file->mode)) {
                file->key = {};  // never registered
                return Fail(ERROR_SHARING_VIOLATION);
            }
        table.opens.emplace(file->key, &file->mode);
    }
    if (existed && (disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING) && ftruncate(fd, 0) != 0)
        return Fail(ErrorOfErrno(errno, host));
    // ERROR_ALREADY_EXISTS accompanies a successful open here: the caller gets a valid handle and
    // learns that the file was not new.
    SetLastError(existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                         : ERROR_SUCCESS);
    return AdoptKernelObject(std::move(file));
}

bool DeleteHostFile(const std::string& windows) {
    storage::EnsureDriveResolver();
    std::string host = windows.empty() ? std::string() : MapPath(WithoutLongPrefix(windows));
    if (host.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    struct stat st {};
    // lstat does not follow a symbolic link, in keeping with unlink, which removes the link and
    // not its target.
    if (lstat(host.c_str(), &st) != 0) {
        SetLastError(ErrorOfErrno(errno, host));
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    {
        ShareTable& table = Shares();
        std::lock_guard lock(table.mutex);
        auto [begin, end] = table.opens.equal_range({st.st_dev, st.st_ino});
        // One open handle that does not share deletion is enough to refuse, whatever access it
        // has.
        for (auto it = begin; it != end; ++it)
            if (!(it->second->share & FILE_SHARE_DELETE)) {
                SetLastError(ERROR_SHARING_VIOLATION);
                return false;
            }
    }
    if (unlink(host.c_str()) != 0) {
        SetLastError(ErrorOfErrno(errno, host));
        return false;
    }
    return true;
}

// The returned reference keeps the descriptor open during a read or write, even if another thread
// closes the handle meanwhile. A device handle gets a different error from one of another kind.
std::shared_ptr<FileObject> FileOf(HANDLE handle) {
    std::shared_ptr<KernelObject> object = LookUpKernelObject(handle);
    if (!object) return nullptr;
    auto file = std::dynamic_pointer_cast<FileObject>(object);
    if (!file)
        SetLastError(std::dynamic_pointer_cast<storage::DeviceObject>(object) ? ERROR_INVALID_FUNCTION
                                                                              : ERROR_INVALID_HANDLE);
    return file;
}

}  // namespace

// The unnamed parameters, among them the flags and attributes, have no effect.
HANDLE CreateFileA(const char* path, DWORD access, DWORD share, void*, DWORD disposition, DWORD, HANDLE) {
    if (!path) return Fail(ERROR_INVALID_PARAMETER);
    return OpenFile(AnsiToUtf8(path), access, share, disposition);
}

HANDLE CreateFileW(const char16_t* path, DWORD access, DWORD share, void*, DWORD disposition, DWORD, HANDLE) {
    if (!path) return Fail(ERROR_INVALID_PARAMETER);
    return OpenFile(ToUtf8Replacing(path), access, share, disposition);
}

// Loops until the buffer is full or the file ends. Reaching the end is a success: asking for 100
// bytes with 40 left returns true and 40, and the next call true and 0.
bool ReadFile(HANDLE handle, void* buffer, DWORD bytesToRead, DWORD* bytesRead, void* overlapped) {
    if (bytesRead) *bytesRead = 0;
    std::shared_ptr<FileObject> file = FileOf(handle);
    if (!file) return false;
    if (overlapped || (!buffer && bytesToRead)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (!(file->mode.access & GENERIC_READ)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    DWORD total = 0;
    while (total < bytesToRead) {
        ssize_t n = read(file->fd, static_cast<char*>(buffer) + total, bytesToRead - total);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            SetLastError(ERROR_ACCESS_DENIED);
            return false;
        }
        if (n == 0) break;
        total += static_cast<DWORD>(n);
    }
    if (bytesRead) *bytesRead = total;
    return true;
}

bool WriteFile(HANDLE handle, const void* buffer, DWORD bytesToWrite, DWORD* bytesWritten, void* overlapped) {
    if (bytesWritten) *bytesWritten = 0;
    std::shared_ptr<FileObject> file = FileOf(handle);
    if (!file) return false;
    if (overlapped || (!buffer && bytesToWrite)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (!(file->mode.access & GENERIC_WRITE)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    DWORD total = 0;
    while (total < bytesToWrite) {
        ssize_t n = write(file->fd, static_cast<const char*>(buffer) + total, bytesToWrite - total);
        if (n < 0 && errno == EINTR) continue;
        // A write that returns 0 counts as a failure, or the loop could spin without progress.
        if (n <= 0) {
            SetLastError(n < 0 && errno == ENOSPC ? ERROR_DISK_FULL : ERROR_ACCESS_DENIED);
            // Unlike a failed read, which leaves the count at 0, a failed write reports the bytes
            // already written.
            if (bytesWritten) *bytesWritten = total;
            return false;
        }
        total += static_cast<DWORD>(n);
    }
    if (bytesWritten) *bytesWritten = total;
    return true;
}

bool DeleteFileA(const char* path) {
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return DeleteHostFile(AnsiToUtf8(path));
}

bool DeleteFileW(const char16_t* path) {
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return DeleteHostFile(ToUtf8Replacing(path));
}

}  // namespace plat
