/*
 * Runs the registered benchmarks with a console reporter that also copies the counters of each
 * median into the caller's map. RunMedians builds the command line, the library calls the reporter
 * during the run, and the reporter's failed flag decides the result.
 */
#include "bench/MedianRun.h"

#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <vector>

namespace bench {
namespace {

class MedianReporter : public benchmark::ConsoleReporter {
public:
    explicit MedianReporter(std::map<std::string, std::map<std::string, double>>* medians)
        : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular), m_medians(medians) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) {
                failed = true;
            } else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                // function_name is the registered name without the suffixes the library adds to
                // the printed one, so callers can look up "log line" as they registered it.
                for (const auto& [name, counter] : run.counters)
                    (*m_medians)[run.run_name.function_name][name] = counter.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    bool failed = false;

private:
    std::map<std::string, std::map<std::string, double>>* m_medians;
};

}  // namespace

int64_t ThreadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

bool RunMedians(int argc, char** argv, int repetitions, std::map<std::string, std::map<std::string, double>>* medians) {
    std::string repeat = "--benchmark_repetitions=" + std::to_string(repetitions);
    std::string aggregates = "--benchmark_report_aggregates_only=true";
    std::string minTime = "--benchmark_min_time=0.1";
    std::vector<char*> args(argv, argv + argc);
    // The defaults go in right after the program name and before the caller's arguments, because
    // the last of two equal flags wins.
    args.insert(args.begin() + 1, {repeat.data(), aggregates.data(), minTime.data()});
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    // Initialize has removed the flags it knows and lowered count, so what remains is unknown.
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return false;
    MedianReporter reporter(medians);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return !reporter.failed;
}

}  // namespace bench
