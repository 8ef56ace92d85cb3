// The fingerprint sensor: power, fingerprint mode, captures for enrollment and matching.

#include <cstdio>
#include <set>

#include "device/ovFPDll.h"
#include "platform/time.h"
#include "sdk/SdkSupport.h"
#include "sim/MachineRules.h"
#include "sim/MachineStore.h"

namespace {

// What the sensor saw when a capture began.
struct Sample {
    // The name on the sensor, which is also what stored templates are compared with.
    std::string finger;
    // Tells two placements of the same finger apart, which the name alone can't.
    uint64_t placement = 0;
};

// Power and fingerprint mode are set by separate calls, and captures need both.
int SensorReady(const sim::Drive& d) { return d.sensor.powered && d.sensor.fpMode ? SDK_OK : SDK_SENSOR_OFF; }

// First half of a capture: notes what lies on the sensor before the caller waits. The caller picks
// the code for an empty sensor, since enrollment asks for a retry and matching reports no finger.
int TakeSample(const char* path, Sample& sample, int noFinger) {
    return sdk::ReadDrive(path, [&](const sim::Machine&, const sim::Drive& d) {
        if (int r = SensorReady(d); r != SDK_OK) return r;
        if (d.sensor.finger.empty()) return noFinger;
        sample = {d.sensor.finger, d.sensor.placements};
        return SDK_OK;
    });
}

// Not a real MD5, but the same shape: 32 hex digits that change with the template.
std::string Digest(const std::string& templ, uint8_t id) {
    uint64_t a = 1469598103934665603ULL, b = 0x84222325cbf29ce4ULL;
    // The id is part of the key, so the same template gives another digest under another id:
    // "thumb" with id 2 hashes "thumb#2".
    std::string key = templ + "#" + std::to_string(id);
    for (unsigned char c : key) {
        a = (a ^ c) * 1099511628211ULL;
        b = (b ^ c) * 0x100000001b3ULL + 0x9e3779b97f4a7c15ULL;
    }
    // Two numbers of 16 zero-padded hex digits plus the terminator make 33 bytes.
    char text[33];
    std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(a),
                  static_cast<unsigned long long>(b));
    return text;
}

// Gives the lowest unused id from 1 up: with 1, 2 and 4 stored, the answer is 3. Ids of deleted
// fingerprints are thus used again.
uint8_t FreeId(const sim::Drive& d) {
    std::set<uint8_t> used;
    for (const sim::Fingerprint& f : d.fingers) used.insert(f.id);
    uint8_t id = 1;
    while (used.count(id)) ++id;
    return id;
}

bool Enrolled(const sim::Drive& d, const std::string& finger) {
    for (const sim::Fingerprint& f : d.fingers)
        if (f.templ == finger) return true;
    return false;
}

// One capture against the drive's enrollment; keep is cleared when nothing changed.
int Capture(sim::Drive& d, const Sample& sample, unsigned char& progress, unsigned char& id, char* digest,
            unsigned short length, bool& keep) {
    // ChangeDrive stores by default, so the early returns below rely on this to leave the state
    // unwritten.
    keep = false;
    if (d.sensor.finger != sample.finger || d.sensor.placements != sample.placement)
        return SDK_CAPTURE_RETRY;  // lifted or replaced while the capture ran
    if (d.sensor.poor) return SDK_MOVE_FINGER;
    // A progress of 0 restarts on request. A missing or already completed enrollment also
    // restarts, whatever progress the caller passes.
    bool starting = progress == 0 || !d.enrollment || d.enrollment->complete();
    if (starting) {
        // Checked before the old enrollment is dropped, so a full drive keeps it.
        if (d.fingers.size() >= static_cast<size_t>(sim::kMaxFingerprints)) return SDK_USERS_FULL;
        // Set before the duplicate check because the reset below must be stored even when the
        // finger turns out to be enrolled.
        keep = true;
        d.enrollment.reset();
        if (Enrolled(d, sample.finger)) return SDK_ALREADY_ENROLLED;
        d.enrollment = sim::Enrollment{sample.finger, 1, sample.placement, 0, {}};
        progress = 1;
        return SDK_CAPTURE_MORE;
    }
    sim::Enrollment& e = *d.enrollment;
    // A different finger costs nothing: the enrollment and its count stay, and the right finger
    // can continue.
    if (sample.finger != e.templ) return SDK_FINGER_MISMATCH;
    if (sample.placement == e.lastPlacement) return SDK_CAPTURE_RETRY;  // the finger never left the sensor
    keep = true;
    ++e.captures;
    e.lastPlacement = sample.placement;
    // Reports the stored count, not the caller's value plus one: after the second accepted capture
    // it is 2.
    progress = static_cast<unsigned char>(e.captures);
    if (!e.complete()) return SDK_CAPTURE_MORE;
    // The id is chosen once the captures are complete, from the stored fingerprints. The finished
    // enrollment then waits in the drive until vsAddNewUser stores it under this id or
    // vsEraseOneUserFP discards it.
    e.id = FreeId(d);
    e.digest = Digest(e.templ, e.id);
    id = e.id;
    if (digest && length > 0) sdk::CopyText(digest, length, e.digest);
    return SDK_OK;
}

}  // namespace

