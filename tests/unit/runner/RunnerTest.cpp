// The runner end to end, against a stand-in client: a shell script that logs what it
// was given and behaves as its language file tells it.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/runner/Scenario.h"

namespace scenario {
namespace {

namespace fs = std::filesystem;

// Each fact goes to the log in the client's own line format, so scenarios can check it with expect
// log. Settings are read from the English.ini beside the script, which lets langfile edits steer
// it. The runs file gains a line per start and so numbers the runs on one host. In single mode the
// first start leaves a marker and stays, and later ones exit with 0. The marker and the pid file
// are written before "up", so a scenario that has seen "up" can count on both. The exec keeps the
// recorded pid valid for the sleeping process.
constexpr const char* kFakeClient = R"sh(#!/bin/sh
dir=$(dirname "$0")
mkdir -p "$TESSALY_HOST/C"
line() { printf '2024-01-01 00:00:00   fake.cpp                       Fake::Main 1: %s\n' "$1" >> "$TESSALY_HOST/C/Keystash.log"; }
setting() { sed -n "s/^$1=//p" "$dir/English.ini"; }
echo x >> "$TESSALY_HOST/runs"
line "run $(wc -l < "$TESSALY_HOST/runs" | tr -d ' ')"
line "LANGID=$TESSALY_LANGID ACP=$TESSALY_ACP SCALE=$TESSALY_TIME_SCALE VIDEO=$SDL_VIDEODRIVER"
line "OK=$(setting SetTextOK)"
line "MAP=$TESSALY_LIBRARY_MAP"
[ -e "$dir/Chinese.ini" ] || line "no Chinese.ini"
[ -L "$dir/libovFPDll.so" ] && line "library linked"
case "$TESSALY_AUTOMATION" in "$TESSALY_HOST"/*.sock) line "socket in host";; esac
if [ "$(setting Mode)" = single ]; then
  [ -e "$TESSALY_HOST/first" ] && exit 0
  touch "$TESSALY_HOST/first"
fi
echo $$ > "$TESSALY_HOST/pid"
line "up"
[ "$(setting Mode)" = hang ] || [ "$(setting Mode)" = single ] && exec sleep 60
exit "$(setting ExitCode)"
)sh";

// Gives each test its own folder tree with a client to copy from and a private temp folder, and
// runs scenario texts against it. TMPDIR is process-wide, so TearDown has to put it back.
class ScenarioRunner : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/tessaly-runner-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
        m_client = m_root + "/client";
        m_temp = m_root + "/tmp";
        fs::create_directories(m_client);
        fs::create_directories(m_temp);
        Write(m_client + "/tessaly", kFakeClient);
        // A file made by ofstream is not executable, and the runner could not start it.
        chmod((m_client + "/tessaly").c_str(), 0755);
        // No Mode is set, so by default the script ends at once with code 0.
        Write(m_client + "/English.ini", "[MessageBox]\nSetTextOK=OK\nExitCode=0\n");
        Write(m_client + "/Chinese.ini", "[MessageBox]\nSetTextOK=确定\n");
        Write(m_client + "/libovFPDll.so", "");
        Write(m_client + "/unrelated_tests", "");
        const char* tmp = getenv("TMPDIR");
        // An empty string stands for an unset variable and makes TearDown remove it again.
        m_oldTmp = tmp ? tmp : "";
        // Sends the runner's temporary files to a folder that starts empty, so a test can tell
        // whether anything was left behind.
        setenv("TMPDIR", m_temp.c_str(), 1);
        m_options.clientFolder = m_client;
        m_options.timeoutMs = 2000;
    }

    void TearDown() override {
        if (m_oldTmp.empty()) unsetenv("TMPDIR");
        else setenv("TMPDIR", m_oldTmp.c_str(), 1);
        // With an error code the removal does not throw out of TearDown.
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }

    static void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
    // A missing file reads as an empty string.
    static std::string Read(const std::string& path) {
        std::ifstream in(path);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Runs the scenario text; out receives the runner's report.
    bool Run(const std::string& text, std::string* out) {
        // Every run overwrites the same file, so reports begin with this path and the line number.
        std::string file = m_root + "/case.scn";
        Write(file, text);
        std::ostringstream report;
        bool passed = RunScenario(file, m_options, report);
        *out = report.str();
        return passed;
    }

    std::string m_root, m_client, m_temp, m_oldTmp;
    RunOptions m_options;
};

TEST_F(ScenarioRunner, StartsThePrivateCopyWithTheScenariosSettings) {
    std::string out;
    // The settings stand before start because the client gets its environment and its language
    // files when it is launched. Each one comes back as a log line: OK=Fine, for instance, shows
    // that the edited English.ini was the one read.
    EXPECT_TRUE(
        Run("language 0x0804\n"
            "codepage 936\n"
            "time-scale 0.5\n"
            "langfile English.ini set SetTextOK \"Fine\"\n"
            "langfile Chinese.ini remove\n"
            "start\n"
            "expect exit 0\n"
            "expect log \"LANGID=0x0804 ACP=936 SCALE=0.5 VIDEO=offscreen\"\n"
            "expect log \"OK=Fine\"\n"
            "expect log \"no Chinese.ini\"\n"
            "expect log \"library linked\"\n"
            "expect log \"socket in host\"\n",
            &out))
        << out;
    // A passing scenario reports nothing.
    EXPECT_EQ(out, "");
    // The shared copy is untouched, and nothing of the run is left behind.
    EXPECT_EQ(Read(m_client + "/English.ini"), "[MessageBox]\nSetTextOK=OK\nExitCode=0\n");
    EXPECT_TRUE(fs::exists(m_client + "/Chinese.ini"));
    EXPECT_TRUE(fs::is_empty(m_temp));
}

TEST_F(ScenarioRunner, EnvReachesTheClientOverTheCallersAndTheScenariosOwn) {
    // The caller's value must lose against the scenario's env line, which the MAP line in the log
    // shows. The env line for the time scale likewise replaces the runner's own default.
    setenv("TESSALY_LIBRARY_MAP", "from the caller", 1);
    std::string out;
    bool passed =
        Run("env TESSALY_LIBRARY_MAP \"d3d9.dll=/nonexistent/libGL.so.1\"\n"
            "env TESSALY_TIME_SCALE \"1\"\n"
            "start\n"
            "expect exit 0\n"
            "expect log \"MAP=d3d9.dll=/nonexistent/libGL.so.1\"\n"
            "expect log \"LANGID=0x0409 ACP= SCALE=1 VIDEO=offscreen\"\n",
            &out);
    // The result was kept first, so the variable is gone from the test process before anything is
    // checked.
    unsetenv("TESSALY_LIBRARY_MAP");
    EXPECT_TRUE(passed) << out;
}

TEST_F(ScenarioRunner, RestartsOnTheSameHostAndReadsExitCodesAsWritten) {
    std::string out;
    // A langfile edit between two starts takes effect at the next one: the first run ends with
    // 255, which is also -1, the second with 7. "run 2" shows that both used the same host folder,
    // as the count is kept there. With no settings given, the language is 0x0409, the code page is
    // empty and the time scale is 0.02.
    EXPECT_TRUE(
        Run("langfile English.ini set ExitCode \"255\"\n"
            "start\n"
            "expect exit -1\n"
            "langfile English.ini set ExitCode \"7\"\n"
            "start\n"
            "expect exit 7\n"
            "expect log \"run 2\"\n"
            "expect log \"LANGID=0x0409 ACP= SCALE=0.02 VIDEO=offscreen\"\n",
            &out))
        << out;
}

TEST_F(ScenarioRunner, ReportsTheFirstFailureByLineAndStops) {
    std::string out;
    EXPECT_FALSE(
        Run("start\n"
            "\n"
            "expect exit 3\n"
            "expect log \"never checked\"\n",
            &out));
    EXPECT_EQ(out, m_root + "/case.scn:3: expected exit 3, found ended with code 0\n");
    EXPECT_FALSE(Run("expect log \"nothing\"\nfrob\nclick \"x\"\n", &out));
    EXPECT_EQ(out, m_root + "/case.scn:2: unknown command: frob\n" + m_root +
                       "/case.scn:3: click: a control name is not quoted\n");
    EXPECT_TRUE(fs::is_empty(m_temp));
}

TEST_F(ScenarioRunner, KillsAClientThatOutlivesTheScenario) {
    // The client sleeps for 60 seconds, so the exit check can end only by its timeout; a short one
    // keeps the test quick.
    m_options.timeoutMs = 300;
    // A host folder named by the caller is kept after the run, so its log and pid file can be read
    // below.
    m_options.host = m_root + "/kept";
    std::string out;
    EXPECT_FALSE(Run("langfile English.ini set Mode \"hang\"\nstart\nexpect log \"up\"\nexpect exit 0\n", &out));
    EXPECT_EQ(out, m_root + "/case.scn:4: expected exit 0, found still running\n");
    // The kept host still has the log; the client is gone.
    EXPECT_NE(Read(m_options.host + "/C/Keystash.log").find("Fake::Main 1: up"), std::string::npos);
    pid_t pid = std::stoi(Read(m_options.host + "/pid"));
    // Signal 0 sends nothing and only asks whether the process exists. A killed child that was not
    // waited for would still count as existing, so this also needs the runner to have collected
    // it.
    EXPECT_NE(kill(pid, 0), 0);
}

TEST_F(ScenarioRunner, StartSecondWantsAQuickEndWhileTheFirstRunsOn) {
    std::string out;
    // Waiting for "up" makes sure the first instance has left its marker; otherwise the second
    // could take itself for the first. The last line shows that the state of the first instance is
    // still the one tracked.
    EXPECT_TRUE(
        Run("langfile English.ini set Mode \"single\"\n"
            "start\n"
            "expect log \"up\"\n"
            "start-second\n"
            "expect running\n",
            &out))
        << out;
    // In hang mode the second instance sleeps as well, so start-second runs into the timeout.
    m_options.timeoutMs = 300;
    EXPECT_FALSE(Run("langfile English.ini set Mode \"hang\"\nstart\nexpect log \"up\"\nstart-second\n", &out));
    EXPECT_EQ(out, m_root + "/case.scn:4: expected the second instance to end at once, found it still running\n");
}

TEST_F(ScenarioRunner, SlowdownStretchesTheClientsClockAndEveryWait) {
    // The factor multiplies the scale handed to the client: 0.02 * 4 = 0.08 by default and 0.5 * 4
    // = 2 after the time-scale line.
    m_options.slowdown = 4;
    std::string out;
    EXPECT_TRUE(
        Run("start\n"
            "expect exit 0\n"
            "expect log \"LANGID=0x0409 ACP= SCALE=0.08 VIDEO=offscreen\"\n"
            "time-scale 0.5\n"
            "start\n"
            "expect exit 0\n"
            "expect log \"LANGID=0x0409 ACP= SCALE=2 VIDEO=offscreen\"\n",
            &out))
        << out;
    // 10 nominal seconds at 0.02 are 200 real ms; slowed, 800.
    auto begin = std::chrono::steady_clock::now();
    EXPECT_TRUE(Run("wait 10000\n", &out)) << out;
    // Only lower bounds are checked, so a busy machine cannot fail the test.
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(800));
    m_options.timeoutMs = 300;
    begin = std::chrono::steady_clock::now();
    EXPECT_FALSE(Run("langfile English.ini set Mode \"hang\"\nstart\nexpect log \"up\"\nexpect exit 0\n", &out));
    EXPECT_EQ(out, m_root + "/case.scn:4: expected exit 0, found still running\n");
    // The timeout is stretched too: 300 ms * 4 = 1200 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(1200));
}

TEST_F(ScenarioRunner, ScreenChecksFailAtOnceWhenTheClientHasEnded) {
    // With a minute to wait, a check that did not give up at once would stall the test noticeably.
    m_options.timeoutMs = 60000;
    std::string out;
    EXPECT_FALSE(Run("start\nexpect exit 0\nexpect page zhuce\n", &out));
    EXPECT_EQ(out, m_root + "/case.scn:3: expected page zhuce, found the client ended with code 0\n");
    // An action without a start fails with its own message instead of waiting for a client.
    EXPECT_FALSE(Run("click btn_zhuce\n", &out));
    EXPECT_EQ(out, m_root + "/case.scn:1: click btn_zhuce: the client was not started\n");
}

}  // namespace
}  // namespace scenario
