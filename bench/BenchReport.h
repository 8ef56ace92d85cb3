#pragma once
// A benchmark's figure against its budget: printed as one line, and appended as a row
// of tab-separated fields to the results file that run.sh turns into the table.

#include <string>
#include <vector>

namespace bench {

struct Figure {
    std::string name;    // "start-up", "repaint checkpasswd", ...
    double value = 0;    // ratio to the floor, or a share of one core in percent
    double budget = 0;   // the most value may be
    std::string unit;    // "x" (times the floor) or "%" (of one core)
    std::string detail;  // the medians behind the value
    bool Passed() const { return value <= budget; }
};

double Median(std::vector<double> values);

// Prints the figure.
void Print(const Figure& figure);
// Prints it and, with a results file (TESSALY_BENCH_RESULTS), appends its row.
void Report(const Figure& figure);

}  // namespace bench
