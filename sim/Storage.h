#pragma once
// The machine as the storage layer sees it: logical drives and their volumes, the disk
// a path lives on, and the rescan. Each query reads one consistent snapshot; with a
// corrupt state only C: exists. What the snapshot gives is worked out once per change of
// the machine; the free space, which changes with the volumes' files, when asked for.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

enum class DriveType { Fixed, Removable };

struct LogicalVolume {
    char letter = 0;  // 'C', 'D', ...
    DriveType type = DriveType::Removable;
    int disk = -1;      // 0 for C:
    int partition = 1;  // of the volume on its disk
    int64_t totalBytes = 0;
    int64_t freeBytes = 0;  // size less the bytes its files hold
    bool formatted = true;
    std::string label;
    std::string folder;          // host folder holding its files
    std::string volumePath;      // \\?\Volume{...}\ (empty for C:)
    uint64_t attachments = 0;    // of its device: the same count means no re-attach in between
    bool promptsFormat = false;  // it had no file system when it got its letter
};

// Counting a volume's free space walks all its files; Skipped leaves freeBytes at 0, and
// the totalBytes of C:.
enum class FreeSpace { Counted, Skipped };

// Every logical drive, by letter: C: first, then the lettered removable volumes.
std::vector<LogicalVolume> LogicalVolumes(FreeSpace freeSpace = FreeSpace::Counted);
std::optional<LogicalVolume> VolumeOfLetter(char letter, FreeSpace freeSpace = FreeSpace::Counted);

struct DiskLocation {
    int disk = -1;
    int partition = 0;  // 0 for a drive's device path (the disk itself)
};

// For a drive's device path (its public disk) or a volume path that is present now;
// nullopt for a path that names nothing attached.
std::optional<DiskLocation> DiskOfPath(const std::string& path);

// What diskpart's "rescan" does: repartitioned volumes that have media take letters.
bool Rescan();

// Raised with every change of the set of lettered volumes, their sizes, labels or
// formats; the file VolumeStampPath() (sim/MachineStore.h) is rewritten at the same time.
uint64_t VolumeChangeCount();

}  // namespace sim
