/*
 * Steers the simulated machine through its command lines: SplitWords cuts a line into words,
 * RunDriveCommand acts on them and returns an exit code and output, and the tests then read the
 * stored state back. The DriveWords tests cover the parsers and the status table alone and need no
 * machine. Exit code 2 goes with a line that cannot be understood, 1 with a well-formed request
 * the machine turns down. Commands within a test build on one another, because the state persists
 * between them.
 */
#include "sim/DriveCommands.h"

#include <fstream>
#include <iterator>

#include "device/ovFPDll.h"
#include "sim/Devices.h"
#include "sim/MachineRules.h"
#include "sim/Utf16Names.h"
#include "support/case_name.h"
#include "unit/sim/TempHost.h"

namespace {

class DriveCommandsTest : public TempHost {
protected:
    // A line that SplitWords rejects arrives here as an empty word list, the same as a blank line,
    // which the command answers with exit code 2.
    static sim::CommandResult Run(const std::string& line) { return sim::RunDriveCommand(sim::SplitWords(line)); }
};

TEST(DriveWords, SplitWords) {
    struct Case {
        const char* line;
        std::vector<std::string> words;
    };
    // Quotes may open in the middle of a word and are dropped, while an escaped quote is kept, and
    // a pair of empty quotes still makes a word. An unknown escape or an unclosed quote voids the
    // whole line, not just its word. The vendor text needs an explicit length of 9, eight
    // characters and a zero byte, since a plain literal would end at the zero.
    const std::vector<Case> cases{
        {"drive type=4  capacity=64GiB", {"drive", "type=4", "capacity=64GiB"}},
        {"drive password=\"a b\\\"c\"", {"drive", "password=a b\"c"}},
        {"drive fingers=A:\"admin\",B:\"bob one\"", {"drive", "fingers=A:admin,B:bob one"}},
        {"finger \"\"", {"finger", ""}},
        {"  ", {}},
        {"unplug\tdrive=SER1\r", {"unplug", "drive=SER1"}},
        {"drive model=\"a\\nb\" vendor=\"\\x41\\x00\"", {"drive", "model=a\nb", std::string("vendor=A\0", 9)}},
        {"drive model=\"a\\tb\"", {}},
        {"drive password=\"open", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(sim::SplitWords(c.line), c.words) << c.line;
}

TEST(DriveWords, ParseSize) {
    struct Case {
        const char* text;
        std::optional<int64_t> bytes;
    };
    // Units are powers of 1024 in each spelling, so 2TB is 2 << 40, and case does not matter.
    // Fractions are allowed: 1.5GiB is 1.5 * 2^30 = 3 << 29 bytes. A sign, a space, a second dot,
    // an unknown unit or a missing number gives no value.
    const std::vector<Case> cases{
        {"64GiB", 64LL << 30},  {"16gib", 16LL << 30},      {"512MiB", 512LL << 20},
        {"8KiB", 8192},         {"1.5GiB", 3LL << 29},      {"100", 100},
        {"2TB", 2LL << 40},     {"1G", 1LL << 30},          {"", std::nullopt},
        {"GiB", std::nullopt},  {"-1GiB", std::nullopt},    {"5 GiB", std::nullopt},
        {"5PiB", std::nullopt}, {"1.2.3MiB", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(sim::ParseSize(c.text), c.bytes) << c.text;
}

TEST(DriveWords, ParseFaultAnswer) {
    auto a = sim::ParseFaultAnswer("0xF4B7F7FF");
    ASSERT_TRUE(a);
    // The hex form covers all 32 bits, so a value above INT_MAX has to wrap to the negative int
    // with the same bits, here -189270017.
    EXPECT_EQ(a->result, static_cast<int>(0xF4B7F7FFu));
    a = sim::ParseFaultAnswer("SDK_BUSY");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->result, SDK_BUSY);
    a = sim::ParseFaultAnswer("0:identity=OTHER:state=-1");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->result, 0);
    // After the result come name=value pairs split by colons; their values stay text, even "-1".
    EXPECT_EQ(a->outputs, (std::map<std::string, std::string>{{"identity", "OTHER"}, {"state", "-1"}}));
    a = sim::ParseFaultAnswer("pass");
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->pass);
    // "1:" announces an output but gives none, "1:=3" lacks the name, and "0x" has no digits.
    for (const char* bad : {"", "x", "1:", "1:=3", "0x", "1.5"}) EXPECT_FALSE(sim::ParseFaultAnswer(bad)) << bad;
}

// The machine names the SDK's statuses in a table of its own: every one, with the SDK's value.
TEST(DriveWords, StatusNamesAreTheSdks) {
    const std::pair<const char*, int> sdk[] = {
        {"SDK_OK", SDK_OK},
        {"SDK_WRONG_PASSWORD", SDK_WRONG_PASSWORD},
        {"SDK_NOT_UNLOCKED", SDK_NOT_UNLOCKED},
        {"SDK_ALREADY_ENROLLED", SDK_ALREADY_ENROLLED},
        {"SDK_CAPTURE_MORE", SDK_CAPTURE_MORE},
        {"SDK_MOVE_FINGER", SDK_MOVE_FINGER},
        {"SDK_BUSY", SDK_BUSY},
        {"SDK_CAPTURE_RETRY", SDK_CAPTURE_RETRY},
        {"SDK_NO_DEVICE", SDK_NO_DEVICE},
        {"SDK_NOT_READY", SDK_NOT_READY},
        {"SDK_INVALID_PARAMETER", SDK_INVALID_PARAMETER},
        {"SDK_PASSWORD_EXISTS", SDK_PASSWORD_EXISTS},
        {"SDK_NO_SUCH_USER", SDK_NO_SUCH_USER},
        {"SDK_USERS_FULL", SDK_USERS_FULL},
        {"SDK_SENSOR_OFF", SDK_SENSOR_OFF},
        {"SDK_NO_FINGER", SDK_NO_FINGER},
        {"SDK_NO_MATCH", SDK_NO_MATCH},
        {"SDK_FINGER_MISMATCH", SDK_FINGER_MISMATCH},
    };
    // The size check catches a name the simulator has but this list lacks, and the loop catches
    // one that is absent there or has another value. A new status therefore has to be added in
    // both places.
    EXPECT_EQ(sim::StatusNames().size(), std::size(sdk));
    for (const auto& [name, value] : sdk) {
        auto answer = sim::ParseFaultAnswer(name);
        ASSERT_TRUE(answer) << name;
        EXPECT_EQ(answer->result, value) << name;
    }
}

TEST_F(DriveCommandsTest, DriveTakesEverySetting) {
    auto r =
        Run("drive type=4 capacity=64GiB private=16GiB password=\"abc123\" fails=10 "
            "fingers=A:\"admin\",B:\"bob\" model=\"KS-X\" vendor=\"ACME\" identity=SER1");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    sim::Drive d = DriveState();
    EXPECT_EQ(d.identity, "SER1");
    EXPECT_EQ(d.accessoryType, 4);
    EXPECT_EQ(d.capacity, 64LL << 30);
    EXPECT_EQ(d.privateVolume.size, 16LL << 30);
    // The public volume gets what the private one leaves: 64 - 16 = 48 GiB.
    EXPECT_EQ(d.publicVolume.size, 48LL << 30);
    EXPECT_EQ(d.password, "abc123");
    EXPECT_EQ(d.failCount, 10);
    EXPECT_EQ(d.model, "KS-X");
    EXPECT_EQ(d.vendor, "ACME");
    ASSERT_EQ(d.fingers.size(), 2u);
    EXPECT_EQ(d.fingers[0].templ, "A");
    EXPECT_EQ(sim::NameToUtf8(d.fingers[0].name), "admin");
    EXPECT_EQ(d.fingers[1].templ, "B");
    EXPECT_EQ(sim::NameToUtf8(d.fingers[1].name), "bob");
    // The ids only have to differ; their values are not fixed here.
    EXPECT_NE(d.fingers[0].id, d.fingers[1].id);
    EXPECT_TRUE(d.attached);
    EXPECT_FALSE(d.unlocked);
}

struct NewDriveCase {
    const char* name;
    const char* line;
    const char* model;
    int64_t privateSize;
    friend void PrintTo(const NewDriveCase& c, std::ostream* os) { *os << c.name; }
};

// Neither line sets private=, and the private volume then takes a quarter of the capacity: 16 of
// 64 GiB, 2 of 8 GiB.
const NewDriveCase kNewDriveCases[] = {
    {"type 4", "drive type=4 capacity=64GiB", SDK_MODEL_KS_FP4, 16LL << 30},
    {"type 1", "drive type=1 capacity=8GiB", SDK_MODEL_KS_FP2, 2LL << 30},
};

class NewDrives : public DriveCommandsTest, public ::testing::WithParamInterface<NewDriveCase> {};

TEST_P(NewDrives, NewDrivesCarryTheProductNames) {
    const NewDriveCase& c = GetParam();
    ASSERT_EQ(Run(c.line).exitCode, 0) << c.line;
    sim::Drive d = DriveState();
    EXPECT_EQ(d.model, c.model) << c.line;
    EXPECT_EQ(d.vendor, SDK_VENDOR_ORVEX);
    EXPECT_EQ(d.privateVolume.size, c.privateSize) << c.line;
    EXPECT_TRUE(d.password.empty());
    EXPECT_TRUE(d.fingers.empty());
}

INSTANTIATE_TEST_SUITE_P(DriveCommands, NewDrives, ::testing::ValuesIn(kNewDriveCases), test_support::CaseName());

struct ReattachCase {
    const char* name;
    const char* setting;
    int exitCode;
    int reattachMs;
    const char* status;  // in the status line, when set
    friend void PrintTo(const ReattachCase& c, std::ostream* os) { *os << c.name; }
};

// Text that is no number from 0 up within an int is a usage error, code 2; 99999999999 falls
// there, being above 2147483647. 90000000 parses but exceeds the 86400000 ms of a day, so it is
// refused with code 1. In the refused rows reattachMs is not looked at.
const ReattachCase kReattachCases[] = {
    {"default", "", 0, sim::kDefaultReattachMs, nullptr},
    {"twenty seconds", "reattach=20000", 0, 20000, "back from a reset after 20000 ms"},
    {"at once", "reattach=0", 0, 0, "back from a reset after 0 ms"},
    {"never", "reattach=never", 0, sim::kNeverReattach, "never back from a reset"},
    {"negative", "reattach=-1", 2, 0, nullptr},
    {"a word", "reattach=soon", 2, 0, nullptr},
    {"empty", "reattach=", 2, 0, nullptr},
    {"past an int", "reattach=99999999999", 2, 0, nullptr},
    {"past a day", "reattach=90000000", 1, 0, nullptr},
};

class Reattach : public DriveCommandsTest, public ::testing::WithParamInterface<ReattachCase> {};

TEST_P(Reattach, SetsHowLongAResetKeepsTheDriveAway) {
    const ReattachCase& c = GetParam();
    auto r = Run(std::string("drive type=4 capacity=64GiB ") + c.setting);
    ASSERT_EQ(r.exitCode, c.exitCode) << r.output;
    if (c.exitCode != 0) {
        // A bad setting must stop the whole command, with no drive left behind under default
        // settings.
        EXPECT_TRUE(State().drives.empty());
        return;
    }
    EXPECT_EQ(DriveState().reattachMs, c.reattachMs);
    std::string status = Run("status").output;
    // A null status means the output must say nothing of resets, so the default time goes
    // unreported while any other is shown.
    if (c.status) EXPECT_NE(status.find(c.status), std::string::npos) << status;
    else EXPECT_EQ(status.find("from a reset"), std::string::npos) << status;
}

INSTANTIATE_TEST_SUITE_P(DriveCommands, Reattach, ::testing::ValuesIn(kReattachCases), test_support::CaseName());

TEST_F(DriveCommandsTest, RefusalsAndUsageErrors) {
    // Some refusals below need this drive in place: "plug" fails because it is already attached.
    ASSERT_EQ(Run("drive type=4 capacity=64GiB").exitCode, 0);
    struct Case {
        const char* line;
        int exitCode;
    };
    // The code 1 rows are readable but impossible: a private volume of 64 GiB leaves no room for a
    // public one, finger A cannot be registered twice, and there is no stick to pull out.
    const std::vector<Case> cases{
        {"", 2},
        {"frobnicate", 2},
        {"drive capcity=64GiB", 2},
        {"drive capacity=lots", 2},
        {"drive capacity=64GiB private=64GiB", 1},
        {"drive fingers=A:x,A:y", 1},
        {"drive identity=OV0000000001", 1},
        {"finger", 2},
        {"finger A drive=NOPE", 1},
        {"fault vsNoSuchCall 1", 1},
        {"fault vsHasPassword bogus", 2},
        {"plug", 1},
        {"unplug-stick", 1},
    };
    for (const Case& c : cases) {
        auto r = Run(c.line);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.line << ": " << r.output;
        // A refusal must explain itself, whatever its code.
        EXPECT_FALSE(r.output.empty()) << c.line;
    }
    // Several rows are drive commands, so a second drive here would mean that a refused one was
    // stored anyway.
    EXPECT_EQ(State().drives.size(), 1u);
}

TEST_F(DriveCommandsTest, SensorFaultAndPlugWords) {
    ASSERT_EQ(Run("drive type=4 capacity=1GiB").exitCode, 0);
    ASSERT_EQ(Run("stick capacity=8MiB").exitCode, 0);
    ASSERT_EQ(Run("finger B").exitCode, 0);
    EXPECT_EQ(DriveState().sensor.finger, "B");
    EXPECT_FALSE(DriveState().sensor.poor);
    // "poor" changes the quality of the touch already on the sensor and keeps the finger; "lift"
    // then empties the finger's name.
    ASSERT_EQ(Run("poor").exitCode, 0);
    EXPECT_EQ(DriveState().sensor.finger, "B");
    EXPECT_TRUE(DriveState().sensor.poor);
    ASSERT_EQ(Run("lift").exitCode, 0);
    EXPECT_EQ(DriveState().sensor.finger, "");

    // One command queues five answers for the call, kept in the order written, so the plain
    // results, the pass and the one with outputs can be checked by index.
    ASSERT_EQ(Run("fault vsHasPassword -1 -1 0 pass 0:state=1").exitCode, 0);
    sim::Machine m = State();
    const auto& queue = m.faults.at("vsHasPassword");
    ASSERT_EQ(queue.size(), 5u);
    EXPECT_EQ(queue[0].result, -1);
    EXPECT_TRUE(queue[3].pass);
    EXPECT_EQ(queue[4].outputs.at("state"), "1");
    ASSERT_EQ(Run("fault clear").exitCode, 0);
    EXPECT_TRUE(State().faults.empty());

    ASSERT_EQ(Run("unplug").exitCode, 0);
    EXPECT_FALSE(DriveState().attached);
    ASSERT_EQ(Run("plug").exitCode, 0);
    EXPECT_TRUE(DriveState().attached);
    ASSERT_EQ(Run("unplug-stick").exitCode, 0);
    // A stick that is pulled out stays in the list with attached cleared, which is why at(0) still
    // finds it and "plug-stick" can bring it back.
    EXPECT_FALSE(State().sticks.at(0).attached);
    ASSERT_EQ(Run("plug-stick").exitCode, 0);
    EXPECT_TRUE(State().sticks.at(0).attached);
}

TEST_F(DriveCommandsTest, StatusTellsTheStateButNotThePassword) {
    // The password is a word that appears nowhere else in the command, so finding it in the output
    // could only mean that status printed it. Without private= the 64 GiB split into the 48.00 and
    // 16.00 GiB expected below.
    ASSERT_EQ(Run("drive type=4 capacity=64GiB password=hunter2 fails=3 fingers=A:admin").exitCode, 0);
    ASSERT_EQ(Run("finger A").exitCode, 0);
    auto r = Run("status");
    ASSERT_EQ(r.exitCode, 0);
    for (const char* part : {"KS-FP4 Secure", "password set", "failed attempts 3", "\"admin\" (A)", "D:", "48.00 GiB",
                             "16.00 GiB", "locked", "sensor: A"})
        EXPECT_NE(r.output.find(part), std::string::npos) << part << "\n" << r.output;
    EXPECT_EQ(r.output.find("hunter2"), std::string::npos);

    // Overwrites the state with broken JSON, so it has to come last; status must then report the
    // damage and fail instead of showing an empty machine.
    std::ofstream(sim::StateFilePath()) << "{ broken";
    r = Run("status");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.output.find("damaged"), std::string::npos) << r.output;
}

}  // namespace
