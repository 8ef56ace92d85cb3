#pragma once
// Settings and helpers shared inside the platform layer only.

#include <string>

namespace plat::detail {

// TESSALY_SLEEP_TRACE, empty when unset.
std::string SleepTraceFile();

// A Windows ANSI code page that the converter can serve (never UTF-8 or UTF-7).
bool IsAnsiCodePage(unsigned codePage);

// mkdir -p with the given mode for the folders it creates; false when the path is unusable.
bool MakeDirectories(const std::string& path, unsigned mode);

}  // namespace plat::detail
