/*
 * Repartitions and formats a drive's two volumes and follows its letters through resets and
 * rescans. A type 4 drive is left unformatted by the repartitioning and is then reset and
 * formatted in separate calls; type 1 formats within the one call but shows its letters again only
 * after a rescan. A USB reset finishes after its call has returned, so the tests poll the stored
 * machine state.
 */
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "sim/Storage.h"
#include "unit/sdk/SdkFixture.h"

namespace {

class PartitionTest : public SdkTest {
protected:
    static std::string Letters() {
        std::string s;
        for (const sim::LogicalVolume& v : sim::LogicalVolumes()) s += v.letter;
        return s;
    }

    // Tries 5000 times with a pause of 1 ms, so it gives up after five seconds or more. A failed
    // read counts as not there yet, but drives.at(0) throws if the machine has no drive.
    static bool WaitAttached(bool attached = true) {
        for (int i = 0; i < 5000; ++i) {
            sim::Machine m;
            if (sim::ReadMachine(m).ok() && m.drives.at(0).attached == attached) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    char publicLabel[16] = "Public";
    char privateLabel[16] = "Secret";
};

TEST_F(PartitionTest, TypeFourRepartitionsUnformattedThenResetsAndFormats) {
    AddDrive(Registered(4));
    Pwd password("abc123");
    ASSERT_EQ(vsVerifyPassword(path, password.bytes), SDK_OK);
    // Gives the volume some content, so that the empty folder further down proves the
    // repartitioning removed it.
    std::ofstream(sim::VolumeFolder(DriveState().publicVolume) + "/old.txt") << "old";
    _patitionsFileSystemParameters params{2, publicLabel, 3, privateLabel, 3};

    // The size is that of the private volume; the public one gets the rest, here 64 - 40 = 24 MiB.
    ASSERT_EQ(vsCreateHiddenPartition(path, 40LL << 20, password.bytes, params, true, 1), SDK_OK);
    sim::Drive d = DriveState();
    EXPECT_EQ(d.privateVolume.size, 40LL << 20);
    EXPECT_EQ(d.publicVolume.size, 24LL << 20);
    EXPECT_FALSE(d.publicVolume.formatted);
    EXPECT_FALSE(d.privateVolume.formatted);
    EXPECT_TRUE(std::filesystem::is_empty(sim::VolumeFolder(d.publicVolume)));
    EXPECT_EQ(Letters(), "CDE");

    // The reset is acknowledged; the drive drops off a moment later and comes back.
    ASSERT_EQ(vsResetUSB(path), 1);
    // The detach has to be seen first. Straight after the reset call the drive may still be
    // attached, and waiting for attachment alone could succeed before anything had happened.
    ASSERT_TRUE(WaitAttached(false));
    EXPECT_LT(vsHasPassword(path), 0);
    EXPECT_EQ(Letters(), "C");
    ASSERT_TRUE(WaitAttached());
    EXPECT_EQ(Letters(), "CDE");

    // The session survived the reset: the password can be read back.
    char out[32] = {};
    ASSERT_EQ(vsGetPassWord(path, out), SDK_OK);
    EXPECT_STREQ(out, "abc123");
    _device_base_infomation base{};
    ASSERT_EQ(vsGetDeviceBaseInfo(path, &base), SDK_OK);
    // d was read before the reset, so this compares the identity across it.
    EXPECT_EQ(std::string(base.identity), d.identity);

    ASSERT_EQ(vsFormatAllPartitions(path, 1, params), SDK_OK);
    d = DriveState();
    EXPECT_TRUE(d.publicVolume.formatted);
    EXPECT_EQ(d.publicVolume.label, "Public");
    EXPECT_EQ(d.publicVolume.fileSystem, 2);
    EXPECT_TRUE(d.privateVolume.formatted);
    EXPECT_EQ(d.privateVolume.label, "Secret");
    EXPECT_EQ(d.privateVolume.fileSystem, 3);
}

TEST_F(PartitionTest, TypeOneFormatsInPlaceAndWaitsForARescan) {
    AddDrive(Registered(1));
    _patitionsFileSystemParameters params{2, publicLabel, 2, privateLabel, 2};
    ASSERT_EQ(vsVerifyPassword(path, Pwd("abc123").bytes), SDK_OK);
    // Asking for all 64 MiB would leave nothing for the public volume and is refused. The next
    // call takes 16 and leaves 48.
    EXPECT_EQ(vsCreateHiddenPartition(path, 64LL << 20, nullptr, params, true, 1), SDK_INVALID_PARAMETER);
    ASSERT_EQ(vsCreateHiddenPartition(path, 16LL << 20, nullptr, params, true, 1), SDK_OK);
    sim::Drive d = DriveState();
    EXPECT_EQ(d.privateVolume.size, 16LL << 20);
    EXPECT_EQ(d.publicVolume.size, 48LL << 20);
    EXPECT_TRUE(d.publicVolume.formatted);
    EXPECT_EQ(d.publicVolume.label, "Public");
    EXPECT_EQ(d.privateVolume.label, "Secret");
    EXPECT_TRUE(d.attached);
    // The drive is attached and its volumes are formatted, yet they have no letters until the
    // rescan. Opening the drive already works in between and gives the same path.
    EXPECT_EQ(Letters(), "C");

    char reopened[256] = {};
    ASSERT_NE(vsInitFP(1, reopened, nullptr), 0);
    EXPECT_STREQ(reopened, path);
    ASSERT_TRUE(sim::Rescan());
    EXPECT_EQ(Letters(), "CDE");
    EXPECT_EQ(sim::VolumeOfLetter('D')->totalBytes, 48LL << 20);
}

TEST_F(PartitionTest, PullingOutDuringTheResetCancelsTheReattach) {
    AddDrive(Registered(4));
    ASSERT_EQ(vsResetUSB(path), 1);
    ASSERT_TRUE(sim::UnplugDrive().ok());
    // Leaves time for a reattach that is still pending, which would show up as an attached drive.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(DriveState().attached);
}

}  // namespace
