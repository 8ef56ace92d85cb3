/*
 * Presents the simulated disks and volumes through the Windows drive, device and free space calls.
 * Drive letters are looked up in the simulation on each call, so nothing here caches which volume
 * a letter stands for. OpenDevice records a simulated path in the device object, and
 * DeviceIoControl later resolves that path again to report the current disk and partition. The
 * drive resolver gives MapPath the host folder of a letter and must be installed before such paths
 * are mapped.
 */
#include <sys/stat.h>

#include <mutex>
#include <optional>
#include <string>

#include "platform/host.h"
#include "platform/linux/storage/device_handle.h"
#include "platform/storage.h"
#include "platform/utf8.h"
#include "sim/Storage.h"

namespace plat {
namespace {

// The 0 for anything but an ASCII letter doubles as a test: callers use the result as a condition.
char UpperLetter(char c) {
    if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
    return c >= 'A' && c <= 'Z' ? c : 0;
}

// The letter of "E:", "E:\" or "E:/"; 0 for anything else.
char LetterOfRoot(std::string_view root) {
    if (root.size() < 2 || root[1] != ':') return 0;
    // A longer path such as "E:\dir" gives 0, which is how GetDiskFreeSpaceExA notices that there
    // is a directory to check.
    if (root.size() > 3 || (root.size() == 3 && root[2] != '\\' && root[2] != '/')) return 0;
    return UpperLetter(root[0]);
}

}  // namespace

namespace storage {

// Call this before MapPath wherever a path may lie on a simulated drive. Repeated calls do
// nothing, and a thread arriving during the first call waits until the resolver is in place.
void EnsureDriveResolver() {
    static std::once_flag once;
    std::call_once(once, [] { InstallStorageDriveResolver(); });
}

bool IsDevicePath(std::string_view path) {
    if (path.size() < 4 || path[0] != '\\' || path[1] != '\\' || path[3] != '\\') return false;
    if (path[2] == '.') return true;
    if (path[2] != '?') return false;
    // "\\?\C:\x" is an ordinary file path in its long form, so it is not a device. "\\?\C:" lacks
    // the backslash after the colon and does count as one.
    bool longFilePath = path.size() >= 7 && UpperLetter(path[4]) && path[5] == ':' && path[6] == '\\';
    return !longFilePath;
}

// On failure the result is null and the reason is in *error, so error must not be null; on success
// it is left alone.
std::shared_ptr<DeviceObject> OpenDevice(std::string_view path, DWORD* error) {
    auto device = std::make_shared<DeviceObject>();
    // Exactly the form "\\.\E:", which names a volume by its letter. Other paths go to DiskOfPath
    // as they stand.
    if (path.size() == 6 && path.substr(0, 4) == "\\\\.\\" && path[5] == ':' && UpperLetter(path[4])) {
        std::optional<sim::LogicalVolume> volume = sim::VolumeOfLetter(UpperLetter(path[4]), sim::FreeSpace::Skipped);
        if (!volume) {
            *error = ERROR_FILE_NOT_FOUND;
            return nullptr;
        }
        // Keeps the volume's own path and not the letter, so that DeviceIoControl can find the
        // disk again from it.
        device->simPath = volume->volumePath;
        device->diskNumber = static_cast<DWORD>(volume->disk);
        device->partitionNumber = static_cast<DWORD>(volume->partition);
        return device;
    }
    std::optional<sim::DiskLocation> location = sim::DiskOfPath(std::string(path));
    if (!location) {
        *error = ERROR_FILE_NOT_FOUND;
        return nullptr;
    }
    device->simPath = std::string(path);
    device->diskNumber = static_cast<DWORD>(location->disk);
    device->partitionNumber = static_cast<DWORD>(location->partition);
    return device;
}

}  // namespace storage

void InstallStorageDriveResolver() {
    SetDriveResolver([](char letter) -> std::string {
        std::optional<sim::LogicalVolume> volume = sim::VolumeOfLetter(letter, sim::FreeSpace::Skipped);
        // An empty string tells the resolver's caller that the letter has no volume.
        return volume ? volume->folder : std::string();
    });
}

DWORD GetLogicalDrives() {
    DWORD mask = 0;
    for (const sim::LogicalVolume& volume : sim::LogicalVolumes(sim::FreeSpace::Skipped)) {
        char letter = UpperLetter(volume.letter);
        // Bit 0 is A, so a volume at E sets bit 4, 0x10. A volume without a valid letter is
        // skipped, which also keeps the shift count in range. Z is left out here and refused by
        // GetDriveTypeA and GetDiskFreeSpaceExA too, so the three agree.
        if (letter && letter != 'Z') mask |= DWORD{1} << (letter - 'A');
    }
    SetLastError(ERROR_SUCCESS);
    return mask;
}

UINT GetDriveTypeA(const char* rootPath) {
    // A null path asks about drive C, while a path that is not a plain root gives
    // DRIVE_NO_ROOT_DIR.
    char letter = rootPath ? LetterOfRoot(rootPath) : 'C';
    if (!letter || letter == 'Z') return DRIVE_NO_ROOT_DIR;
    std::optional<sim::LogicalVolume> volume = sim::VolumeOfLetter(letter, sim::FreeSpace::Skipped);
    if (!volume) return DRIVE_NO_ROOT_DIR;
    return volume->type == sim::DriveType::Fixed ? DRIVE_FIXED : DRIVE_REMOVABLE;
}

bool DeviceIoControl(HANDLE handle, DWORD controlCode, void*, DWORD, void* outBuffer, DWORD outSize,
                     DWORD* bytesReturned, void* overlapped) {
    // Cleared first, so each failure below reports zero bytes.
    if (bytesReturned) *bytesReturned = 0;
    std::shared_ptr<KernelObject> object = LookUpKernelObject(handle);
    if (!object) return false;
    auto device = std::dynamic_pointer_cast<storage::DeviceObject>(object);
    if (!device || controlCode != IOCTL_STORAGE_GET_DEVICE_NUMBER) {
        SetLastError(ERROR_INVALID_FUNCTION);
        return false;
    }
    if (overlapped) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (!outBuffer || outSize < sizeof(STORAGE_DEVICE_NUMBER)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    // The handle outlives the device; the disk it named may be gone or renumbered.
    STORAGE_DEVICE_NUMBER answer{FILE_DEVICE_DISK, device->diskNumber, device->partitionNumber};
    // The numbers stored at opening serve only a device without a simulated path; otherwise they
    // are replaced by the present ones, or the call fails with ERROR_NOT_READY.
    if (!device->simPath.empty()) {
        std::optional<sim::DiskLocation> location = sim::DiskOfPath(device->simPath);
        if (!location) {
            SetLastError(ERROR_NOT_READY);
            return false;
        }
        answer.DeviceNumber = static_cast<DWORD>(location->disk);
        answer.PartitionNumber = static_cast<DWORD>(location->partition);
    }
    *static_cast<STORAGE_DEVICE_NUMBER*>(outBuffer) = answer;
    if (bytesReturned) *bytesReturned = sizeof(STORAGE_DEVICE_NUMBER);
    SetLastError(ERROR_SUCCESS);
    return true;
}

bool GetDiskFreeSpaceExA(const char* directory, uint64_t* freeBytesToCaller, uint64_t* totalBytes,
                         uint64_t* totalFreeBytes) {
    std::string path = directory ? AnsiToUtf8(directory) : std::string("C:\\");
    char letter = path.size() >= 2 && path[1] == ':' ? UpperLetter(path[0]) : 0;
    std::optional<sim::LogicalVolume> volume;
    // The one lookup that does not skip the free space, since the byte counts are needed below.
    if (letter && letter != 'Z') volume = sim::VolumeOfLetter(letter);
    if (!volume) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    // A root needs no check beyond its volume. A deeper path must exist on the host and be a
    // directory; a plain file gives ERROR_DIRECTORY.
    if (!LetterOfRoot(path)) {
        storage::EnsureDriveResolver();
        std::string host = MapPath(path);
        struct stat st {};
        bool exists = !host.empty() && stat(host.c_str(), &st) == 0;
        if (!exists || !S_ISDIR(st.st_mode)) {
            SetLastError(exists ? ERROR_DIRECTORY : ERROR_PATH_NOT_FOUND);
            return false;
        }
    }
    if (!volume->formatted) {
        SetLastError(ERROR_UNRECOGNIZED_VOLUME);
        return false;
    }
    // A negative count becomes 0 instead of wrapping to a huge unsigned number.
    auto bytes = [](int64_t n) { return n > 0 ? static_cast<uint64_t>(n) : uint64_t{0}; };
    if (freeBytesToCaller) *freeBytesToCaller = bytes(volume->freeBytes);
    if (totalBytes) *totalBytes = bytes(volume->totalBytes);
    if (totalFreeBytes) *totalFreeBytes = bytes(volume->freeBytes);
    SetLastError(ERROR_SUCCESS);
    return true;
}

}  // namespace plat
