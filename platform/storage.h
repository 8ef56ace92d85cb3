#pragma once
// Volumes of the simulated machine: logical drives, drive types, free space and the
// storage query that names the disk a volume or drive path lives on.
//
// Drive C: is the fixed system disk. Volumes of attached drives and sticks carry the
// letters the simulated machine gave them (D: upwards); a volume without a letter (the
// locked private partition, an unscanned new partition) is no logical drive. Z: (the
// native root) is never one either.

#include <cstdint>

#include "platform/files.h"

namespace plat {

constexpr DWORD ERROR_UNRECOGNIZED_VOLUME = 1005;

constexpr UINT DRIVE_UNKNOWN = 0;
constexpr UINT DRIVE_NO_ROOT_DIR = 1;
constexpr UINT DRIVE_REMOVABLE = 2;
constexpr UINT DRIVE_FIXED = 3;

// Bit i set: drive 'A' + i exists.
DWORD GetLogicalDrives();

// Of a root "E:\" (or "E:"); DRIVE_NO_ROOT_DIR for a letter without a volume or
// anything that is no root.
UINT GetDriveTypeA(const char* rootPath);

constexpr DWORD IOCTL_STORAGE_GET_DEVICE_NUMBER = 0x002D1080;
constexpr DWORD FILE_DEVICE_DISK = 0x00000007;

// The answer to IOCTL_STORAGE_GET_DEVICE_NUMBER, 12 bytes.
struct STORAGE_DEVICE_NUMBER {
    DWORD DeviceType;       // FILE_DEVICE_DISK
    DWORD DeviceNumber;     // the disk: equal for every volume of one drive
    DWORD PartitionNumber;  // 1 upwards for a volume; 0 for the disk itself
};
static_assert(sizeof(STORAGE_DEVICE_NUMBER) == 12);

// Only IOCTL_STORAGE_GET_DEVICE_NUMBER is known, on a handle that CreateFile opened on a
// volume or drive path (else ERROR_INVALID_FUNCTION). An output buffer under 12 bytes
// fails with ERROR_INSUFFICIENT_BUFFER. A volume whose drive was pulled out meanwhile
// fails with ERROR_NOT_READY. The overlapped argument must be null.
bool DeviceIoControl(HANDLE device, DWORD controlCode, void* inBuffer, DWORD inSize, void* outBuffer, DWORD outSize,
                     DWORD* bytesReturned, void* overlapped);

// Of a lettered volume, given as "E:", "E:\" or any folder on it; null outputs are
// skipped. The simulated volume's size, and that less the bytes its files hold. A letter
// without a volume (or a missing folder) fails with ERROR_PATH_NOT_FOUND, a volume that
// is not formatted with ERROR_UNRECOGNIZED_VOLUME.
bool GetDiskFreeSpaceExA(const char* directory, uint64_t* freeBytesToCaller, uint64_t* totalBytes,
                         uint64_t* totalFreeBytes);

// Installs the letter resolver behind plat::MapPath, so that removable letters map onto
// the simulated volumes' folders. The storage calls above install it themselves; a
// process that maps paths before touching storage calls this first.
void InstallStorageDriveResolver();

}  // namespace plat
