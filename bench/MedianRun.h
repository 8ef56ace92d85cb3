#pragma once
// Runs the registered Google Benchmarks with defaults for a shared, noisy machine
// (short repetitions) and keeps the medians of each benchmark's counters. Benchmarks
// that compare time a piece of work and its floor in the same iteration, so both see
// the same load, and report the two as counters.

#include <cstdint>
#include <map>
#include <string>

namespace bench {

// Median over the repetitions of each counter, by benchmark name and counter name; false
// when the command line was wrong or a benchmark failed. The command line may override
// the defaults.
bool RunMedians(int argc, char** argv, int repetitions, std::map<std::string, std::map<std::string, double>>* medians);

// CPU time of the calling thread.
int64_t ThreadCpuNs();

}  // namespace bench
