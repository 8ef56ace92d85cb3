/*
 * Checks that scripted answers replace real SDK results. Queue turns short texts into
 * sim::FaultAnswer values and stores them under a function name; each later call of that function
 * uses up one, and once none are left the call works normally again.
 */
#include <sys/wait.h>
#include <unistd.h>

#include "unit/sdk/SdkFixture.h"

namespace {

class FaultTest : public SdkTest {
protected:
    // An answer is "pass", which lets the real call run, or a result with at most one output. For
    // "0:state=-1" the colon is at 1 and the equals sign at 7, giving result 0 and
    // outputs["state"] = "-1". Without a colon the whole text is the result, and std::stoll throws
    // if it is no number.
    static void Queue(const std::string& function, const std::vector<std::string>& answers) {
        std::vector<sim::FaultAnswer> parsed;
        for (const std::string& a : answers) {
            sim::FaultAnswer answer;
            if (a == "pass") {
                answer.pass = true;
            } else {
                size_t colon = a.find(':');
                answer.result = std::stoll(a.substr(0, colon));
                if (colon != std::string::npos) {
                    size_t eq = a.find('=', colon);
                    answer.outputs[a.substr(colon + 1, eq - colon - 1)] = a.substr(eq + 1);
                }
            }
            parsed.push_back(answer);
        }
        sim::StoreResult r = sim::QueueFaults(function, parsed);
        ASSERT_TRUE(r.ok()) << r.error;
    }
};

// Six calls meet four answers: -1 and -1 are scripted, pass gives the true 1, 0 is scripted, and
// the last two are true again.
TEST_F(FaultTest, AnswersAreConsumedInOrderThenTheCallIsNormal) {
    AddDrive(Registered());
    Queue("vsHasPassword", {"-1", "-1", "pass", "0"});
    std::vector<int> answers;
    for (int i = 0; i < 6; ++i) answers.push_back(vsHasPassword(path));
    EXPECT_EQ(answers, (std::vector<int>{-1, -1, 1, 0, 1, 1}));
    EXPECT_TRUE(State().faults.empty());
}

TEST_F(FaultTest, ScriptedOutputs) {
    AddDrive(Registered());
    Queue("vsGetEncryptState", {"0:state=-1"});
    Queue("vsGetDeviceBaseInfo", {"0:identity=SOMEONE-ELSE"});
    Queue("vsCreatePassword", {std::to_string(SDK_BUSY)});
    Queue("vsIsFingerOnSensor", {"1"});

    // Starts at a value neither call should give, so both -1 and 0 must have been written by the
    // SDK.
    signed char state = 5;
    EXPECT_EQ(vsGetEncryptState(path, state), 0);
    EXPECT_EQ(state, -1);
    ASSERT_EQ(vsGetEncryptState(path, state), 0);
    EXPECT_EQ(state, 0);

    _device_base_infomation base{};
    EXPECT_EQ(vsGetDeviceBaseInfo(path, &base), 0);
    EXPECT_STREQ(base.identity, "SOMEONE-ELSE");
    ASSERT_EQ(vsGetDeviceBaseInfo(path, &base), 0);
    EXPECT_EQ(std::string(base.identity), DriveState().identity);

    EXPECT_EQ(vsCreatePassword(path, Pwd("x").bytes), SDK_BUSY);
    EXPECT_EQ(vsIsFingerOnSensor(path), 1);
    EXPECT_EQ(vsIsFingerOnSensor(path), 0);
}

// Faults are machine state: a control process scripts them for the client process.
TEST_F(FaultTest, QueuedByAnotherProcess) {
    AddDrive(Registered());
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        sim::FaultAnswer a;
        a.result = SDK_WRONG_PASSWORD;
        // The child leaves through _exit so that it does not run the exit handlers inherited from
        // the test process. Its exit code carries the result to the parent.
        _exit(sim::QueueFaults("vsVerifyPassword", {a}).ok() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(vsVerifyPassword(path, Pwd("abc123").bytes), SDK_WRONG_PASSWORD);
    // The password was right, so a drive still locked shows that the scripted answer replaced the
    // real check.
    EXPECT_FALSE(DriveState().unlocked);
    EXPECT_EQ(vsVerifyPassword(path, Pwd("abc123").bytes), SDK_OK);
}

}  // namespace
