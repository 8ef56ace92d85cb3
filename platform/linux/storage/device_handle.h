#pragma once
// Handles that CreateFile opens on volumes and disks rather than files.

#include <memory>
#include <string>
#include <string_view>

#include "platform/linux/kernel_object.h"

namespace plat::storage {

struct DeviceObject final : KernelObject {
    // The drive or volume path the simulated machine knows it by; empty for C:, which
    // never goes away.
    std::string simPath;
    DWORD diskNumber = 0;
    DWORD partitionNumber = 0;

    DWORD Wait(DWORD) override { return WAIT_OBJECT_0; }
};

// "\\.\E:" and the drive's own device and volume paths. Null with *error set when the
// path names nothing that is attached now.
std::shared_ptr<DeviceObject> OpenDevice(std::string_view utf8Path, DWORD* error);

// Paths of the forms "\\.\..." and "\\?\..." other than "\\?\E:\file".
bool IsDevicePath(std::string_view path);

// Installs the letter resolver once; every storage call that maps a path runs it first.
void EnsureDriveResolver();

}  // namespace plat::storage
