// Start-up, memory and idle budgets of the client, run as a user runs it: a fresh host
// with one registered drive, headless, at time scale 1.
//
//   tessaly-bench-process [--runs N] [--idle-runs N] [--idle-seconds S] [--checks N]
//                         [startup] [sticks] [idle] [rearm]
//
// startup: from launch to the first frame on screen, and the peak resident set, against
// the floor program (tessaly-bench-floor), in interleaved pairs after one warm-up each;
// the figure is the median of the pairs' ratios. sticks: the same start-up with 60 plain
// USB sticks attached against none. idle: the client's CPU time while its fingerprint
// check waits for a finger, against the idle floor (tessaly-bench-idle-floor) over the
// same seconds. rearm: the client's resident set after that many fingerprint checks
// failed and were re-armed, against the first one.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchReport.h"
#include "bench/Launch.h"
#include "ui/automation/AutomationClient.h"

namespace fs = std::filesystem;

namespace {

// The main layout's 420 x 460 and the shadow's 6 pixels on every side.
constexpr int kWindowWidth = 432;
constexpr int kWindowHeight = 472;
// Longest wait for a mark file, and also for the first re-armed check.
constexpr int kMarkTimeoutMs = 30000;
// Time a started program keeps running after its first frame, so that the peak memory includes
// what it loads just after. It does not enter the start-up time, which ends at the mark.
constexpr int kSettleMs = 200;
// The name of the sticks figure spells out 60, so the two must change together.
constexpr int kSticks = 60;
// Failed checks pass quickly at this scale; the two seconds of each failure take 20 ms.
constexpr const char* kRearmTimeScale = "0.01";

// Upper limits for ratios of the measured run to its baseline, not absolute times or sizes. With
// 1.15, a floor start of 100 ms leaves the client 115 ms.
constexpr double kStartupBudget = 1.15;
constexpr double kMemoryBudget = 1.25;
constexpr double kSticksBudget = 1.05;
constexpr double kIdleBudget = 1.5;
constexpr double kRearmBudget = 1.02;

struct Options {
    // Folder of this program. The client, fpdrive and the floor programs are started from the same
    // folder.
    std::string bin;
    int runs = 21;  // pairs: a steadier median on a noisy machine
    int idleRuns = 3;
    double idleSeconds = 10;
    int checks = 200;
    bool startup = false;
    bool sticks = false;
    bool idle = false;
    bool rearm = false;
};

// Resolves the link to the running executable, so the result does not depend on the working
// directory. If the link cannot be read, the string is empty.
std::string OwnFolder() {
    std::error_code ec;
    return fs::read_symlink("/proc/self/exe", ec).parent_path().string();
}

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A file that cannot be opened reads as empty text. The log polling relies on that, since the log
// may not exist yet.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Counts matches that do not overlap: "aa" occurs twice in "aaaa". The part must not be empty, or
// the search would never move forward.
size_t CountOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// What a Host is built from. The words are passed on to fpdrive as separate arguments, so they
// need no quoting.
struct HostSpec {
    std::vector<std::string> drive;  // the words of "fpdrive drive"
    int sticks = 0;
    std::vector<std::string> finger;  // the words of "fpdrive finger", none when empty
};

const HostSpec kPasswordDrive = {{"type=4", "capacity=16GiB", "password=abc123"}, 0, {}};
const HostSpec kFingerprintDrive = {{"type=4", "capacity=16GiB", "password=abc123", "fingers=A:admin"}, 0, {}};
// Copies the drive of kPasswordDrive, so the two machines differ in the sticks alone. The
// constants are initialised from top to bottom, so this one must stay below the one it copies
// from.
const HostSpec kPasswordDriveAndSticks = {kPasswordDrive.drive, kSticks, {}};
// A finger that is not enrolled lies on the sensor: every check fails at once.
const HostSpec kWrongFinger = {kFingerprintDrive.drive, 0, {"B"}};

// A fresh simulated machine made by fpdrive; removed when it goes.
class Host {
public:
    Host(const Options& options, const HostSpec& spec) : m_bin(options.bin) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tessaly-bench-XXXXXX";
        // mkdtemp replaces the X's in place, so it needs a writable, null-terminated buffer.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        // On failure m_dir stays empty and m_ready false, so callers see a host that is not ready
        // and the destructor removes nothing.
        if (!mkdtemp(buffer.data())) return;
        m_dir = buffer.data();
        std::vector<std::string> drive = {"drive"};
        drive.insert(drive.end(), spec.drive.begin(), spec.drive.end());
        // fpdrive finds the machine through m_dir, so the folder has to exist first. The drive,
        // the sticks and the finger follow in that order, and the first failure stops the rest.
        m_ready = Fpdrive(drive);
        for (int i = 0; m_ready && i < spec.sticks; ++i) m_ready = Fpdrive({"stick", "capacity=8GiB"});
        if (m_ready && !spec.finger.empty()) {
            std::vector<std::string> finger = {"finger"};
            finger.insert(finger.end(), spec.finger.begin(), spec.finger.end());
            m_ready = Fpdrive(finger);
        }
    }
    // The functions below declare the Host before the Child that runs in it, so the Child is
    // destroyed first and the folder after it. Errors are dropped, as a destructor has nobody to
    // report them to.
    ~Host() {
        std::error_code ignored;
        if (!m_dir.empty()) fs::remove_all(m_dir, ignored);
    }
    // A copy would remove the same folder a second time, possibly while the other one still uses
    // it.
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    bool Ready() const { return m_ready; }
    const std::string& Dir() const { return m_dir; }
    std::string Mark() const { return m_dir + "/first-frame"; }
    std::string Log() const { return m_dir + "/C/Keystash.log"; }
    std::string Output() const { return m_dir + "/client.out"; }

