/*
 * Turns a machine's state into the texts and flags the panel shows. DescribeForPanel takes the
 * first drive and one stick and copies what it needs, so the result outlives the machine, and two
 * results can be compared to see whether anything visible changed.
 */
#include "tools/fpdrive/PanelStatus.h"

#include <cstdio>

#include "sim/DriveCommands.h"
#include "sim/Utf16Names.h"

namespace fpdrive {
namespace {

// A value of 64.0 equals its integer part and prints as "64 GiB"; 58.2 does not and prints as
// "58.2 GiB".
std::string Size(int64_t bytes) {
    const sim::SizeInUnits size = sim::InUnits(bytes);
    char text[32];
    // Whole sizes read as "64 GiB", others keep one decimal.
    const bool whole = size.value == static_cast<double>(static_cast<int64_t>(size.value));
    std::snprintf(text, sizeof text, whole ? "%.0f %s" : "%.1f %s", size.value, size.unit);
    return text;
}

constexpr const char* kDot = " \u00b7 ";
constexpr const char* kNone = "\u2014";

}  // namespace

PanelStatus DescribeForPanel(const sim::Machine& machine) {
    PanelStatus s;
    const sim::Drive* d = machine.drives.empty() ? nullptr : &machine.drives.front();
    if (!d) {
        s.drive = "none on this host";
        s.connection = s.password = s.failCount = s.privatePart = s.fingerprints = s.sensor = kNone;
    } else {
        s.hasDrive = true;
        s.driveAttached = d->attached;
        s.driveIdentity = d->identity;
        s.drive = d->model + kDot + "type " + std::to_string(d->accessoryType) + kDot + Size(d->capacity);
        if (machine.drives.size() > 1) s.drive += " (+" + std::to_string(machine.drives.size() - 1) + " more)";
        // A reset in progress hides whether the drive is attached.
        s.connection = d->reset ? "resetting" : d->attached ? "plugged in" : "pulled out";
        s.password = d->password.empty() ? "not set" : "set";
        s.failCount = std::to_string(d->failCount);
        s.privatePart = d->unlocked ? "unlocked" : "locked";
        for (const sim::Fingerprint& f : d->fingers) {
            if (!s.fingerprints.empty()) s.fingerprints += kDot;
            s.fingerprints += sim::NameToUtf8(f.name) + " (" + f.templ + ")";
        }
        if (s.fingerprints.empty()) s.fingerprints = "none";
        s.sensorFinger = d->sensor.finger;
        // A poor flag left on an empty sensor is ignored.
        s.sensorPoor = d->sensor.poor && !d->sensor.finger.empty();
        s.sensor = d->sensor.finger.empty() ? "empty" : "finger " + d->sensor.finger;
        if (s.sensorPoor) s.sensor += ", placed poorly";
        // One operand must be a std::string, since two character pointers can't be added.
        if (d->sensor.fpMode) s.sensor += kDot + std::string("reading");
        if (d->enrollment && !d->enrollment->complete())
            s.sensor += kDot + std::string("enrolling ") + std::to_string(d->enrollment->captures) + "/" +
                        std::to_string(sim::kEnrollCaptures);
    }
    // The newest stick is the one pulling out acts on; a pulled-out one is shown when
    // no stick is in.
    const sim::Stick* stick = nullptr;
    // Without a break the last attached stick wins: of A in, B in and C out, B is chosen. With
    // none attached, the loop after it takes the first in the list, A.
    for (const sim::Stick& k : machine.sticks)
        if (k.attached) stick = &k;
    if (!stick)
        for (const sim::Stick& k : machine.sticks)
            if (!stick) stick = &k;
    if (stick) {
        s.hasStick = true;
        s.stickAttached = stick->attached;
        s.stickId = stick->id;
        s.stick = stick->id + kDot + Size(stick->volume.size) + kDot + (stick->attached ? "plugged in" : "pulled out");
    }
    return s;
}

}  // namespace fpdrive
