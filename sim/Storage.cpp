#include "sim/Storage.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cctype>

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
    struct statvfs st {};
    if (::statvfs(c.folder.c_str(), &st) == 0 || ::statvfs(plat::HostDir().c_str(), &st) == 0) {
        c.totalBytes = static_cast<int64_t>(st.f_blocks) * static_cast<int64_t>(st.f_frsize);
        c.freeBytes = static_cast<int64_t>(st.f_bavail) * static_cast<int64_t>(st.f_frsize);
    }
    return c;
}

LogicalVolume Describe(const Volume& v) {
    LogicalVolume out;
    out.letter = v.letter;
    out.disk = v.disk;
    out.totalBytes = v.size;
    out.folder = VolumeFolder(v);
    out.freeBytes = std::max<int64_t>(0, v.size - BytesUsedBelow(out.folder));
    out.formatted = v.formatted;
    out.label = v.label;
    out.volumePath = VolumePath(v);
    out.attachments = v.attachments;
    out.promptsFormat = v.letteredUnformatted;
    return out;
}

}  // namespace

std::vector<LogicalVolume> LogicalVolumes() {
    std::vector<LogicalVolume> out{SystemVolume()};
    Machine m;
    if (!ReadMachine(m).ok())
        return out;
    auto add = [&out](const Volume& v, bool present) {
        if (present && v.letter)
            out.push_back(Describe(v));
    };
    for (const Drive& d : m.drives) {
        add(d.publicVolume, d.attached);
        add(d.privateVolume, d.attached && d.unlocked);
    }
    for (const Stick& s : m.sticks)
        add(s.volume, s.attached);
    std::sort(out.begin() + 1, out.end(),
              [](const LogicalVolume& a, const LogicalVolume& b) { return a.letter < b.letter; });
    return out;
}

std::optional<LogicalVolume> VolumeOfLetter(char letter) {
    letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    for (LogicalVolume& v : LogicalVolumes())
        if (v.letter == letter)
            return v;
    return std::nullopt;
}

std::optional<DiskLocation> DiskOfPath(const std::string& path) {
    Machine m;
    if (!ReadMachine(m).ok())
        return std::nullopt;
    if (const Volume* v = VolumeOfPath(m, path))
        return DiskLocation{v->disk, 1};
    Drive* d = DriveOfPath(m, path);
    if (d && d->attached)
        return DiskLocation{d->publicVolume.disk, 0};
    return std::nullopt;
}

bool Rescan() {
    return UpdateMachine([](Machine& m) {
        AssignLetters(m, true);
        return true;
    }).ok();
}

uint64_t VolumeChangeCount() {
    Machine m;
    return ReadMachine(m).ok() ? m.volumeChanges : 0;
}

}  // namespace sim
