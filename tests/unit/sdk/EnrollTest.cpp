/*
 * Takes fingers through enrollment on a simulated drive. Five accepted captures finish a template,
 * which the drive then holds apart from its stored fingers until vsAddNewUser stores it under a
 * name or vsEraseOneUserFP drops it. The fixture adds a registered drive and turns the sensor on,
 * since captures are refused without that. Tests steer the sensor with Place and Lift and read the
 * outcome from SDK answers and DriveState.
 */
#include <cctype>

#include "platform/time.h"
#include "unit/sdk/SdkFixture.h"

namespace {

class EnrollTest : public SdkTest {
protected:
    // The order matters: the base prepares the host, then the drive is added, and the sensor is a
    // part of that drive.
    void SetUp() override {
        SdkTest::SetUp();
        AddDrive(Registered());
        SensorOn();
    }
};

// One step of a sensor script: put a finger down, place it poorly, lift it, or capture.
struct Step {
    // Place and Poor use finger; status and progress are read for Capture alone, so the helpers
    // below leave them out elsewhere.
    enum Kind { Place, Poor, Lift, Capture } kind;
    const char* finger = "";
    int status = 0;    // Capture: expected answer
    int progress = 0;  // Capture: expected progress afterwards
};

Step Down(const char* f) { return {Step::Place, f}; }
Step Bad(const char* f) { return {Step::Poor, f}; }
Step Up() { return {Step::Lift}; }
Step Cap(int status, int progress) { return {Step::Capture, "", status, progress}; }

// Progress counts accepted captures. A finger that stays down counts once: the second case gets 1,
// then two retries still at 1, and reaches 2 after a lift. A wrong or badly placed finger costs
// nothing already gained: B gives 1, C is refused at 1, and B goes on to 2.
TEST_F(EnrollTest, CaptureSequences) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const int MORE = SDK_CAPTURE_MORE;
    const std::vector<Case> cases{
        {"five captures with lifts",
         {Down("B"), Cap(MORE, 1), Up(), Down("B"), Cap(MORE, 2), Up(), Down("B"), Cap(MORE, 3), Up(), Down("B"),
          Cap(MORE, 4), Up(), Down("B"), Cap(SDK_OK, 5)}},
        {"a finger that stays gives no new capture",
         {Down("B"), Cap(MORE, 1), Cap(SDK_CAPTURE_RETRY, 1), Cap(SDK_CAPTURE_RETRY, 1), Up(), Down("B"),
          Cap(MORE, 2)}},
        {"another finger mid-enrollment fails the capture",
         {Down("B"), Cap(MORE, 1), Up(), Down("C"), Cap(SDK_FINGER_MISMATCH, 1), Up(), Down("B"), Cap(MORE, 2)}},
        {"a poorly placed finger asks to be moved",
         {Bad("B"), Cap(SDK_MOVE_FINGER, 0), Down("B"), Cap(MORE, 1), Up(), Bad("B"), Cap(SDK_MOVE_FINGER, 1)}},
        {"an enrolled finger is refused at its first capture", {Down("A"), Cap(SDK_ALREADY_ENROLLED, 0)}},
        {"an empty sensor gives no capture", {Cap(SDK_CAPTURE_RETRY, 0)}},
    };
    for (const Case& c : cases) {
        // Clears the finger the case before may have left. Progress and id also start at 0 again,
        // and so do the expected counts, although an earlier case may have stopped partway, as the
        // second does at 2.
        Lift();
        unsigned char progress = 0, id = 0;
        char digest[512] = {};
        int capture = 0;
        for (const Step& s : c.steps) {
            switch (s.kind) {
                case Step::Place: Place(s.finger); break;
                case Step::Poor: Place(s.finger, true); break;
                case Step::Lift: Lift(); break;
                case Step::Capture:
                    // Counts capture steps and not all steps, so a failure message points to the
                    // right call within the case.
                    ++capture;
                    EXPECT_EQ(vsEnrollNewUser(path, 5, progress, id, digest, sizeof digest), s.status)
                        << c.name << ", capture " << capture;
                    EXPECT_EQ(progress, s.progress) << c.name << ", capture " << capture;
                    break;
            }
        }
    }
}