    // The automation variable is added only when a socket path is given. The measured runs pass
    // none; only CheckClientShows does.
    std::vector<std::string> ClientEnvironment(const std::string& automation = {}, const char* timeScale = "1") const {
        std::vector<std::string> extra = {"TESSALY_HOST=" + m_dir, "TESSALY_LANGID=0x0409",
                                          std::string("TESSALY_TIME_SCALE=") + timeScale, "SDL_VIDEODRIVER=offscreen",
                                          "TESSALY_FIRST_FRAME=" + Mark()};
        if (!automation.empty()) extra.push_back("TESSALY_AUTOMATION=" + automation);
        return bench::ChildEnvironment(extra);
    }

private:
    bool Fpdrive(const std::vector<std::string>& words) {
        std::vector<std::string> argv = {m_bin + "/fpdrive"};
        argv.insert(argv.end(), words.begin(), words.end());
        // The output goes into the machine's own folder, so it is removed together with it. Only
        // exit code 0 counts as success.
        return bench::RunToEnd(argv, bench::ChildEnvironment({"TESSALY_HOST=" + m_dir}), m_dir + "/fpdrive.out") == 0;
    }

    std::string m_bin;
    std::string m_dir;
    bool m_ready = false;
};

// The run measured must be the one meant: the client alone on screen, at the floor's
// size, on the page the drive leads to. Empty when so, else what is wrong.
std::string CheckClientShows(const Options& options, const HostSpec& spec, const std::string& page) {
    Host host(options, spec);
    if (!host.Ready()) return "fpdrive could not make the machine";
    std::string socket = host.Dir() + "/automation.sock";
    bench::Child client;
    std::string error;
    if (!client.Start({options.bin + "/tessaly"}, host.ClientEnvironment(socket), host.Output(), &error)) return error;
    // The first frame is awaited before connecting, so the windows asked about below are already
    // on screen. On a timeout the client's own output becomes the message.
    if (client.WaitForMark(host.Mark(), kMarkTimeoutMs) < 0) return "no first frame: " + ReadText(host.Output());
    ui::AutomationClient automation;
    if (!automation.Connect(socket, std::chrono::seconds(10))) return "no automation socket";
    ui::AutomationReply windows = automation.Windows();
    if (!windows) return "windows: " + windows.error;
    int visible = 0;
    for (const auto& w : windows.body["windows"]) {
        // Hidden windows are allowed and not counted. Each visible one must pass both the class
        // and the size test.
        if (!w["visible"].get<bool>()) continue;
        ++visible;
        if (w["class"] != "ORVEX") return "a window other than the main one shows: " + w.dump();
        if (w["width"] != kWindowWidth || w["height"] != kWindowHeight)
            return "the main window is not " + std::to_string(kWindowWidth) + "x" + std::to_string(kWindowHeight) +
                   ": " + w.dump();
    }
    // This catches both no visible window and two main windows, since the loop accepts each main
    // window by itself.
    if (visible != 1) return "not one visible window: " + windows.body.dump();
    ui::AutomationReply tree = automation.Tree(ui::AutomationWindow::Class("ORVEX"));
    if (!tree) return "tree: " + tree.error;
    // Finding the page in the tree is not enough, as pages that are not on screen can be there
    // too, so its effective visibility is tested as well.
    const nlohmann::json* node = ui::AutomationClient::FindControl(tree.body["root"], page);
    if (!node || !(*node)["effectiveVisible"].get<bool>()) return "page " + page + " is not shown";
    return {};
}

