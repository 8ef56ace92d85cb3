// A drive state file that is damaged: every SDK call finds the drive not ready, the
// drive commands say what is wrong and fail, and the file keeps its bytes until a reset.

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "unit/sdk/SdkFixture.h"
#include "sim/DriveCommands.h"

namespace {

using nlohmann::json;

class DamagedStateTest : public SdkTest {};

// Binary mode and stream buffer iterators keep each byte, NULs and line ends included, so the
// result can be compared exactly.
std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(DamagedStateTest, DriveIsNotReadyAndTheFileKeepsItsBytesUntilAReset) {
    AddDrive(Registered());
    const std::string good = FileBytes(sim::StateFilePath());
    const json state = json::parse(good);
    // Copies the parsed state for each edit, so changes do not pile up from case to case. The
    // result is valid JSON again, which makes these cases fail on their content and not on syntax.
    auto edited = [&](const std::function<void(json&)>& edit) {
        json j = state;
        edit(j);
        return j.dump(1);
    };
    // The fixed seed gives the same noise on each run, so a failure can be repeated.
    std::mt19937 random(42);
    std::string noise(4096, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    std::string withNul = good;
    withNul[good.size() / 2] = '\0';

    // The first rows break the text itself; the later ones are well-formed JSON with a value of
    // the wrong type, range or shape. The range rows guard against silent narrowing: cut to one
    // byte, an id of 257 would become 1 and a count of 300 would become 44.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"cut in half", good.substr(0, good.size() / 2)},
        {"without its last brace", good.substr(0, good.rfind('}'))},
        {"random bytes", noise},
        {"NULs", std::string(1024, '\0')},
        {"a NUL inside", withNul},
        {"nested 100,000 deep", std::string(100000, '[') + std::string(100000, ']')},
        {"an array", "[]"},
        {"a version as text", edited([](json& j) { j["version"] = "1"; })},
        {"a count as text", edited([](json& j) { j["drives"][0]["failCount"] = "3"; })},
        {"a count too big for it", edited([](json& j) { j["drives"][0]["failCount"] = 300; })},
        {"a negative count", edited([](json& j) { j["drives"][0]["failCount"] = -1; })},
        {"a fractional count", edited([](json& j) { j["drives"][0]["failCount"] = 2.5; })},
        {"a capacity past 64 bits", edited([](json& j) { j["drives"][0]["capacity"] = 1e300; })},
        {"a fingerprint id past 255", edited([](json& j) { j["drives"][0]["fingers"][0]["id"] = 257; })},
        {"no list of drives", edited([](json& j) { j["drives"] = nullptr; })},
        {"drives by name", edited([](json& j) {
             // A braced name and value pair makes a JSON object, so the drives sit under a key
             // where a list belongs.
             j["drives"] = json{{"first", j["drives"][0]}};
         })},
        {"fingerprints by name", edited([](json& j) {
             j["drives"][0]["fingers"] = json{{"admin", j["drives"][0]["fingers"][0]}};
         })},
        {"a flag as text", edited([](json& j) { j["drives"][0]["attached"] = "yes"; })},
        {"a sensor of the wrong kind", edited([](json& j) { j["drives"][0]["sensor"] = 0; })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The temporary stream closes at the end of this statement, so the bytes are on file
        // before the first SDK call reads them.
        std::ofstream(sim::StateFilePath(), std::ios::binary | std::ios::trunc) << c.bytes;

        EXPECT_EQ(vsRefreshDeviceList(), SDK_NOT_READY);
        // A buffer of its own, so that the failing open cannot disturb path, which the calls below
        // still use.
        char opened[256] = {};
        EXPECT_EQ(vsInitFP(4, opened, nullptr), 0);
        EXPECT_EQ(vsHasPassword(path), SDK_NOT_READY);
        Pwd password("abc123");
        EXPECT_EQ(vsVerifyPassword(path, password.bytes), SDK_NOT_READY);
        EXPECT_EQ(vsModifyNumber(path, 0), SDK_NOT_READY);
        signed char unlocked = -1;
        EXPECT_EQ(vsGetEncryptState(path, unlocked), SDK_NOT_READY);
        // This call and vsInitFP report failure as 0, and vsListUsers as a null pointer, so
        // SDK_NOT_READY cannot be expected from them.
        EXPECT_EQ(vsEnterFPMode(path, 5), 0);
        EXPECT_EQ(vsListUsers(path, 0), nullptr);
        char authText[32] = "abc123";
        EXPECT_EQ(vsEditOneUser(path, Record(1, "renamed", authText)), SDK_NOT_READY);

        sim::CommandResult status = sim::RunDriveCommand({"status"});
        EXPECT_EQ(status.exitCode, 1);
        EXPECT_NE(status.output.find(sim::StateFilePath()), std::string::npos) << status.output;
        EXPECT_NE(status.output.find("damaged"), std::string::npos) << status.output;
        // Commands that would normally rewrite the state. They must refuse instead of starting
        // from an empty one, which the comparison of bytes after the loop confirms.
        for (const std::vector<std::string>& command : {std::vector<std::string>{"finger", "A"},
                                                        {"drive", "type=4", "capacity=64GiB"},
                                                        {"fault", "vsHasPassword", "0"},
                                                        {"unplug"}}) {
            EXPECT_EQ(sim::RunDriveCommand(command).exitCode, 1) << command[0];
        }
        // A plain comparison inside EXPECT_TRUE keeps gtest from printing both contents on
        // failure, which for the nested case are 200,000 bytes each.
        EXPECT_TRUE(FileBytes(sim::StateFilePath()) == c.bytes);
    }
    // The last damaged file is still in place here, so this shows the reset working from damage.
    // Afterwards the refresh answers 0, a count of no drives, instead of an error.
    EXPECT_EQ(sim::RunDriveCommand({"reset"}).exitCode, 0);
    EXPECT_EQ(sim::RunDriveCommand({"status"}).exitCode, 0);
    EXPECT_EQ(vsRefreshDeviceList(), 0);
}

}  // namespace
