/*
 * Implements the operations that act on the simulated machine from outside: adding, plugging and
 * pulling drives and sticks, moving fingers on the sensor, and scripting answers for SDK calls.
 * Each change runs inside one UpdateMachine call, whose callback returns false to discard its
 * edits. Operations on an existing drive share UpdateDrive, which finds it by identity. Refusals
 * come back as a StoreResult with a message, and a failure of the store itself takes precedence
 * over them. TakeFault is the consuming end of the queues that QueueFaults fills.
 */
#include "sim/Devices.h"

#include <cstdio>
#include <set>

#include "platform/time.h"
#include "sim/HostFiles.h"
#include "sim/MachineRules.h"
#include "sim/Utf16Names.h"

namespace sim {
namespace {

// 2 MiB is the least that leaves both partitions the 1 MiB that CheckSpec demands.
constexpr int64_t kMinDriveBytes = 2LL << 20;
// One day, 86,400,000 ms, which fits an int and the later cast to uint32_t.
constexpr int kMaxReattachMs = 24 * 3600 * 1000;

// The names must equal the entry points' __func__ exactly, odd spellings included, because Fault
// looks up the queue by that text. A new entry point needs a line here before QueueFaults accepts
// it.
const std::set<std::string>& SdkFunctions() {
    static const std::set<std::string> names{"vsRefreshDeviceList",
                                             "vsGetADeviceFromDeviceList",
                                             "vsIsPublicRegion",
                                             "vsOpenSDKLog",
                                             "vsInitFP",
                                             "vsGetDiskCapacity",
                                             "vsGetDevicInfo",
                                             "vsGetDeviceBaseInfo",
                                             "vsGetNumber",
                                             "vsModifyNumber",
                                             "vsGetEncryptState",
                                             "vsHasPassword",
                                             "vsResetUSB",
                                             "vsCreatePassword",
                                             "vsVerifyPassword",
                                             "vsGetPassWord",
                                             "vsChangePassword",
                                             "vsClearPassword",
                                             "vsEnterFPMode",
                                             "vsExitFPMoode",
                                             "vsSetFingerPrintPower",
                                             "vsIsFingerOnSensor",
                                             "vsEnrollNewUser",
                                             "vsAddNewUser",
                                             "vsEraseOneUserFP",
                                             "vsMachUserFP",
                                             "vsListUsers",
                                             "vsDeleteOneUser",
                                             "vsEditOneUser",
                                             "vsCreateHiddenPartition",
                                             "vsFormatAllPartitions"};
    return names;
}

StoreResult Refused(std::string why) { return {StoreStatus::Refused, std::move(why)}; }

// The seed changes the starting value, so one text yields unrelated-looking hashes for different
// seeds.
uint64_t Fnv1a(const std::string& text, uint64_t seed) {
    uint64_t h = 1469598103934665603ULL ^ seed;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    return h;
}

// The same owner, role and serial give the same id, with no randomness involved. The role keeps a
// drive's two volumes apart, and the serial separates a new device from an earlier one of the same
// name.
std::string NewGuid(const std::string& owner, const std::string& role, uint64_t serial) {
    std::string key = owner + "/" + role + "/" + std::to_string(serial);
    uint64_t a = Fnv1a(key, 0x9e3779b97f4a7c15ULL), b = Fnv1a(key, 0x7f4a7c159e3779b9ULL);
    char text[40];
    // The first hash fills the 8-4-4 digits and the second the 4-12, using its top 16 and low 48
    // bits. With braces and terminator that takes 39 of the 40 bytes.
    std::snprintf(text, sizeof text, "{%08x-%04x-%04x-%04x-%012llx}", static_cast<unsigned>(a >> 32),
                  static_cast<unsigned>(a >> 16 & 0xFFFF), static_cast<unsigned>(a & 0xFFFF),
                  static_cast<unsigned>(b >> 48), static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFULL));
    return text;
}

Volume NewVolume(const std::string& owner, const std::string& role, uint64_t serial, int64_t size,
                 const std::string& label, int fileSystem) {
    Volume v;
    v.guid = NewGuid(owner, role, serial);
    v.size = size;
    v.label = label;
    v.fileSystem = fileSystem;
    return v;
}

// Runs change on the drive that identity names; refuses when there is none.
StoreResult UpdateDrive(const std::string& identity, const std::function<StoreResult(Machine&, Drive&)>& change) {
    StoreResult result;
    StoreResult stored = UpdateMachine([&](Machine& m) {
        Drive* drive = m.FindDrive(identity);
        if (!drive) {
            result = Refused(identity.empty() ? "there is no secure drive" : "no drive " + identity);
            return false;
        }
        result = change(m, *drive);
        // A refused change returns false here, so edits made before the refusal are discarded.
        return result.ok();
    });
    return stored.ok() ? result : stored;
}

// Runs before the update, so a bad spec uses up no serial number. It expects the private size
// already resolved, not the negative default.
StoreResult CheckSpec(const DriveSpec& spec, int64_t privateSize) {
    if (spec.capacity < kMinDriveBytes) return Refused("capacity must be at least 2MiB");
    // With 4 MiB of capacity, a private size of 1 to 3 MiB passes; 3.5 MiB would leave the public
    // partition too small.
    if (privateSize < (1 << 20) || spec.capacity - privateSize < (1 << 20))
        return Refused("private size must leave both partitions at least 1MiB");
    // The SDK passes passwords in 32-byte buffers with a terminator, so a longer one could not be
    // entered.
    if (spec.password.size() > 31) return Refused("password longer than 31 bytes");
    // The value is later narrowed to uint8_t, and this range keeps it intact.
    if (spec.failCount < 0 || spec.failCount > 255) return Refused("fails must be 0 to 255");
    if (spec.fingers.size() > static_cast<size_t>(kMaxFingerprints))
        return Refused("at most " + std::to_string(kMaxFingerprints) + " fingers");
    std::set<std::string> seen;
    for (const auto& [finger, name] : spec.fingers) {
        // The finger's name serves as its template, so a duplicate would make matching ambiguous.
        // The insert reports false for a name already seen.
        if (finger.empty() || !seen.insert(finger).second) return Refused("fingers must be named and distinct");
    }
    if (spec.reattachMs < kNeverReattach || spec.reattachMs > kMaxReattachMs)
        return Refused("a re-attach takes 0 to " + std::to_string(kMaxReattachMs) + " ms, or never");
    if (spec.identity.find_first_of("#&\\ ") != std::string::npos)
        return Refused("identity must not hold '#', '&', '\\' or blanks");
    return {};
}

}  // namespace