extern "C" {

// Returns 1 when the change was stored and 0 for any failure, unlike the calls that return SDK
// codes. A scripted result is cut to one byte, so 256 would arrive as 0.
unsigned char vsEnterFPMode(const char* path, unsigned char mode) {
    if (auto f = sdk::Fault(__func__)) return static_cast<unsigned char>(f->result);
    (void)mode;
    return sdk::ChangeDrive(path, [](sim::Machine&, sim::Drive& d, bool&) {
               d.sensor.fpMode = true;
               return SDK_OK;
           }) == SDK_OK;
}

// Leaves power and any enrollment in progress alone; captures answer SDK_SENSOR_OFF until the mode
// is entered again.
unsigned char vsExitFPMoode(const char* path) {
    if (auto f = sdk::Fault(__func__)) return static_cast<unsigned char>(f->result);
    return sdk::ChangeDrive(path, [](sim::Machine&, sim::Drive& d, bool&) {
               d.sensor.fpMode = false;
               return SDK_OK;
           }) == SDK_OK;
}

unsigned char vsSetFingerPrintPower(const char* path, bool on) {
    if (auto f = sdk::Fault(__func__)) return static_cast<unsigned char>(f->result);
    return sdk::ChangeDrive(path, [on](sim::Machine&, sim::Drive& d, bool&) {
               d.sensor.powered = on;
               return SDK_OK;
           }) == SDK_OK;
}

// Polled every 200 ms: only reads.
unsigned char vsIsFingerOnSensor(const char* path) {
    if (auto f = sdk::Fault(__func__)) return static_cast<unsigned char>(f->result);
    // Looks at the finger alone, not at power or mode, so a 1 here doesn't mean that a capture
    // will be accepted.
    return sdk::ReadDrive(path, [](const sim::Machine&, const sim::Drive& d) {
               return d.sensor.finger.empty() ? SDK_NO_FINGER : SDK_OK;
           }) == SDK_OK;
}

// One call makes one capture. The caller repeats it with the returned progress while the answer is
// SDK_CAPTURE_MORE, lifting the finger in between; id and digest are filled by the last capture.
int vsEnrollNewUser(const char* path, unsigned char mode, unsigned char& progress, unsigned char& id, char* digest,
                    unsigned short length) {
    if (auto f = sdk::Fault(__func__)) {
        if (auto v = sdk::NumberOutput(*f, "progress")) progress = static_cast<unsigned char>(*v);
        if (auto v = sdk::NumberOutput(*f, "id")) id = static_cast<unsigned char>(*v);
        if (auto v = sdk::Output(*f, "digest"); v && digest && length) sdk::CopyText(digest, length, *v);
        return static_cast<int>(f->result);
    }
    (void)mode;
    Sample sample;
    if (int r = TakeSample(path, sample, SDK_CAPTURE_RETRY); r != SDK_OK) return r;
    // The wait lies between snapshot and update, so the finger can change meanwhile and Capture
    // can notice it by comparing with the sample.
    plat::Sleep(sdk::kCaptureMs);
    return sdk::ChangeDrive(path, [&](sim::Machine&, sim::Drive& d, bool& keep) {
        // Checked again because power or mode may have been switched off during the wait.
        if (int r = SensorReady(d); r != SDK_OK) {
            keep = false;
            return r;
        }
        return Capture(d, sample, progress, id, digest, length, keep);
    });
}

// Matches the finger against the stored templates and unlocks the drive on a hit. Failures store
// nothing and, unless scripted, leave *id as it was.
int vsMachUserFP(const char* path, unsigned char* id, char* scratch) {
    if (auto f = sdk::Fault(__func__)) {
        if (auto v = sdk::NumberOutput(*f, "id"); v && id) *id = static_cast<unsigned char>(*v);
        return static_cast<int>(f->result);
    }
    (void)scratch;
    Sample sample;
    if (int r = TakeSample(path, sample, SDK_NO_FINGER); r != SDK_OK) return r;
    plat::Sleep(sdk::kMatchMs);
    return sdk::ChangeDrive(path, [&](sim::Machine& m, sim::Drive& d, bool& keep) {
        keep = false;
        if (int r = SensorReady(d); r != SDK_OK) return r;
        // A finger lifted and put back also fails here, because its placement count has moved on.
        if (d.sensor.finger != sample.finger || d.sensor.placements != sample.placement) return SDK_NO_FINGER;
        if (d.sensor.poor) return SDK_MOVE_FINGER;
        for (const sim::Fingerprint& f : d.fingers) {
            if (f.templ == sample.finger) {
                if (id) *id = f.id;
                sim::UnlockDrive(m, d);
                keep = true;
                return SDK_OK;
            }
        }
        return SDK_NO_MATCH;
    });
}

}  // extern "C"
