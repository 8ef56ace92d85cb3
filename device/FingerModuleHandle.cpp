/*
 * Finds the drive, opens it and decides which page the client starts on. The device-list route
 * first takes the drive's path and type, opens it, then looks up its volumes and sizes; the other
 * route lets the SDK supply the path. Both end by loading the user list, device information and
 * failure count, which AcceptLaunchStatus and the window rely on. Opening must therefore succeed
 * before the launch status is asked for.
 */
#include "device/FingerModuleHandle.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

#include "app/log.h"
#include "app/texts.h"
#include "platform/message_box.h"
#include "platform/secure_zero.h"
#include "platform/time.h"

namespace {

// Kinds of the device list's entries.
constexpr int kEntryDrive = 1;
constexpr int kEntryVolume = 2;
constexpr int kMaxEntries = 3;

bool IsSupportedType(_accessory_type type) { return type == ACCESSORY_SDK_PATH || type == ACCESSORY_DEVICE_LIST; }

// Clamps the SDK's count to the entry array: -1 gives 0 and 7 gives 3.
int EntryCount(const _deviceConnectInfo& info) { return std::min<int>(std::max<int>(info.entryCount, 0), kMaxEntries); }

// Device paths compare as Windows compares them, without regard to case, over the bytes
// CopyPath keeps.
bool IsDriveRecord(const _deviceConnectInfo& info, const char (&drivePath)[256]) {
    // With no drive opened, the empty path must match no record.
    if (drivePath[0] == 0) return false;
    for (int e = 0; e < EntryCount(info); ++e) {
        const _deviceConnectEntry& entry = info.entries[e];
        if (entry.kind == kEntryDrive && strncasecmp(entry.devicePath, drivePath, sizeof drivePath - 1) == 0) {
            return true;
        }
    }
    return false;
}

// Source fields need not be terminated; the target keeps its last byte zero.
void CopyPath(char (&target)[256], const char* source, size_t sourceSize) {
    std::memset(target, 0, sizeof target);
    std::memcpy(target, source, strnlen(source, std::min(sourceSize, sizeof target - 1)));
}

}  // namespace

CFingerModuleHandle::CFingerModuleHandle()
    : m_pDevInfo(std::make_unique<_device_infomation>()), m_hMutex(plat::CreateMutex(nullptr)) {}

// Closing the thread handle neither stops nor awaits the worker, which still uses this object.
// WaitForWorker must have returned true before destruction.
CFingerModuleHandle::~CFingerModuleHandle() {
    plat::SecureZeroMemory(m_szAdminPwd, sizeof m_szAdminPwd);
    if (m_hThread) plat::CloseHandle(m_hThread);
    if (m_hMutex) plat::CloseHandle(m_hMutex);
}

// Returns 0 if at least one path was stored and -1 otherwise, including when the device list is
// empty. The accessory type is taken from each record used, even if none of its entries fits the
// request.
int CFingerModuleHandle::FindDevice(int kind) {
    int count = vsRefreshDeviceList();
    if (count <= 0) return -1;

    // All records are read before any is used, so a second drive stores nothing.
    std::vector<_deviceConnectInfo> records;
    // The SDK takes the index as a signed char, so 127 is the last one that can be asked for.
    for (int index = 0; index < count && index <= 127; ++index) {
        _deviceConnectInfo info;
        // A record the SDK leaves unfilled keeps type 0, which is not a supported type, and is
        // dropped below.
        std::memset(&info, 0, sizeof info);
        vsGetADeviceFromDeviceList(static_cast<signed char>(index), &info);
        if (IsSupportedType(info.accessoryType)) records.push_back(info);
    }
    if (kind == FIND_DRIVE && records.size() > 1) {
        plat::MessageBox(nullptr, LoadLocalText(u"MessageBoxMultiDevice"), u"", plat::MB_OK);
        plat::PostQuitMessage(-1);
        std::exit(-1);
    }
    // Several drives are refused only when the client picks its drive. A path refresh runs
    // while a drive is open, maybe on a worker in the middle of a command, and a drive
    // plugged in since is just another arrival: only the opened drive's volumes count.
    if (kind == FIND_VOLUMES) {
        std::erase_if(records, [this](const _deviceConnectInfo& info) { return !IsDriveRecord(info, m_pDriveSymbol); });
    }

    bool taken = false;
    for (const _deviceConnectInfo& info : records) {
        m_nAccessoryType = info.accessoryType;
        int entries = EntryCount(info);
        for (int e = 0; e < entries; ++e) {
            const _deviceConnectEntry& entry = info.entries[e];
            if (entry.kind == kEntryDrive && kind == FIND_DRIVE) {
                CopyPath(m_pDriveSymbol, entry.devicePath, sizeof entry.devicePath);
                taken = true;
            } else if (entry.kind == kEntryVolume && kind == FIND_VOLUMES) {
                // One byte longer than the field, so a path that fills it completely is still
                // terminated for the SDK call.
                char volume[sizeof entry.volumePath + 1] = {};
                std::memcpy(volume, entry.volumePath, sizeof entry.volumePath);
                if (vsIsPublicRegion(volume) == 1) {
                    CopyPath(m_szPublicPath, volume, sizeof volume);
                    // The marker replaces only a zero. A size already measured survives a path
                    // refresh, and so does the requested private size that a running partition
                    // command keeps in m_llPrivateSize.
                    if (m_llPublicSize == 0) m_llPublicSize = VOLUME_PATH_FOUND;
                    taken = true;
                } else if (vsIsPublicRegion(volume) != 1) {
                    CopyPath(m_szPrivatePath, volume, sizeof volume);
                    if (m_llPrivateSize == 0) m_llPrivateSize = VOLUME_PATH_FOUND;
                    taken = true;
                }
            }
        }
    }
    return taken ? 0 : -1;
}

