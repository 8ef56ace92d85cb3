// Finding and opening drives, their records, the failed-password count and the USB reset.

#include <cstring>
#include <mutex>
#include <vector>

#include "device/ovFPDll.h"
#include "sdk/SdkSupport.h"
#include "sim/Devices.h"
#include "sim/MachineRules.h"
#include "sim/MachineStore.h"

namespace {

// What vsRefreshDeviceList saw; vsGetADeviceFromDeviceList hands out its records.
struct DeviceList {
    // Held by vsRefreshDeviceList while it replaces records and by vsGetADeviceFromDeviceList
    // while it copies one out, so a reader on another thread never meets a half-replaced vector.
    std::mutex mutex;
    std::vector<_deviceConnectInfo> records;
};

// Created on first use and never deleted: no destructor runs at process exit, so a late call still
// finds a live mutex and vector.
DeviceList& List() {
    static auto* list = new DeviceList;
    return *list;
}

// A type-4 drive that is unlocked yields three entries: kind 1 with the device path, then kind 2
// for the public and kind 2 for the private volume. Locked, it yields two; a drive of another type
// yields one.
_deviceConnectInfo RecordOf(const sim::Drive& d) {
    _deviceConnectInfo info;
    // Must come before the first add, which takes its slot from entryCount; unused entries and
    // paths passed empty also rely on it.
    std::memset(&info, 0, sizeof info);
    info.accessoryType = d.accessoryType;
    auto add = [&info](int kind, const std::string& devicePath, const std::string& volumePath) {
        _deviceConnectEntry& e = info.entries[info.entryCount++];
        e.kind = kind;
        sdk::CopyText(e.devicePath, sizeof e.devicePath, devicePath);
        sdk::CopyText(e.volumePath, sizeof e.volumePath, volumePath);
    };
    add(1, sim::DevicePath(d), {});
    // Type-1 drives name no volumes; the client takes their path from vsInitFP.
    if (d.accessoryType == 4) {
        add(2, {}, sim::VolumePath(d.publicVolume));
        // The private volume is listed only while unlocked, so a list taken before an unlock lacks
        // it until the next vsRefreshDeviceList.
        if (d.unlocked) add(2, {}, sim::VolumePath(d.privateVolume));
    }
    return info;
}

}  // namespace

