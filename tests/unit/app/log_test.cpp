/*
 * Writes lines through LogLine, LogFormat and the two logging macros, then reads Keystash.log back
 * from the drive C folder of a ScopedHost and compares the bytes. ReadLog fetches the whole file
 * and Lines splits it where a test looks at single lines. The timestamp varies from run to run, so
 * it is matched by pattern or skipped by its fixed width. Beyond the layout, the tests cover
 * length limits, empty messages, concurrent writers, raw bytes, appending and a link in the log's
 * place.
 */
#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/log.h"
#include "support/scoped_host.h"

using test_support::ScopedEnv;
using test_support::ScopedHost;

namespace {

// A log that does not exist reads as an empty string, since nothing can be copied from an unopened
// stream.
std::string ReadLog(const ScopedHost& host) {
    std::ifstream in(host.DriveC() + "/Keystash.log", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The newline that closes the last line adds no empty entry, so the size of the result is the
// number of log lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Timestamp, its two blanks and the one blank before the file name.
const std::regex kStamp(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}   )");
// Ten characters of date, one blank, eight of time and three blanks: 10 + 1 + 8 + 3 = 22.
constexpr size_t kStampColumns = 22;

class CMainWnd {
public:
    // The expected lines carry this name, not that of the source file the test is compiled from.
    static constexpr const char kLogSourceFile[] = "MainWnd.cpp";
    long Init() {
        // Holds the number of the line right below, where the macro stands. Nothing may be put
        // between the two, or the expected number is wrong.
        long line = __LINE__ + 1;
        LOG_LINE("Init Begin....");
        return line;
    }
    long Status(int status) {
        long line = __LINE__ + 1;
        LOG_FORMAT("nStatus: %d", status);
        return line;
    }
};

}  // namespace

TEST(Log, LineLayoutPadsTheNameColumnsToEighty) {
    // The fill is 80 less the lengths of the file name, function name and line number: 22 + 30 + 4
    // = 56 leaves 24 blanks. A minus sign counts as a digit does, so -42 takes three columns and 5
    // + 5 + 3 leaves 67.
    struct Case {
        size_t fileLength;
        size_t functionLength;
        long line;
        size_t fill;
    } cases[] = {
        {22, 30, 1234, 24},    {11, 14, 7, 54},
        {30, 60, 12, 0},    // negative fill: no blanks, still one before the number
        {40, 36, 1234, 0},  // exactly zero
        {0, 0, 123456789, 71}, {5, 5, -42, 67},
    };
    for (const Case& c : cases) {
        // A host for each row, because the text after the stamp is compared as a whole and must
        // hold that row's line alone.
        ScopedHost host;
        std::string file(c.fileLength, 'f');
        std::string function(c.functionLength, 'm');
        LogLine(file.c_str(), function.c_str(), c.line, "message");
        std::string text = ReadLog(host);
        // Stops the test here on a bad stamp; a text shorter than 22 characters would make the
        // substr below throw.
        ASSERT_TRUE(std::regex_search(text, kStamp)) << text;
        std::string expected =
            file + std::string(c.fill, ' ') + function + " " + std::to_string(c.line) + ": message\n";
        EXPECT_EQ(text.substr(kStampColumns), expected) << c.fileLength << "/" << c.functionLength;
    }
    // The number field holds nine characters at most.
    ScopedHost host;
    LogLine("a.cpp", "C::F", 1234567890L, "m");
    LogLine("a.cpp", "C::F", -1234567890L, "m");
    std::vector<std::string> lines = Lines(ReadLog(host));
    ASSERT_EQ(lines.size(), 2u);
    // The cut number also sets the fill: 80 - 5 - 4 - 9 = 62. In the negative case the sign uses
    // up one of the nine places, leaving eight digits.
    EXPECT_TRUE(lines[0].ends_with(std::string(62, ' ') + "C::F 123456789: m")) << lines[0];
    EXPECT_TRUE(lines[1].ends_with(std::string(62, ' ') + "C::F -12345678: m")) << lines[1];
}

TEST(Log, MacrosNameTheClassMethodAndStatementLine) {
    ScopedHost host;
    CMainWnd wnd;
    long initLine = wnd.Init();
    // The lowest int is written as a subtraction because 2147483648 by itself does not fit an int.
    long statusLine = wnd.Status(-2147483647 - 1);
    std::vector<std::string> lines = Lines(ReadLog(host));
    ASSERT_EQ(lines.size(), 2u);
    auto expect = [](const char* function, long line, const char* message) {
        std::string number = std::to_string(line);
        // 11 is the length of MainWnd.cpp. The arithmetic is unsigned, so names and number must
        // stay within 80 columns together or the fill wraps to a huge value.
        size_t fill = 80 - 11 - std::string(function).size() - number.size();
        return "MainWnd.cpp" + std::string(fill, ' ') + function + " " + number + ": " + message;
    };
    EXPECT_EQ(lines[0].substr(kStampColumns), expect("CMainWnd::Init", initLine, "Init Begin...."));
    EXPECT_EQ(lines[1].substr(kStampColumns), expect("CMainWnd::Status", statusLine, "nStatus: -2147483648"));
}

TEST(Log, MessagesAreCutAt1023Characters) {
    ScopedHost host;
    std::string longText(2000, 'x');
    LogFormat("a.cpp", "C::F", 1, "%s", longText.c_str());
    LogLine("a.cpp", "C::F", 2, longText.c_str());
    for (const std::string& line : Lines(ReadLog(host))) {
        // The first colon followed by a blank ends the line number: those in the time are followed
        // by digits, and those in C::F by a colon or a letter.
        size_t colon = line.find(": ");
        ASSERT_NE(colon, std::string::npos);
        EXPECT_EQ(line.substr(colon + 2), std::string(1023, 'x'));
    }
}

TEST(Log, EmptyMessageWritesNothingAndLeavesTheLockFree) {
    ScopedHost host;
    LogLine("a.cpp", "C::F", 1, "");
    LogLine("a.cpp", "C::F", 2, nullptr);
    LogFormat("a.cpp", "C::F", 3, "%s", "");
    EXPECT_FALSE(std::filesystem::exists(host.DriveC() + "/Keystash.log"));

    // Logs from a second thread, since a lock that its owner may take again would not show as held
    // in this one.
    auto other = std::async(std::launch::async, [] { LogLine("b.cpp", "C::G", 4, "after"); });
    ASSERT_EQ(other.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    std::vector<std::string> lines = Lines(ReadLog(host));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].ends_with("C::G 4: after"));
}

