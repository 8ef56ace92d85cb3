#pragma once
// Runs one scenario file against the real client in a host of its own and reports every
// failure as FILE:LINE: expected ..., found ...

#include <cstdint>
#include <ostream>
#include <string>

namespace scenario {

struct RunOptions {
    std::string clientFolder;  // where tessaly and its files are built
    std::string shots;         // folder for the PNGs of "shot"; empty: none taken
    std::string host;          // kept host folder; empty: a temporary one
    double timeScale = 0.02;
    uint64_t timeoutMs = 5000;  // how long an expectation or input may wait
    // How many times slower than a plain build this one runs (a sanitizer's): the
    // client's clock and every real-time wait stretch by it, so each state the client
    // holds for a scaled while stays as long in view of the slower checks.
    double slowdown = 1.0;
    bool display = false;
    double scale = 0;      // TESSALY_SCALE of the client; 0: none
    bool verbose = false;  // echo each command, and the client's output on failure
};

// True when every command succeeded and every expectation held.
bool RunScenario(const std::string& file, const RunOptions& options, std::ostream& out);

}  // namespace scenario
