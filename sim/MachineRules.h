#pragma once
// How the machine reacts inside one update (UpdateMachine): attaching and removing
// devices, disk numbers and letters, locking, repartitioning and formatting, and the
// names by which devices and volumes are addressed.

#include <cstdint>
#include <optional>
#include <string>

#include "sim/Machine.h"

namespace sim {

// Device path of a drive, as the SDK lists it:
// \\?\usbstor#disk&ven_orvex&prod_ks-fp4_secure#<identity>&0#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}
std::string DevicePath(const Drive& drive);
// \\?\Volume{guid}\ (49 characters).
std::string VolumePath(const Volume& volume);
// <host>/volumes/<guid without braces>; the volume's files.
std::string VolumeFolder(const Volume& volume);

// Disks and letters are handed out on attachment; a detached device keeps neither.
void AttachDrive(Machine& machine, Drive& drive);
void DetachDrive(Drive& drive);  // also locks it and clears the sensor and enrollment
void AttachStick(Machine& machine, Stick& stick);
void DetachStick(Stick& stick);

// The private volume gains media (and a letter) on unlock and loses it on lock.
void UnlockDrive(Machine& machine, Drive& drive);
void LockDrive(Drive& drive);

// Lettered volumes take the lowest free letter from D: (Z: excluded), in disk order.
// clearUnscanned: a rescan; repartitioned volumes take letters again.
void AssignLetters(Machine& machine, bool clearUnscanned);

// Private gets privateSize, public the rest. Type 4 leaves both unformatted (and empty),
// under their letters until the drive drops off for its reset; other types format them
// in place, and they lose their letters until a rescan. False for a size that leaves
// either volume under a mebibyte.
bool Repartition(Drive& drive, int64_t privateSize, const std::string& publicLabel, int publicFs,
                 const std::string& privateLabel, int privateFs);

// Empties the volume's folder (never anything outside the host) and marks it formatted.
bool FormatVolume(Volume& volume, const std::string& label, int fileSystem);

// The clock of the times the state holds: the host's wall clock in milliseconds, which
// every process shares and a state kept over a restart still reads right.
int64_t MachineClockMs();

// What the machine does by itself once its time has come (a drive leaving the bus for its
// reset, or coming back), applied in time order up to nowMs; true when anything changed.
bool ApplyDueChanges(Machine& machine, int64_t nowMs);
// The time of the next such change, if one is pending.
std::optional<int64_t> NextDueChange(const Machine& machine);

// The drive a device or volume path names: any case, trailing backslash or not. A device
// path names its drive attached or not; a volume path only while that volume is present
// (its device attached; the private volume also unlocked).
Drive* DriveOfPath(Machine& machine, const std::string& path);
const Drive* DriveOfPath(const Machine& machine, const std::string& path);
const Volume* VolumeOfPath(const Machine& machine, const std::string& path);

}  // namespace sim
