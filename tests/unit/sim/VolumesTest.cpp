/*
 * Checks which volumes the simulated host shows, and under which letters, disks and paths, as
 * drives and sticks are attached, unlocked, repartitioned, formatted and reset. The tests change
 * the stored machine through sim calls or Change, then ask again through LogicalVolumes,
 * VolumeOfLetter, DiskOfPath or DriveState. A drive here takes one letter for its public volume
 * when attached and another for its private volume when unlocked, while C is there without a
 * device. A Drive held in a local variable is a copy and has to be read again to show a later
 * change.
 */
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "platform/time.h"
#include "sim/Devices.h"
#include "sim/MachineRules.h"
#include "sim/Storage.h"
#include "support/case_name.h"
#include "unit/sim/TempHost.h"

namespace {

namespace fs = std::filesystem;

class VolumesTest : public TempHost {
protected:
    // Keeps the order LogicalVolumes returns and sorts nothing, so comparing the string checks the
    // order of the volumes as well as their letters.
    static std::string Letters(sim::FreeSpace freeSpace = sim::FreeSpace::Counted) {
        std::string letters;
        for (const sim::LogicalVolume& v : sim::LogicalVolumes(freeSpace)) letters += v.letter;
        return letters;
    }

    // The drive must exist, because the pointer from FindDrive is dereferenced unchecked.
    static void Unlock(const std::string& identity = {}) {
        Change([&](sim::Machine& m) { sim::UnlockDrive(m, *m.FindDrive(identity)); });
    }

    static std::string StickId(int index) { return State().sticks.at(static_cast<size_t>(index)).id; }

