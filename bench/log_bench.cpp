// Log budget: one LogLine against the least any logger that opens the file for each
// line must do: open it for appending, write the same bytes, close it. CPU time (most
// of it in the kernel), median of repetitions.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/log.h"
#include "bench/BenchReport.h"
#include "bench/MedianRun.h"
#include "platform/host.h"

namespace {

// LogLine may use at most 1.1 times the CPU time of the bare open, write and close.
constexpr double kBudget = 1.1;
constexpr const char kFile[] = "MainWnd.cpp";
constexpr const char kFunction[] = "CMainWnd::OnCheckPwdBtnCommand";
constexpr long kLine = 412;
constexpr const char kMessage[] = "OnCheckPwdBtnCommand Begin..";

std::string g_logPath;
std::string g_rawPath;
std::string g_line;  // the bytes LogLine writes for one call

// Creates the file or cuts it to nothing, so both files start each run of the benchmark at the
// same length.
void Empty(const std::string& path) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) close(fd);
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The floor for one line. A short write counts as a failure, because a partial line would make the
// floor look cheaper than it is.
bool AppendRaw() {
    int fd = open(g_rawPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool written = write(fd, g_line.data(), g_line.size()) == static_cast<ssize_t>(g_line.size());
    close(fd);
    return written;
}

// Each iteration writes a batch of lines each way, in turns, so that both share the
// machine's load; the clock is read once a batch.
void LogLines(benchmark::State& state) {
    constexpr int kBatch = 32;
    Empty(g_logPath);
    Empty(g_rawPath);
    int64_t logNs = 0, rawNs = 0;
    bool logFirst = true, failed = false;
    // failed is tested first, so the loop ends without starting another iteration.
    while (!failed && state.KeepRunning()) {
        for (int pass = 0; pass < 2; ++pass) {
            // With logFirst true, pass 0 times LogLine and pass 1 the raw append; with it false
            // the order is reversed. Flipping it each iteration keeps either side from always
            // running second on a warm cache.
            const bool log = (pass == 0) == logFirst;
            const int64_t start = bench::ThreadCpuNs();
            for (int i = 0; i < kBatch; ++i) {
                if (log) LogLine(kFile, kFunction, kLine, kMessage);
                else failed = !AppendRaw() || failed;
            }
            (log ? logNs : rawNs) += bench::ThreadCpuNs() - start;
        }
        logFirst = !logFirst;
    }
    if (failed) {
        state.SkipWithError("cannot append");
        return;
    }
    // Lines written each way; the max guards the divisions below against zero. With 10 iterations
    // that is 320 lines, so a logNs of 1,600,000 gives 5000 ns a line, or 5 us.
    const double lines = static_cast<double>(std::max<int64_t>(1, state.iterations())) * kBatch;
    state.counters["log_us"] = logNs / lines / 1000;
    state.counters["floor_us"] = rawNs / lines / 1000;
    state.counters["ratio"] = rawNs > 0 ? static_cast<double>(logNs) / rawNs : 0;
}

}  // namespace

int main(int argc, char** argv) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tessaly-bench-log-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // mkdtemp overwrites the X's in place, hence the writable copy with its own terminator.
    if (!mkdtemp(buffer.data())) return 1;
    const std::string host = buffer.data();
    setenv("TESSALY_HOST", host.c_str(), 1);
    plat::ReloadHostSettings();
    g_logPath = host + "/C/Keystash.log";
    g_rawPath = host + "/C/raw.log";
    // The log lies in a fresh folder, so after this one call it holds exactly the bytes of one
    // line, and these become what AppendRaw writes.
    LogLine(kFile, kFunction, kLine, kMessage);
    g_line = ReadText(g_logPath);
    // Without this check a silent LogLine would be compared with a floor that writes nothing, and
    // the ratio would mean nothing.
    if (g_line.empty() || g_line.back() != '\n' || g_line.find(kMessage) == std::string::npos) {
        std::fprintf(stderr, "LogLine wrote no line to %s\n", g_logPath.c_str());
        return 1;
    }

    benchmark::RegisterBenchmark("log line", LogLines);
    std::map<std::string, std::map<std::string, double>> medians;
    bool ran = bench::RunMedians(argc, argv, 9, &medians);
    // Removed before the results are looked at, so a failed run leaves no folder behind either.
    std::filesystem::remove_all(host);
    if (!ran || medians.count("log line") == 0) return 1;
    const auto& counters = medians["log line"];
    char detail[96];
    std::snprintf(detail, sizeof detail, "%.2f us, floor %.2f us, %zu bytes", counters.at("log_us"),
                  counters.at("floor_us"), g_line.size());
    bench::Figure figure{"log line", counters.at("ratio"), kBudget, "x", detail};
    bench::Report(figure);
    // The exit code carries the verdict: 0 within the budget, 1 over it.
    return figure.Passed() ? 0 : 1;
}
