/*
 * Checks how messages are taken out of the client's log lines and how a whole log is searched for
 * one. The lines come from a helper that rebuilds the client's prefix, so the cases state only
 * file, function, line number and message.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/runner/LogFile.h"

namespace scenario {
namespace {

// A line as the client writes it: the fill makes file, function and line take 81 columns.
std::string Line(const std::string& file, const std::string& function, int line, const std::string& message) {
    std::string number = std::to_string(line);
    // For MainWnd.cpp, CMainWnd::Init and 120 this is 80 - (11 + 14 + 3) = 52 blanks; the blank
    // before the number makes 81 columns. The sum is signed because long names push it below zero,
    // where an unsigned value would wrap to a huge fill.
    long fill = 80 - static_cast<long>(file.size() + function.size() + number.size());
    return "2024-03-05 14:07:09   " + file + std::string(fill > 0 ? static_cast<size_t>(fill) : 0, ' ') + function +
           " " + number + ": " + message;
}

TEST(ScenarioLog, TakesTheMessageAfterThePrefix) {
    // The prefix ends at the first line number followed by a colon, so "step 12: done" stays
    // whole. The rejected lines lack the prefix, the three blanks after the time, or the line
    // number.
    const struct {
        std::string line;
        std::optional<std::string> message;
    } cases[] = {
        {Line("MainWnd.cpp", "CMainWnd::Init", 120, "Init Begin...."), "Init Begin...."},
        {Line("FingerModuleHandle.cpp", "CFingerModuleHandle::AcceptLaunchStatus", 7, "vsHasPassword[0s] ErrorCode: 0"),
         "vsHasPassword[0s] ErrorCode: 0"},
        // A message that itself looks like the end of a prefix.
        {Line("MainWnd.cpp", "CMainWnd::OnCmdResult", 88, "step 12: done"), "step 12: done"},
        // No fill fits: file and function touch.
        {Line("AVeryLongSourceFileNameForTheLog.cpp", "CFingerModuleHandle::AQualifiedMethodNameThatIsLong", 123456,
              "nStatus = 3"),
         "nStatus = 3"},
        {Line("MainWnd.cpp", "CMainWnd::Init", 120, "Init end") + "\r", "Init end"},
        {Line("MainWnd.cpp", "CMainWnd::Init", 120, ""), ""},
        {"garbage: line", std::nullopt},
        {"2024-03-05 14:07:09 MainWnd.cpp CMainWnd::Init 120: x", std::nullopt},
        {"2024-03-05 14:07:09   MainWnd.cpp CMainWnd::Init: x", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::optional<std::string_view> found = LogLineMessage(c.line);
        // An empty message is still a message, so presence is compared before the text.
        ASSERT_EQ(found.has_value(), c.message.has_value());
        if (found) {
            EXPECT_EQ(std::string(*found), *c.message);
        }
    }
}

TEST(ScenarioLog, MatchesWholeMessagesOnAnyLine) {
    std::string log = Line("MainWnd.cpp", "CMainWnd::CMainWnd", 40, "CMainWnd Begin..") + "\n" +
                      Line("MainWnd.cpp", "CMainWnd::Init", 120, "Init Begin....") + "\n" +
                      Line("MainWnd.cpp", "CMainWnd::Init", 170, "Init end") + "\n";
    EXPECT_TRUE(LogHasMessage(log, "Init Begin...."));
    EXPECT_TRUE(LogHasMessage(log, "Init end"));
    EXPECT_TRUE(LogHasMessage(log, "CMainWnd Begin.."));
    // Part of a message is not enough, and neither is a function name that stands only in the
    // prefix.
    EXPECT_FALSE(LogHasMessage(log, "Init"));
    EXPECT_FALSE(LogHasMessage(log, "Init Begin"));
    EXPECT_FALSE(LogHasMessage(log, "CMainWnd::Init"));
    EXPECT_FALSE(LogHasMessage("", "Init end"));
}

}  // namespace
}  // namespace scenario
