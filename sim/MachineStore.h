#pragma once
// Reading and changing the machine state kept in the host folder.
//
//   <host>/sim/               0700
//   <host>/sim/machine.json   the state, 0600; replaced whole by rename, so a reader
//                             always sees one complete version
//   <host>/sim/lock           flock'ed for every read-modify-write
//   <host>/sim/volumes        rewritten (by rename) whenever the volumes change; holds
//                             Machine::volumeChanges. Watch the folder for it.
//   <host>/volumes/<guid>/    the files of each simulated volume
//
// A missing state file is an empty machine. A state file that cannot be read or parsed
// is reported, never replaced: updates fail until ResetHost.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "sim/Machine.h"

namespace sim {

enum class StoreStatus {
    Ok,
    Corrupt,  // the state file exists but is not a valid machine
    IoError,  // the host folder or the lock could not be used
    Refused,  // the request does not fit the machine (no such drive, bad value, ...)
};

struct StoreResult {
    StoreStatus status = StoreStatus::Ok;
    std::string error;  // what is wrong, for people
    bool ok() const { return status == StoreStatus::Ok; }
};

// A consistent snapshot without taking the lock (cheap enough to poll), with what has
// come due since it was stored applied (sim/MachineRules.h: ApplyDueChanges).
StoreResult ReadMachine(Machine& out);
// The same, shared rather than copied: the machine read last is handed out again for as
// long as the state file stays the one it was read from. Null when ReadMachine fails,
// with its result in *result.
std::shared_ptr<const Machine> ReadMachineShared(StoreResult* result = nullptr);

// Under the lock: reads the state, applies what has come due, runs change on it and
// writes the result back unless change returns false (what came due is written all the
// same). Volume changes raise volumeChanges and touch the volumes file.
StoreResult UpdateMachine(const std::function<bool(Machine&)>& change);

// Stores what has come due, so that watchers of the volumes file hear of it.
StoreResult StoreDueChanges();
// The time (MachineClockMs) of the next change the stored state has pending, if any: a
// time already past is due for StoreDueChanges.
std::optional<int64_t> NextDueChange();

// Removes the state and every volume folder: a fresh, empty machine. Repairs a corrupt one.
StoreResult ResetHost();

std::string StateFolder();      // <host>/sim
std::string StateFilePath();    // <host>/sim/machine.json
std::string VolumeStampPath();  // <host>/sim/volumes

// JSON form of the state, for the store and for tests.
std::string SerializeMachine(const Machine& machine);
StoreResult ParseMachine(const std::string& text, Machine& out);

}  // namespace sim
