/*
 * Tests repartitioning of an opened and unlocked drive, for type 4, which is reset and opened
 * again before it is formatted, and for type 1, which is partitioned in place. Scripted answers
 * make single steps fail, and the sleeps, the trace and the answers left over show how far the
 * worker got and how often it tried. Type-4 tests must start WatchArrival before the command,
 * because the worker waits for the drive to leave the bus and come back.
 */
#include <algorithm>
#include <cstring>

#include "device/DeviceMessages.h"
#include "sim/MachineRules.h"
#include "support/case_name.h"
#include "unit/device/DeviceFixture.h"

namespace devtest {
namespace {

// The LL suffix matters: 2 << 30 is 2147483648, one more than a 32-bit int can hold.
constexpr int64_t kPrivateSize = 2LL << 30;
constexpr int kCreateError = -55;
const sim::FaultAnswer kPass{true, 0, {}};
// Scripted for calls that must not happen. It stays in the queue if the function is left alone,
// and would return -999 if it were called.
const sim::FaultAnswer kSentinel{false, -999, {}};

// The parentheses select the constructor taking a count and a value; braces would build a list of
// those two numbers.
std::vector<int64_t> Repeat(int64_t value, int times) { return std::vector<int64_t>(times, value); }

class PartitionTest : public DeviceTest {
protected:
    // An opened, unlocked drive whose password the service knows.
    void OpenUnlocked(int accessoryType) {
        AddAndOpen(
            {.accessoryType = accessoryType, .capacity = 8LL << 30, .password = "pw", .fingers = {{"A", "alice"}}});
        svc->VerifyAdminPwdCmd("pw", REQ_VERIFY_PASSWORD);
        ASSERT_EQ(PumpUntilResult(), 0);
        JoinWorker();
        // Drops the result of the password command, so that the first entry in Results() belongs
        // to the repartition.
        sink.reported.clear();
        ClearSleeps();
    }
    // Runs the command to its end and returns its status. The requested size and the command code
    // must be back to 0 on success and on failure alike, so that nothing is carried into the next
    // command.
    int Repartition() {
        svc->CreateHiddenPartitionCmd(REQ_CREATE_PARTITION, kPrivateSize);
        int status = PumpUntilResult(60000);
        JoinWorker();
        EXPECT_EQ(Results()[0].wParam, static_cast<plat::WPARAM>(REQ_CREATE_PARTITION));
        EXPECT_EQ(internals->m_llPrivateSize, 0);
        EXPECT_EQ(internals->m_nCmdCode, 0);
        return status;
    }
};

// An answer list shorter than the number of attempts lets the real call succeed in the end: two
// format failures cost two sleeps and the third attempt works, while three failures end in
// STATUS_FORMAT_FAILED. Creating is tried twice with one sleep between, and opening again or
// reading the password up to 30 times.
struct TypeFourCase {
    const char* name;
    bool knownPassword;
    std::string function;
    std::vector<int64_t> answers;
    int expected;
    int formatState;
    int retrySleeps;  // of 1000 ms
    bool formatTried;
    std::vector<std::string> lines;  // must appear in the trace, in this order
    friend void PrintTo(const TypeFourCase& c, std::ostream* os) { *os << c.name; }
};

// clang-format off
const TypeFourCase kTypeFourCases[] = {
    {"done", true, "", {}, 0, 3, 0, true,
     {"partition and format Begin ...", "partition end", "vsDeviceArrival: 0", "vsDeviceArrival: 1",
      "vsGetDeviceBaseInfo()", "init Begin ...", "init end",
      "vsGetPassWord()", "vsGetPassWord() end", "vsVerifyPassword()", "vsFormatAllPartitions()",
      "SUCCESS to vsFormatAllPartitions!!!", "nStatus = 0", "partition and format end", "nStatus = 0"}},
    {"format fails twice, then works", true, "vsFormatAllPartitions", {-5, -5}, 0, 3, 2, true,
     {"SUCCESS to vsFormatAllPartitions!!!", "nStatus = 0"}},
    {"create fails twice, password known", true, "vsCreateHiddenPartition", {kCreateError, kCreateError},
     kCreateError, 0, 1, false, {"partition end", "nStatus = -55", "partition and format end"}},
    {"create fails twice, no password", false, "vsCreateHiddenPartition", {kCreateError, kCreateError},
     kCreateError, 0, 1, false, {"partition end", "nStatus = -55"}},
    {"reset not confirmed", true, "vsResetUSB", {0}, 0, 0, 0, false, {"partition end", "nStatus = 0"}},
    {"re-open fails", true, "vsInitFP", Repeat(0, 30), STATUS_REOPEN_FAILED, 0, 30, false,
     {"init fail!!!", "Slept 30s ...", "nStatus = -100"}},
    {"password unreadable", true, "vsGetPassWord", Repeat(-3, 30), STATUS_PASSWORD_UNREADABLE, 0, 30, false,
     {"FAIL to vsGetPassWord!!!", "Slept 30s ...", "nStatus = -102"}},
    {"password refused", true, "vsVerifyPassword", {-3, -3, -3}, STATUS_PASSWORD_REFUSED, 0, 3, false,
     {"FAIL to vsVerifyPassword!!!", "nStatus = -103"}},
    {"format fails", true, "vsFormatAllPartitions", {-5, -5, -5}, STATUS_FORMAT_FAILED, 0, 3, true,
     {"FAIL to vsFormatAllPartitions!!!", "vsFAP_ErrorCode: -5", "nStatus = -104"}},
};
// clang-format on

class TypeFourPartitions : public PartitionTest, public ::testing::WithParamInterface<TypeFourCase> {};

TEST_P(TypeFourPartitions, TypeFourStatuses) {
    const TypeFourCase& c = GetParam();
    const std::string reformat = "CFingerModuleHandle::CreateHiddenPartitionAndReformat";
    OpenUnlocked(4);
    // An empty password buffer stands for a service that does not know the password, in which case
    // a failed creation must not clear the drive's password.
    if (!c.knownPassword) std::memset(internals->m_szAdminPwd, 0, sizeof internals->m_szAdminPwd);
    if (!c.function.empty()) Fault(c.function, c.answers);
    // Rows that stop before the format leave this answer unused, which is checked after the run.
    if (!c.formatTried) Faults("vsFormatAllPartitions", {kSentinel});
    Faults("vsClearPassword", {kPass});
    WatchArrival();

    EXPECT_EQ(Repartition(), c.expected);

    EXPECT_EQ(svc->m_nFormatState, c.formatState);
    EXPECT_EQ(CountSleeps(1000), c.retrySleeps);
    // The single 2000 ms pause belongs to the format step, so it is missing whenever that step is
    // not reached.
    EXPECT_EQ(CountSleeps(2000), c.formatTried ? 1 : 0);
    if (!c.formatTried) {
        EXPECT_EQ(FaultsLeft("vsFormatAllPartitions"), 1u);
    }
    EXPECT_EQ(svc->m_bWaitArrival, 0);
    std::vector<std::string> trace = LogMessages(reformat);
    auto at = trace.begin();
    for (const std::string& line : c.lines) {
        // The search goes on from the last match, which enforces the order while allowing other
        // lines in between. In the first row the second "nStatus = 0" is looked for from
        // "partition and format end" onwards, so the earlier one cannot satisfy it.
        at = std::find(at, trace.end(), line);
        EXPECT_NE(at, trace.end()) << "missing or out of order: " << line;
    }
    // Code page 936 bytes of the message that says the password is being cleared.
    bool cleared = c.expected == kCreateError && c.knownPassword;
    EXPECT_EQ(
        RawLog().find("\xB7\xD6\xC7\xF8\xCA\xA7\xB0\xDC\xA3\xAC\xC7\xE5\xB3\xFE\xC3\xDC\xC2\xEB") != std::string::npos,
        cleared);
    // The password is cleared only when the creation has failed and the service knew the password;
    // in the other rows the scripted pass is left over.
    EXPECT_EQ(FaultsLeft("vsClearPassword"), cleared ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Partition, TypeFourPartitions, ::testing::ValuesIn(kTypeFourCases), test_support::CaseName());

TEST_F(PartitionTest, TypeFourDriveComingBackAsAnotherGivesUpAfterThirtyAttempts) {
    OpenUnlocked(4);
    // One foreign identity for each of the 30 attempts, scripted after the drive is open so that
    // opening it uses none. The checks below expect all of them to be used, with a 1000 ms sleep
    // for each.
    Faults("vsGetDeviceBaseInfo", std::vector<sim::FaultAnswer>(30, {false, 0, {{"identity", "SOMEONE-ELSE"}}}));
    WatchArrival();
    EXPECT_EQ(Repartition(), STATUS_NOT_BACK);
    EXPECT_EQ(CountSleeps(1000), 30);
    EXPECT_EQ(FaultsLeft("vsGetDeviceBaseInfo"), 0u);
    EXPECT_EQ(svc->m_bArrived, 0);
    EXPECT_EQ(svc->m_bWaitArrival, 0);
}

// The private volume's arrival at unlock set m_bArrived long before; the wait must still
// last until the drive has left the bus and come back.
TEST_F(PartitionTest, TypeFourWaitIgnoresAnArrivalFromBeforeTheReset) {
    OpenUnlocked(4);
    svc->m_bArrived = 1;
    WatchArrival();
    ASSERT_EQ(Repartition(), 0);
    std::vector<std::string> arrival;
    for (const std::string& line : LogMessages("CFingerModuleHandle::CreateHiddenPartitionAndReformat"))
        if (line.starts_with("vsDeviceArrival")) arrival.push_back(line);
    // Had the old flag been taken for the new arrival, the first line would already report 1.
    EXPECT_EQ(arrival, (std::vector<std::string>{"vsDeviceArrival: 0", "vsDeviceArrival: 1"}));
    EXPECT_EQ(CountSleeps(1000), 0) << "back at the first re-open attempt";
    EXPECT_EQ(svc->m_nFormatState, 3);
}

TEST_F(PartitionTest, FormatUsesTheLocalisedLabelsAndFileSystems) {
    OpenUnlocked(4);
    WatchArrival();
    ASSERT_EQ(Repartition(), 0);
    sim::Drive drive = DriveState();
    EXPECT_EQ(drive.privateVolume.size, kPrivateSize);
    EXPECT_EQ(drive.publicVolume.label, "Public");
    EXPECT_EQ(drive.privateVolume.label, "Secret");
    EXPECT_EQ(drive.publicVolume.fileSystem, 2);
    EXPECT_EQ(drive.privateVolume.fileSystem, 3);
}

// The script holds the answer for the first creation and then a sentinel, so a second attempt
// would show up as a missing answer.
struct OtherTypeCase {
    const char* name;
    std::vector<sim::FaultAnswer> create;
    int expected;
    friend void PrintTo(const OtherTypeCase& c, std::ostream* os) { *os << c.name; }
};

// clang-format off
const OtherTypeCase kOtherTypeCases[] = {
    {"created", {kPass, kSentinel}, 0},
    {"create refused", {{false, kCreateError, {}}, kSentinel}, kCreateError},
};
// clang-format on

class OtherTypePartitions : public PartitionTest, public ::testing::WithParamInterface<OtherTypeCase> {};

// The drive must be open under its current path and keep its password whether or not the creation
// worked, unlike type 4, where a failed creation clears a known password.
TEST_P(OtherTypePartitions, OtherTypesPartitionOnceInPlaceAndReopen) {
    const OtherTypeCase& c = GetParam();
    OpenUnlocked(1);
    Faults("vsCreateHiddenPartition", c.create);
    // A drive of this type is not reset, so the sentinel must still be there at the end.
    Faults("vsResetUSB", {kSentinel});

    EXPECT_EQ(Repartition(), c.expected);

    EXPECT_EQ(FaultsLeft("vsCreateHiddenPartition"), 1u);
    EXPECT_EQ(FaultsLeft("vsResetUSB"), 1u);
    sim::Drive drive = DriveState();
    EXPECT_STREQ(svc->m_pDriveSymbol, sim::DevicePath(drive).c_str());
    EXPECT_EQ(drive.password, "pw");
    if (c.expected == 0) {
        EXPECT_EQ(drive.privateVolume.size, kPrivateSize);
        EXPECT_EQ(drive.publicVolume.fileSystem, 2);
        // Here the private volume gets the same file system as the public one, whereas a type-4
        // drive gets 3 for it.
        EXPECT_EQ(drive.privateVolume.fileSystem, 2);
        EXPECT_EQ(drive.privateVolume.label, "Secret");
    }
}

INSTANTIATE_TEST_SUITE_P(Partition, OtherTypePartitions, ::testing::ValuesIn(kOtherTypeCases),
                         test_support::CaseName());

}  // namespace
}  // namespace devtest
