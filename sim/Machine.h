#pragma once
// The simulated machine's state: every secure drive, every plain USB stick and the
// scripted SDK faults. One JSON document shared by every process on the host
// (sim/MachineStore.h reads and writes it).
//
// Disks: 0 is the fixed system disk holding C:. An attached secure drive presents two
// removable disks, its public one and its private one; a stick presents one. Disk
// numbers are handed out on attachment (lowest free from 1, public before private) and
// given back on removal. A volume carries a letter (D: to Y:) only while it has media
// and has been scanned since its last repartition.

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sim {

// Names a new drive carries unless told otherwise: those of the products the SDK serves.
inline constexpr const char* kModelFp2 = "KS-FP2 Secure";
inline constexpr const char* kModelFp4 = "KS-FP4 Secure";
inline constexpr const char* kVendor = "ORVEX";

inline constexpr int kEnrollCaptures = 5;    // accepted captures one enrollment needs
inline constexpr int kMaxFingerprints = 10;  // templates the drive has room for

struct Volume {
    std::string guid;  // "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}", stable for the volume
    int64_t size = 0;  // bytes
    bool formatted = true;
    int fileSystem = 2;  // the SDK's file-system code given at the last format
    std::string label;
    int disk = -1;                     // while its device is attached
    char letter = 0;                   // 0: none
    bool unscanned = false;            // repartitioned: no letter until a rescan or a re-attach
    uint64_t attachments = 0;          // of its device: a watcher tells a re-attach from no change
    bool letteredUnformatted = false;  // no file system when it got its letter: the system prompts
};

struct Fingerprint {
    uint8_t id = 0;
    std::array<uint8_t, 26> name{};  // UTF-16LE, zero-padded
    std::string templ;               // the finger it was enrolled from
};

// The sensor of a drive: which finger lies on it, if any.
struct Sensor {
    std::string finger;       // empty: nothing on it
    bool poor = false;        // placed badly: captures ask for the finger to be moved
    uint64_t placements = 0;  // counts every placement, so a capture sees whether a lift came between
    bool powered = false;
    bool fpMode = false;
};

// An enrollment in progress, or its finished template waiting to be stored.
struct Enrollment {
    std::string templ;
    int captures = 0;
    uint64_t lastPlacement = 0;  // placement of the last accepted capture
    uint8_t id = 0;              // set once complete
    std::string digest;          // set once complete
    bool complete() const { return captures >= kEnrollCaptures; }
};

// Nominal milliseconds after which a drive is back from its own USB reset, unless it never is.
inline constexpr int kDefaultReattachMs = 1500;
inline constexpr int kNeverReattach = -1;

// A USB reset the drive has acknowledged: it leaves the bus at dropAt and comes back at
// backAt, if ever. The times are MachineClockMs (sim/MachineRules.h) and live in the state,
// so whichever process reads it next applies them, whether or not the one that asked lives.
struct UsbReset {
    int64_t dropAt = 0;
    bool dropped = false;
    std::optional<int64_t> backAt;
};

struct Drive {
    std::string identity;
    int accessoryType = 4;
    std::string model;
    std::string vendor;
    int64_t capacity = 0;
    std::string password;  // bytes as the SDK was given them; empty: none set
    uint8_t failCount = 0;
    std::vector<Fingerprint> fingers;
    std::optional<Enrollment> enrollment;
    Volume publicVolume;
    Volume privateVolume;  // has media only while unlocked
    bool attached = true;
    bool unlocked = false;                // the private partition is open until the drive is pulled out
    int reattachMs = kDefaultReattachMs;  // how long a reset keeps it off the bus, or kNeverReattach
    std::optional<UsbReset> reset;        // while one runs
    Sensor sensor;
};

struct Stick {
    std::string id;
    Volume volume;
    bool attached = true;
};

// One scripted answer of an SDK function: its result and the outputs it writes (by
// name, for example "state" of vsGetEncryptState). A passing entry runs the function
// normally once.
struct FaultAnswer {
    bool pass = false;
    int64_t result = 0;
    std::map<std::string, std::string> outputs;
};

struct Machine {
    uint64_t volumeChanges = 0;  // raised whenever a letter, size, label or format changes
    uint64_t nextSerial = 1;
    std::vector<Drive> drives;
    std::vector<Stick> sticks;
    std::map<std::string, std::deque<FaultAnswer>> faults;  // by SDK function name

    // An empty identity finds the first drive.
    Drive* FindDrive(const std::string& identity);
    const Drive* FindDrive(const std::string& identity) const;
    Stick* FindStick(const std::string& id);
};

}  // namespace sim