extern "C" {

int vsRefreshDeviceList() {
    if (auto f = sdk::Fault(__func__)) return static_cast<int>(f->result);
    std::shared_ptr<const sim::Machine> m = sdk::CallMachine();
    if (!m) return SDK_NOT_READY;
    // Built in a local vector before the lock is taken, so the mutex is held only for the swap.
    // The early returns above leave the previous list in place.
    std::vector<_deviceConnectInfo> records;
    // Detached drives are skipped, so an index counts attached drives only: with the first and
    // third of three attached, the third gets index 1 and the call returns 2.
    for (const sim::Drive& d : m->drives)
        if (d.attached) records.push_back(RecordOf(d));
    std::lock_guard lock(List().mutex);
    List().records = std::move(records);
    return static_cast<int>(List().records.size());
}

// Answers from the last refresh, not from the current machine, so a drive pulled out since then is
// still handed out. The signed char index reaches records 0 to 127.
int vsGetADeviceFromDeviceList(signed char index, _deviceConnectInfo* info) {
    if (auto f = sdk::Fault(__func__)) {
        if (auto type = sdk::NumberOutput(*f, "type"); type && info) info->accessoryType = static_cast<int>(*type);
        return static_cast<int>(f->result);
    }
    if (!info) return SDK_INVALID_PARAMETER;
    std::lock_guard lock(List().mutex);
    if (index < 0 || static_cast<size_t>(index) >= List().records.size()) return SDK_INVALID_PARAMETER;
    std::memcpy(info, &List().records[static_cast<size_t>(index)], sizeof *info);
    return SDK_OK;
}

int vsIsPublicRegion(const char* volumePath) {
    if (auto f = sdk::Fault(__func__)) return static_cast<int>(f->result);
    std::shared_ptr<const sim::Machine> m = sdk::CallMachine();
    if (!volumePath || !m) return 0;
    if (const sim::Volume* v = sim::VolumeOfPath(*m, volumePath)) {
        // Compares addresses, not paths: v points into the same snapshot m that is walked here,
        // which m keeps alive. A volume that is no drive's public one, such as a private volume,
        // gives 0.
        for (const sim::Drive& d : m->drives)
            if (v == &d.publicVolume) return 1;
        return 0;
    }
    // A drive's device path names the disk that holds its public volume.
    const sim::Drive* d = sim::DriveOfPath(*m, volumePath);
    return d && d->attached ? 1 : 0;
}

int vsOpenSDKLog() {
    if (auto f = sdk::Fault(__func__)) return static_cast<int>(f->result);
    return SDK_OK;
}

// Returns 1 or 0, not an SDK code. The path is both input and output and must have room for 256
// bytes: empty picks the first attached drive of the type and receives its device path, otherwise
// it must name an attached drive of that type.
unsigned char vsInitFP(_accessory_type type, char* path, int64_t* capacity) {
    if (auto f = sdk::Fault(__func__)) {
        if (auto p = sdk::Output(*f, "path"); p && path) sdk::CopyText(path, 256, *p);
        if (auto c = sdk::NumberOutput(*f, "capacity"); c && capacity) *capacity = *c;
        return static_cast<unsigned char>(f->result);
    }
    std::shared_ptr<const sim::Machine> m = sdk::CallMachine();
    if (!path || !m) return 0;
    const sim::Drive* drive = nullptr;
    if (path[0] == '\0') {
        for (const sim::Drive& d : m->drives) {
            if (d.attached && d.accessoryType == type) {
                drive = &d;
                break;
            }
        }
    } else {
        drive = sim::DriveOfPath(*m, std::string(path, strnlen(path, 256)));
    }
    if (!drive || !drive->attached || drive->accessoryType != type) return 0;
    if (path[0] == '\0') sdk::CopyText(path, 256, sim::DevicePath(*drive));
    if (capacity) *capacity = drive->capacity;
    // vsGetNumber takes no path and reads the drive remembered here. A call that failed above
    // leaves the earlier choice standing.
    sdk::SetOpenedDrive(drive->identity);
    return 1;
}

int64_t vsGetDiskCapacity(const char* path) {
    if (auto f = sdk::Fault(__func__)) return f->result;
    int64_t capacity = 0;
    int r = sdk::ReadDrive(path, [&](const sim::Machine&, const sim::Drive& d) {
        capacity = d.capacity;
        return SDK_OK;
    });
    // Capacity and error code share the return value; a failed read gives the code in place of a
    // size.
    return r == SDK_OK ? capacity : r;
}

int vsGetDevicInfo(const char* path, _device_infomation* info) {
    if (auto f = sdk::Fault(__func__)) {
        if (info) {
            if (auto v = sdk::Output(*f, "model")) sdk::CopyText(info->model, sizeof info->model, *v);
            if (auto v = sdk::Output(*f, "vendor")) sdk::CopyText(info->vendor, sizeof info->vendor, *v);
            if (auto v = sdk::Output(*f, "identity")) sdk::CopyText(info->identity, sizeof info->identity, *v);
        }
        return static_cast<int>(f->result);
    }
    if (!info) return SDK_INVALID_PARAMETER;
    return sdk::ReadDrive(path, [&](const sim::Machine&, const sim::Drive& d) {
        // Cleared inside the callback, so the caller's structure stays untouched when no drive is
        // read.
        std::memset(info, 0, sizeof *info);
        sdk::CopyText(info->model, sizeof info->model, d.model);
        sdk::CopyText(info->vendor, sizeof info->vendor, d.vendor);
        sdk::CopyText(info->identity, sizeof info->identity, d.identity);
        return SDK_OK;
    });
}

int vsGetDeviceBaseInfo(const char* path, _device_base_infomation* info) {
    if (auto f = sdk::Fault(__func__)) {
        if (auto v = sdk::Output(*f, "identity"); v && info) sdk::CopyText(info->identity, sizeof info->identity, *v);
        return static_cast<int>(f->result);
    }
    if (!info) return SDK_INVALID_PARAMETER;
    return sdk::ReadDrive(path, [&](const sim::Machine&, const sim::Drive& d) {
        std::memset(info, 0, sizeof *info);
        sdk::CopyText(info->identity, sizeof info->identity, d.identity);
        return SDK_OK;
    });
}

int vsGetNumber(unsigned char* count) {
    if (auto f = sdk::Fault(__func__)) {
        if (auto v = sdk::NumberOutput(*f, "count"); v && count) *count = static_cast<unsigned char>(*v);
        return static_cast<int>(f->result);
    }
    std::shared_ptr<const sim::Machine> m = sdk::CallMachine();
    if (!count) return SDK_INVALID_PARAMETER;
    // Needs an earlier successful vsInitFP. The identity is looked up again in the current
    // machine, so a drive that has been detached since gives SDK_NO_DEVICE.
    std::string opened = sdk::OpenedDrive();
    if (opened.empty()) return SDK_NO_DEVICE;
    if (!m) return SDK_NOT_READY;
    const sim::Drive* d = m->FindDrive(opened);
    if (!d || !d->attached) return SDK_NO_DEVICE;
    *count = d->failCount;
    return SDK_OK;
}

int vsModifyNumber(const char* path, unsigned char count) {
    if (auto f = sdk::Fault(__func__)) return static_cast<int>(f->result);
    return sdk::ChangeDrive(path, [&](sim::Machine&, sim::Drive& d, bool&) {
        // Stores the given count outright rather than adding to it, so passing 0 clears the
        // failures.
        d.failCount = count;
        return SDK_OK;
    });
}

int vsGetEncryptState(const char* path, signed char& state) {
    if (auto f = sdk::Fault(__func__)) {
        if (auto v = sdk::NumberOutput(*f, "state")) state = static_cast<signed char>(*v);
        return static_cast<int>(f->result);
    }
    return sdk::ReadDrive(path, [&](const sim::Machine&, const sim::Drive& d) {
        // 1 means unlocked and 0 locked; state is not written when the drive cannot be read.
        state = d.unlocked ? 1 : 0;
        return SDK_OK;
    });
}

int vsHasPassword(const char* path) {
    if (auto f = sdk::Fault(__func__)) return static_cast<int>(f->result);
    return sdk::ReadDrive(path, [](const sim::Machine&, const sim::Drive& d) { return d.password.empty() ? 0 : 1; });
}

int vsResetUSB(const char* path) {
    if (auto f = sdk::Fault(__func__)) return static_cast<int>(f->result);
    // The path is resolved to an identity first, and the reset runs only after ReadDrive has
    // returned. An unreadable drive and a failed reset both give 0.
    std::string identity;
    if (sdk::ReadDrive(path, [&](const sim::Machine&, const sim::Drive& d) {
            identity = d.identity;
            return SDK_OK;
        }) != SDK_OK)
        return 0;
    return sim::ResetDrive(identity).ok() ? 1 : 0;
}

}  // extern "C"
