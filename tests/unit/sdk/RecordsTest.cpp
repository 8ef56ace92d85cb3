/*
 * Checks the records the SDK fills as raw bytes: the layout tests hand it plain buffers and read
 * fields at fixed offsets, so a change in packing or field order fails here even though it would
 * still compile. The other cases cover which drives the device list counts, how vsInitFP finds a
 * drive and opens it for the failure counter, and which paths count as public. vsRefreshDeviceList
 * has to run before vsGetADeviceFromDeviceList, whose index stays below the count it returned.
 */
#include <cstdint>

#include "support/case_name.h"
#include "unit/sdk/SdkFixture.h"

namespace {

class RecordsTest : public SdkTest {
protected:
    // Fields read the way the client reads them: by byte offset into the raw record.
    static int32_t IntAt(const void* record, size_t offset) {
        // Copied rather than read through a cast pointer, because offsets such as 297 are not
        // aligned for an int32_t.
        int32_t v;
        std::memcpy(&v, static_cast<const char*>(record) + offset, sizeof v);
        return v;
    }
    static std::string TextAt(const void* record, size_t offset, size_t size) {
        const char* p = static_cast<const char*>(record) + offset;
        // strnlen stops at the field's size, so a field without a terminator does not run on into
        // the next one.
        return std::string(p, strnlen(p, size));
    }
    // The entries begin right after the count byte at 296 and lie 580 bytes apart, so entry 2
    // starts at 297 + 2 * 580 = 1457.
    static constexpr size_t kEntries = 297, kEntrySize = 580;
};

struct DeviceListCase {
    const char* name;
    int type;
    bool unlocked;
    int entries;  // kind 1 first, then kind-2 volumes: public, private
    friend void PrintTo(const DeviceListCase& c, std::ostream* os) { *os << c.name; }
};

// Unlocking a type 4 drive adds its private volume as a third entry; a type 1 drive shows its
// single kind 1 entry in either state.
const DeviceListCase kDeviceListCases[] = {
    {"type 4, locked", 4, false, 2},
    {"type 4, unlocked", 4, true, 3},
    {"type 1, locked", 1, false, 1},
    {"type 1, unlocked", 1, true, 1},
};

class DeviceListRecords : public RecordsTest, public ::testing::WithParamInterface<DeviceListCase> {};

TEST_P(DeviceListRecords, DeviceListRecordsAtTheirOffsets) {
    const DeviceListCase& c = GetParam();
    sim::DriveSpec spec = Registered(c.type);
    AddDrive(spec);
    if (c.unlocked) {
        ASSERT_EQ(vsVerifyPassword(path, Pwd("abc123").bytes), SDK_OK);
    }
    sim::Drive d = DriveState();

    ASSERT_EQ(vsRefreshDeviceList(), 1);
    unsigned char raw[sizeof(_deviceConnectInfo)];
    // A nonzero fill keeps leftover zeros from passing for fields or terminators the SDK wrote.
    std::memset(raw, 0xAB, sizeof raw);
    ASSERT_EQ(vsGetADeviceFromDeviceList(0, reinterpret_cast<_deviceConnectInfo*>(raw)), SDK_OK);
    EXPECT_EQ(IntAt(raw, 0), c.type);
    EXPECT_EQ(static_cast<signed char>(raw[296]), c.entries);
    EXPECT_EQ(IntAt(raw, kEntries), 1);
    EXPECT_EQ(TextAt(raw, kEntries + 260, 256), sim::DevicePath(d));
    std::vector<std::string> volumes{sim::VolumePath(d.publicVolume), sim::VolumePath(d.privateVolume)};
    // Entry 0 was checked above, so volume e - 1 belongs to entry e: 1 is the public volume, 2 the
    // private one. With a single entry the loop does not run.
    for (int e = 1; e < c.entries; ++e) {
        size_t at = kEntries + kEntrySize * static_cast<size_t>(e);
        EXPECT_EQ(IntAt(raw, at), 2);
        EXPECT_EQ(TextAt(raw, at + 516, 64), volumes[static_cast<size_t>(e - 1)]);
        EXPECT_EQ(vsIsPublicRegion(TextAt(raw, at + 516, 64).c_str()), e == 1 ? 1 : 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Records, DeviceListRecords, ::testing::ValuesIn(kDeviceListCases), test_support::CaseName());

TEST_F(RecordsTest, DeviceListCountsAttachedDrivesOnly) {
    AddDrive();
    AddDrive(Registered(1));
    // An ordinary stick is not counted, so two drives and a stick give 2, and index 2 is already
    // past the end.
    ASSERT_TRUE(sim::AddStick(8 << 20).ok());
    EXPECT_EQ(vsRefreshDeviceList(), 2);
    _deviceConnectInfo info{};
    EXPECT_EQ(vsGetADeviceFromDeviceList(1, &info), SDK_OK);
    EXPECT_EQ(info.accessoryType, 1);
    EXPECT_NE(vsGetADeviceFromDeviceList(2, &info), SDK_OK);
    ASSERT_TRUE(sim::UnplugDrive().ok());
    EXPECT_EQ(vsRefreshDeviceList(), 1);
}

TEST_F(RecordsTest, InformationRecordsAtTheirOffsets) {
    sim::DriveSpec spec;
    spec.identity = "SER-0042";
    AddDrive(spec);
    unsigned char info[sizeof(_device_infomation)];
    std::memset(info, 0xAB, sizeof info);
    ASSERT_EQ(vsGetDevicInfo(path, reinterpret_cast<_device_infomation*>(info)), SDK_OK);
    EXPECT_EQ(TextAt(info, 72, 64), SDK_MODEL_KS_FP4);
    EXPECT_EQ(TextAt(info, 136, 64), SDK_VENDOR_ORVEX);
    EXPECT_EQ(TextAt(info, 200, 64), "SER-0042");

    unsigned char base[sizeof(_device_base_infomation)];
    std::memset(base, 0xAB, sizeof base);
    ASSERT_EQ(vsGetDeviceBaseInfo(path, reinterpret_cast<_device_base_infomation*>(base)), SDK_OK);
    EXPECT_EQ(TextAt(base, 128, 64), "SER-0042");
}

TEST_F(RecordsTest, InitFillsAnEmptyPathAndOpensTheDrive) {
    sim::DriveSpec spec = Registered(1);
    spec.failCount = 7;
    AddDrive(spec);
    // An empty path asks vsInitFP to look for a drive of the given type and write its path here.
    char filled[256] = {};
    int64_t capacity = 0;
    EXPECT_EQ(vsInitFP(4, filled, &capacity), 0);  // no drive of that type
    ASSERT_NE(vsInitFP(1, filled, &capacity), 0);
    EXPECT_STREQ(filled, path);
    EXPECT_EQ(capacity, 64LL << 20);
    EXPECT_EQ(vsGetDiskCapacity(filled), 64LL << 20);
    unsigned char count = 0;
    // vsGetNumber takes no path, so it depends on the drive opened by the successful vsInitFP
    // above.
    ASSERT_EQ(vsGetNumber(&count), SDK_OK);
    EXPECT_EQ(count, 7);
    ASSERT_EQ(vsModifyNumber(path, 0), SDK_OK);
    ASSERT_EQ(vsGetNumber(&count), SDK_OK);
    EXPECT_EQ(count, 0);
    // Read from the machine itself, to show that the new count reached the drive and not just the
    // SDK's own copy.
    EXPECT_EQ(DriveState().failCount, 0);
}

TEST_F(RecordsTest, PublicRegion) {
    AddDrive(Registered());
    ASSERT_TRUE(sim::AddStick(8 << 20).ok());
    sim::Machine m = State();
    const sim::Drive& d = m.drives[0];
    EXPECT_EQ(vsIsPublicRegion(sim::VolumePath(d.publicVolume).c_str()), 1);
    EXPECT_EQ(vsIsPublicRegion(path), 1);
    EXPECT_EQ(vsIsPublicRegion(sim::VolumePath(m.sticks[0].volume).c_str()), 0);
    EXPECT_EQ(vsIsPublicRegion(""), 0);
    ASSERT_EQ(vsVerifyPassword(path, Pwd("abc123").bytes), SDK_OK);
    EXPECT_EQ(vsIsPublicRegion(sim::VolumePath(d.privateVolume).c_str()), 0);
}

}  // namespace