// Builds the drive completely, creates its volume folders, and only then records and attaches it.
// An error on the way returns false, which leaves the machine without the drive.
StoreResult AddDrive(const DriveSpec& spec, std::string* identity) {
    // A negative size asks for the default of a quarter: 8 GiB gives 2 GiB private and 6 GiB
    // public.
    int64_t privateSize = spec.privateSize < 0 ? spec.capacity / 4 : spec.privateSize;
    if (StoreResult r = CheckSpec(spec, privateSize); !r.ok()) return r;
    StoreResult result;
    StoreResult stored = UpdateMachine([&](Machine& m) {
        uint64_t serial = m.nextSerial++;
        Drive d;
        if (spec.identity.empty()) {
            char text[24];
            // Serial 7 becomes "OV0000000007". The longest 64-bit number still fits: 2 letters, 20
            // digits and the terminator make 23 bytes.
            std::snprintf(text, sizeof text, "OV%010llu", static_cast<unsigned long long>(serial));
            d.identity = text;
        } else {
            d.identity = spec.identity;
        }
        // Tested for generated identities too, since an earlier drive may have been given that
        // very name.
        if (m.FindDrive(d.identity)) {
            result = Refused("a drive " + d.identity + " exists already");
            return false;
        }
        d.accessoryType = spec.accessoryType;
        // A model in the spec wins; otherwise accessory type 4 selects one default and the
        // remaining types the other.
        d.model = !spec.model.empty() ? spec.model : spec.accessoryType == 4 ? kModelFp4 : kModelFp2;
        d.vendor = !spec.vendor.empty() ? spec.vendor : kVendor;
        d.capacity = spec.capacity;
        d.password = spec.password;
        d.failCount = static_cast<uint8_t>(spec.failCount);
        d.reattachMs = spec.reattachMs;
        uint8_t id = 1;
        // Ids follow the order in the spec, starting at 1, so the third finger gets id 3.
        for (const auto& [finger, name] : spec.fingers) d.fingers.push_back({id++, NameFromUtf8(name), finger});
        d.publicVolume = NewVolume(d.identity, "public", serial, spec.capacity - privateSize, "Public", 2);
        d.privateVolume =
            NewVolume(d.identity, "private", serial, privateSize, "Secret", spec.accessoryType == 4 ? 3 : 2);
        for (const Volume* v : {&d.publicVolume, &d.privateVolume}) {
            // Done before the drive is recorded, so a drive isn't stored with a volume folder that
            // couldn't be made.
            if (!EmptyFolderInsideHost(VolumeFolder(*v))) {
                result = {StoreStatus::IoError, "cannot create " + VolumeFolder(*v)};
                return false;
            }
        }
        m.drives.push_back(d);
        // Takes the element inside m.drives, because push_back copied d and changes to the local
        // one would be lost.
        AttachDrive(m, m.drives.back());
        if (identity) *identity = d.identity;
        return true;
    });
    return stored.ok() ? result : stored;
}

