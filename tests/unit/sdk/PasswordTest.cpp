/*
 * Exercises the SDK's password calls end to end: a case puts a simulated drive on the machine with
 * AddDrive, calls the SDK with the device path that leaves in path, and reads the outcome from
 * later calls or from DriveState. Passwords travel in zero-padded 32-byte buffers. Creating or
 * verifying a password opens a session, and the cases check what ends it. Order matters within a
 * case, since a call acts on the state left by the ones before it.
 */
#include <fstream>
#include <functional>

#include "unit/sdk/SdkFixture.h"

namespace {

class PasswordTest : public SdkTest {};

TEST_F(PasswordTest, CreatingThePasswordRegistersAndUnlocks) {
    sim::DriveSpec spec;
    spec.capacity = 64LL << 20;
    AddDrive(spec);
    EXPECT_EQ(vsHasPassword(path), 0);
    char out[32];
    EXPECT_EQ(vsGetPassWord(path, out), SDK_NOT_UNLOCKED);
    EXPECT_EQ(vsCreatePassword(path, Pwd("").bytes), SDK_INVALID_PARAMETER);
    ASSERT_EQ(vsCreatePassword(path, Pwd("first").bytes), SDK_OK);
    EXPECT_GT(vsHasPassword(path), 0);
    // The refused second creation must leave the first password in force, which the read into out
    // below confirms.
    EXPECT_EQ(vsCreatePassword(path, Pwd("second").bytes), SDK_PASSWORD_EXISTS);
    signed char state = 0;
    ASSERT_EQ(vsGetEncryptState(path, state), SDK_OK);
    EXPECT_EQ(state, 1);
    // Filling the buffer with 0x55 first makes the comparison prove that the call writes all 32
    // bytes: "first" takes 5, and the other 27 must come back as zeros.
    std::memset(out, 0x55, sizeof out);
    ASSERT_EQ(vsGetPassWord(path, out), SDK_OK);
    EXPECT_EQ(std::string(out, 32), std::string("first") + std::string(27, '\0'));
    EXPECT_NE(DriveState().privateVolume.letter, 0);
}

TEST_F(PasswordTest, VerifyUnlocksUntilPulledOut) {
    AddDrive(Registered());
    char out[32];
    // "abc12" is a prefix of the registered "abc123", so a comparison that stopped at the end of
    // the shorter text would let it through.
    EXPECT_EQ(vsVerifyPassword(path, Pwd("abc12").bytes), SDK_WRONG_PASSWORD);
    EXPECT_EQ(vsGetPassWord(path, out), SDK_NOT_UNLOCKED);
    ASSERT_EQ(vsVerifyPassword(path, Pwd("abc123").bytes), SDK_OK);
    ASSERT_EQ(vsGetPassWord(path, out), SDK_OK);
    EXPECT_STREQ(out, "abc123");

    ASSERT_TRUE(sim::UnplugDrive().ok());
    // While the drive is out, the same path answers SDK_NO_DEVICE. Plugging it back in makes the
    // path work again but does not bring the session back, so the password has to be verified
    // anew.
    EXPECT_EQ(vsGetPassWord(path, out), SDK_NO_DEVICE);
    ASSERT_TRUE(sim::PlugDrive().ok());
    EXPECT_EQ(vsGetPassWord(path, out), SDK_NOT_UNLOCKED);
    // Starts at 1 so that the 0 expected below can only come from the call.
    signed char state = 1;
    ASSERT_EQ(vsGetEncryptState(path, state), SDK_OK);
    EXPECT_EQ(state, 0);
}

TEST_F(PasswordTest, ChangeNeedsTheOldPassword) {
    AddDrive(Registered());
    EXPECT_EQ(vsChangePassword(path, Pwd("wrong").bytes, Pwd("new1").bytes), SDK_WRONG_PASSWORD);
    // A null old password is answered like a wrong one, not as an invalid parameter.
    EXPECT_EQ(vsChangePassword(path, nullptr, Pwd("new1").bytes), SDK_WRONG_PASSWORD);
    ASSERT_EQ(vsChangePassword(path, Pwd("abc123").bytes, Pwd("new1").bytes), SDK_OK);
    EXPECT_EQ(vsVerifyPassword(path, Pwd("abc123").bytes), SDK_WRONG_PASSWORD);
    EXPECT_EQ(vsVerifyPassword(path, Pwd("new1").bytes), SDK_OK);
}

TEST_F(PasswordTest, ClearingEndsTheSession) {
    AddDrive(Registered());
    ASSERT_EQ(vsVerifyPassword(path, Pwd("abc123").bytes), SDK_OK);
    // Only the first byte is set and the other 31 are zero, so a single nonzero byte is enough for
    // a refusal, and the refusal leaves the session open.
    char notZeros[32] = {'x'};
    EXPECT_EQ(vsClearPassword(path, notZeros), SDK_INVALID_PARAMETER);
    EXPECT_TRUE(DriveState().unlocked);
    char zeros[32] = {};
    ASSERT_EQ(vsClearPassword(path, zeros), SDK_OK);
    EXPECT_FALSE(DriveState().unlocked);
    // Clearing locks the drive but keeps its password registered.
    EXPECT_GT(vsHasPassword(path), 0);
}

TEST_F(PasswordTest, DriveNotReady) {
    AddDrive(Registered());
    ASSERT_TRUE(sim::UnplugDrive().ok());
    // The sign carries the answer: negative when the drive cannot be asked, 0 for no password,
    // positive for a registered one.
    EXPECT_LT(vsHasPassword(path), 0);
    ASSERT_TRUE(sim::PlugDrive().ok());
    EXPECT_GT(vsHasPassword(path), 0);
    EXPECT_LT(vsHasPassword("\\\\?\\usbstor#disk&ven_orvex&prod_x#nothing&0#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}"),
              0);
    // The cut-off JSON replaces the whole state file, so this has to stay the last step: nothing
    // after it can read the machine.
    std::ofstream(sim::StateFilePath()) << "{\"version\": 1";
    EXPECT_LT(vsHasPassword(path), 0);
    EXPECT_EQ(vsRefreshDeviceList(), SDK_NOT_READY);
    EXPECT_EQ(vsInitFP(4, path, nullptr), 0);
}

// What each call answers on a registered drive that is locked, given a wrong or no password.
TEST_F(PasswordTest, LockedDriveAndWrongPasswordStatuses) {
    AddDrive(Registered());
    Pwd wrong("nope");
    char zeros[32] = {};
    _patitionsFileSystemParameters params{2, nullptr, 3, nullptr, 3};
    struct Case {
        const char* call;
        std::function<int()> run;
        int status;
    };
    // How a missing password is answered depends on the call: with null, vsCreateHiddenPartition
    // and vsAddNewUser say SDK_NOT_UNLOCKED, while vsEditOneUser says SDK_WRONG_PASSWORD. The
    // lambdas capture by reference and can be run again, which the second loop below relies on.
    const std::vector<Case> cases{
        {"vsGetPassWord",
         [&] {
             char out[32];
             return vsGetPassWord(path, out);
         },
         SDK_NOT_UNLOCKED},
        {"vsVerifyPassword wrong", [&] { return vsVerifyPassword(path, wrong.bytes); }, SDK_WRONG_PASSWORD},
        {"vsChangePassword wrong", [&] { return vsChangePassword(path, wrong.bytes, Pwd("x").bytes); },
         SDK_WRONG_PASSWORD},
        {"vsCreateHiddenPartition none",
         [&] { return vsCreateHiddenPartition(path, 32LL << 20, nullptr, params, true, 1); }, SDK_NOT_UNLOCKED},
        {"vsCreateHiddenPartition zeros",
         [&] { return vsCreateHiddenPartition(path, 32LL << 20, zeros, params, true, 1); }, SDK_NOT_UNLOCKED},
        {"vsCreateHiddenPartition wrong",
         [&] { return vsCreateHiddenPartition(path, 32LL << 20, wrong.bytes, params, true, 1); }, SDK_WRONG_PASSWORD},
        {"vsFormatAllPartitions", [&] { return vsFormatAllPartitions(path, 1, params); }, SDK_NOT_UNLOCKED},
        {"vsDeleteOneUser wrong", [&] { return vsDeleteOneUser(path, Record(1, "admin", wrong.bytes)); },
         SDK_WRONG_PASSWORD},
        {"vsDeleteOneUser zeros", [&] { return vsDeleteOneUser(path, Record(1, "admin", zeros)); }, SDK_WRONG_PASSWORD},
        {"vsEditOneUser none", [&] { return vsEditOneUser(path, Record(1, "x", nullptr)); }, SDK_WRONG_PASSWORD},
        {"vsAddNewUser wrong", [&] { return vsAddNewUser(path, wrong.bytes, Record(2, "x", zeros)); },
         SDK_WRONG_PASSWORD},
        {"vsAddNewUser none", [&] { return vsAddNewUser(path, nullptr, Record(2, "x", zeros)); }, SDK_NOT_UNLOCKED},
    };
    // Taken before the calls so that the private volume's size can be compared afterwards: a
    // refused call must change nothing.
    sim::Drive before = DriveState();
    for (const Case& c : cases) EXPECT_EQ(c.run(), c.status) << c.call;
    sim::Drive after = DriveState();
    EXPECT_FALSE(after.unlocked);
    EXPECT_EQ(after.password, "abc123");
    EXPECT_EQ(after.fingers.size(), 1u);
    EXPECT_EQ(after.privateVolume.size, before.privateVolume.size);

    ASSERT_TRUE(sim::UnplugDrive().ok());
    // A missing drive outranks the password checks, so the same calls now all give one status.
    for (const Case& c : cases) EXPECT_EQ(c.run(), SDK_NO_DEVICE) << c.call << " on a pulled-out drive";
}

}  // namespace