    // The folder must exist already, since ofstream creates none. The temporary stream is closed
    // at the end of the statement, so the size is final when the call returns.
    static void WriteFile(const std::string& folder, const std::string& name, size_t bytes) {
        std::ofstream(folder + "/" + name, std::ios::binary) << std::string(bytes, 'x');
    }
};

struct LetterCase {
    const char* name;
    // Runs inside the test body, once the fixture's host is in place. Results of the calls are not
    // checked in the steps; a failed one shows as wrong letters.
    std::function<void()> steps;
    const char* letters;  // C first, then the removable ones by letter
    friend void PrintTo(const LetterCase& c, std::ostream* os) { *os << c.name; }
};

class LetterOrder : public VolumesTest, public ::testing::WithParamInterface<LetterCase> {
public:
    // Here, where the fixture's helpers are in reach of the steps.
    static std::vector<LetterCase> Cases() {
        // In the third case the stick has D and the drive E; pulling out the stick frees D, the
        // new stick takes it, and the result is "CDE" rather than "CEF".
        return {
            {"drive then stick",
             [] {
                 sim::AddDrive({});
                 sim::AddStick(8 << 20);
             },
             "CDE"},
            {"unlocking gives the private volume the next free letter",
             [] {
                 sim::AddDrive({});
                 sim::AddStick(8 << 20);
                 Unlock();
             },
             "CDEF"},
            {"a pulled-out stick frees its letter for the next device",
             [] {
                 sim::AddStick(8 << 20);
                 sim::AddDrive({});
                 sim::UnplugStick();
                 sim::AddStick(8 << 20);
             },
             "CDE"},
            {"pulling out locks: only the public volume comes back",
             [] {
                 sim::AddDrive({});
                 Unlock();
                 sim::UnplugDrive();
                 sim::PlugDrive();
             },
             "CD"},
        };
    }
};

TEST_P(LetterOrder, LettersFollowAttachmentInDiskOrder) {
    const LetterCase& c = GetParam();
    c.steps();
    EXPECT_EQ(Letters(), c.letters) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Volumes, LetterOrder, ::testing::ValuesIn(LetterOrder::Cases()), test_support::CaseName());

// The letters of one machine state are worked out once; every change after a scan of a
// settled state shows in the next, with and without free space, letter by letter too.
class LettersAfterAScan : public VolumesTest, public ::testing::WithParamInterface<LetterCase> {
public:
    static std::vector<LetterCase> Cases() {
        // The steps start from a drive at D and a stick at E. A new stick or the unlocked private
        // volume therefore gets F, and when the drive goes the stick keeps E, which leaves "CE".
        return {
            {"a stick plugged in", [] { sim::AddStick(8 << 20); }, "CDEF"},
            {"the stick pulled out", [] { sim::UnplugStick(); }, "CD"},
            {"the drive unlocked", [] { Unlock(); }, "CDEF"},
            {"the drive pulled out", [] { sim::UnplugDrive(); }, "CE"},
            {"the host reset", [] { sim::ResetHost(); }, "C"},
        };
    }
};

TEST_P(LettersAfterAScan, LettersFollowEveryChangeAfterAScan) {
    const LetterCase& c = GetParam();
    ASSERT_TRUE(sim::AddDrive({}).ok());
    ASSERT_TRUE(sim::AddStick(8 << 20).ok());
    // Lets the state file grow old enough to count as settled before the first scan; without the
    // wait the scans would meet a file that has only just been written.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(Letters(sim::FreeSpace::Skipped), "CDE");
    EXPECT_EQ(Letters(), "CDE");
    // Both kinds of scan have run by now, so an outdated answer kept by either would show in the
    // checks that follow.
    c.steps();
    EXPECT_EQ(Letters(sim::FreeSpace::Skipped), c.letters);
    EXPECT_EQ(Letters(), c.letters);
    // Goes past F, the highest letter in the cases, and over the gaps too: for "CE" a lookup of D
    // must find nothing.
    for (char letter = 'C'; letter <= 'H'; ++letter) {
        bool listed = std::string(c.letters).find(letter) != std::string::npos;
        EXPECT_EQ(sim::VolumeOfLetter(letter, sim::FreeSpace::Skipped).has_value(), listed) << letter;
        EXPECT_EQ(sim::VolumeOfLetter(letter).has_value(), listed) << letter;
    }
}

INSTANTIATE_TEST_SUITE_P(Volumes, LettersAfterAScan, ::testing::ValuesIn(LettersAfterAScan::Cases()),
                         test_support::CaseName());

TEST_F(VolumesTest, PrivateLetterAppearsOnUnlockAndVanishesOnPullOut) {
    // The stick comes first and takes D, so the drive's public volume gets E and its private one
    // F. While the drive is locked the private letter is 0.
    ASSERT_TRUE(sim::AddStick(8 << 20).ok());
    ASSERT_TRUE(sim::AddDrive({}).ok());
    EXPECT_EQ(DriveState().publicVolume.letter, 'E');
    EXPECT_EQ(DriveState().privateVolume.letter, 0);
    Unlock();
    EXPECT_EQ(DriveState().privateVolume.letter, 'F');
    ASSERT_TRUE(sim::UnplugDrive().ok());
    EXPECT_EQ(Letters(), "CD");
    EXPECT_FALSE(DriveState().unlocked);
}

TEST_F(VolumesTest, DiskOfPath) {
    sim::DriveSpec spec;
    ASSERT_TRUE(sim::AddStick(8 << 20).ok());  // disk 1
    ASSERT_TRUE(sim::AddDrive(spec).ok());     // disks 2 and 3
    // The paths are built once, from the locked drive, and stay valid for the whole table: the
    // private path finds no disk while locked and disk 3 once unlocked.
    sim::Drive d = DriveState();
    std::string device = sim::DevicePath(d);
    std::string pub = sim::VolumePath(d.publicVolume);
    std::string priv = sim::VolumePath(d.privateVolume);
    // Without the trailing backslash and in upper case, the path must still find the same volume.
    std::string upperNoSlash = pub.substr(0, pub.size() - 1);
    // toupper is undefined for negative values other than EOF, hence the cast to unsigned char.
    for (char& c : upperNoSlash) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    struct Case {
        std::string path;
        bool unlocked;
        int disk;  // -1: none
        int partition;
    };
    // The device path stands for the whole disk and gives partition 0, while a volume path gives
    // partition 1. In the rows with disk -1 the partition is not compared.
    const std::vector<Case> cases{
        {device, false, 2, 0},       {pub, false, 2, 1},
        {upperNoSlash, false, 2, 1}, {priv, false, -1, 0},
        {priv, true, 3, 1},          {"\\\\?\\Volume{00000000-0000-0000-0000-000000000000}\\", true, -1, 0},
        {"", true, -1, 0},
    };
    for (const Case& c : cases) {
        // Sets the lock state for each row, so no row depends on the one before it.
        Change([&](sim::Machine& m) {
            if (c.unlocked) sim::UnlockDrive(m, m.drives[0]);
            else sim::LockDrive(m.drives[0]);
        });
        auto location = sim::DiskOfPath(c.path);
        if (c.disk < 0) {
            EXPECT_FALSE(location) << c.path;
        } else {
            // Has to be an ASSERT, because the next lines dereference the location.
            ASSERT_TRUE(location) << c.path;
            EXPECT_EQ(location->disk, c.disk) << c.path;
            EXPECT_EQ(location->partition, c.partition) << c.path;
        }
    }
    ASSERT_TRUE(sim::UnplugDrive().ok());
    EXPECT_FALSE(sim::DiskOfPath(device));
    EXPECT_FALSE(sim::DiskOfPath(pub));
}

TEST_F(VolumesTest, PathsLookLikeADevice) {
    ASSERT_TRUE(sim::AddDrive({}).ok());
    sim::Drive d = DriveState();
    EXPECT_EQ(sim::DevicePath(d), "\\\\?\\usbstor#disk&ven_orvex&prod_ks-fp4_secure#" + d.identity +
                                      "&0#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}");
    for (const sim::Volume* v : {&d.publicVolume, &d.privateVolume}) {
        std::string path = sim::VolumePath(*v);
        EXPECT_LE(path.size(), 63u);
        // rfind with position 0 can match only at the start, which makes it a prefix test.
        EXPECT_EQ(path.rfind("\\\\?\\Volume{", 0), 0u) << path;
        EXPECT_EQ(path.back(), '\\');
    }
    EXPECT_NE(d.publicVolume.guid, d.privateVolume.guid);
}

struct RepartitionCase {
    const char* name;
    // Decides what a repartition leaves behind: with type 4 both volumes are unformatted and
    // without a label, with type 1 they are formatted and labelled at once.
    int type;
    bool formattedAfter;
    bool rescan;  // else re-attach
    friend void PrintTo(const RepartitionCase& c, std::ostream* os) { *os << c.name; }
};

const RepartitionCase kRepartitionCases[] = {
    {"type 4, rescan", 4, false, true},
    {"type 4, re-attach", 4, false, false},
    {"type 1, rescan", 1, true, true},
};

class Repartitions : public VolumesTest, public ::testing::WithParamInterface<RepartitionCase> {};

TEST_P(Repartitions, RepartitionWaitsForRescanOrReattach) {
    const RepartitionCase& c = GetParam();
    sim::DriveSpec spec;
    spec.accessoryType = c.type;
    // The 64 MiB are split below into 40 MiB for the private volume and the remaining 24 MiB for
    // the public one.
    spec.capacity = 64LL << 20;
    ASSERT_TRUE(sim::AddDrive(spec).ok());
    Unlock();
    sim::Drive before = DriveState();
    // Files in both volumes beforehand, so that the empty folders checked later prove the old
    // contents were removed.
    WriteFile(sim::VolumeFolder(before.publicVolume), "old.txt", 100);
    WriteFile(sim::VolumeFolder(before.privateVolume), "secret.txt", 100);

    Change([](sim::Machine& m) { ASSERT_TRUE(sim::Repartition(m.drives[0], 40LL << 20, "Pub", 2, "Priv", 2)); });
    sim::Drive after = DriveState();
    EXPECT_EQ(after.privateVolume.size, 40LL << 20) << c.type;
    EXPECT_EQ(after.publicVolume.size, 24LL << 20) << c.type;
    EXPECT_EQ(after.publicVolume.formatted, c.formattedAfter) << c.type;
    EXPECT_EQ(after.privateVolume.formatted, c.formattedAfter) << c.type;
    EXPECT_EQ(after.publicVolume.label, c.formattedAfter ? "Pub" : "") << c.type;
    EXPECT_EQ(after.privateVolume.label, c.formattedAfter ? "Priv" : "") << c.type;
    EXPECT_TRUE(fs::is_empty(sim::VolumeFolder(after.publicVolume)));
    EXPECT_TRUE(fs::is_empty(sim::VolumeFolder(after.privateVolume)));
    // A type-4 drive shows its old volumes until it drops off for its reset.
    EXPECT_EQ(Letters(), c.type == 4 ? "CDE" : "C") << c.type;

    // Whichever way is taken, both volumes must be listed again at the end. For type 1 this brings
    // back letters that were gone; for type 4 they were still showing.
    if (c.rescan) {
        ASSERT_TRUE(sim::Rescan());
    } else {
        ASSERT_TRUE(sim::UnplugDrive().ok());
        ASSERT_TRUE(sim::PlugDrive().ok());
        // Pulling the drive out locked it, so the private volume gets its letter back only after
        // another unlock.
        Unlock();
    }
    EXPECT_EQ(Letters(), "CDE") << c.type;
}

INSTANTIATE_TEST_SUITE_P(Volumes, Repartitions, ::testing::ValuesIn(kRepartitionCases), test_support::CaseName());

TEST_F(VolumesTest, RepartitionRefusesSizesThatLeaveAVolumeTooSmall) {
    sim::DriveSpec spec;
    spec.capacity = 64LL << 20;
    ASSERT_TRUE(sim::AddDrive(spec).ok());
    // Of 64 MiB, the full size leaves the public volume nothing and one byte less leaves it a
    // single byte; 1 << 19 asks for a private volume of just 512 KiB. Zero and negative sizes are
    // refused too.
    for (int64_t size : {int64_t{0}, int64_t{-1}, int64_t{64} << 20, (int64_t{64} << 20) - 1, int64_t{1} << 19}) {
        // A fresh copy for each size, so a change made to one would not carry over to the next.
        sim::Drive d = DriveState();
        EXPECT_FALSE(sim::Repartition(d, size, "P", 2, "S", 2)) << size;
    }
}

TEST_F(VolumesTest, FormatNeverRemovesAnythingOutsideTheHost) {
    ASSERT_TRUE(sim::AddDrive({}).ok());
    sim::Drive d = DriveState();
    std::string folder = sim::VolumeFolder(d.publicVolume);
    // A sibling of the host folder whose path begins with the host's own path, so comparing the
    // two as plain text prefixes would wrongly take it for a folder inside.
    std::string outside = m_host.Dir() + "-outside";
    fs::create_directories(outside);
    WriteFile(outside, "precious.txt", 10);
    // The link can only be created once the real folder is gone from its path.
    fs::remove_all(folder);
    fs::create_directory_symlink(outside, folder);

    EXPECT_FALSE(sim::FormatVolume(d.publicVolume, "X", 2));
    EXPECT_TRUE(fs::exists(outside + "/precious.txt"));
    // Lies outside the host folder, so the test removes it itself.
    fs::remove_all(outside);
}

TEST_F(VolumesTest, FreeBytesCountTheVolumesFiles) {
    ASSERT_TRUE(sim::AddStick(8 << 20).ok());
    // A lower-case letter must find the volume as well.
    auto volume = sim::VolumeOfLetter('d');
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->type, sim::DriveType::Removable);
    EXPECT_EQ(volume->freeBytes, 8 << 20);
    fs::create_directories(volume->folder + "/sub");
    WriteFile(volume->folder, "a.bin", 1000);
    WriteFile(volume->folder + "/sub", "b.bin", 24);
    // 1000 bytes in the folder and 24 in its subfolder make 1024, so files further down count too.
    // The third file adds 1000 more, hence 2024 below.
    EXPECT_EQ(sim::VolumeOfLetter('D')->freeBytes, (8 << 20) - 1024);
    // Files change no machine state: counted afresh even when the letters are not.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(sim::VolumeOfLetter('D')->freeBytes, (8 << 20) - 1024);
    WriteFile(volume->folder, "c.bin", 1000);
    EXPECT_EQ(sim::VolumeOfLetter('D')->freeBytes, (8 << 20) - 2024);
    // Index 1 is the stick, as C comes first in the list.
    EXPECT_EQ(sim::LogicalVolumes().at(1).freeBytes, (8 << 20) - 2024);
    EXPECT_EQ(sim::VolumeOfLetter('D', sim::FreeSpace::Skipped)->totalBytes, 8 << 20);