struct Sample {
    double startupMs = 0;
    double peakKb = 0;
};

// One start of the client on that machine, or of the floor program.
bool MeasureStart(const Options& options, const HostSpec& spec, bool floor, Sample* sample, std::string* error) {
    // The floor program also gets a host, if only for the folder that holds its mark and output.
    // Building it happens before the start, so it is not part of the measured time.
    Host host(options, spec);
    if (!host.Ready()) {
        *error = "fpdrive could not make the machine";
        return false;
    }
    bench::Child child;
    std::vector<std::string> argv = {options.bin + "/tessaly"};
    std::vector<std::string> env = host.ClientEnvironment();
    // Replaces both the command and the environment. The floor gets the window size as arguments
    // and writes its mark under the same variable as the client, so both are timed to the same
    // event.
    if (floor) {
        argv = {options.bin + "/tessaly-bench-floor", std::to_string(kWindowWidth), std::to_string(kWindowHeight)};
        env = bench::ChildEnvironment({"SDL_VIDEODRIVER=offscreen", "TESSALY_FIRST_FRAME=" + host.Mark()});
    }
    if (!child.Start(argv, env, host.Output(), error)) return false;
    int64_t mark = child.WaitForMark(host.Mark(), kMarkTimeoutMs);
    if (mark < 0) {
        *error = argv[0] + " showed no frame: " + ReadText(host.Output());
        return false;
    }
    SleepMs(kSettleMs);
    // The usage comes from ending the child, so the peak covers its whole run including the
    // settling time.
    rusage usage = child.Kill();
    // Both times are in nanoseconds: a mark 123,000,000 after the start is 123 ms. ru_maxrss is in
    // KiB on Linux.
    sample->startupMs = (mark - child.StartedNs()) / 1e6;
    sample->peakKb = static_cast<double>(usage.ru_maxrss);
    return true;
}

// Index 0 of ms and kb is the baseline, index 1 the kind under test. Entries at the same position
// come from the same pair.
struct Pairs {
    std::vector<double> timeRatios, memoryRatios, ms[2], kb[2];
};

// Starts of two kinds in interleaved pairs, the order turning each pair, after one
// warm-up pair (caches of fonts and libraries); ratios are of the second to the first.
bool MeasurePairs(const Options& options, const HostSpec* hosts[2], const bool floors[2], Pairs* pairs,
                  std::string* error) {
    // Run -1 is the warm-up. It is measured like the others and then dropped, though a failure in
    // it still ends the measurement.
    for (int run = -1; run < options.runs; ++run) {
        Sample samples[2];
        for (int k = 0; k < 2; ++k) {
            // Even runs start with kind 1, odd ones with kind 0, and -1 counts as odd because -1 %
            // 2 is -1. Samples are stored by kind and not by order, so the ratios below keep their
            // direction.
            const int which = run % 2 == 0 ? 1 - k : k;
            if (!MeasureStart(options, *hosts[which], floors[which], &samples[which], error)) return false;
        }
        if (run < 0) continue;
        // The ratio is taken within each pair, so a slow spell of the machine that hits both
        // halves largely cancels out. With 120 ms against 100 ms the pair adds 1.2.
        pairs->timeRatios.push_back(samples[1].startupMs / samples[0].startupMs);
        pairs->memoryRatios.push_back(samples[1].peakKb / samples[0].peakKb);
        for (int k = 0; k < 2; ++k) {
            pairs->ms[k].push_back(samples[k].startupMs);
            pairs->kb[k].push_back(samples[k].peakKb);
        }
    }
    return true;
}