TEST(Log, LinesFromConcurrentThreadsStayWhole) {
    ScopedHost host;
    constexpr int kPerThread = 300;
    // 700 characters stay below the cut at 1023, so a line can be compared with its complete
    // message.
    std::string messageA(700, 'a'), messageB(700, 'b');
    std::thread a([&] {
        for (int i = 0; i < kPerThread; ++i)
            LogLine("FingerModuleHandle.cpp", "CFingerModuleHandle::Run", 100, messageA.c_str());
    });
    std::thread b([&] {
        for (int i = 0; i < kPerThread; ++i) LogFormat("MainWnd.cpp", "CMainWnd::Init", 200, "%s", messageB.c_str());
    });
    a.join();
    b.join();
    std::vector<std::string> lines = Lines(ReadLog(host));
    ASSERT_EQ(lines.size(), 2u * kPerThread);
    int fromA = 0;
    for (const std::string& line : lines) {
        bool isA = line.ends_with("CFingerModuleHandle::Run 100: " + messageA);
        bool isB = line.ends_with("CMainWnd::Init 200: " + messageB);
        // A line torn by the other writer would lack either the stamp at its start or one writer's
        // full ending.
        ASSERT_TRUE((isA || isB) && std::regex_search(line, kStamp)) << line.substr(0, 120);
        fromA += isA;
    }
    // With 600 lines in all and each one from A or B, 300 from A means 300 from B as well.
    EXPECT_EQ(fromA, kPerThread);
}

TEST(Log, BytesPassThroughWhateverTheAnsiCodePage) {
    // The device service's Chinese message is fixed CP936 bytes.
    const char* gbk = "\xB7\xD6\xC7\xF8\xCA\xA7\xB0\xDC\xA3\xAC\xC7\xE5\xB3\xFE\xC3\xDC\xC2\xEB";
    const char* acps[] = {"1252", "936"};
    for (const char* acp : acps) {
        ScopedHost host;
        ScopedEnv codePage("TESSALY_ACP", acp);
        LogLine("FingerModuleHandle.cpp", "CFingerModuleHandle::Partition", 9, gbk);
        // Control characters, a carriage return and the byte FF must come out as they went in,
        // with a newline added only at the end.
        LogLine("x.cpp", "C::F", 10, "\x01\x7F\xFF\r tail");
        std::string text = ReadLog(host);
        EXPECT_NE(text.find(std::string(": ") + gbk + "\n"), std::string::npos) << acp;
        EXPECT_NE(text.find(": \x01\x7F\xFF\r tail\n"), std::string::npos) << acp;
    }
}

TEST(Log, AppendsToWhatIsThere) {
    ScopedHost host;
    plat::MapPath("C:\\");
    // The unnamed stream is closed at the end of this statement, so the text is in the file before
    // the log appends to it.
    std::ofstream(host.DriveC() + "/Keystash.log") << "earlier\n";
    LogLine("a.cpp", "C::F", 1, "next");
    std::vector<std::string> lines = Lines(ReadLog(host));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "earlier");
    EXPECT_TRUE(lines[1].ends_with("C::F 1: next"));
}

// A link planted in the log's place would have the trace appended to any file the client
// may write: the line is lost instead, and nothing else changes.
TEST(Log, WritesNothingThroughALinkInTheLogsPlace) {
    struct Case {
        const char* label;
        bool targetExists;
    };
    const Case cases[] = {{"link to a file", true}, {"dangling link", false}};
    for (const Case& c : cases) {
        ScopedHost host;
        plat::MapPath("C:\\");
        const std::string target = host.Dir() + "/target";
        if (c.targetExists) std::ofstream(target) << "keep\n";
        std::filesystem::create_directories(host.DriveC());
        const std::string log = host.DriveC() + "/Keystash.log";
        std::filesystem::create_symlink(target, log);
        LogLine("a.cpp", "C::F", 1, "through the link");
        EXPECT_TRUE(std::filesystem::is_symlink(log)) << c.label;
        // With the dangling link, opening the log through it could create the target; it must
        // still be absent afterwards.
        EXPECT_EQ(std::filesystem::exists(target), c.targetExists) << c.label;
        if (c.targetExists) {
            std::ifstream in(target);
            std::stringstream text;
            text << in.rdbuf();
            EXPECT_EQ(text.str(), "keep\n") << c.label;
        }
        // The next line after the link is gone goes into a log of its own again.
        std::filesystem::remove(log);
        // Removing a symbolic link takes away the link and not its target, so the log's path is
        // free again.
        LogLine("a.cpp", "C::F", 2, "after");
        EXPECT_TRUE(ReadLog(host).ends_with("C::F 2: after\n")) << c.label;
    }
}
