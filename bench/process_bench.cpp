// Start-up, memory and idle budgets of the client, run as a user runs it: a fresh host
// with one registered drive, headless, at time scale 1.
//
//   tessaly-bench-process [--runs N] [--idle-runs N] [--idle-seconds S] [startup] [idle]
//
// start-up and memory: from launch to the first frame on screen, and the peak resident
// set, against the floor program (tessaly-bench-floor), in interleaved pairs after one
// warm-up each; the figure is the median of the pairs' ratios. idle: the client's CPU
// time while its fingerprint check waits for a finger, as a share of one core.

#include <unistd.h>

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
#include "ui/AutomationClient.h"

namespace fs = std::filesystem;

namespace {

// The main layout's 420 x 460 and the shadow's 6 pixels on every side.
constexpr int kWindowWidth = 432;
constexpr int kWindowHeight = 472;
constexpr int kMarkTimeoutMs = 30000;
constexpr int kSettleMs = 200;

struct Options {
    std::string bin;
    int runs = 21;  // pairs: a steadier median on a noisy machine
    int idleRuns = 3;
    double idleSeconds = 10;
    bool startup = false;
    bool idle = false;
};

std::string OwnFolder() {
    std::error_code ec;
    return fs::read_symlink("/proc/self/exe", ec).parent_path().string();
}

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A fresh simulated machine with one drive, made by fpdrive; removed when it goes.
class Host {
public:
    Host(const Options& options, const std::vector<std::string>& driveWords) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tessaly-bench-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (!mkdtemp(buffer.data())) return;
        m_dir = buffer.data();
        std::vector<std::string> argv = {options.bin + "/fpdrive", "drive"};
        argv.insert(argv.end(), driveWords.begin(), driveWords.end());
        if (bench::RunToEnd(argv, bench::ChildEnvironment({"TESSALY_HOST=" + m_dir}), m_dir + "/fpdrive.out") == 0)
            m_ready = true;
    }
    ~Host() {
        std::error_code ignored;
        if (!m_dir.empty()) fs::remove_all(m_dir, ignored);
    }
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    bool Ready() const { return m_ready; }
    const std::string& Dir() const { return m_dir; }
    std::string Mark() const { return m_dir + "/first-frame"; }
    std::string Log() const { return m_dir + "/C/Keystash.log"; }
    std::string Output() const { return m_dir + "/client.out"; }

    std::vector<std::string> ClientEnvironment(const std::string& automation = {}) const {
        std::vector<std::string> extra = {"TESSALY_HOST=" + m_dir, "TESSALY_LANGID=0x0409", "TESSALY_TIME_SCALE=1",
                                          "SDL_VIDEODRIVER=offscreen", "TESSALY_FIRST_FRAME=" + Mark()};
        if (!automation.empty()) extra.push_back("TESSALY_AUTOMATION=" + automation);
        return bench::ChildEnvironment(extra);
    }

private:
    std::string m_dir;
    bool m_ready = false;
};

const std::vector<std::string> kPasswordDrive = {"type=4", "capacity=16GiB", "password=abc123"};
const std::vector<std::string> kFingerprintDrive = {"type=4", "capacity=16GiB", "password=abc123", "fingers=A:admin"};

// The run measured must be the one meant: the client alone on screen, at the floor's
// size, on the page the drive leads to. Empty when so, else what is wrong.
std::string CheckClientShows(const Options& options, const std::vector<std::string>& drive, const std::string& page) {
    Host host(options, drive);
    if (!host.Ready()) return "fpdrive could not make the drive";
    std::string socket = host.Dir() + "/automation.sock";
    bench::Child client;
    std::string error;
    if (!client.Start({options.bin + "/tessaly"}, host.ClientEnvironment(socket), host.Output(), &error)) return error;
    if (client.WaitForMark(host.Mark(), kMarkTimeoutMs) < 0) return "no first frame: " + ReadText(host.Output());
    ui::AutomationClient automation;
    if (!automation.Connect(socket, std::chrono::seconds(10))) return "no automation socket";
    ui::AutomationReply windows = automation.Windows();
    if (!windows) return "windows: " + windows.error;
    int visible = 0;
    for (const auto& w : windows.body["windows"]) {
        if (!w["visible"].get<bool>()) continue;
        ++visible;
        if (w["class"] != "ORVEX") return "a window other than the main one shows: " + w.dump();
        if (w["width"] != kWindowWidth || w["height"] != kWindowHeight)
            return "the main window is not " + std::to_string(kWindowWidth) + "x" + std::to_string(kWindowHeight) +
                   ": " + w.dump();
    }
    if (visible != 1) return "not one visible window: " + windows.body.dump();
    ui::AutomationReply tree = automation.Tree(ui::AutomationWindow::Class("ORVEX"));
    if (!tree) return "tree: " + tree.error;
    const nlohmann::json* node = ui::AutomationClient::FindControl(tree.body["root"], page);
    if (!node || !(*node)["effectiveVisible"].get<bool>()) return "page " + page + " is not shown";
    return {};
}

struct Sample {
    double startupMs = 0;
    double peakKb = 0;
};

