#pragma once
// What a person or a test does to the simulated machine: add drives and sticks, pull
// them out and plug them in, put a finger on a sensor, script SDK faults.
//
// Drive arguments name a drive by identity; an empty identity means the first secure
// drive of the machine. Every call is one locked update of the state (sim/MachineStore.h).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sim/Machine.h"
#include "sim/MachineStore.h"

namespace sim {

struct DriveSpec {
    int accessoryType = 4;          // 1 or 4
    int64_t capacity = 64LL << 30;  // bytes
    int64_t privateSize = -1;       // bytes; -1: a quarter of the capacity
    std::string password;           // empty: none (not yet registered)
    int failCount = 0;
    std::vector<std::pair<std::string, std::string>> fingers;  // finger, name (UTF-8)
    std::string model;                                         // empty: kModelFp4 for type 4, kModelFp2 otherwise
    std::string vendor;                                        // empty: kVendor
    std::string identity;                                      // empty: a new serial
    int reattachMs = kDefaultReattachMs;                       // nominal; kNeverReattach: its resets never end
};

// Adds an attached, locked drive with formatted volumes ("Public" and "Secret").
StoreResult AddDrive(const DriveSpec& spec, std::string* identity = nullptr);
// Adds an attached, formatted stick.
StoreResult AddStick(int64_t capacity, std::string* id = nullptr);

// Pulling out locks the drive and ends any enrollment; the sensor is cleared.
StoreResult UnplugDrive(const std::string& identity = {});
StoreResult PlugDrive(const std::string& identity = {});
// An empty id means the last attached stick (unplug) or the first detached one (plug).
StoreResult UnplugStick(const std::string& id = {});
StoreResult PlugStick(const std::string& id = {});

// The drive's own USB reset: still attached when the call returns, detached kResetDropMs
// later and attached again the drive's reattachMs after that, if ever (nominal
// milliseconds, scaled as plat::Sleep is, by the caller's time scale). The times go into
// the state (Drive::reset), so the reset ends whether or not the caller lives. The
// unlocked session survives a reset; pulling the drive out ends it.
inline constexpr uint32_t kResetDropMs = 200;
StoreResult ResetDrive(const std::string& identity = {});

// The finger lying on the sensor; a placement after a lift is a new placement.
StoreResult PlaceFinger(const std::string& finger, bool poorPlacement = false, const std::string& identity = {});
StoreResult LiftFinger(const std::string& identity = {});

// The next answers.size() calls of the SDK function answer these, in order.
StoreResult QueueFaults(const std::string& function, const std::vector<FaultAnswer>& answers);
StoreResult ClearFaults();
// Pops the next scripted answer of function, if one is queued. Cheap when none is.
bool TakeFault(const std::string& function, FaultAnswer& answer);

}  // namespace sim
