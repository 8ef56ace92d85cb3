/*
 * Tests enrolment of a new finger through AddFingerCmd, from the first sensor poll to the stored
 * record. One group scripts the sensor and the captures to pin down the exact event sequence; the
 * other lets a simulated finger react to the events and checks what the drive holds afterwards.
 * The command works on a worker thread and reports through window messages, so a test pumps until
 * the result arrives and joins the worker before it reads the drive or the service.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <regex>

#include "device/DeviceMessages.h"
#include "platform/host.h"
#include "support/case_name.h"
#include "unit/device/DeviceFixture.h"

namespace devtest {
namespace {

// Counts as a failed capture. The fourth in a row ends the enrolment with this value as its
// status.
constexpr int kFail = -7;
// The capture that completes the fingerprint: result 0, with the outputs supplied by the script
// instead of the simulated drive.
const sim::FaultAnswer kEnrolled{
    false, 0, {{"id", "9"}, {"progress", "5"}, {"digest", "d41d8cd98f00b204e9800998ecf8427e"}}};

sim::FaultAnswer Answer(int64_t result) { return {false, result, {}}; }

// The sensor list is read once per poll and the capture list once per vsEnrollNewUser call, so
// both must be long enough for the whole run. The pauses counted are the 800 ms sleeps after a
// "move" answer.
struct CaptureCase {
    const char* name;
    std::vector<int64_t> sensor;
    std::vector<sim::FaultAnswer> captures;
    int expected;
    std::vector<int> events;
    int movePauses;
    friend void PrintTo(const CaptureCase& c, std::ostream* os) { *os << c.name; }
};

// In the first row a poll of 1 gives event 2 and the accepted capture event 3; the poll of 0 gives
// event 1. Three failures then give event 4 each, and the last capture ends with 5. In the second
// row the fourth failure ends the run before another 4 is sent. In the last row the two further
// polls of 1 only repeat event 3, and no capture is used until the finger has been away.
const CaptureCase kCaptureCases[] = {
    {"accepted, three failures, done",
     {1, 0, 1, 0, 1, 0, 1, 0, 1},
     {Answer(SDK_CAPTURE_MORE), Answer(kFail), Answer(kFail), Answer(kFail), kEnrolled},
     0,
     {2, 3, 1, 2, 4, 1, 2, 4, 1, 2, 4, 1, 2, 5},
     0},
    {"four failures in a row end it",
     {1, 0, 1, 0, 1, 0, 1},
     {Answer(kFail), Answer(kFail), Answer(kFail), Answer(kFail)},
     kFail,
     {2, 4, 1, 2, 4, 1, 2, 4, 1, 2},
     0},
    {"an accepted capture restarts the count",
     {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1},
     {Answer(kFail), Answer(kFail), Answer(kFail), Answer(SDK_CAPTURE_MORE), Answer(kFail), kEnrolled},
     0,
     {2, 4, 1, 2, 4, 1, 2, 4, 1, 2, 3, 1, 2, 4, 1, 2, 5},
     0},
    {"move and press-again answers never end it",
     {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1},
     {Answer(SDK_MOVE_FINGER), Answer(SDK_CAPTURE_RETRY), Answer(SDK_CAPTURE_RETRY), Answer(SDK_CAPTURE_RETRY),
      Answer(SDK_CAPTURE_RETRY), kEnrolled},
     0,
     {2, 7, 1, 2, 4, 1, 2, 4, 1, 2, 4, 1, 2, 4, 1, 2, 5},
     1},
    {"a finger that stays captures nothing new",
     {1, 1, 1, 0, 1},
     {Answer(SDK_CAPTURE_MORE), kEnrolled},
     0,
     {2, 3, 3, 3, 1, 2, 5},
     0},
};

class EnrollCaptures : public DeviceTest, public ::testing::WithParamInterface<CaptureCase> {};

// Scripted sensor and captures: each poll of the sensor reads the next answer.
TEST_P(EnrollCaptures, EventSequencesFollowTheCaptures) {
    const CaptureCase& c = GetParam();
    AddAndOpen({.password = "pw", .fingers = {{"A", "alice"}}});
    Fault("vsIsFingerOnSensor", c.sensor);
    Faults("vsEnrollNewUser", c.captures);
    // A single success for the store. It is used up if the enrolment reaches the store and is left
    // over if the captures fail, which the count below tells apart.
    Fault("vsAddNewUser", {0});

    svc->AddFingerCmd("carol", REQ_ADD_FINGER);
    int status = PumpUntilResult();
    JoinWorker();

    EXPECT_EQ(status, c.expected);
    EXPECT_EQ(FingerEvents(), c.events);
    EXPECT_EQ(Results()[0].wParam, static_cast<plat::WPARAM>(REQ_ADD_FINGER));
    EXPECT_EQ(FaultsLeft("vsAddNewUser"), c.expected == 0 ? 0u : 1u);
    EXPECT_EQ(CountSleeps(800), c.movePauses);
    EXPECT_EQ(svc->m_bRunning, 0);
    // The sensor has to leave fingerprint mode after a failed run as well as after a finished one.
    EXPECT_FALSE(DriveState().sensor.fpMode);
}

INSTANTIATE_TEST_SUITE_P(Enroll, EnrollCaptures, ::testing::ValuesIn(kCaptureCases), test_support::CaseName());

// The real drive: the finger is put down after each "no finger" event and lifted after
// each capture.
class RealEnrollTest : public DeviceTest {
protected:
    // The finger follows posted events, which a loaded machine delivers late; a slower
    // clock keeps the sensor's polls longer than that lag.
    void SetUp() override {
        const char* scale = std::getenv("TESSALY_TIME_SCALE");
        // Kept as a copy, because setenv may invalidate the pointer from getenv. Empty stands for
        // a variable that was not set, which TearDown then removes.
        m_savedScale = scale ? scale : "";
        setenv("TESSALY_TIME_SCALE", "0.2", 1);
        // The new scale must be in the environment before this reload, and the reload must come
        // before the base SetUp, so that the fixture starts on the slower clock.
        plat::ReloadHostSettings();
        DeviceTest::SetUp();
        AddAndOpen({.password = "pw", .fingers = {{"A", "alice"}}});
        // Puts the password straight into the service's cache, in place of a password command
        // before the enrolment.
        std::strcpy(internals->m_szAdminPwd, "pw");
        sink.onFingerEvent = [](int event, int) {
            if (event == FINGER_EVENT_NO_FINGER) sim::PlaceFinger("C");
            if (event == FINGER_EVENT_STILL_ON || event == FINGER_EVENT_FAILED) sim::LiftFinger();
        };
    }
    void TearDown() override {
        // The base fixture is torn down first, while the slower clock still applies. Only then are
        // the old scale and the host settings put back for the tests that follow.
        DeviceTest::TearDown();
        if (m_savedScale.empty()) unsetenv("TESSALY_TIME_SCALE");
        else setenv("TESSALY_TIME_SCALE", m_savedScale.c_str(), 1);
        plat::ReloadHostSettings();
    }

private:
    std::string m_savedScale;
};

TEST_F(RealEnrollTest, EnrolledFingerIsStoredUnderItsName) {
    svc->AddFingerCmd("carol", REQ_ADD_FINGER);
    ASSERT_EQ(PumpUntilResult(), 0);
    JoinWorker();

    sim::Drive drive = DriveState();
    // alice was there from the start, so the new finger is the second entry.
    ASSERT_EQ(drive.fingers.size(), 2u);
    EXPECT_EQ(Utf16Name(drive.fingers[1].name), "carol");
    EXPECT_EQ(drive.fingers[1].templ, "C");
    std::vector<int> events = FingerEvents();
    EXPECT_EQ(std::count(events.begin(), events.end(), FINGER_EVENT_COMPLETE), 1);
    EXPECT_EQ(events.back(), FINGER_EVENT_COMPLETE);
    EXPECT_EQ(CountSleeps(500), 1);

    // The digest authenticates the fingerprint: only its length is traced.
    static const std::regex masked(R"(nRet=-?\d+, md5=<\d+ chars>)");
    std::vector<std::string> trace = LogMessages("CFingerModuleHandle::AddFingerActualOpt");
    ASSERT_GE(trace.size(), 3u);
    EXPECT_EQ(trace.front(), "AddFingerActualOpt Begin..");
    EXPECT_EQ(trace.back(), "AddFingerActualOpt End");
    // Leaves out the begin and end lines checked above. The size check guarantees at least one
    // line between them, so the loop cannot pass without matching anything.
    for (size_t i = 1; i + 1 < trace.size(); ++i) EXPECT_TRUE(std::regex_match(trace[i], masked)) << trace[i];
}

struct StoreFailureCase {
    const char* name;
    std::string function;
    std::vector<sim::FaultAnswer> faults;
    std::string userName;
    int expected;
    bool erased;  // vsEraseOneUserFP was called
    friend void PrintTo(const StoreFailureCase& c, std::ostream* os) { *os << c.name; }
};

// A refused store passes its own code on as the status. A failure to leave the mode comes after
// the store and yields STATUS_NO_MATCH; both rows expect an erase. The 27 letters of the last name
// cannot fit a 26-byte name field, and that row ends with -3 and no erase.
const StoreFailureCase kStoreFailureCases[] = {
    {"store refused", "vsAddNewUser", {Answer(SDK_NOT_UNLOCKED)}, "carol", SDK_NOT_UNLOCKED, true},
    {"leaving the mode fails after the store", "vsExitFPMoode", {Answer(0)}, "carol", STATUS_NO_MATCH, true},
    {"name too long for the record", "", {}, std::string(27, 'n'), -3, false},
};

class RealEnrollStoreFailures : public RealEnrollTest, public ::testing::WithParamInterface<StoreFailureCase> {};

TEST_P(RealEnrollStoreFailures, FailuresAroundTheStoreLeaveNoFingerprintBehind) {
    const StoreFailureCase& c = GetParam();
    if (!c.function.empty()) Faults(c.function, c.faults);
    // Lets the erase reach the simulated drive while still counting it, so that the answers left
    // over show whether it was called.
    Faults("vsEraseOneUserFP", {{true, 0, {}}});

    svc->AddFingerCmd(c.userName, REQ_ADD_FINGER);
    EXPECT_EQ(PumpUntilResult(), c.expected);
    JoinWorker();

    sim::Drive drive = DriveState();
    EXPECT_EQ(drive.fingers.size(), 1u);
    EXPECT_EQ(FaultsLeft("vsEraseOneUserFP"), c.erased ? 0u : 1u);
    // The captures were finished before the store was tried, so the complete event is the last one
    // even though the command fails.
    EXPECT_EQ(FingerEvents().back(), FINGER_EVENT_COMPLETE);
}

INSTANTIATE_TEST_SUITE_P(RealEnroll, RealEnrollStoreFailures, ::testing::ValuesIn(kStoreFailureCases),
                         test_support::CaseName());

struct StopCase {
    const char* name;
    bool cancel;
    std::vector<int64_t> enterAnswers;
    int expected;
    friend void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }
};

const StopCase kStopCases[] = {
    {"cancelled", true, {}, STATUS_CANCELLED},
    {"fingerprint mode refused", false, {0}, STATUS_FP_MODE_FAILED},
};

class RealEnrollStops : public RealEnrollTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(RealEnrollStops, StopsWithoutCompletingWhenCancelledOrRefused) {
    const StopCase& c = GetParam();
    // Replaces the handler from SetUp, so no finger is ever put down and the first event clears
    // the running flag.
    if (c.cancel) sink.onFingerEvent = [this](int, int) { svc->m_bRunning = 0; };
    // An empty list scripts nothing, so the cancelled row enters the mode normally. The answer 0
    // in the other row is a refusal.
    Fault("vsEnterFPMode", c.enterAnswers);

    svc->AddFingerCmd("carol", REQ_ADD_FINGER);
    EXPECT_EQ(PumpUntilResult(), c.expected);
    JoinWorker();

    std::vector<int> events = FingerEvents();
    EXPECT_EQ(std::count(events.begin(), events.end(), FINGER_EVENT_COMPLETE), 0);
    EXPECT_EQ(DriveState().fingers.size(), 1u);
    EXPECT_FALSE(DriveState().sensor.powered);
}

INSTANTIATE_TEST_SUITE_P(RealEnroll, RealEnrollStops, ::testing::ValuesIn(kStopCases), test_support::CaseName());

}  // namespace
}  // namespace devtest
