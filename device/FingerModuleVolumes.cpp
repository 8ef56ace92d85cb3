/*
 * Finds the drive letters that belong to the secure drive and the size of its partitions. A path
 * kept by the handle object is opened and asked for its storage device number, each removable
 * letter is asked for its own, and the letters whose numbers agree form the list. For the public
 * side, a fixed disk number stands in when the SDK does not report the path as public. A null list
 * means no letters: the reopen loop after a reset takes that as the drive not being back yet, and
 * the size queries turn it into 0.
 */
#include <cstdio>
#include <cstring>
#include <new>

#include "app/conversions.h"
#include "app/log.h"
#include "device/FingerModuleHandle.h"
#include "platform/files.h"
#include "platform/kernel_scope.h"
#include "platform/storage.h"

namespace {

// Disk that the drive's volumes report when the SDK does not know the path as public.
constexpr int kFallbackDiskNumber = 1;

// Takes over the handle: the ScopedHandle owns it on both return paths, so callers must not close
// it themselves. The answer is the number of the physical device, which all volumes on one disk
// share, or -1 when the query fails.
int DeviceNumberOfHandle(plat::HANDLE handle) {
    plat::ScopedHandle device(handle);
    plat::STORAGE_DEVICE_NUMBER number{};
    plat::DWORD returned = 0;
    if (!plat::DeviceIoControl(device.get(), plat::IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number, sizeof number,
                               &returned, nullptr)) {
        std::fprintf(stderr, "IOCTL_STORAGE_GET_DEVICE_NUMBER Error: %ld\n", static_cast<long>(plat::GetLastError()));
        return -1;
    }
    return static_cast<int>(number.DeviceNumber);
}

constexpr plat::DWORD kVolumeAccess = plat::GENERIC_READ | plat::GENERIC_WRITE;
// Mounted volumes are already in use by others, so an open that did not share both reading and
// writing could be refused.
constexpr plat::DWORD kVolumeShare = plat::FILE_SHARE_READ | plat::FILE_SHARE_WRITE;

// Only the first letter of the list is measured. A failed query gives 0, the same answer as having
// no letters.
int64_t TotalBytesOfFirstLetter(const char* letters) {
    char root[3] = {letters[0], ':', 0};
    uint64_t toCaller = 0, total = 0, totalFree = 0;
    if (!plat::GetDiskFreeSpaceExA(root, &toCaller, &total, &totalFree)) return 0;
    return static_cast<int64_t>(total);
}

}  // namespace

int CFingerModuleHandle::DeviceNumberOfPath(const char* path) {
    plat::HANDLE device =
        plat::CreateFileA(path, kVolumeAccess, kVolumeShare, nullptr, plat::OPEN_EXISTING, 0, nullptr);
    if (device == plat::INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "CreateFile() Error: %ld\n", static_cast<long>(plat::GetLastError()));
        return -1;
    }
    return DeviceNumberOfHandle(device);
}

int CFingerModuleHandle::DeviceNumberOfLetter(char letter) {
    char16_t path[] = u"\\\\.\\?:";
    // Index 4 is the question mark: for 'E' the path becomes \\.\E:, which opens the volume itself
    // and not its root directory.
    path[4] = static_cast<char16_t>(static_cast<unsigned char>(letter));
    plat::HANDLE device =
        plat::CreateFileW(path, kVolumeAccess, kVolumeShare, nullptr, plat::OPEN_EXISTING, 0, nullptr);
    if (device == plat::INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "CreateFile() Error: %ld\n", static_cast<long>(plat::GetLastError()));
        return -1;
    }
    return DeviceNumberOfHandle(device);
}

// Works in two passes over the drive mask: the first counts matches and clears the bits of other
// letters, the second writes out what is left. With C, D and E present (mask 0x1C) and only E
// matching, the mask ends as 0x10, the count is 1 and the list is "E". Zero matches still leave an
// empty string in the list.
int CFingerModuleHandle::LettersOfDevice(int number, LetterList& list) {
    list.reset();
    plat::DWORD mask = plat::GetLogicalDrives();
    if (mask == 0) return -1;

    int count = 0;
    for (int i = 0; i < 32; ++i) {
        if (!(mask & (plat::DWORD{1} << i))) continue;
        char letter = static_cast<char>('A' + i);
        char root[260];
        FormatToBufferA(root, "%c:\\", letter);
        // The type test comes first, so letters that are not removable are never opened.
        if (plat::GetDriveTypeA(root) == plat::DRIVE_REMOVABLE && DeviceNumberOfLetter(letter) == number) {
            ++count;
        } else {
            mask &= ~(plat::DWORD{1} << i);
        }
    }

    list.reset(new (std::nothrow) char[count + 1]);
    if (!list) return -1;
    int at = 0;
    for (int i = 0; i < 32; ++i) {
        if (mask & (plat::DWORD{1} << i)) list[at++] = static_cast<char>('A' + i);
    }
    list[at] = 0;
    return count;
}

CFingerModuleHandle::LetterList CFingerModuleHandle::LettersOfPath(const char* path) {
    LetterList list;
    // Both -1 and 0 become a null list, so callers need only one test.
    if (LettersOfDevice(DeviceNumberOfPath(path), list) <= 0) list.reset();
    return list;
}

CFingerModuleHandle::LetterList CFingerModuleHandle::GetPrivateLetters() {
    LOG_LINE("GetPrivateLetters Begin..");
    LetterList list = LettersOfPath(m_szPrivatePath);
    LOG_FORMAT("buf:%s", list ? list.get() : "(null)");
    LOG_LINE("GetPrivateLetters end");
    return list;
}

CFingerModuleHandle::LetterList CFingerModuleHandle::GetPartitionLettersByVolume() {
    LOG_LINE("GetPartitionLetters Begin..");
    LetterList list;
    int number = vsIsPublicRegion(m_szPublicPath) == 1 ? DeviceNumberOfPath(m_szPublicPath) : kFallbackDiskNumber;
    if (LettersOfDevice(number, list) <= 0) list.reset();
    LOG_FORMAT("buf:%s", list ? list.get() : "(null)");
    LOG_LINE("GetPartitionLetters end");
    return list;
}

CFingerModuleHandle::LetterList CFingerModuleHandle::GetPartitionLettersByDevice() {
    LOG_LINE("GetPartitionLetters Begin..");
    LetterList list;
    int number = vsIsPublicRegion(m_pDriveSymbol) == 1 ? DeviceNumberOfPath(m_pDriveSymbol) : kFallbackDiskNumber;
    if (LettersOfDevice(number, list) <= 0) list.reset();
    LOG_FORMAT("buf:%s", list ? list.get() : "(null)");
    LOG_LINE("GetPartitionLetters end");
    return list;
}

int64_t CFingerModuleHandle::GetPrivateDiskSize() {
    LOG_LINE("GetPrivateDiskSize  Begin...");
    LetterList list = GetPrivateLetters();
    if (!list) return 0;
    int64_t size = TotalBytesOfFirstLetter(list.get());
    LOG_LINE("GetPrivateDiskSize  end");
    return size;
}

// Device-list drives are looked up through their public volume path, other types through the
// device path.
int64_t CFingerModuleHandle::GetPublicDiskSize() {
    LOG_LINE("GetPublicDiskSize  Begin...");
    LetterList list =
        m_nAccessoryType == ACCESSORY_DEVICE_LIST ? GetPartitionLettersByVolume() : GetPartitionLettersByDevice();
    if (!list) return 0;
    int64_t size = TotalBytesOfFirstLetter(list.get());
    LOG_LINE("GetPublicDiskSize  end");
    return size;
}