bool StartupAndMemory(const Options& options) {
    std::string error = CheckClientShows(options, kPasswordDrive, "checkpasswd");
    // Both entries use the same machine; only the floors flags differ. The floor has index 0 and
    // is therefore the divisor.
    const HostSpec* hosts[2] = {&kPasswordDrive, &kPasswordDrive};
    const bool floors[2] = {true, false};
    Pairs pairs;
    // If the check failed, MeasurePairs is not called and its message stays in error for the
    // output below.
    if (!error.empty() || !MeasurePairs(options, hosts, floors, &pairs, &error)) {
        std::fprintf(stderr, "start-up: %s\n", error.c_str());
        return false;
    }
    char detail[160];
    std::snprintf(detail, sizeof detail, "client %.1f ms, floor %.1f ms, median of %d pairs",
                  bench::Median(pairs.ms[1]), bench::Median(pairs.ms[0]), options.runs);
    bench::Figure start{"start-up", bench::Median(pairs.timeRatios), kStartupBudget, "x", detail};
    // The buffer is used again, so the start-up figure has to be built before this line. The
    // samples are in KiB, hence the division by 1024.
    std::snprintf(detail, sizeof detail, "client %.1f MiB, floor %.1f MiB, median of %d pairs",
                  bench::Median(pairs.kb[1]) / 1024, bench::Median(pairs.kb[0]) / 1024, options.runs);
    bench::Figure memory{"peak memory", bench::Median(pairs.memoryRatios), kMemoryBudget, "x", detail};
    // Both figures are reported before the result is combined, so a start-up over budget does not
    // hide the memory figure.
    bench::Report(start);
    bench::Report(memory);
    return start.Passed() && memory.Passed();
}

bool StartupWithSticks(const Options& options) {
    std::string error = CheckClientShows(options, kPasswordDriveAndSticks, "checkpasswd");
    // The client runs on both sides here. The machine without sticks has index 0, so the ratio is
    // the cost of the sticks alone.
    const HostSpec* hosts[2] = {&kPasswordDrive, &kPasswordDriveAndSticks};
    const bool floors[2] = {false, false};
    Pairs pairs;
    if (!error.empty() || !MeasurePairs(options, hosts, floors, &pairs, &error)) {
        std::fprintf(stderr, "start-up with sticks: %s\n", error.c_str());
        return false;
    }
    char detail[160];
    std::snprintf(detail, sizeof detail, "%d sticks %.1f ms, none %.1f ms, median of %d pairs", kSticks,
                  bench::Median(pairs.ms[1]), bench::Median(pairs.ms[0]), options.runs);
    bench::Figure figure{"start-up with 60 sticks", bench::Median(pairs.timeRatios), kSticksBudget, "x", detail};
    bench::Report(figure);
    return figure.Passed();
}

// Until the log holds count lines with that text; false when the client ended first.
bool WaitForLogLines(const std::string& log, const std::string& text, size_t count, bench::Child& client,
                     int timeoutMs) {
    // The log is read in full on each round. Only the sleeps count towards the timeout, so with a
    // long log the real wait can be longer than timeoutMs. Matches are counted by occurrence, not
    // by line.
    for (int waited = 0; waited < timeoutMs && client.Running(); waited += 20) {
        if (CountOf(ReadText(log), text) >= count) return true;
        SleepMs(20);
    }
    return false;
}

