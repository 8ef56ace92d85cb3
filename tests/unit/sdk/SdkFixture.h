#pragma once
// A drive on a fresh machine, reached through the SDK as the client reaches it.

#include <cstring>
#include <string>

#include "device/ovFPDll.h"
#include "sim/Devices.h"
#include "sim/MachineRules.h"
#include "sim/Utf16Names.h"
#include "unit/sim/TempHost.h"

class SdkTest : public TempHost {
protected:
    // Adds the drive; path holds its device path afterwards.
    void AddDrive(const sim::DriveSpec& spec = {}) {
        std::string identity;
        sim::StoreResult r = sim::AddDrive(spec, &identity);
        ASSERT_TRUE(r.ok()) << r.error;
        std::memset(path, 0, sizeof path);
        std::string device = sim::DevicePath(DriveState(identity));
        std::memcpy(path, device.data(), device.size());
    }

    static sim::DriveSpec Registered(int type = 4) {
        sim::DriveSpec spec;
        spec.accessoryType = type;
        spec.capacity = 64LL << 20;
        spec.password = "abc123";
        spec.fingers = {{"A", "admin"}};
        return spec;
    }

    // The client's 32-byte password buffers.
    struct Pwd {
        explicit Pwd(const char* text) { std::strncpy(bytes, text, sizeof bytes - 1); }
        char bytes[32] = {};
    };

    void SensorOn() {
        ASSERT_TRUE(vsEnterFPMode(path, 5));
        ASSERT_TRUE(vsSetFingerPrintPower(path, true));
    }

    static void Place(const std::string& finger, bool poor = false) {
        sim::StoreResult r = sim::PlaceFinger(finger, poor);
        ASSERT_TRUE(r.ok()) << r.error;
    }
    static void Lift() { ASSERT_TRUE(sim::LiftFinger().ok()); }

    // Five captures with lifts between them; the id and digest of the finished template.
    int EnrollFully(const std::string& finger, unsigned char& id, char (&digest)[512]) {
        unsigned char progress = 0;
        int r = SDK_CAPTURE_MORE;
        for (int capture = 0; capture < 5 && r == SDK_CAPTURE_MORE; ++capture) {
            Place(finger);
            r = vsEnrollNewUser(path, 5, progress, id, digest, sizeof digest);
            Lift();
        }
        return r;
    }

    static _FingerPrint Record(unsigned char id, const char* name, char* authText) {
        _FingerPrint record{};
        record.id = id;
        sim::NameBytes bytes = sim::NameFromUtf8(name);
        std::memcpy(record.name, bytes.data(), sizeof record.name);
        record.authText = authText;
        return record;
    }

    char path[256] = {};
};
