/*
 * Renders a Machine as plain text for people to read, without changing it. DescribeMachine goes
 * through drives, sticks and faults in turn, with VolumeLine, Size and Answer supplying the
 * pieces. InUnits does the scaling behind the sizes and can be called from elsewhere.
 */
#include <cstdint>
#include <cstdio>

#include "sim/DriveCommands.h"
#include "sim/Utf16Names.h"

namespace sim {
namespace {

std::string Size(int64_t bytes) {
    const SizeInUnits size = InUnits(bytes);
    char text[32];
    // Plain bytes get no decimals: 512 gives "512 B" and 1536 gives "1.50 KiB".
    std::snprintf(text, sizeof text, bytes < 1024 ? "%.0f %s" : "%.2f %s", size.value, size.unit);
    return text;
}

std::string VolumeLine(const char* role, const Volume& v, bool present) {
    // A letter shows only while the volume is present; otherwise "--" takes its place.
    std::string line = std::string("  ") + role + (v.letter && present ? std::string(1, v.letter) + ":" : "--");
    line += "  " + Size(v.size);
    line += v.formatted ? "  \"" + v.label + "\" (fs " + std::to_string(v.fileSystem) + ")" : "  not formatted";
    if (v.unscanned) line += "  waits for a rescan";
    if (v.disk >= 0) line += "  disk " + std::to_string(v.disk);
    return line + "\n";
}

std::string Answer(const FaultAnswer& a) {
    if (a.pass) return "pass";
    // The SDK's statuses read best as the unsigned numbers it documents.
    std::string text = std::to_string(a.result);
    // Only results from -65536 down to INT32_MIN turn into hex: -65536 prints as 0xFFFF0000, while
    // -5 and positive results stay decimal.
    if (a.result < -0xFFFF && a.result >= INT32_MIN) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08X", static_cast<uint32_t>(a.result));
        text = hex;
    }
    for (const auto& [key, value] : a.outputs) text += ":" + key + "=" + value;
    return text;
}

}  // namespace

SizeInUnits InUnits(int64_t bytes) {
    static const char* units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    double value = static_cast<double>(bytes);
    int unit = 0;
    // Stops at TiB, the last of the units, so the index stays in range and larger sizes just show
    // a larger number.
    while (value >= 1024 && unit < 4) {
        value /= 1024;
        ++unit;
    }
    return {value, units[unit]};
}

std::string DescribeMachine(const Machine& m) {
    std::string out;
    if (m.drives.empty() && m.sticks.empty()) out += "no drives, no sticks\n";
    for (const Drive& d : m.drives) {
        out += "drive " + d.identity + "  type " + std::to_string(d.accessoryType) + "  \"" + d.model + "\" \"" +
               d.vendor + "\"  " + Size(d.capacity) + "  ";
        // A pending reset hides whether the drive is attached: it reads "resetting" both before
        // the drop and while the drive is away.
        out += d.reset ? "resetting" : d.attached ? "plugged in" : "pulled out";
        out += d.unlocked ? ", unlocked" : ", locked";
        // Mentioned only when it differs from the default, which keeps the usual line short.
        if (d.reattachMs != kDefaultReattachMs)
            out += d.reattachMs == kNeverReattach ? ", never back from a reset"
                                                  : ", back from a reset after " + std::to_string(d.reattachMs) + " ms";
        out += "\n";
        // Tells whether a password is set, not what it is.
        out += "  password " + std::string(d.password.empty() ? "not set" : "set") + ", failed attempts " +
               std::to_string(d.failCount) + "\n";
        out += VolumeLine("public  ", d.publicVolume, d.attached);
        // The private volume counts as present only when the drive is both plugged in and
        // unlocked.
        out += VolumeLine("private ", d.privateVolume, d.attached && d.unlocked);
        out += "  fingerprints:";
        if (d.fingers.empty()) out += " none";
        for (const Fingerprint& f : d.fingers)
            out += " " + std::to_string(f.id) + " \"" + NameToUtf8(f.name) + "\" (" + f.templ + ")";
        out += "\n  sensor: ";
        out += d.sensor.finger.empty() ? "empty" : d.sensor.finger + (d.sensor.poor ? " placed poorly" : "");
        out += d.sensor.powered ? ", powered" : ", off";
        if (d.sensor.fpMode) out += ", fingerprint mode";
        out += "\n";
        if (d.enrollment) {
            const Enrollment& e = *d.enrollment;
            out +=
                "  enrollment: " + e.templ + " " + std::to_string(e.captures) + "/" + std::to_string(kEnrollCaptures);
            // A complete enrollment stays listed, with its id, for as long as the drive holds it.
            if (e.complete()) out += ", id " + std::to_string(e.id) + " waits to be stored";
            out += "\n";
        }
    }
    for (const Stick& s : m.sticks) {
        out += "stick " + s.id + "  " + Size(s.volume.size) + "  " + (s.attached ? "plugged in" : "pulled out") + "\n";
        out += VolumeLine("volume  ", s.volume, s.attached);
    }
    // The answers appear in queue order; a fault whose queue is empty shows its name alone.
    for (const auto& [function, answers] : m.faults) {
        out += "fault " + function;
        for (const FaultAnswer& a : answers) out += " " + Answer(a);
        out += "\n";
    }
    return out;
}

}  // namespace sim