// The client and the idle floor, each on a host of its own, wait for a finger over the
// same seconds.
bool Idle(const Options& options) {
    std::string error = CheckClientShows(options, kFingerprintDrive, "checkzhiwen");
    if (!error.empty()) {
        std::fprintf(stderr, "idle: %s\n", error.c_str());
        return false;
    }
    std::vector<double> ratios, clientMs, floorMs;
    for (int run = 0; run < options.idleRuns; ++run) {
        // New machines and processes for each run, so that nothing carries over from the one
        // before.
        Host clientHost(options, kFingerprintDrive), floorHost(options, kFingerprintDrive);
        bench::Child client, floor;
        const std::string floorMark = floorHost.Dir() + "/polling";
        // The order matters: both programs are started before either is waited for, and the log
        // line is awaited last, because only that shows the client has reached the fingerprint
        // check. The first failure skips the rest.
        if (!clientHost.Ready() || !floorHost.Ready() ||
            !client.Start({options.bin + "/tessaly"}, clientHost.ClientEnvironment(), clientHost.Output(), &error) ||
            !floor.Start({options.bin + "/tessaly-bench-idle-floor", floorMark},
                         bench::ChildEnvironment(
                             {"TESSALY_HOST=" + floorHost.Dir(), "TESSALY_TIME_SCALE=1", "SDL_VIDEODRIVER=offscreen"}),
                         floorHost.Output(), &error) ||
            client.WaitForMark(clientHost.Mark(), kMarkTimeoutMs) < 0 ||
            floor.WaitForMark(floorMark, kMarkTimeoutMs) < 0 ||
            !WaitForLogLines(clientHost.Log(), "CheckFingerActualOpt", 1, client, 10000)) {
            std::fprintf(stderr, "idle: the client or the floor did not reach the waiting check %s%s%s\n",
                         error.c_str(), ReadText(clientHost.Output()).c_str(), ReadText(floorHost.Output()).c_str());
            return false;
        }
        SleepMs(1000);  // past the first polls and paints
        // Client first and floor second, here and after the sleep, so the two spans are shifted
        // slightly against each other but have about the same length.
        int64_t client0 = client.CpuNs(), floor0 = floor.CpuNs();
        SleepMs(static_cast<int>(options.idleSeconds * 1000));
        int64_t client1 = client.CpuNs(), floor1 = floor.CpuNs();
        // A negative value means that the CPU time could not be read. The floor must also have
        // used some time, since it is the divisor.
        if (client0 < 0 || client1 < 0 || floor0 < 0 || floor1 < 0 || floor1 <= floor0) {
            std::fprintf(stderr, "idle: the client or the floor ended while waiting: %s%s\n",
                         ReadText(clientHost.Output()).c_str(), ReadText(floorHost.Output()).c_str());
            return false;
        }
        clientMs.push_back((client1 - client0) / 1e6);
        floorMs.push_back((floor1 - floor0) / 1e6);
        // Only the time spent between the two readings counts, without start-up. If the client
        // used 30 ms and the floor 24 ms, the ratio is 1.25.
        ratios.push_back(static_cast<double>(client1 - client0) / static_cast<double>(floor1 - floor0));
    }
    char detail[160];
    std::snprintf(detail, sizeof detail, "client %.1f ms CPU in %.0f s, floor %.1f ms, median of %d runs",
                  bench::Median(clientMs), options.idleSeconds, bench::Median(floorMs), options.idleRuns);
    bench::Figure idle{"idle fingerprint check", bench::Median(ratios), kIdleBudget, "x", detail};
    bench::Report(idle);
    return idle.Passed();
}