    auto c = sim::VolumeOfLetter('C');
    ASSERT_TRUE(c);
    EXPECT_EQ(c->type, sim::DriveType::Fixed);
    EXPECT_EQ(c->disk, 0);
    EXPECT_FALSE(sim::VolumeOfLetter('Z'));
}

TEST_F(VolumesTest, VolumeCounterMovesWithVolumesOnly) {
    ASSERT_TRUE(sim::AddDrive({}).ok());
    uint64_t start = sim::VolumeChangeCount();
    // Placing and lifting a finger changes the stored machine but no volume, so the counter must
    // stand still.
    ASSERT_TRUE(sim::PlaceFinger("A").ok());
    ASSERT_TRUE(sim::LiftFinger().ok());
    EXPECT_EQ(sim::VolumeChangeCount(), start);
    Unlock();
    EXPECT_EQ(sim::VolumeChangeCount(), start + 1);
    ASSERT_TRUE(sim::UnplugDrive().ok());
    // Pulling out the unlocked drive takes away two volumes at once but counts as one change.
    EXPECT_EQ(sim::VolumeChangeCount(), start + 2);
    std::ifstream stamp(sim::VolumeStampPath());
    uint64_t stamped = 0;
    stamp >> stamped;
    EXPECT_EQ(stamped, start + 2);
}

