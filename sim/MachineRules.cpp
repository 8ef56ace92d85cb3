/*
 * Changes a Machine in memory: plugs devices in and out, hands out disk numbers and drive letters,
 * repartitions, and carries out USB resets that have come due. Attaching gives a device its disks
 * first and then calls AssignLetters, which works on the volumes that PresentVolumes finds;
 * unlocking ends in the same call. ApplyDueChanges runs the resets, with DueAt telling the time
 * and StepReset doing the step. Storing the changed Machine is left to the caller, but volume
 * folders on the host are emptied at once.
 */
#include "sim/MachineRules.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <set>

#include "platform/host.h"
#include "sim/HostFiles.h"

namespace sim {
namespace {

constexpr int64_t kMinVolumeBytes = 1 << 20;

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Windows compares these paths without regard to case or a final backslash.
std::string PathKey(const std::string& path) {
    std::string key = Lower(path);
    while (!key.empty() && key.back() == '\\') key.pop_back();
    return key;
}

// Cuts to limit characters, then lowers the case and joins words: "Fast Disk" with limit 8 becomes
// "fast_dis".
std::string HardwareWord(const std::string& text, size_t limit) {
    std::string word = Lower(text.substr(0, limit));
    std::replace(word.begin(), word.end(), ' ', '_');
    return word;
}

std::set<int> DisksInUse(const Machine& m) {
    // Disk 0 counts as taken, so devices are numbered from 1. A volume without a disk holds -1 and
    // is skipped.
    std::set<int> used{0};
    for (const Drive& d : m.drives) {
        if (d.publicVolume.disk >= 0) used.insert(d.publicVolume.disk);
        if (d.privateVolume.disk >= 0) used.insert(d.privateVolume.disk);
    }
    for (const Stick& s : m.sticks)
        if (s.volume.disk >= 0) used.insert(s.volume.disk);
    return used;
}

int TakeDisk(const Machine& m) {
    // Finds the lowest free number: with 0, 1 and 3 in use it gives 2. Nothing is reserved, so the
    // caller must store the number before asking for another.
    std::set<int> used = DisksInUse(m);
    int disk = 1;
    while (used.count(disk)) ++disk;
    return disk;
}

std::vector<Volume*> PresentVolumes(Machine& m) {
    // The pointers lead into the machine's own lists and must not be kept once drives or sticks
    // are added or removed.
    std::vector<Volume*> present;
    for (Drive& d : m.drives) {
        if (!d.attached) continue;
        present.push_back(&d.publicVolume);
        if (d.unlocked) present.push_back(&d.privateVolume);
    }
    for (Stick& s : m.sticks)
        if (s.attached) present.push_back(&s.volume);
    return present;
}

std::optional<int64_t> DueAt(const Drive& d) {
    if (!d.reset) return std::nullopt;
    // After the drop an empty backAt makes this empty too, so the drive stays away.
    return d.reset->dropped ? d.reset->backAt : d.reset->dropAt;
}

// One step of a reset: the drop keeps the unlocked session, which the drive holds itself.
void StepReset(Machine& m, Drive& d) {
    if (d.reset->dropped) {
        d.reset.reset();
        AttachDrive(m, d);
    } else if (d.attached) {
        // DetachDrive locks the drive, so the session is saved before and put back after. With
        // attached false the private volume still does not count as present.
        bool session = d.unlocked;
        DetachDrive(d);
        d.unlocked = session;
        d.reset->dropped = true;
    } else {
        // The drive was pulled out before its drop came due, so the reset lapses.
        d.reset.reset();
    }
}

}  // namespace

std::string DevicePath(const Drive& drive) {
    return "\\\\?\\usbstor#disk&ven_" + HardwareWord(drive.vendor, 8) + "&prod_" + HardwareWord(drive.model, 16) + "#" +
           drive.identity + "&0#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}";
}

std::string VolumePath(const Volume& volume) { return "\\\\?\\Volume" + volume.guid + "\\"; }

std::string VolumeFolder(const Volume& volume) {
    std::string name = volume.guid;
    name.erase(std::remove(name.begin(), name.end(), '{'), name.end());
    name.erase(std::remove(name.begin(), name.end(), '}'), name.end());
    return plat::HostDir() + "/volumes/" + name;
}

void AttachDrive(Machine& machine, Drive& drive) {
    drive.attached = true;
    // The counts only grow here, so a drive that leaves and returns within one update still
    // differs from before, even with the same disks and letters.
    ++drive.publicVolume.attachments;
    ++drive.privateVolume.attachments;
    drive.publicVolume.disk = TakeDisk(machine);
    // Sees the public volume's number just stored: alone on a machine, a drive gets disks 1 and 2.
    drive.privateVolume.disk = TakeDisk(machine);
    drive.publicVolume.unscanned = drive.privateVolume.unscanned = false;
    AssignLetters(machine, false);
}

void DetachDrive(Drive& drive) {
    // Also takes the private volume's letter, which is why only the public one is cleared below.
    LockDrive(drive);
    drive.attached = false;
    drive.publicVolume.disk = drive.privateVolume.disk = -1;
    drive.publicVolume.letter = 0;
    drive.enrollment.reset();
    // The placement count is carried over; the rest of the sensor returns to its defaults.
    uint64_t placements = drive.sensor.placements;
    drive.sensor = Sensor{};
    drive.sensor.placements = placements;
}

void AttachStick(Machine& machine, Stick& stick) {
    stick.attached = true;
    ++stick.volume.attachments;
    stick.volume.disk = TakeDisk(machine);
    stick.volume.unscanned = false;
    AssignLetters(machine, false);
}

void DetachStick(Stick& stick) {
    stick.attached = false;
    stick.volume.disk = -1;
    stick.volume.letter = 0;
}

void UnlockDrive(Machine& machine, Drive& drive) {
    drive.unlocked = true;
    AssignLetters(machine, false);
}

void LockDrive(Drive& drive) {
    drive.unlocked = false;
    // Only the letter goes: the private volume keeps its disk number until the drive is detached.
    drive.privateVolume.letter = 0;
}

void AssignLetters(Machine& machine, bool clearUnscanned) {
    std::vector<Volume*> present = PresentVolumes(machine);
    std::set<char> used{'C'};
    std::vector<Volume*> waiting;
    for (Volume* v : present) {
        if (clearUnscanned) v->unscanned = false;
        // A letter once given is kept. A volume still waiting for a rescan is passed over.
        if (v->letter) used.insert(v->letter);
        else if (!v->unscanned) waiting.push_back(v);
    }
    std::sort(waiting.begin(), waiting.end(), [](const Volume* a, const Volume* b) { return a->disk < b->disk; });
    char next = 'D';
    for (Volume* v : waiting) {
        while (next <= 'Y' && used.count(next)) ++next;
        // Volumes left over when D to Y are taken stay without a letter until a later call finds
        // one free.
        if (next > 'Y') break;
        v->letter = next;
        // Records the state at the moment of lettering; FormatVolume does not touch it.
        v->letteredUnformatted = !v->formatted;
        used.insert(next);
    }
}

bool Repartition(Drive& drive, int64_t privateSize, const std::string& publicLabel, int publicFs,
                 const std::string& privateLabel, int privateFs) {
    // Both parts need 1048576 bytes: of 10 MiB, a private size of 9.5 MiB would leave the public
    // volume half a mebibyte and is refused.
    if (privateSize < kMinVolumeBytes || drive.capacity - privateSize < kMinVolumeBytes) return false;
    drive.privateVolume.size = privateSize;
    drive.publicVolume.size = drive.capacity - privateSize;
    // A type-4 drive keeps showing its old volumes until its USB reset re-enumerates it.
    if (drive.accessoryType == 4) {
        for (Volume* v : {&drive.publicVolume, &drive.privateVolume}) {
            if (!EmptyFolderInsideHost(VolumeFolder(*v))) return false;
            v->formatted = false;
            v->label.clear();
            v->fileSystem = 0;
        }
        return true;
    }
    for (Volume* v : {&drive.publicVolume, &drive.privateVolume}) {
        // Without the unscanned mark the next AssignLetters, such as on an unlock, would letter
        // them again. A rescan or a new attachment lifts it.
        v->letter = 0;
        v->unscanned = true;
    }
    return FormatVolume(drive.publicVolume, publicLabel, publicFs) &&
           FormatVolume(drive.privateVolume, privateLabel, privateFs);
}

bool FormatVolume(Volume& volume, const std::string& label, int fileSystem) {
    // Emptied first, so a failure leaves the format, label and file system as they were.
    if (!EmptyFolderInsideHost(VolumeFolder(volume))) return false;
    volume.formatted = true;
    volume.label = label;
    volume.fileSystem = fileSystem;
    return true;
}

int64_t MachineClockMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

bool ApplyDueChanges(Machine& machine, int64_t nowMs) {
    bool changed = false;
    for (;;) {
        // Searches afresh after each step, because a drop can make the return due as well. With a
        // drop at 1000, a return at 4000 and nowMs 5000, both happen in one call, and another
        // drive's change at 2000 comes between them. The order matters because disks and letters
        // go to whoever attaches first.
        Drive* next = nullptr;
        int64_t nextAt = 0;
        for (Drive& d : machine.drives) {
            std::optional<int64_t> at = DueAt(d);
            if (at && *at <= nowMs && (!next || *at < nextAt)) {
                next = &d;
                nextAt = *at;
            }
        }
        if (!next) return changed;
        StepReset(machine, *next);
        changed = true;
    }
}

std::optional<int64_t> NextDueChange(const Machine& machine) {
    std::optional<int64_t> next;
    for (const Drive& d : machine.drives) {
        std::optional<int64_t> at = DueAt(d);
        if (at && (!next || *at < *next)) next = at;
    }
    return next;
}

Drive* DriveOfPath(Machine& machine, const std::string& path) {
    // The cast to const picks the other overload; without it this would call itself. Casting back
    // is sound because the machine came in non-const.
    return const_cast<Drive*>(DriveOfPath(static_cast<const Machine&>(machine), path));
}

const Drive* DriveOfPath(const Machine& machine, const std::string& path) {
    std::string key = PathKey(path);
    // Empty text, or nothing but backslashes, names no drive.
    if (key.empty()) return nullptr;
    for (const Drive& d : machine.drives) {
        if (key == PathKey(DevicePath(d))) return &d;
        if (d.attached && key == PathKey(VolumePath(d.publicVolume))) return &d;
        if (d.attached && d.unlocked && key == PathKey(VolumePath(d.privateVolume))) return &d;
    }
    return nullptr;
}

const Volume* VolumeOfPath(const Machine& machine, const std::string& path) {
    std::string key = PathKey(path);
    if (key.empty()) return nullptr;
    auto matches = [&key](const Volume& v) { return key == PathKey(VolumePath(v)); };
    for (const Drive& d : machine.drives) {
        if (d.attached && matches(d.publicVolume)) return &d.publicVolume;
        if (d.attached && d.unlocked && matches(d.privateVolume)) return &d.privateVolume;
    }
    for (const Stick& s : machine.sticks)
        if (s.attached && matches(s.volume)) return &s.volume;
    return nullptr;
}

}  // namespace sim