// Each failed check shows its outcome and is re-armed with the waiting display.
bool Rearm(const Options& options) {
    Host host(options, kWrongFinger);
    bench::Child client;
    std::string error;
    // Text the log gains each time a check is re-armed; counting it is how the progress of the
    // checks is followed.
    const std::string rearmed = "bFlag: 1";
    if (!host.Ready() ||
        !client.Start({options.bin + "/tessaly"}, host.ClientEnvironment({}, kRearmTimeScale), host.Output(), &error) ||
        !WaitForLogLines(host.Log(), rearmed, 1, client, kMarkTimeoutMs)) {
        std::fprintf(stderr, "re-arm: no check failed and was re-armed %s%s\n", error.c_str(),
                     ReadText(host.Output()).c_str());
        return false;
    }
    // Taken after the first failure, so what the client allocates once for showing an outcome is
    // already in the baseline, and growth after it comes from repetition.
    const int64_t before = client.ResidentKb();
    // Half a second per check, but at least the usual 30 seconds: 200 checks get 100 seconds,
    // while 50 would get 25 and are raised to 30.
    const int timeoutMs = std::max(kMarkTimeoutMs, options.checks * 500);
    // One more than the number of checks, because the log still holds the line of the first one:
    // 200 checks wait for 201.
    if (!WaitForLogLines(host.Log(), rearmed, static_cast<size_t>(options.checks) + 1, client, timeoutMs)) {
        std::fprintf(stderr, "re-arm: %d checks were not re-armed: %s\n", options.checks,
                     ReadText(host.Output()).c_str());
        return false;
    }
    const int64_t after = client.ResidentKb();
    // Also keeps the division below away from zero.
    if (before <= 0 || after <= 0) {
        std::fprintf(stderr, "re-arm: the client ended\n");
        return false;
    }
    char detail[160];
    std::snprintf(detail, sizeof detail, "%.2f MiB after the first, %.2f MiB after %d more", before / 1024.0,
                  after / 1024.0, options.checks);
    bench::Figure figure{"resident after " + std::to_string(options.checks) + " failed checks",
                         static_cast<double>(after) / static_cast<double>(before), kRearmBudget, "x", detail};
    bench::Report(figure);
    return figure.Passed();
}

// Accepts a number only if it uses up the whole text and is above zero, so "10s" and "0" are
// refused. Fractions pass, which --idle-seconds needs.
bool Count(const char* text, double* value) {
    char* end = nullptr;
    *value = std::strtod(text, &end);
    return end != text && *end == '\0' && *value > 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    options.bin = OwnFolder();
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        double value = 0;
        // Tried for every argument, but used only by the options that take a number. An option
        // whose number is missing or malformed matches no branch and ends in the usage text.
        bool hasValue = i + 1 < argc && Count(argv[i + 1], &value);
        // The comma makes the step over the number part of the same branch. Without it the number
        // would be read as the next argument.
        if (a == "--runs" && hasValue) options.runs = static_cast<int>(value), ++i;
        else if (a == "--idle-runs" && hasValue) options.idleRuns = static_cast<int>(value), ++i;
        else if (a == "--idle-seconds" && hasValue) options.idleSeconds = value, ++i;
        else if (a == "--checks" && hasValue) options.checks = static_cast<int>(value), ++i;
        else if (a == "startup") options.startup = true;
        else if (a == "sticks") options.sticks = true;
        else if (a == "idle") options.idle = true;
        else if (a == "rearm") options.rearm = true;
        else {
            std::fprintf(
                stderr,
                "usage: %s [--runs N] [--idle-runs N] [--idle-seconds S] [--checks N] [startup] [sticks] [idle] "
                "[rearm]\n",
                argv[0]);
            return 2;
        }
    }
    // With no group named, all four run.
    if (!options.startup && !options.sticks && !options.idle && !options.rearm)
        options.startup = options.sticks = options.idle = options.rearm = true;
    // Count lets 0.5 through, and the cast to int makes it 0. A run count of 0 would leave no
    // samples to take a median of.
    if (options.runs < 1 || options.idleRuns < 1 || options.checks < 1) return 2;
    bool passed = true;
    // The call stands before "&& passed" so that it is made even after an earlier group has
    // failed, and each requested group gets its report.
    if (options.startup) passed = StartupAndMemory(options) && passed;
    if (options.sticks) passed = StartupWithSticks(options) && passed;
    if (options.idle) passed = Idle(options) && passed;
    if (options.rearm) passed = Rearm(options) && passed;
    // 1 stands for a missed budget or a failed measurement, 2 above for wrong arguments.
    return passed ? 0 : 1;
}
