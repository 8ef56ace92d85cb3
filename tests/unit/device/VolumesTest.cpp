/*
 * Checks how the service turns volume paths into drive letters and sizes. The fixture puts a stick
 * on disk 1 and the drive's public volume on disk 2, so a letter tells which disk was listed.
 * Tests that need a path write it straight into the service's buffer, and the expected log
 * messages also show which calls run inside others.
 */
#include <cstring>

#include "sim/MachineRules.h"
#include "sim/MachineStore.h"
#include "unit/device/DeviceFixture.h"

namespace devtest {
namespace {

class VolumesTest : public DeviceTest {
protected:
    // A stick takes disk 1 and D:, the drive's public volume disk 2 and E:.
    void SetUp() override {
        DeviceTest::SetUp();
        // Added first so that it takes disk 1 and D:, which makes a listing of disk 1
        // distinguishable from the drive's own.
        ASSERT_TRUE(sim::AddStick(1LL << 30).ok());
        // The shifts are done in 64 bits because 8 << 30 does not fit an int: 8 GiB in total, 2
        // GiB of it private.
        AddAndOpen({.accessoryType = 4, .capacity = 8LL << 30, .privateSize = 2LL << 30, .password = "pw"});
        drive = DriveState();
        ASSERT_EQ(drive.publicVolume.letter, 'E');
        // Drops what was logged during setup, as the tests compare a function's complete list of
        // messages.
        ClearLog();
    }
    sim::Drive drive;
};

TEST_F(VolumesTest, TwoRemovableVolumesOfOneDiskAreListedInOrder) {
    // The private volume unlocked onto the public one's disk, as F:.
    ASSERT_TRUE(sim::UpdateMachine([](sim::Machine& m) {
                    sim::UnlockDrive(m, m.drives[0]);
                    m.drives[0].privateVolume.disk = m.drives[0].publicVolume.disk;
                    return true;
                }).ok());
    // The copy taken in SetUp predates the unlock, so it is read again before the private letter
    // and path are used.
    drive = DriveState();
    ASSERT_EQ(drive.privateVolume.letter, 'F');
    std::strcpy(internals->m_szPrivatePath, sim::VolumePath(drive.privateVolume).c_str());

    CFingerModuleHandle::LetterList letters = svc->GetPrivateLetters();
    ASSERT_TRUE(letters);
    EXPECT_STREQ(letters.get(), "EF");
    // The expected size is that of the first letter, E, which is the public volume here. Getting
    // it lists the letters a second time, hence the repeated messages below.
    EXPECT_EQ(svc->GetPrivateDiskSize(), drive.publicVolume.size);
    EXPECT_EQ(LogMessages("CFingerModuleHandle::GetPrivateLetters"),
              (std::vector<std::string>{"GetPrivateLetters Begin..", "buf:EF", "GetPrivateLetters end",
                                        "GetPrivateLetters Begin..", "buf:EF", "GetPrivateLetters end"}));
    EXPECT_EQ(LogMessages("CFingerModuleHandle::GetPrivateDiskSize"),
              (std::vector<std::string>{"GetPrivateDiskSize  Begin...", "GetPrivateDiskSize  end"}));
}

TEST_F(VolumesTest, PathTheSdkDoesNotCallPublicListsDiskOne) {
    struct Case {
        const char* name;
        bool byDevice;
        std::vector<int64_t> publicAnswers;
        const char* letters;
    };
    // A path reported as public lists its own disk, giving E; one reported as not public lists
    // disk 1, giving the stick's D. The first row scripts no answer and leaves the decision to the
    // simulated SDK.
    const Case cases[] = {
        {"public volume path", false, {}, "E"},
        {"volume path not public", false, {0}, "D"},
        {"device path called public", true, {1}, "E"},
        {"device path not public", true, {0}, "D"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::strcpy(internals->m_szPublicPath, sim::VolumePath(drive.publicVolume).c_str());
        Fault("vsIsPublicRegion", c.publicAnswers);
        CFingerModuleHandle::LetterList letters =
            c.byDevice ? svc->GetPartitionLettersByDevice() : svc->GetPartitionLettersByVolume();
        ASSERT_TRUE(letters);
        EXPECT_STREQ(letters.get(), c.letters);
        // Keeps a scripted answer of this row from reaching the next one.
        ASSERT_TRUE(sim::ClearFaults().ok());
    }
    // Only the two rows that go by volume log under this name, first E, then D.
    std::string function = "CFingerModuleHandle::GetPartitionLettersByVolume";
    EXPECT_EQ(LogMessages(function),
              (std::vector<std::string>{"GetPartitionLetters Begin..", "buf:E", "GetPartitionLetters end",
                                        "GetPartitionLetters Begin..", "buf:D", "GetPartitionLetters end"}));
}

TEST_F(VolumesTest, NoPrivatePathMeansNoLettersAndNoSize) {
    std::memset(internals->m_szPrivatePath, 0, sizeof internals->m_szPrivatePath);
    EXPECT_FALSE(svc->GetPrivateLetters());
    EXPECT_EQ(svc->GetPrivateDiskSize(), 0);
    EXPECT_EQ(LogMessages("CFingerModuleHandle::GetPrivateLetters")[1], "buf:(null)");
    // No end message: without letters the size query returns early.
    EXPECT_EQ(LogMessages("CFingerModuleHandle::GetPrivateDiskSize"),
              (std::vector<std::string>{"GetPrivateDiskSize  Begin..."}));
}

// C: is found on disk 0, yet listing disk 0 gives no letters because its volume is fixed. A letter
// with no volume gives -1, since 0 is a valid disk number.
TEST_F(VolumesTest, FixedVolumeIsNeverListed) {
    EXPECT_EQ(CFingerModuleHandle::DeviceNumberOfLetter('C'), 0);
    CFingerModuleHandle::LetterList letters;
    EXPECT_EQ(CFingerModuleHandle::LettersOfDevice(0, letters), 0);
    EXPECT_EQ(CFingerModuleHandle::DeviceNumberOfLetter('Q'), -1);
}

TEST_F(VolumesTest, PublicSizeComesFromTheDriveLetters) {
    std::strcpy(internals->m_szPublicPath, sim::VolumePath(drive.publicVolume).c_str());
    EXPECT_EQ(svc->GetPublicDiskSize(), drive.publicVolume.size);
    EXPECT_EQ(LogMessages("CFingerModuleHandle::GetPublicDiskSize"),
              (std::vector<std::string>{"GetPublicDiskSize  Begin...", "GetPublicDiskSize  end"}));
}

}  // namespace
}  // namespace devtest
