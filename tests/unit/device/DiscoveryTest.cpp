/*
 * Tests how the service finds and opens a drive on the simulated machine, and which status it
 * gives at launch. A test puts drives into the simulator, lets the service search or open, then
 * compares the service's fields with the simulator's own record of the drive. Where a drive's
 * answer has to be forced, it is scripted before the call under test. The parameterised tests read
 * their rows from tables, and a row's name becomes the name of its test case.
 */
#include <cstdio>
#include <cstring>

#include "app/conversions.h"
#include "app/texts.h"
#include "platform/message_box.h"
#include "sim/MachineRules.h"
#include "support/case_name.h"
#include "unit/device/DeviceFixture.h"

namespace devtest {
namespace {

using DiscoveryTest = DeviceTest;
using DiscoveryDeathTest = DeviceTest;

// The "threadsafe" style starts the test binary again for the child, which repeats this body up to
// EXPECT_EXIT and runs the statement there. The presenter is installed inside the statement, so
// only the dying process uses it.
TEST_F(DiscoveryDeathTest, SecondSupportedDriveEndsTheProcessAfterItsNotice) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // With an empty text the pattern below would also match a notice that says nothing, so the
    // text has to be there first.
    ASSERT_FALSE(LoadLocalText(u"MessageBoxMultiDevice").empty());
    ASSERT_TRUE(sim::AddDrive({.accessoryType = 1}).ok());
    ASSERT_TRUE(sim::AddDrive({.accessoryType = 4}).ok());
    // EXPECT_EXIT reads this as a regular expression, hence the escaped brackets and bars. After
    // the text it expects an empty caption, type 0, and 1 for a null owner.
    std::string box = "BOX\\[" + WideToAnsi(LoadLocalText(u"MessageBoxMultiDevice")) + "\\|\\|0\\|1\\]";
    EXPECT_EXIT(
        {
            plat::SetMessageBoxPresenter(
                [](plat::HWND owner, const std::u16string& text, const std::u16string& caption, unsigned type) {
                    // The child's standard error is the only output that EXPECT_EXIT compares, so
                    // the notice is printed there instead of being shown.
                    std::fprintf(stderr, "BOX[%s|%s|%u|%d]\n", WideToAnsi(text).c_str(), WideToAnsi(caption).c_str(),
                                 type, owner == nullptr);
                    return plat::IDOK;
                });
            svc->FindDevice(1);
        },
        ::testing::ExitedWithCode(255), box);
}

struct SecondDriveCase {
    const char* name;
    bool otherListedFirst;
    friend void PrintTo(const SecondDriveCase& c, std::ostream* os) { *os << c.name; }
};

const SecondDriveCase kSecondDriveCases[] = {
    {"other drive listed first", true},
    {"other drive listed after", false},
};

class PathRefreshBesideASecondDrive : public DeviceTest, public ::testing::WithParamInterface<SecondDriveCase> {};

// Only start-up refuses a second drive; a refresh of the volume paths, which the worker
// also runs in the middle of a repartition, keeps to the opened drive wherever the
// other one stands in the list.
TEST_P(PathRefreshBesideASecondDrive, PathRefreshTakesTheOpenedDrivesVolumesBesideASecondDrive) {
    const bool otherListedFirst = GetParam().otherListedFirst;
    std::string other;
    // Added first and then unplugged, the other drive is created before the tested one but is away
    // while that one is opened. Start-up would otherwise meet two supported drives and end the
    // process.
    if (otherListedFirst) {
        ASSERT_TRUE(sim::AddDrive({.accessoryType = 4, .password = "other"}, &other).ok());
        ASSERT_TRUE(sim::UnplugDrive(other).ok());
    }
    std::string opened = AddAndOpen({.accessoryType = 4, .capacity = 8LL << 30, .password = "pw"});
    ASSERT_EQ(vsVerifyPassword(svc->m_pDriveSymbol, std::string("pw").data()), 0);  // lists its private volume
    if (otherListedFirst) {
        ASSERT_TRUE(sim::PlugDrive(other).ok());
    } else {
        ASSERT_TRUE(sim::AddDrive({.accessoryType = 4, .password = "other"}, &other).ok());
    }
    std::string otherPath = sim::DevicePath(DriveState(other));
    // Unlocking the other drive makes its private volume available too, so the refresh has a wrong
    // candidate for both paths.
    ASSERT_EQ(vsVerifyPassword(otherPath.c_str(), std::string("other").data()), 0);
    // Copied into a string, so that the comparison after the refresh notices a change even if the
    // same buffer is rewritten.
    std::string symbol = svc->m_pDriveSymbol;

    EXPECT_EQ(svc->FindDevice(2), 0);

    sim::Drive drive = DriveState(opened);
    EXPECT_EQ(internals->m_szPublicPath, sim::VolumePath(drive.publicVolume));
    EXPECT_EQ(internals->m_szPrivatePath, sim::VolumePath(drive.privateVolume));
    EXPECT_EQ(svc->m_pDriveSymbol, symbol);
    EXPECT_EQ(svc->m_nAccessoryType, 4);

    // Now the other drive is the only one attached. The refresh must fail with -1 and keep the
    // public path it had, which is compared with the snapshot taken before the unplugging.
    ASSERT_TRUE(sim::UnplugDrive(opened).ok());
    EXPECT_EQ(svc->FindDevice(2), -1) << "the other drive's volumes are never taken";
    EXPECT_EQ(internals->m_szPublicPath, sim::VolumePath(drive.publicVolume));
}

INSTANTIATE_TEST_SUITE_P(Discovery, PathRefreshBesideASecondDrive, ::testing::ValuesIn(kSecondDriveCases),
                         test_support::CaseName());

TEST_F(DiscoveryTest, NoDriveFindsNothingAndOpensNothing) {
    int64_t capacity = 0;
    EXPECT_EQ(svc->FindDevice(1), -1);
    EXPECT_FALSE(svc->InitFromDeviceList(window, &capacity));
}

struct EncryptStateCase {
    const char* name;
    int encryptState;
    bool moved;
    friend void PrintTo(const EncryptStateCase& c, std::ostream* os) { *os << c.name; }
};

const EncryptStateCase kEncryptStateCases[] = {
    {"state 0", 0, true},
    {"state 1", 1, true},
    {"no state", -1, false},
};

class TypeFourPaths : public DeviceTest, public ::testing::WithParamInterface<EncryptStateCase> {};

// A locked type-4 drive lists only its public volume; unless the drive reports no
// encryption state at all, that path is taken as the private one.
TEST_P(TypeFourPaths, OnlyVolumeOfTypeFourDriveMovesToThePrivatePath) {
    const EncryptStateCase& c = GetParam();
    ASSERT_TRUE(sim::AddDrive({.accessoryType = 4, .capacity = 8LL << 30, .privateSize = 2LL << 30}).ok());
    // The scripted answer returns 0 and supplies the state through the call's output, so the rows
    // differ in nothing but that state.
    Faults("vsGetEncryptState", {{false, 0, {{"state", std::to_string(c.encryptState)}}}});
    ASSERT_TRUE(Open());

    sim::Drive drive = DriveState();
    std::string volume = sim::VolumePath(drive.publicVolume);
    // For states 0 and 1 the private path holds the volume and the public path is empty; for -1 it
    // is the other way round.
    EXPECT_STREQ(c.moved ? internals->m_szPrivatePath : internals->m_szPublicPath, volume.c_str());
    EXPECT_STREQ(c.moved ? internals->m_szPublicPath : internals->m_szPrivatePath, "");
    // Both sizes follow the public volume, even in the rows where its path has moved to the
    // private side.
    EXPECT_EQ(svc->m_llCapacity, drive.publicVolume.size);
    EXPECT_EQ(internals->m_llPublicSize, drive.publicVolume.size);
    EXPECT_EQ(internals->m_hNotifyWnd, window);
}

INSTANTIATE_TEST_SUITE_P(Discovery, TypeFourPaths, ::testing::ValuesIn(kEncryptStateCases), test_support::CaseName());

TEST_F(DiscoveryTest, TypeOneDriveIsOpenedOnThePathTheSdkFillsIn) {
    std::string identity;
    ASSERT_TRUE(sim::AddDrive({.accessoryType = 1,
                               .capacity = 16LL << 30,
                               .password = "pw",
                               .failCount = 3,
                               .fingers = {{"A", "alice"}, {"B", "bob"}}},
                              &identity)
                    .ok());
    ASSERT_TRUE(Open());
    sim::Drive drive = DriveState();
    EXPECT_STREQ(svc->m_pDriveSymbol, sim::DevicePath(drive).c_str());
    EXPECT_EQ(svc->m_llCapacity, 16LL << 30);
    EXPECT_EQ(svc->m_nFailCount, 3);
    EXPECT_STREQ(svc->m_pDevInfo->model, drive.model.c_str());
    EXPECT_STREQ(svc->m_pDevInfo->identity, identity.c_str());
    // The users keep the order in which the drive holds its fingers, so index 1 is bob.
    ASSERT_EQ(internals->m_vecUsers.size(), 2u);
    EXPECT_STREQ(reinterpret_cast<const char*>(internals->m_vecUsers[1]->name), "bob");
}

struct LaunchCase {
    const char* name;
    std::string password;
    bool fingers;
    std::vector<int64_t> answers;  // of vsHasPassword, before the drive's own
    int expected;
    int retries;
    friend void PrintTo(const LaunchCase& c, std::ostream* os) { *os << c.name; }
};

// In the first row two answers of -1 cost one retry each, then 0 means no password and gives 1,
// although the drive has both a password and a finger. After five negative answers the password
// question is given up and fingerprints alone decide: 2 without one, 0 with one.
const LaunchCase kLaunchCases[] = {
    {"not ready twice, then no password", "pw", true, {-1, -1, 0}, 1, 2},
    {"no password", "", false, {}, 1, 0},
    {"password, no fingerprint", "pw", false, {}, 2, 0},
    {"password and fingerprint", "pw", true, {}, 0, 0},
    {"never ready, no fingerprint", "", false, {-1, -1, -1, -1, -1}, 2, 5},
    {"never ready, fingerprint", "", true, {-2, -2, -2, -2, -2}, 0, 5},
};

class LaunchStatus : public DeviceTest, public ::testing::WithParamInterface<LaunchCase> {};

TEST_P(LaunchStatus, LaunchStatusFollowsPasswordAndFingerprints) {
    const LaunchCase& c = GetParam();
    sim::DriveSpec spec{.password = c.password};
    if (c.fingers) spec.fingers = {{"A", "alice"}};
    AddAndOpen(spec);
    // Scripted after the drive is open, so that opening it cannot use up the answers. Clearing the
    // sleeps and the log leaves just what AcceptLaunchStatus adds.
    Fault("vsHasPassword", c.answers);
    ClearSleeps();
    ClearLog();

    EXPECT_EQ(svc->AcceptLaunchStatus(), c.expected);

    std::vector<std::string> expectedLog;
    for (int i = 0; i < c.retries; ++i) {
        char line[64];
        // The index counts the seconds already waited: the first retry logs "vsHasPassword[0s]
        // ErrorCode: -1", the second "vsHasPassword[1s] ErrorCode: -1".
        std::snprintf(line, sizeof line, "vsHasPassword[%ds] ErrorCode: %d", i, static_cast<int>(c.answers[i]));
        expectedLog.push_back(line);
        expectedLog.push_back("Sleep 1s");
    }
    EXPECT_EQ(LogMessages("CFingerModuleHandle::AcceptLaunchStatus"), expectedLog);
    // Two retries expect two entries of 1000. With no retries the vector is empty, which also
    // proves that a ready drive is not waited for.
    EXPECT_EQ(Sleeps(), std::vector<uint32_t>(c.retries, 1000));
}

INSTANTIATE_TEST_SUITE_P(Discovery, LaunchStatus, ::testing::ValuesIn(kLaunchCases), test_support::CaseName());

}  // namespace
}  // namespace devtest
