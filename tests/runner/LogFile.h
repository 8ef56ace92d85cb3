#pragma once
// The client's diagnostic log as scenarios check it: each line is a timestamp, the
// writer's file, function and line number, ": " and the message.

#include <optional>
#include <string>
#include <string_view>

namespace scenario {

// The message of one log line (without its line break); nullopt for a line of another shape.
std::optional<std::string_view> LogLineMessage(std::string_view line);

// True when some line of the log carries exactly this message.
bool LogHasMessage(std::string_view log, std::string_view message);

}  // namespace scenario