StoreResult AddStick(int64_t capacity, std::string* id) {
    if (capacity < (1 << 20)) return Refused("capacity must be at least 1MiB");
    StoreResult result;
    StoreResult stored = UpdateMachine([&](Machine& m) {
        uint64_t serial = m.nextSerial++;
        Stick s;
        // Drives and sticks draw from one counter, so stick numbers can have gaps: a stick added
        // after drive serial 4 is "stick5".
        s.id = "stick" + std::to_string(serial);
        s.volume = NewVolume(s.id, "volume", serial, capacity, "USB", 2);
        if (!EmptyFolderInsideHost(VolumeFolder(s.volume))) {
            result = {StoreStatus::IoError, "cannot create " + VolumeFolder(s.volume)};
            return false;
        }
        m.sticks.push_back(s);
        // Attaches the stored element, not the local copy.
        AttachStick(m, m.sticks.back());
        if (id) *id = s.id;
        return true;
    });
    return stored.ok() ? result : stored;
}

StoreResult UnplugDrive(const std::string& identity) {
    return UpdateDrive(identity, [](Machine&, Drive& d) -> StoreResult {
        // A drive that is off the bus for a reset isn't attached but can still be pulled out; the
        // pending reset shows the difference.
        if (!d.attached && !d.reset) return Refused("drive " + d.identity + " is pulled out already");
        DetachDrive(d);
        // Without this, the scheduled return would remain on a drive that has been pulled out.
        d.reset.reset();
        return {};
    });
}

StoreResult PlugDrive(const std::string& identity) {
    return UpdateDrive(identity, [](Machine& m, Drive& d) -> StoreResult {
        // An attached drive is refused even when a reset is pending, so its schedule isn't
        // cancelled by this call.
        if (d.attached) return Refused("drive " + d.identity + " is plugged in already");
        // Plugged in by hand while off the bus for a reset: a new session.
        d.reset.reset();
        LockDrive(d);
        AttachDrive(m, d);
        return {};
    });
}

StoreResult UnplugStick(const std::string& id) {
    StoreResult result;
    StoreResult stored = UpdateMachine([&](Machine& m) {
        Stick* stick = nullptr;
        // With an empty id the loop runs to the end and keeps the last attached stick: if sticks 1
        // to 3 are all in, stick 3 comes out.
        for (Stick& s : m.sticks)
            if (id.empty() ? s.attached : s.id == id) stick = &s;
        if (!stick || !stick->attached) {
            result = Refused(id.empty() ? "no stick is plugged in" : "stick " + id + " is not plugged in");
            return false;
        }
        DetachStick(*stick);
        return true;
    });
    return stored.ok() ? result : stored;
}

