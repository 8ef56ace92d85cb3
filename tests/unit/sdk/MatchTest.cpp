/*
 * Matches a placed finger against the stored ones and checks what a match opens: the encrypt
 * state, the password and the private volume with its drive letter. The fixture stores two fingers
 * and turns the sensor on. Pulling the drive out ends the unlocked state, which the tests use both
 * as a subject and to start afresh.
 */
#include <sys/stat.h>

#include "platform/time.h"
#include "sim/Storage.h"
#include "unit/sdk/SdkFixture.h"

namespace {

class MatchTest : public SdkTest {
protected:
    void SetUp() override {
        SdkTest::SetUp();
        sim::DriveSpec spec = Registered();
        // The order fixes the ids the cases expect: A gets 1 and B gets 2.
        spec.fingers = {{"A", "admin"}, {"B", "bob"}};
        AddDrive(spec);
        SensorOn();
    }
};

TEST_F(MatchTest, MatchingUnlocks) {
    struct Case {
        const char* finger;  // "" leaves the sensor empty
        bool poor;
        int status;
        int id;  // of the match
    };
    const std::vector<Case> cases{
        {"B", false, SDK_OK, 2},       {"A", false, SDK_OK, 1},         {"Z", false, SDK_NO_MATCH, 0},
        {"", false, SDK_NO_FINGER, 0}, {"A", true, SDK_MOVE_FINGER, 0},
    };
    for (const Case& c : cases) {
        // Replugging locks the drive again; otherwise Z, tried after A, would still read as
        // unlocked. It also leaves the sensor empty, which the case without a finger relies on,
        // and the sensor has to be turned on again.
        ASSERT_TRUE(sim::UnplugDrive().ok());
        ASSERT_TRUE(sim::PlugDrive().ok());
        SensorOn();
        if (*c.finger) Place(c.finger, c.poor);
        // A badly placed finger still counts as present, although it cannot be matched.
        EXPECT_EQ(vsIsFingerOnSensor(path) != 0, *c.finger != '\0') << c.finger;
        unsigned char id = 0;
        char scratch[32] = {};
        EXPECT_EQ(vsMachUserFP(path, &id, scratch), c.status) << c.finger;
        signed char state = -1;
        ASSERT_EQ(vsGetEncryptState(path, state), SDK_OK);
        EXPECT_EQ(state, c.status == SDK_OK ? 1 : 0) << c.finger;
        if (c.status == SDK_OK) {
            EXPECT_EQ(id, c.id) << c.finger;
            char password[32] = {};
            EXPECT_EQ(vsGetPassWord(path, password), SDK_OK);
            EXPECT_STREQ(password, "abc123");
        }
    }
}

TEST_F(MatchTest, PrivateVolumeAppearsAfterAMatchAndGoesWithThePullOut) {
    ASSERT_TRUE(sim::AddStick(8 << 20).ok());
    auto letters = [] {
        std::string s;
        for (const sim::LogicalVolume& v : sim::LogicalVolumes()) s += v.letter;
        return s;
    };
    // D is the drive's public volume and E the stick, so the private volume later takes F. Pulling
    // the drive out removes D and F and leaves C and E.
    EXPECT_EQ(letters(), "CDE");
    Place("A");
    unsigned char id = 0;
    char scratch[32] = {};
    ASSERT_EQ(vsMachUserFP(path, &id, scratch), SDK_OK);
    EXPECT_EQ(letters(), "CDEF");
    ASSERT_EQ(vsRefreshDeviceList(), 1);
    _deviceConnectInfo info{};
    ASSERT_EQ(vsGetADeviceFromDeviceList(0, &info), SDK_OK);
    EXPECT_EQ(info.entryCount, 3);
    ASSERT_TRUE(sim::UnplugDrive().ok());
    EXPECT_EQ(letters(), "CE");
    EXPECT_EQ(vsIsFingerOnSensor(path), 0);
}

TEST_F(MatchTest, MatchingTakesANominalMomentAndPollingWritesNothing) {
    Place("A");
    std::vector<uint32_t> sleeps;
    plat::SetSleepObserver([&](uint32_t ms) { sleeps.push_back(ms); });
    unsigned char id = 0;
    char scratch[32] = {};
    EXPECT_EQ(vsMachUserFP(path, &id, scratch), SDK_OK);
    plat::SetSleepObserver({});
    ASSERT_EQ(sleeps.size(), 1u);
    EXPECT_GE(sleeps[0], 200u);
    EXPECT_LE(sleeps[0], 1000u);

    // Inode and modification time together show a write: replacing the file changes the first,
    // rewriting it in place the second.
    struct stat before {
    }, after{};
    ASSERT_EQ(stat(sim::StateFilePath().c_str(), &before), 0);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(vsIsFingerOnSensor(path), 1);
    ASSERT_EQ(stat(sim::StateFilePath().c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
}

}  // namespace
