/*
 * Runs the create, verify and modify password commands of the device service against the simulated
 * drive and checks the reported status, the cached password, the drive's own password and what
 * stays in memory. The table cases start a command through the service, pump messages until its
 * result arrives and join the worker before reading the service's fields. The residue cases bypass
 * the starters: they set the command code and argument themselves and run the worker procedure
 * through StackResidue, which copies the stack it leaves behind for searching.
 */
#include <cstring>

#include "device/DeviceMessages.h"
#include "sim/MachineRules.h"
#include "support/case_name.h"
#include "unit/device/DeviceFixture.h"
#include "unit/device/StackResidue.h"

namespace devtest {
namespace {

class PasswordCommandTest : public DeviceTest {
protected:
    // Opens the first drive directly in the simulated machine, with neither a command nor a
    // password. A failed assertion in here only leaves this helper, so the calling test would
    // carry on with a locked drive.
    void Unlock() {
        ASSERT_TRUE(sim::UpdateMachine([](sim::Machine& m) {
                        sim::UnlockDrive(m, m.drives[0]);
                        return true;
                    }).ok());
    }
};

// Longer than the 31 bytes that fit in the 32-byte cache beside the terminating zero, so 40 bytes
// go in and 31 are expected back.
const std::string kLongPassword(40, 'x');

struct PasswordCommandCase {
    const char* name;
    std::string drivePassword;  // before the command
    std::string cached;         // m_szAdminPwd before the command
    // Scripted results for successive vsCreatePassword calls. Once they are used up the simulated
    // drive answers, so {SDK_BUSY} gives one busy result followed by a real create.
    std::vector<int64_t> createAnswers;
    int command;
    std::string argument;
    int expected;
    // Empty in each failing row: a failure must drop the cached password, even when it was the
    // right one.
    std::string cachedAfter;
    std::string drivePasswordAfter;
    // Expected number of 500 ms sleeps. A busy create is tried once more after one pause, so two
    // busy answers still count 1 and the second is what gets reported.
    int busyPauses;
    // GoogleTest finds this by argument-dependent lookup and prints the case name instead of the
    // raw bytes of the struct.
    friend void PrintTo(const PasswordCommandCase& c, std::ostream* os) { *os << c.name; }
};

// clang-format off
const PasswordCommandCase kPasswordCommandCases[] = {
    {"create", "", "", {}, CMD_CREATE_PASSWORD, "secret1", 0, "secret1", "secret1", 0},
    {"create busy once", "", "", {SDK_BUSY}, CMD_CREATE_PASSWORD, "secret1", 0, "secret1", "secret1", 1},
    {"create busy twice", "", "old", {SDK_BUSY, SDK_BUSY}, CMD_CREATE_PASSWORD, "secret1", SDK_BUSY, "", "", 1},
    {"create refused is not retried", "", "old", {SDK_NOT_UNLOCKED}, CMD_CREATE_PASSWORD, "secret1",
     SDK_NOT_UNLOCKED, "", "", 0},
    {"verify", "pw", "", {}, CMD_VERIFY_PASSWORD, "pw", 0, "pw", "pw", 0},
    {"verify wrong clears the cache", "pw", "pw", {}, CMD_VERIFY_PASSWORD, "nope", SDK_WRONG_PASSWORD, "", "pw", 0},
    {"modify", "pw", "pw", {}, CMD_MODIFY_PASSWORD, "newpw", 0, "newpw", "newpw", 0},
    {"modify to the same text", "pw", "", {}, CMD_MODIFY_PASSWORD, "pw", 0, "pw", "pw", 0},
    {"modify while the drive is locked", "pw", "pw", {}, CMD_MODIFY_PASSWORD, "newpw", SDK_WRONG_PASSWORD, "",
     "pw", 0},
    {"long password is cut to 31 bytes", "", "", {}, CMD_CREATE_PASSWORD, kLongPassword, 0,
     kLongPassword.substr(0, 31), kLongPassword.substr(0, 31), 0},
};
// clang-format on

class PasswordCommands : public PasswordCommandTest, public ::testing::WithParamInterface<PasswordCommandCase> {};

TEST_P(PasswordCommands, ResultAndCachedPasswordFollowTheDrive) {
    const PasswordCommandCase& c = GetParam();
    AddAndOpen({.password = c.drivePassword});
    // Modifying follows a fingerprint check, which opened the drive.
    if (c.command == CMD_MODIFY_PASSWORD && c.expected == 0) Unlock();
    // Writes exactly 31 bytes, zero-filled behind a short text, and leaves index 31 as it was.
    std::strncpy(internals->m_szAdminPwd, c.cached.c_str(), 31);
    Fault("vsCreatePassword", c.createAnswers);

    // One of the three starters runs per case. Note the argument order: the modify starter takes
    // the request code first, the other two take it last.
    if (c.command == CMD_CREATE_PASSWORD) svc->CreateAdminPwdCmd(c.argument, REQ_CREATE_PASSWORD);
    if (c.command == CMD_VERIFY_PASSWORD) svc->VerifyAdminPwdCmd(c.argument, REQ_VERIFY_PASSWORD);
    if (c.command == CMD_MODIFY_PASSWORD) svc->ModifyAdminPwdCmd(REQ_MODIFY_PASSWORD, c.argument);
    int status = PumpUntilResult();
    // With the worker gone, the fields read below can no longer change under the checks.
    JoinWorker();

    EXPECT_EQ(status, c.expected);
    // Reading is bounded by the 32 bytes of the buffer, so a missing terminator shows as a
    // mismatch rather than a read past the end; the next check asks for the terminator itself.
    EXPECT_EQ(std::string(internals->m_szAdminPwd, strnlen(internals->m_szAdminPwd, 32)), c.cachedAfter);
    EXPECT_EQ(internals->m_szAdminPwd[31], 0);
    EXPECT_EQ(DriveState().password, c.drivePasswordAfter);
    EXPECT_EQ(CountSleeps(500), c.busyPauses);
    // Both codes must be back at 0 after success and failure alike.
    EXPECT_EQ(internals->m_nCmdCode, 0);
    EXPECT_EQ(internals->m_nRequestCode, 0);
    // One command gives one result message, also when a busy create was attempted twice.
    EXPECT_EQ(Results().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(PasswordCommand, PasswordCommands, ::testing::ValuesIn(kPasswordCommandCases),
                         test_support::CaseName());

// Both commands must treat an overlong text alike: 40 bytes are stored as 31, so verifying with
// the same 40 succeeds only if they are cut to the same 31 before the comparison.
TEST_F(PasswordCommandTest, LongPasswordVerifiesAsItWasCreated) {
    const std::string longPassword(40, 'q');
    AddAndOpen({});
    svc->CreateAdminPwdCmd(longPassword, REQ_CREATE_PASSWORD);
    ASSERT_EQ(PumpUntilResult(), 0);
    svc->VerifyAdminPwdCmd(longPassword, REQ_VERIFY_PASSWORD);
    EXPECT_EQ(PumpUntilResult(), 0);
}

// The starter and the worker's handler log under separate function names. Joining the worker first
// gives the handler time to write its end message before the log is read.
TEST_F(PasswordCommandTest, ModifyTracesStarterAndHandler) {
    AddAndOpen({.password = "pw"});
    Unlock();
    svc->ModifyAdminPwdCmd(REQ_MODIFY_PASSWORD, "next");
    ASSERT_EQ(PumpUntilResult(), 0);
    JoinWorker();
    EXPECT_EQ(LogMessages("CFingerModuleHandle::ModifyAdminPwdCmd"),
              (std::vector<std::string>{"ModifyAdminPwdCmd Begin ...", "ModifyAdminPwdCmd end"}));
    EXPECT_EQ(LogMessages("CFingerModuleHandle::ModifyAdminPwdCmdHandle"),
              (std::vector<std::string>{"ModifyAdminPwdCmdHandle Begin ...", "ModifyAdminPwdCmdHandle end"}));
    for (const LogEntry& e : Log()) EXPECT_EQ(e.file, "FingerModuleHandle.cpp");
}

// Commands started back to back keep their own arguments and request codes.
TEST_F(PasswordCommandTest, CommandsStartedBackToBackRunInOrder) {
    // The drive starts locked, and a modify on a locked drive is refused. The last command
    // therefore succeeds only if the verify with the right password ran before it, which makes its
    // status a check of the order too.
    AddAndOpen({.password = "pw"});
    svc->VerifyAdminPwdCmd("wrong", 21);
    svc->VerifyAdminPwdCmd("pw", 22);
    svc->ModifyAdminPwdCmd(23, "next");
    // One pump for each command; the returned statuses are dropped because the recorded results
    // are checked in full below, with the request code in wParam and the status in lParam.
    PumpUntilResult();
    PumpUntilResult();
    PumpUntilResult();
    JoinWorker();
    std::vector<Reported> results = Results();
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].wParam, 21u);
    EXPECT_EQ(results[0].lParam, SDK_WRONG_PASSWORD);
    EXPECT_EQ(results[1].wParam, 22u);
    EXPECT_EQ(results[1].lParam, 0);
    EXPECT_EQ(results[2].wParam, 23u);
    EXPECT_EQ(results[2].lParam, 0);
    EXPECT_EQ(DriveState().password, "next");
}

// Calls the worker procedure on the test's own thread, first with a command code that must select
// no handler, then without a service. Both calls must return 0.
TEST_F(PasswordCommandTest, UnknownCommandCodeRunsNothing) {
    AddAndOpen({.password = "pw"});
    internals->m_nCmdCode = 6;
    EXPECT_EQ(CFingerModuleHandle::CommandThreadProc(svc), 0u);
    EXPECT_EQ(CFingerModuleHandle::CommandThreadProc(nullptr), 0u);
    // Delivers whatever is queued, so that a result posted by mistake has arrived before the list
    // is checked for being empty.
    plat::MSG msg;
    while (plat::PeekMessage(&msg, true)) plat::DispatchMessage(msg);
    EXPECT_TRUE(Results().empty());
}

struct ResidueCase {
    const char* name;
    std::string drivePassword;
    bool unlocked;
    std::string scriptedFunction;  // answers 0 without touching the drive
    int command;
    int expected;
    friend void PrintTo(const ResidueCase& c, std::ostream* os) { *os << c.name; }
};

const std::string kEntered = "Wq4zKx9p";
const std::string kStored = "Stored-Password-0123456";

const ResidueCase kResidueCases[] = {
    {"create", "", false, "vsCreatePassword", CMD_CREATE_PASSWORD, 0},
    {"verify refused", kStored, false, "", CMD_VERIFY_PASSWORD, SDK_WRONG_PASSWORD},
    {"verify while the drive is open", kStored, true, "vsVerifyPassword", CMD_VERIFY_PASSWORD, 0},
    {"modify refused", kStored, false, "", CMD_MODIFY_PASSWORD, SDK_WRONG_PASSWORD},
    {"modify while the drive is open", kStored, true, "vsChangePassword", CMD_MODIFY_PASSWORD, 0},
    // Reads the drive's password once the finger opened it.
    {"fingerprint check", kStored, false, "", CMD_CHECK_FINGER, 0},
};

class PasswordResidue : public PasswordCommandTest, public ::testing::WithParamInterface<ResidueCase> {};

// A crash on the worker after a password command must not find the password on its stack
// (a dump holds every thread's stack), nor may the service keep a copy beyond the one
// the drive's session needs. Passwords the simulated drive never stores are searched
// for, so that only the service's and the SDK's copies count; the drive's own one is
// longer than a string keeps in place, so the drive's bookkeeping leaves it on the heap.
TEST_P(PasswordResidue, NoCopyOfAPasswordOutlivesItsCommand) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "locals live on the sanitizer's own stack here";
#endif
    const ResidueCase& c = GetParam();
    AddAndOpen({.password = c.drivePassword, .fingers = {{"A", "alice"}}});
    if (c.unlocked) Unlock();
    if (!c.scriptedFunction.empty()) Fault(c.scriptedFunction, {0});
    const bool finger = c.command == CMD_CHECK_FINGER;
    if (finger) {
        ASSERT_TRUE(sim::PlaceFinger("A").ok());
    }
    // As the starter leaves it for the worker.
    internals->m_nCmdCode = c.command;
    internals->m_nRequestCode = 7;
    svc->m_bRunning = finger;
    // The conditional yields the member itself, so the assignment fills m_strVerifyPwd for a
    // verify and m_strNewPwd for a create or modify. The fingerprint check takes no text.
    if (!finger) (c.command == CMD_VERIFY_PASSWORD ? internals->m_strVerifyPwd : internals->m_strNewPwd) = kEntered;

