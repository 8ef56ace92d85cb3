// tessaly-scenario: runs scenario files against the client built beside it.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "tests/runner/Scenario.h"

namespace {

constexpr const char* kUsage =
    "usage: tessaly-scenario [--display] [--time-scale F] [--timeout SECONDS] [--shots DIR]\n"
    "                        [--scale F] [--host DIR] [--verbose] FILE...\n"
    "Runs each scenario against the tessaly beside this program, in a fresh host of its own\n"
    "(--host: in DIR, kept afterwards; one scenario only). Headless unless --display;\n"
    "--scale gives the client that desktop scale (TESSALY_SCALE).\n";

// readlink writes no terminating zero, so the string is built from the returned length. From
// "/opt/x/tessaly-scenario" this gives "/opt/x"; when the link cannot be read, the current folder
// stands in.
std::string OwnFolder() {
    std::vector<char> buffer(4096);
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) return ".";
    std::string path(buffer.data(), static_cast<size_t>(n));
    return path.substr(0, path.find_last_of('/'));
}

// The whole text must be a number above zero: "1.5" passes, while "", "2x" and "0" do not. *value
// is overwritten even when the answer is false.
bool Positive(const char* text, double* value) {
    char* end = nullptr;
    *value = std::strtod(text, &end);
    return end != text && *end == '\0' && *value > 0;
}

}  // namespace

int main(int argc, char** argv) {
    scenario::RunOptions options;
    options.clientFolder = OwnFolder();
    // An unset variable leaves the default slowdown. A set but unusable one ends the run before
    // any option is read.
    if (const char* slowdown = std::getenv("TESSALY_TEST_SLOWDOWN");
        slowdown && !Positive(slowdown, &options.slowdown)) {
        std::cerr << "TESSALY_TEST_SLOWDOWN is a positive factor, not " << slowdown << "\n";
        return 2;
    }
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        bool hasValue = i + 1 < argc;
        // Takes the parsed number first, so a rejected value never reaches the options.
        double number = 0;
        // An option whose value is missing or unusable fails its own condition and falls through
        // to the "-" branch, so "--timeout abc" is reported as a bad option.
        if (a == "--display") {
            options.display = true;
        } else if (a == "--verbose") {
            options.verbose = true;
        } else if (a == "--time-scale" && hasValue && Positive(argv[i + 1], &number)) {
            options.timeScale = number;
            ++i;
        } else if (a == "--scale" && hasValue && Positive(argv[i + 1], &number)) {
            options.scale = number;
            ++i;
        } else if (a == "--timeout" && hasValue && Positive(argv[i + 1], &number)) {
            // Seconds become whole milliseconds: 1.5 gives 1500.
            options.timeoutMs = static_cast<uint64_t>(number * 1000);
            ++i;
        } else if (a == "--shots" && hasValue) {
            options.shots = argv[++i];
        } else if (a == "--host" && hasValue) {
            options.host = argv[++i];
        } else if (a == "--help" || a == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (!a.empty() && a[0] == '-') {
            std::cerr << "bad option " << a << "\n" << kUsage;
            return 2;
        } else {
            files.push_back(a);
        }
    }
    // A kept host folder serves a single scenario, so --host with several files is refused.
    if (files.empty() || (!options.host.empty() && files.size() > 1)) {
        std::cerr << kUsage;
        return 2;
    }
    int passed = 0, failed = 0;
    for (const std::string& file : files) {
        if (scenario::RunScenario(file, options, std::cout)) ++passed;
        else ++failed;
        // Shows each result before the next scenario starts, even when the output is piped.
        std::cout.flush();
    }
    std::cout << passed << " passed, " << failed << " failed\n";
    // A failed scenario does not stop the later ones. The exit code is 0 when all passed, 1 when
    // one failed and 2 for a usage error.
    return failed == 0 ? 0 : 1;
}
