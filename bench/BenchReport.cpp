/*
 * Turns a figure into a verdict line on stdout and, through Report, into a row of a results file.
 * Median works apart from them and reduces a list of samples to one number.
 */
#include "bench/BenchReport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace bench {

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    // For 4 values mid is 2, so the mean of sorted items 1 and 2 is returned; for 5 values it is
    // item 2 itself.
    size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

const char* Verdict(const Figure& figure) { return figure.Passed() ? "ok" : "MISSED"; }

void Print(const Figure& figure) {
    std::printf("%-30s %8.3f%s  budget %.3f%s  %s  (%s)\n", figure.name.c_str(), figure.value, figure.unit.c_str(),
                figure.budget, figure.unit.c_str(), Verdict(figure), figure.detail.c_str());
    std::fflush(stdout);
}

void Report(const Figure& figure) {
    Print(figure);
    const char* verdict = Verdict(figure);
    const char* results = std::getenv("TESSALY_BENCH_RESULTS");
    if (!results || !*results) return;
    // Append mode keeps the rows of earlier runs. If the file does not open, the printed line is
    // the only output.
    if (FILE* out = std::fopen(results, "a")) {
        std::fprintf(out, "%s\t%.3f%s\t%.3f%s\t%s\t%s\n", figure.name.c_str(), figure.value, figure.unit.c_str(),
                     figure.budget, figure.unit.c_str(), verdict, figure.detail.c_str());
        std::fclose(out);
    }
}

}  // namespace bench
