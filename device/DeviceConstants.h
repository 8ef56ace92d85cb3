#pragma once
// Values the device service and the window share beside its messages: the drives it
// serves, how it looks for them, what it finds at launch, the markers its members hold,
// and the states the window shows a fingerprint check in.

#include <cstdint>

#include "device/ovFPDll.h"

// Accessory types of the device list; the service serves these two.
constexpr _accessory_type ACCESSORY_SDK_PATH = 1;     // opened on the path the SDK fills in; partitioned in place
constexpr _accessory_type ACCESSORY_DEVICE_LIST = 4;  // opened from the device list; repartitioned and reformatted

// What FindDevice takes from the device list.
constexpr int FIND_DRIVE = 1;    // the drive's device path, refusing a second drive
constexpr int FIND_VOLUMES = 2;  // the volume paths of the opened drive

// AcceptLaunchStatus: what the drive holds, and so the first page.
constexpr int LAUNCH_ENROLLED = 0;        // a password and a fingerprint: fingerprint login
constexpr int LAUNCH_UNREGISTERED = 1;    // no password: registration
constexpr int LAUNCH_NO_FINGERPRINT = 2;  // a password only: password login

// m_llPublicSize and m_llPrivateSize once the volume's path is known, before its size is.
constexpr int64_t VOLUME_PATH_FOUND = 1;

// m_nFormatState: whether this client has formatted the drive's partitions.
constexpr int FORMAT_STATE_NONE = 0;
constexpr int FORMAT_STATE_FORMATTED = 3;

// The bFlag of OnCheckZhiwenError: the check's picture and text.
constexpr int CHECK_DISPLAY_FAILED = 0;
constexpr int CHECK_DISPLAY_WAITING = 1;
constexpr int CHECK_DISPLAY_MATCHED = 2;