    // The worker's own procedure, on a thread whose stack is searched afterwards.
    test_support::StackResidue worker([&] { CFingerModuleHandle::CommandThreadProc(svc); });
    // With no stack bytes captured, the searches below would find nothing and pass without having
    // tested anything.
    ASSERT_TRUE(worker.Measured());
    // The procedure has already run to its end inside the constructor above, so pumping only
    // delivers what it posted.
    EXPECT_EQ(PumpUntilResult(), c.expected);
    EXPECT_FALSE(worker.Holds(kEntered));
    // The first eight of the 23 characters are enough to catch a copy whose tail has been
    // overwritten.
    EXPECT_FALSE(worker.Holds(kStored.substr(0, 8)));

    // The session keeps the password the drive holds, and nothing else does.
    EXPECT_EQ(std::string(internals->m_szAdminPwd), c.expected != 0 ? "" : finger ? kStored : kEntered);
    // The cached copy is the permitted one, so it is wiped before the object's bytes are searched;
    // otherwise it would be found there.
    std::memset(internals->m_szAdminPwd, 0, sizeof internals->m_szAdminPwd);
    // Searches the object's raw memory, not just its values: a text of eight characters usually
    // sits inside the std::string object, where clearing the string can leave its bytes in place.
    const std::string service(reinterpret_cast<const char*>(svc), sizeof *svc);
    EXPECT_EQ(service.find(kEntered), std::string::npos);
    EXPECT_TRUE(internals->m_strNewPwd.empty());
    EXPECT_TRUE(internals->m_strVerifyPwd.empty());
}

INSTANTIATE_TEST_SUITE_P(PasswordCommand, PasswordResidue, ::testing::ValuesIn(kResidueCases),
                         test_support::CaseName());

}  // namespace
}  // namespace devtest
