/*
 * Checks the service's disk rescan by installing a shell script as diskpart.exe and reading back
 * the command scripts it was handed. Each run copies its input to a numbered file and exits with
 * the code stored beforehand, so ExitWith has to come before the rescan and Scripts after it.
 */
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/host.h"
#include "support/case_name.h"
#include "unit/device/DeviceFixture.h"

namespace devtest {
namespace {

namespace fs = std::filesystem;

// A diskpart that keeps a copy of every script it is given and exits as told.
class RescanTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        runs = plat::HostDir() + "/diskpart-runs";
        // The tool numbers its copies by counting the files already here, so leftovers would shift
        // the numbers.
        fs::remove_all(runs);
        fs::create_directories(runs);
        std::string system = plat::MapPath("C:\\Windows\\System32");
        fs::create_directories(system);
        tool = system + "/diskpart.exe";
        fs::remove(tool);
        std::ofstream script(tool);
        // The tool's second argument is a Windows path. Dropping the drive letter and turning the
        // backslashes round maps C:\Windows\Temp\x to C/Windows/Temp/x under the host folder. The
        // copy is named after the file count before it: 0, then 1.
        script << "#!/bin/sh\n"
                  "p=$(printf '%s' \"$2\" | sed -e 's/^[Cc]://' -e 's#\\\\#/#g')\n"
                  "n=$(ls \"$TESSALY_HOST/diskpart-runs\" | wc -l)\n"
                  "cp \"$TESSALY_HOST/C$p\" \"$TESSALY_HOST/diskpart-runs/$n\"\n"
                  "exit $(cat \"$TESSALY_HOST/diskpart-exit\")\n";
        // Linux refuses to execute a file that is still open for writing.
        script.close();
        chmod(tool.c_str(), 0755);
    }
    void TearDown() override {
        fs::remove(tool);
        DeviceTest::TearDown();
    }
    void ExitWith(int code) { std::ofstream(plat::HostDir() + "/diskpart-exit") << code << "\n"; }
    std::vector<std::string> Scripts() {
        std::vector<std::string> scripts;
        // Stops at the first missing number, so the texts come back in the order of the runs.
        for (int i = 0; fs::exists(runs + "/" + std::to_string(i)); ++i) {
            std::ifstream in(runs + "/" + std::to_string(i), std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            scripts.push_back(text.str());
        }
        return scripts;
    }
    std::string runs;
    std::string tool;
};

struct RescanCase {
    const char* name;
    int exitCode;
    std::vector<std::string> scripts;
    friend void PrintTo(const RescanCase& c, std::ostream* os) { *os << c.name; }
};

const RescanCase kRescanCases[] = {
    {"rescan succeeds", 0, {"rescan\r\n", "rescan\r\nrescan\r\n"}},
    {"rescan fails", 4, {"rescan\r\n"}},
};

class Rescans : public RescanTest, public ::testing::WithParamInterface<RescanCase> {};

TEST_P(Rescans, SuccessfulRescanRunsOnceMoreWithTwoLines) {
    const RescanCase& c = GetParam();
    ExitWith(c.exitCode);

    // True is expected for exit code 4 as well; the code only decides whether a second run
    // follows.
    EXPECT_TRUE(svc->RescanDisks());

    EXPECT_EQ(Scripts(), c.scripts);
    std::string temp = plat::MapPath("C:\\Windows\\Temp");
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // name begins with jms.
    for (const auto& entry : fs::directory_iterator(temp))
        EXPECT_NE(entry.path().filename().string().rfind("jms", 0), 0u) << "script left behind: " << entry.path();
}

INSTANTIATE_TEST_SUITE_P(Rescan, Rescans, ::testing::ValuesIn(kRescanCases), test_support::CaseName());

TEST_F(RescanTest, FileExistsOpensThePath) {
    EXPECT_TRUE(CFingerModuleHandle::FileExists(u"C:\\Windows\\System32\\diskpart.exe"));
    EXPECT_FALSE(CFingerModuleHandle::FileExists(u"C:\\Windows\\System32\\nothing.exe"));
}

}  // namespace
}  // namespace devtest
