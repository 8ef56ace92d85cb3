#pragma once
// The words that drive the simulated machine, shared by the control tool fpdrive and
// the scenario runner:
//
//   drive type=4 capacity=64GiB [private=16GiB] [password="abc123"] [fails=10]
//         [fingers=A:"admin",B:"bob"] [model="..."] [vendor="..."] [identity=...]
//         [reattach=1500|never]
//   stick capacity=8GiB
//   status
//   finger A [drive=ID]     lift [drive=ID]     poor [A] [drive=ID]
//   unplug [drive=ID]       plug [drive=ID]     unplug-stick [ID]     plug-stick [ID]
//   fault vsHasPassword -1 -1 0      fault vsGetEncryptState 0:state=0 pass -5
//   fault clear
//   rescan
//   reset
//
// Sizes take B, KiB, MiB, GiB, TiB (or KB, MB, GB, TB as the same binary units).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/Machine.h"

namespace sim {

// The texts of a line's words, as sim/WordReader.h reads them; none for a line with a
// malformed text.
std::vector<std::string> SplitWords(std::string_view line);

// "64GiB" -> bytes; nullopt when malformed or negative.
std::optional<int64_t> ParseSize(std::string_view text);

// A size in the largest binary unit, up to TiB, that keeps the value at 1 or more:
// 48 GiB is {48.0, "GiB"}, 100 bytes {100.0, "B"}.
struct SizeInUnits {
    double value = 0;
    const char* unit = "B";
};
SizeInUnits InUnits(int64_t bytes);

// Results a fault answer may name instead of giving the number, under the names the
// client's code knows them by (SDK_BUSY, ...).
const std::map<std::string, int>& StatusNames();

// "-1", "0:state=1", "pass"; nullopt when malformed.
std::optional<FaultAnswer> ParseFaultAnswer(std::string_view text);

struct CommandResult {
    int exitCode = 0;    // 0 done, 1 refused (machine state), 2 usage
    std::string output;  // for people; ends with a newline when not empty
};

// Runs one command given as words (the first is the command).
CommandResult RunDriveCommand(const std::vector<std::string>& words);

// The human-readable state of the machine (the "status" command).
std::string DescribeMachine(const Machine& machine);

}  // namespace sim
