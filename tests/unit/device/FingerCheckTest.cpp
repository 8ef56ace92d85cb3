/*
 * Tests the fingerprint check that CheckFingerCmd runs on a worker thread: its events, its status
 * and the password it leaves in the service. A row puts a finger on the sensor beforehand, or has
 * the event handler place one or cancel while the worker is waiting. The test then pumps until the
 * result arrives and joins the worker before comparing the service and the sensor with the row.
 */
#include <cstring>

#include "device/DeviceMessages.h"
#include "support/case_name.h"
#include "unit/device/DeviceFixture.h"

namespace devtest {
namespace {

using FingerCheckTest = DeviceTest;

// Takes a place in the script but lets the call through to the simulated drive, so that a later
// call can be the one that fails.
const sim::FaultAnswer kPass{true, 0, {}};

struct FingerCheckCase {
    const char* name;
    std::string fingerAtStart;  // on the sensor before the check starts
    int placeAfterWaits;        // puts finger A down after that many "waiting" events
    bool cancelOnWait;
    std::string faultFunction;
    std::vector<sim::FaultAnswer> faults;
    int expected;
    std::vector<int> events;
    friend void PrintTo(const FingerCheckCase& c, std::ostream* os) { *os << c.name; }
};

// Event 1 is a poll without a finger and event 2 a finger found. Three polls before the finger
// arrives therefore give 1, 1, 1, 2, and a refused mode gives no event at all.
const FingerCheckCase kFingerCheckCases[] = {
    {"finger already down", "A", 0, false, "", {}, 0, {2}},
    {"finger arrives after three polls", "", 3, false, "", {}, 0, {1, 1, 1, 2}},
    {"unknown finger", "Z", 0, false, "", {}, STATUS_NO_MATCH, {2}},
    {"cancelled while waiting", "", 0, true, "", {}, STATUS_CANCELLED, {1}},
    // The starter's power cycle enters the mode once before the worker does.
    {"fingerprint mode refused", "A", 0, false, "vsEnterFPMode", {kPass, {false, 0, {}}}, STATUS_FP_MODE_FAILED, {}},
    {"partition stays closed",
     "A",
     0,
     false,
     "vsGetEncryptState",
     {{false, 0, {{"state", "0"}}}},
     STATUS_NO_MATCH,
     {2}},
    {"leaving the mode fails", "A", 0, false, "vsExitFPMoode", {kPass, {false, 0, {}}}, STATUS_NO_MATCH, {2}},
};

class FingerCheckRuns : public FingerCheckTest, public ::testing::WithParamInterface<FingerCheckCase> {};

TEST_P(FingerCheckRuns, EventsStatusAndCachedPassword) {
    const FingerCheckCase& c = GetParam();
    AddAndOpen({.password = "pw", .fingers = {{"A", "alice"}}});
    // An old value in the cache shows that a failed check empties it, instead of merely not
    // filling it.
    std::strcpy(internals->m_szAdminPwd, "stale");
    if (!c.fingerAtStart.empty()) {
        ASSERT_TRUE(sim::PlaceFinger(c.fingerAtStart).ok());
    }
    if (!c.faultFunction.empty()) Faults(c.faultFunction, c.faults);
    int waits = 0;
    sink.onFingerEvent = [&](int event, int) {
        if (event != FINGER_EVENT_NO_FINGER) return;
        ++waits;
        if (c.cancelOnWait) svc->m_bRunning = 0;
        // The count is at least 1 here, so a row with 0 never has a finger placed by this handler.
        if (waits == c.placeAfterWaits) sim::PlaceFinger("A");
    };

    svc->CheckFingerCmd(REQ_FINGER_RECOVERY);
    int status = PumpUntilResult();
    JoinWorker();

    EXPECT_EQ(status, c.expected);
    EXPECT_EQ(FingerEvents(), c.events);
    ASSERT_EQ(Results().size(), 1u);
    EXPECT_EQ(Results()[0].wParam, static_cast<plat::WPARAM>(REQ_FINGER_RECOVERY));
    EXPECT_STREQ(internals->m_szAdminPwd, c.expected == 0 ? "pw" : "");
    EXPECT_EQ(svc->m_bRunning, 0);
    sim::Drive drive = DriveState();
    EXPECT_FALSE(drive.sensor.powered);
    // A scripted refusal to leave leaves the simulated sensor in the mode.
    if (c.faultFunction != "vsExitFPMoode") {
        EXPECT_FALSE(drive.sensor.fpMode);
    }
    std::vector<std::string> trace = LogMessages("CFingerModuleHandle::CheckFingerCmdHandle");
    EXPECT_EQ(trace, (std::vector<std::string>{"CheckFingerCmdHandle Begin ...",
                                               "nStatus: " + std::to_string(c.expected), "CheckFingerCmdHandle end"}));
}

INSTANTIATE_TEST_SUITE_P(FingerCheck, FingerCheckRuns, ::testing::ValuesIn(kFingerCheckCases),
                         test_support::CaseName());

}  // namespace
}  // namespace devtest
