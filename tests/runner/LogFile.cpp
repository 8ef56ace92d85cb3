/*
 * Picks the message out of log lines by recognising the prefix in front of it. LogHasMessage cuts
 * the log at line feeds and hands each piece to LogLineMessage. The view that comes back points
 * into the caller's text, which must outlive it.
 */
#include "tests/runner/LogFile.h"

#include <cctype>

namespace scenario {
namespace {

// "yyyy-mm-dd hh:mm:ss" and three blanks.
constexpr std::string_view kStampShape = "dddd-dd-dd dd:dd:dd   ";

bool Digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

}  // namespace

std::optional<std::string_view> LogLineMessage(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() < kStampShape.size()) return std::nullopt;
    for (size_t i = 0; i < kStampShape.size(); ++i) {
        bool ok = kStampShape[i] == 'd' ? Digit(line[i]) : line[i] == kStampShape[i];
        if (!ok) return std::nullopt;
    }
    // File name, fill and function hold no blank, so the first " <digits>: " after a
    // non-blank run ends the prefix even when no fill fits.
    size_t from = kStampShape.size();
    if (from >= line.size() || line[from] == ' ') return std::nullopt;
    for (size_t colon = line.find(": ", from); colon != std::string_view::npos; colon = line.find(": ", colon + 1)) {
        // After the stamp, "a.cpp Run 12: x: 3" stops at the colon behind 12 and yields "x: 3"; a
        // colon without such a number before it is passed over.
        size_t digits = colon;
        while (digits > from && Digit(line[digits - 1])) --digits;
        if (digits < colon && digits > from + 1 && line[digits - 1] == ' ' && line[digits - 2] != ' ')
            return line.substr(colon + 2);
    }
    return std::nullopt;
}

bool LogHasMessage(std::string_view log, std::string_view message) {
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        std::string_view line = log.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        auto found = LogLineMessage(line);
        // The whole message has to match, not a part of it; a last line without a line feed counts
        // too.
        if (found && *found == message) return true;
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return false;
}

}  // namespace scenario