// Returns false if no drive is found or the SDK cannot open it; the notify window is stored only
// after a successful open.
bool CFingerModuleHandle::InitFromDeviceList(plat::HWND notify, int64_t* capacity) {
    vsOpenSDKLog();
    signed char encryptState = 0;
    if (FindDevice(FIND_DRIVE) != 0) return false;
    if (vsInitFP(m_nAccessoryType, m_pDriveSymbol, capacity) == 0) return false;

    // Zeroed before the volume search, because FindDevice sets its markers only on zero sizes and
    // the test below looks for the marker. The search result is ignored, so a drive without
    // volumes still opens.
    m_llPublicSize = 0;
    m_llPrivateSize = 0;
    m_llCapacity = 0;
    FindDevice(FIND_VOLUMES);
    vsGetEncryptState(m_szPublicPath, encryptState);

    if (m_llPublicSize == VOLUME_PATH_FOUND) {
        // A drive whose only volume reads as public has its private partition there.
        if (m_llPrivateSize == 0 && encryptState != -1 && m_szPublicPath[0] != 0) {
            std::memcpy(m_szPrivatePath, m_szPublicPath, sizeof m_szPrivatePath);
            std::memset(m_szPublicPath, 0, sizeof m_szPublicPath);
        }
        // Replaces the marker 1 with the measured size. The capacity started from 0, so on this
        // route it equals the public size, or stays 0 if no public volume was found.
        int64_t size = GetPublicDiskSize();
        m_llCapacity += size;
        m_llPublicSize = size;
    }

    m_hNotifyWnd = notify;
    RefreshUserList();
    vsGetDevicInfo(m_pDriveSymbol, m_pDevInfo.get());
    vsGetNumber(&m_nFailCount);
    return true;
}

// The caller must have set m_nAccessoryType, since no device list is read here. Volume paths and
// sizes are left alone, and the capacity is asked from the SDK directly.
bool CFingerModuleHandle::InitFromSdkPath(plat::HWND notify, int64_t* capacity) {
    vsOpenSDKLog();
    std::memset(m_pDriveSymbol, 0, sizeof m_pDriveSymbol);
    if (vsInitFP(m_nAccessoryType, m_pDriveSymbol, capacity) == 0) return false;
    m_llCapacity = vsGetDiskCapacity(m_pDriveSymbol);

    m_hNotifyWnd = notify;
    RefreshUserList();
    vsGetDevicInfo(m_pDriveSymbol, m_pDevInfo.get());
    vsGetNumber(&m_nFailCount);
    return true;
}

// Asks up to five times, sleeping one second after each negative answer, so it can block its
// caller for about five seconds. If the fifth answer is still negative, the drive is treated as
// having a password: the result is then a login page, never registration.
int CFingerModuleHandle::AcceptLaunchStatus() {
    int r = 0;
    for (int attempt = 0; attempt < 5; ++attempt) {
        r = vsHasPassword(m_pDriveSymbol);
        if (r >= 0) break;
        LOG_FORMAT("vsHasPassword[%ds] ErrorCode: %d", attempt, r);
        LOG_LINE("Sleep 1s");
        plat::Sleep(1000);
    }
    if (r == 0) return LAUNCH_UNREGISTERED;
    // Relies on the user list loaded while opening; it is not refreshed here.
    return m_vecUsers.empty() ? LAUNCH_NO_FINGERPRINT : LAUNCH_ENROLLED;
}