bool MeasureStart(const Options& options, bool floor, Sample* sample, std::string* error) {
    Host host(options, kPasswordDrive);
    if (!host.Ready()) {
        *error = "fpdrive could not make the drive";
        return false;
    }
    bench::Child child;
    std::vector<std::string> argv = {options.bin + "/tessaly"};
    std::vector<std::string> env = host.ClientEnvironment();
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
    rusage usage = child.Kill();
    sample->startupMs = (mark - child.StartedNs()) / 1e6;
    sample->peakKb = static_cast<double>(usage.ru_maxrss);
    return true;
}

bool StartupAndMemory(const Options& options) {
    std::string error = CheckClientShows(options, kPasswordDrive, "checkpasswd");
    if (!error.empty()) {
        std::fprintf(stderr, "start-up: %s\n", error.c_str());
        return false;
    }
    std::vector<double> startRatios, memoryRatios, clientMs, floorMs, clientKb, floorKb;
    for (int run = -1; run < options.runs; ++run) {
        Sample floor, client;
        if (!MeasureStart(options, true, &floor, &error) || !MeasureStart(options, false, &client, &error)) {
            std::fprintf(stderr, "start-up: %s\n", error.c_str());
            return false;
        }
        if (run < 0) continue;  // warm-up: caches of fonts and libraries
        startRatios.push_back(client.startupMs / floor.startupMs);
        memoryRatios.push_back(client.peakKb / floor.peakKb);
        clientMs.push_back(client.startupMs);
        floorMs.push_back(floor.startupMs);
        clientKb.push_back(client.peakKb);
        floorKb.push_back(floor.peakKb);
    }
    char detail[160];
    std::snprintf(detail, sizeof detail, "client %.0f ms, floor %.0f ms, median of %d pairs", bench::Median(clientMs),
                  bench::Median(floorMs), options.runs);
    bench::Figure start{"start-up", bench::Median(startRatios), 1.3, "x", detail};
    std::snprintf(detail, sizeof detail, "client %.1f MiB, floor %.1f MiB, median of %d pairs",
                  bench::Median(clientKb) / 1024, bench::Median(floorKb) / 1024, options.runs);
    bench::Figure memory{"peak memory", bench::Median(memoryRatios), 1.5, "x", detail};
    bench::Report(start);
    bench::Report(memory);
    return start.Passed() && memory.Passed();
}

// The check logs this once it has the sensor and starts waiting for a finger.
bool WaitForLogLine(const std::string& log, const std::string& text, bench::Child& client, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs && client.Running(); waited += 20) {
        if (ReadText(log).find(text) != std::string::npos) return true;
        SleepMs(20);
    }
    return false;
}

bool Idle(const Options& options) {
    std::string error = CheckClientShows(options, kFingerprintDrive, "checkzhiwen");
    if (!error.empty()) {
        std::fprintf(stderr, "idle: %s\n", error.c_str());
        return false;
    }
    std::vector<double> shares, cpuMs;
    for (int run = 0; run < options.idleRuns; ++run) {
        Host host(options, kFingerprintDrive);
        bench::Child client;
        if (!host.Ready() || !client.Start({options.bin + "/tessaly"}, host.ClientEnvironment(), host.Output(), &error) ||
            client.WaitForMark(host.Mark(), kMarkTimeoutMs) < 0 ||
            !WaitForLogLine(host.Log(), "CheckFingerActualOpt", client, 10000)) {
            std::fprintf(stderr, "idle: the client did not reach the waiting check %s\n", error.c_str());
            return false;
        }
        SleepMs(1000);  // past the first polls and paints
        int64_t cpu0 = client.CpuNs(), wall0 = bench::MonotonicNs();
        SleepMs(static_cast<int>(options.idleSeconds * 1000));
        int64_t cpu1 = client.CpuNs(), wall1 = bench::MonotonicNs();
        if (cpu0 < 0 || cpu1 < 0) {
            std::fprintf(stderr, "idle: the client ended while waiting: %s\n", ReadText(host.Output()).c_str());
            return false;
        }
        cpuMs.push_back((cpu1 - cpu0) / 1e6);
        shares.push_back(100.0 * static_cast<double>(cpu1 - cpu0) / static_cast<double>(wall1 - wall0));
    }
    char detail[160];
    std::snprintf(detail, sizeof detail, "%.1f ms CPU in %.0f s, median of %d runs", bench::Median(cpuMs),
                  options.idleSeconds, options.idleRuns);
    bench::Figure idle{"idle fingerprint check", bench::Median(shares), 0.5, "%", detail};
    bench::Report(idle);
    return idle.Passed();
}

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
        bool hasValue = i + 1 < argc && Count(argv[i + 1], &value);
        if (a == "--runs" && hasValue) options.runs = static_cast<int>(value), ++i;
        else if (a == "--idle-runs" && hasValue) options.idleRuns = static_cast<int>(value), ++i;
        else if (a == "--idle-seconds" && hasValue) options.idleSeconds = value, ++i;
        else if (a == "startup") options.startup = true;
        else if (a == "idle") options.idle = true;
        else {
            std::fprintf(stderr, "usage: %s [--runs N] [--idle-runs N] [--idle-seconds S] [startup] [idle]\n", argv[0]);
            return 2;
        }
    }
    if (!options.startup && !options.idle) options.startup = options.idle = true;
    if (options.runs < 1 || options.idleRuns < 1) return 2;
    bool passed = true;
    if (options.startup) passed = StartupAndMemory(options) && passed;
    if (options.idle) passed = Idle(options) && passed;
    return passed ? 0 : 1;
}
