/*
 * Answers what logical drives exist and where a path lives, from the shared machine snapshot and
 * the host's file system. LogicalVolumes and VolumeOfLetter join a C: built on the spot with the
 * list Lettered keeps for the current snapshot, then count free space on their own copies, so the
 * kept list never holds a stale figure. DiskOfPath and VolumeChangeCount look at the snapshot
 * directly; Rescan goes through UpdateMachine instead, as it changes the state.
 */
#include "sim/Storage.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

#include "platform/host.h"
#include "sim/HostFiles.h"
#include "sim/MachineRules.h"
#include "sim/MachineStore.h"

namespace sim {
namespace {

LogicalVolume SystemVolume() {
    LogicalVolume c;
    c.letter = 'C';
    c.type = DriveType::Fixed;
    c.disk = 0;
    c.folder = plat::HostDir() + "/C";
    return c;
}

// Falls back to the host folder when the C folder cannot be queried, for instance before it
// exists. If both calls fail, the sizes stay as they were. f_bavail leaves out blocks reserved for
// the superuser, so total less free can exceed what is used.
void CountSystemSpace(LogicalVolume& c) {
    struct statvfs st {};
    if (::statvfs(c.folder.c_str(), &st) == 0 || ::statvfs(plat::HostDir().c_str(), &st) == 0) {
        c.totalBytes = static_cast<int64_t>(st.f_blocks) * static_cast<int64_t>(st.f_frsize);
        c.freeBytes = static_cast<int64_t>(st.f_bavail) * static_cast<int64_t>(st.f_frsize);
    }
}

// The clamp matters because the files lie in an ordinary host folder and may outgrow the simulated
// size: 120 bytes in a volume of 100 give 0, not -20.
void CountFreeSpace(LogicalVolume& v) {
    if (v.type == DriveType::Fixed) CountSystemSpace(v);
    else v.freeBytes = std::max<int64_t>(0, v.totalBytes - BytesUsedBelow(v.folder));
}

// Leaves type, partition and freeBytes at their defaults: Removable, 1 and 0.
LogicalVolume Describe(const Volume& v) {
    LogicalVolume out;
    out.letter = v.letter;
    out.disk = v.disk;
    out.totalBytes = v.size;
    out.folder = VolumeFolder(v);
    out.formatted = v.formatted;
    out.label = v.label;
    out.volumePath = VolumePath(v);
    out.attachments = v.attachments;
    out.promptsFormat = v.letteredUnformatted;
    return out;
}

// The lettered volumes of one machine, by letter, without free space; kept for the
// machine last asked about (a drive-letter scan asks dozens of times).
using VolumeList = std::shared_ptr<const std::vector<LogicalVolume>>;

// Needs a non-null m: before the first fill the kept machine is null too, so a null m would match
// it and get a null list.
VolumeList Lettered(const std::shared_ptr<const Machine>& m) {
    struct Last {
        std::mutex mutex;
        std::shared_ptr<const Machine> machine;
        VolumeList volumes;
    };
    static Last* last = new Last;  // never destroyed: storage may be asked while the process exits
    std::lock_guard lock(last->mutex);
    // Comparing pointers is enough: the kept reference holds the old machine alive, so a new one
    // cannot reuse its address.
    if (last->machine == m) return last->volumes;
    auto out = std::make_shared<std::vector<LogicalVolume>>();
    auto add = [&out](const Volume& v, bool present) {
        if (present && v.letter) out->push_back(Describe(v));
    };
    for (const Drive& d : m->drives) {
        add(d.publicVolume, d.attached);
        add(d.privateVolume, d.attached && d.unlocked);
    }
    for (const Stick& s : m->sticks) add(s.volume, s.attached);
    // Drives come before sticks above, whatever their letters; callers append this list after C:
    // as it is.
    std::sort(out->begin(), out->end(),
              [](const LogicalVolume& a, const LogicalVolume& b) { return a.letter < b.letter; });
    last->machine = m;
    last->volumes = out;
    return out;
}

}  // namespace

std::vector<LogicalVolume> LogicalVolumes(FreeSpace freeSpace) {
    std::vector<LogicalVolume> out{SystemVolume()};
    if (std::shared_ptr<const Machine> m = ReadMachineShared()) {
        VolumeList lettered = Lettered(m);
        out.insert(out.end(), lettered->begin(), lettered->end());
    }
    if (freeSpace == FreeSpace::Counted)
        for (LogicalVolume& v : out) CountFreeSpace(v);
    return out;
}

std::optional<LogicalVolume> VolumeOfLetter(char letter, FreeSpace freeSpace) {
    // The cast to unsigned char keeps toupper defined for negative chars.
    letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    std::optional<LogicalVolume> found;
    if (letter == 'C') {
        found = SystemVolume();
    } else if (std::shared_ptr<const Machine> m = ReadMachineShared()) {
        VolumeList lettered = Lettered(m);
        auto it = std::find_if(lettered->begin(), lettered->end(),
                               [letter](const LogicalVolume& v) { return v.letter == letter; });
        if (it != lettered->end()) found = *it;
    }
    if (found && freeSpace == FreeSpace::Counted) CountFreeSpace(*found);
    return found;
}

std::optional<DiskLocation> DiskOfPath(const std::string& path) {
    std::shared_ptr<const Machine> m = ReadMachineShared();
    if (!m) return std::nullopt;
    // Volumes are tried first and give partition 1; a drive's own path gives partition 0 of its
    // public disk.
    if (const Volume* v = VolumeOfPath(*m, path)) return DiskLocation{v->disk, 1};
    const Drive* d = DriveOfPath(*m, path);
    if (d && d->attached) return DiskLocation{d->publicVolume.disk, 0};
    return std::nullopt;
}

bool Rescan() {
    return UpdateMachine([](Machine& m) {
               AssignLetters(m, true);
               return true;
           })
        .ok();
}

uint64_t VolumeChangeCount() {
    std::shared_ptr<const Machine> m = ReadMachineShared();
    return m ? m->volumeChanges : 0;
}

}  // namespace sim