TEST_F(EnrollTest, FinishedTemplateWaitsUntilStoredWithAName) {
    unsigned char id = 0;
    char digest[512] = {};
    ASSERT_EQ(EnrollFully("B", id, digest), SDK_OK);
    EXPECT_NE(id, 0);
    EXPECT_NE(id, DriveState().fingers[0].id);
    ASSERT_EQ(std::strlen(digest), 32u);
    // isxdigit is undefined for negative values other than EOF, and a plain char may be negative,
    // hence the cast.
    for (char ch : std::string(digest)) EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(ch))) << digest;
    // The finished template is not among the stored fingers yet.
    EXPECT_EQ(DriveState().fingers.size(), 1u);

    // A wrong digest and a wrong id are refused with different codes. Neither refusal discards the
    // waiting template, since the third call still stores it.
    char otherDigest[] = "00000000000000000000000000000000";
    EXPECT_EQ(vsAddNewUser(path, Pwd("abc123").bytes, Record(id, "bob", otherDigest)), SDK_INVALID_PARAMETER);
    EXPECT_EQ(vsAddNewUser(path, Pwd("abc123").bytes, Record(id + 1, "bob", digest)), SDK_NO_SUCH_USER);
    ASSERT_EQ(vsAddNewUser(path, Pwd("abc123").bytes, Record(id, "bob", digest)), SDK_OK);
    sim::Drive d = DriveState();
    ASSERT_EQ(d.fingers.size(), 2u);
    EXPECT_EQ(d.fingers[1].id, id);
    EXPECT_EQ(d.fingers[1].templ, "B");
    EXPECT_EQ(sim::NameToUtf8(d.fingers[1].name), "bob");
    EXPECT_FALSE(d.enrollment);

    // Stored once; the same finger cannot come back under another name.
    Place("B");
    unsigned char progress = 0;
    EXPECT_EQ(vsEnrollNewUser(path, 5, progress, id, digest, sizeof digest), SDK_ALREADY_ENROLLED);
}

// Erasing by id reaches a template that was never stored. After that the id is unknown both to
// storing and to a second erase.
TEST_F(EnrollTest, ErasedTemplateCannotBeStored) {
    unsigned char id = 0;
    char digest[512] = {};
    ASSERT_EQ(EnrollFully("C", id, digest), SDK_OK);
    ASSERT_EQ(vsEraseOneUserFP(path, id), SDK_OK);
    EXPECT_EQ(vsAddNewUser(path, Pwd("abc123").bytes, Record(id, "carl", digest)), SDK_NO_SUCH_USER);
    EXPECT_EQ(vsEraseOneUserFP(path, id), SDK_NO_SUCH_USER);
}

TEST_F(EnrollTest, FirstFingerOfARegistrationTakesTheNewPassword) {
    // Removes the registered drive from SetUp, so this test can begin with one that has no
    // password or fingers. The new drive needs its sensor turned on again.
    ASSERT_TRUE(sim::ResetHost().ok());
    sim::DriveSpec fresh;
    fresh.capacity = 64LL << 20;
    AddDrive(fresh);
    ASSERT_EQ(vsCreatePassword(path, Pwd("pw1").bytes), SDK_OK);
    SensorOn();
    unsigned char id = 0;
    char digest[512] = {};
    ASSERT_EQ(EnrollFully("A", id, digest), SDK_OK);
    EXPECT_EQ(vsAddNewUser(path, Pwd("pw1").bytes, Record(id, "admin", digest)), SDK_OK);
    EXPECT_EQ(DriveState().fingers.size(), 1u);
}

// Power and fingerprint mode are separate conditions. Power is restored before the mode is left,
// so the second refusal is due to the mode alone, and a finger is down throughout, so an empty
// sensor is not the cause.
TEST_F(EnrollTest, SensorMustBeOnAndInFingerprintMode) {
    Place("B");
    unsigned char progress = 0, id = 0;
    char digest[512] = {};
    ASSERT_TRUE(vsSetFingerPrintPower(path, false));
    EXPECT_EQ(vsEnrollNewUser(path, 5, progress, id, digest, sizeof digest), SDK_SENSOR_OFF);
    ASSERT_TRUE(vsSetFingerPrintPower(path, true));
    ASSERT_TRUE(vsExitFPMoode(path));
    EXPECT_EQ(vsEnrollNewUser(path, 5, progress, id, digest, sizeof digest), SDK_SENSOR_OFF);
    unsigned char matched = 0;
    EXPECT_EQ(vsMachUserFP(path, &matched, digest), SDK_SENSOR_OFF);
}

TEST_F(EnrollTest, CapturesTakeANominalMoment) {
    std::vector<uint32_t> sleeps;
    plat::SetSleepObserver([&](uint32_t ms) { sleeps.push_back(ms); });
    Place("B");
    unsigned char progress = 0, id = 0;
    char digest[512] = {};
    vsEnrollNewUser(path, 5, progress, id, digest, sizeof digest);
    // The observer refers to the local vector, so it is removed before the assertions, which can
    // leave the test early.
    plat::SetSleepObserver({});
    ASSERT_EQ(sleeps.size(), 1u);
    EXPECT_GE(sleeps[0], 100u);
    EXPECT_LE(sleeps[0], 1000u);
}

}  // namespace
