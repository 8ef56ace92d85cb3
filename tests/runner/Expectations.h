#pragma once
// Whether an expectation holds in what the runner sees of the client, its log, the
// drive and the client's sleeps. Pure: the runner gathers the world and retries.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/Machine.h"
#include "tests/runner/Process.h"
#include "tests/runner/Script.h"
#include "tests/runner/Tree.h"

namespace scenario {

enum class Verdict {
    Holds,
    NotYet,  // may still come true
    Never,   // cannot come true any more (the client ended, a count went past)
};

struct Outcome {
    Verdict verdict = Verdict::NotYet;
    std::string found;  // what was seen instead, for the failure line
};

struct ClientState {
    bool started = false;
    bool running = false;
    std::optional<ExitStatus> exit;
};

struct World {
    ClientState client;
    const Snapshot* screen = nullptr;  // null: unreadable, see screenError
    std::string screenError;
    const std::string* log = nullptr;  // the log file's bytes; null: no log yet
    unsigned codePage = 1252;          // the client's ANSI code page
    const sim::Machine* machine = nullptr;
    std::string machineError;
    const std::vector<uint32_t>* sleeps = nullptr;  // nominal durations, in order
};

enum class Need { Screen, Client, Log, Machine, Sleeps };
Need NeedOf(const std::string& verb);

bool IsExpectation(const std::string& verb);
Outcome Evaluate(const Command& command, const World& world);

// The expectation as written, for the failure line: "text lab_x \"abc\"".
std::string DescribeExpectation(const Command& command);
// A text as scenarios write it, with quotes and escapes.
std::string Quote(const std::string& text);
// The file name of a background image, which may be written as file='x.png' plus attributes.
std::string ImageFile(const std::string& image);

}  // namespace scenario