StoreResult PlugStick(const std::string& id) {
    StoreResult result;
    StoreResult stored = UpdateMachine([&](Machine& m) {
        Stick* stick = nullptr;
        for (Stick& s : m.sticks) {
            // With an empty id the first pulled-out stick is taken, hence the break; a given id
            // must match exactly, whether or not that stick is attached.
            if (id.empty() ? !s.attached : s.id == id) {
                stick = &s;
                break;
            }
        }
        if (!stick || stick->attached) {
            result = Refused(id.empty() ? "no stick is pulled out" : "stick " + id + " is not pulled out");
            return false;
        }
        AttachStick(m, *stick);
        return true;
    });
    return stored.ok() ? result : stored;
}

// Writes the schedule and leaves the drive attached. A second call replaces a schedule still
// pending.
StoreResult ResetDrive(const std::string& identity) {
    // Acknowledged first: whoever asked hears of the removal only after the call returned.
    int64_t now = MachineClockMs();
    return UpdateDrive(identity, [now](Machine&, Drive& d) -> StoreResult {
        if (!d.attached) return Refused("drive " + d.identity + " is not plugged in");
        UsbReset reset;
        // Both times are scaled and build on each other: if the scaled delays were 200 and 3000
        // ms, a call at 1000 would give dropAt 1200 and backAt 4200.
        reset.dropAt = now + plat::ScaledMilliseconds(kResetDropMs);
        // For a drive that doesn't return by itself, backAt stays unset.
        if (d.reattachMs != kNeverReattach)
            reset.backAt = reset.dropAt + plat::ScaledMilliseconds(static_cast<uint32_t>(d.reattachMs));
        d.reset = reset;
        return {};
    });
}

StoreResult PlaceFinger(const std::string& finger, bool poorPlacement, const std::string& identity) {
    if (finger.empty()) return Refused("a finger needs a name");
    return UpdateDrive(identity, [&](Machine&, Drive& d) -> StoreResult {
        if (!d.attached) return Refused("drive " + d.identity + " is not plugged in");
        // Counts a placement only when the finger differs from the one lying there, so updating
        // its quality isn't a new one. Enrollment relies on this count to demand a lift between
        // captures.
        if (d.sensor.finger != finger) ++d.sensor.placements;
        d.sensor.finger = finger;
        d.sensor.poor = poorPlacement;
        return {};
    });
}

StoreResult LiftFinger(const std::string& identity) {
    return UpdateDrive(identity, [](Machine&, Drive& d) -> StoreResult {
        // The emptied name makes the same finger count as new next time: place, lift and place
        // again raises placements by 2. The count itself isn't reset.
        d.sensor.finger.clear();
        d.sensor.poor = false;
        return {};
    });
}

// Adds to the end of the queue, so answers from several calls are used in the order they were
// queued, one per SDK call.
StoreResult QueueFaults(const std::string& function, const std::vector<FaultAnswer>& answers) {
    if (!SdkFunctions().count(function)) return Refused("no SDK function " + function);
    return UpdateMachine([&](Machine& m) {
        auto& queue = m.faults[function];
        queue.insert(queue.end(), answers.begin(), answers.end());
        return true;
    });
}

StoreResult ClearFaults() {
    return UpdateMachine([](Machine& m) {
        m.faults.clear();
        return true;
    });
}

bool TakeFault(const std::string& function, FaultAnswer& answer) {
    // A plain read first spares the common case, with no answer queued, a locked update.
    std::shared_ptr<const Machine> snapshot = ReadMachineShared();
    if (!snapshot) return false;
    auto it = snapshot->faults.find(function);
    if (it == snapshot->faults.end() || it->second.empty()) return false;
    bool taken = false;
    UpdateMachine([&](Machine& m) {
        auto queue = m.faults.find(function);
        // Checked again under the lock, because another caller may have taken the last answer
        // since the snapshot.
        if (queue == m.faults.end() || queue->second.empty()) return false;
        answer = queue->second.front();
        queue->second.pop_front();
        // Drops an empty queue, so that faults lists just the functions that still have answers
        // waiting.
        if (queue->second.empty()) m.faults.erase(queue);
        taken = true;
        return true;
    });
    return taken;
}

}  // namespace sim