TEST_F(VolumesTest, ResetReattachesAfterItsDelayKeepingTheSession) {
    ASSERT_TRUE(sim::AddDrive({}).ok());
    Unlock();
    // Taken before the call, so the lower bound for dropAt holds however long the call itself
    // takes.
    int64_t asked = sim::MachineClockMs();
    ASSERT_TRUE(sim::ResetDrive().ok());
    // Acknowledged first: the drive drops off only after the call has returned.
    ASSERT_TRUE(DriveState().reset);
    EXPECT_GE(DriveState().reset->dropAt, asked + plat::ScaledMilliseconds(sim::kResetDropMs));
    // Polls every millisecond, because the drive is away only for a while and a coarser step could
    // miss it. The bounds on both loops keep a drive that never drops off or returns from hanging
    // the test.
    for (int i = 0; i < 5000 && DriveState().attached; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(DriveState().attached);
    EXPECT_EQ(Letters(), "C");
    for (int i = 0; i < 500 && !DriveState().attached; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    sim::Drive d = DriveState();
    EXPECT_TRUE(d.attached);
    // Unlike UnplugDrive, a reset keeps the drive unlocked, so E is back without another call to
    // Unlock.
    EXPECT_TRUE(d.unlocked);
    EXPECT_EQ(Letters(), "CDE");
}

}  // namespace
