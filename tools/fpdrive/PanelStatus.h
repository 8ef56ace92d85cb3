#pragma once
// What the panel shows of a machine: the first secure drive, the newest stick, and the
// state the panel's buttons depend on. Texts are UTF-8, for people.

#include <string>

#include "sim/Machine.h"

namespace fpdrive {

struct PanelStatus {
    bool hasDrive = false;
    bool driveAttached = false;
    std::string driveIdentity;  // the drive the buttons act on
    std::string drive;          // model, type, capacity, and how many others there are
    std::string connection;     // plugged in, pulled out, resetting
    std::string password;
    std::string failCount;
    std::string privatePart;
    std::string fingerprints;
    std::string sensorFinger;  // empty when nothing lies on the sensor
    bool sensorPoor = false;
    std::string sensor;
    bool hasStick = false;
    bool stickAttached = false;
    std::string stickId;
    std::string stick;

    bool operator==(const PanelStatus&) const = default;
};

PanelStatus DescribeForPanel(const sim::Machine& machine);

}  // namespace fpdrive
