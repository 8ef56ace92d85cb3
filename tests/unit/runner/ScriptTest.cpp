/*
 * Feeds script text to the parser and compares what comes out, at two levels. SplitLine cuts one
 * line into words and marks which were quoted; ParseScript turns a whole text into commands and
 * errors, both carrying line numbers. Most checks are tables whose rows give an input and the
 * expected result. One test compares the parser's words with those of sim::SplitWords, because a
 * drive line is written for both and the two must not drift apart.
 */
#include <gtest/gtest.h>

#include "sim/DriveCommands.h"
#include "tests/runner/Script.h"

namespace scenario {
namespace {

// One row of the splitting table. The bool is the expected Word::quoted flag. When error is set it
// is a part of the expected message, and words is not looked at, so those rows leave it empty.
struct SplitCase {
    const char* line;
    std::vector<std::pair<std::string, bool>> words;  // text, quoted
    const char* error;                                // non-null: expected to fail
};

// Two rules are easy to miss in the rows. A # at the start of the line opens a comment even before
// a digit, but later in the line #0/btn_listitem_more is a word while #note is a comment. A word
// counts as quoted when it is one quoted text from end to end: fingers=A:"ad min" and "a""b" lose
// their quotes and come out unquoted, the latter as ab.
TEST(ScenarioScript, SplitsWordsTextsAndComments) {
    const SplitCase cases[] = {
        {"  click \t btn_zhuce  ", {{"click", false}, {"btn_zhuce", false}}, nullptr},
        {R"(type edit "a \"b\" \\ c\nd")", {{"type", false}, {"edit", false}, {"a \"b\" \\ c\nd", true}}, nullptr},
        {R"(expect text x "")", {{"expect", false}, {"text", false}, {"x", false}, {"", true}}, nullptr},
        {"# a whole comment", {}, nullptr},
        {"#1 is a comment in first place", {}, nullptr},
        {"click x # clicks x", {{"click", false}, {"x", false}}, nullptr},
        {"click x #note", {{"click", false}, {"x", false}}, nullptr},
        {"click #0/btn_listitem_more", {{"click", false}, {"#0/btn_listitem_more", false}}, nullptr},
        {R"(expect text x "# not a comment")",
         {{"expect", false}, {"text", false}, {"x", false}, {"# not a comment", true}},
         nullptr},
        {R"(drive fingers=A:"ad min",B:"bob")", {{"drive", false}, {"fingers=A:ad min,B:bob", false}}, nullptr},
        {R"(x "a""b")", {{"x", false}, {"ab", false}}, nullptr},
        {"line\r", {{"line", false}}, nullptr},
        {R"(type x "open)", {}, "closing quote"},
        {R"(type x "tab\t")", {}, "unknown escape \\t"},
        {R"(type x "ends in \)", {}, "closing quote"},
        {R"(state-file "\x00\xfF\x7b")", {{"state-file", false}, {std::string("\0\xFF{", 3), true}}, nullptr},
        {R"(state-file "\x4")", {}, "unknown escape \\x"},
        {R"(state-file "\xg0")", {}, "unknown escape \\x"},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<Word> words;
        std::string error;
        bool ok = SplitLine(c.line, &words, &error);
        // Searching for a part of the message lets its wording grow without breaking the row. The
        // words of a failed line are left unchecked.
        if (c.error) {
            EXPECT_FALSE(ok);
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            continue;
        }
        ASSERT_TRUE(ok) << error;
        // The loop below indexes c.words by the parser's count, so a difference has to stop the
        // test here rather than read past the end.
        ASSERT_EQ(words.size(), c.words.size());
        for (size_t i = 0; i < words.size(); ++i) {
            EXPECT_EQ(words[i].text, c.words[i].first);
            EXPECT_EQ(words[i].quoted, c.words[i].second) << i;
        }
    }
}

// A drive command passes on exactly the words the drive's own lexer gives the line.
TEST(ScenarioScript, DriveCommandsPassTheDriveWords) {
    // Chosen for the places where two lexers could differ: an escaped quote, a hex escape, quotes
    // in the middle of a word, an empty text, a tab as separator and a trailing carriage return.
    const char* lines[] = {
        R"(drive type=4 capacity=64GiB password="a b\"c" fingers=A:"ad min",B:"bob")",
        R"(drive model="KS\\X\n" vendor="\x41CME")",
        R"(finger "")",
        "fault vsGetEncryptState 0:state=-1 pass SDK_BUSY",
        "unplug\tdrive=SER1\r",
    };
    for (const char* line : lines) {
        Script script = ParseScript(line);
        // gtest evaluates the streamed message on failure alone, so errors[0] is not touched when
        // the list is empty.
        ASSERT_TRUE(script.errors.empty()) << line << ": " << script.errors[0].message;
        ASSERT_EQ(script.commands.size(), 1u) << line;
        // ParseScript keeps the verb apart from its arguments, so it goes back in front to rebuild
        // the line. This works for one-word verbs; a compound one such as "expect text" would be a
        // single entry here and two words in the lexer's list.
        std::vector<std::string> passed{script.commands[0].verb};
        for (const Word& w : script.commands[0].args) passed.push_back(w.text);
        EXPECT_EQ(passed, sim::SplitWords(line)) << line;
    }
}

TEST(ScenarioScript, ReportsEveryBadLineWithItsNumber) {
    const char* text =
        "language 0x0804\n"                 // 1 good
        "frobnicate\n"                      // 2
        "click\n"                           // 3 missing name
        "click a b\n"                       // 4 too many
        "expect text x abc\n"               // 5 unquoted text
        "expect value x \"3\"\n"            // 6 quoted number
        "\n"                                // 7 blank
        "wait -5\n"                         // 8 negative duration
        "answer maybe\n"                    // 9 not ok or cancel
        "expect dialog popup \"t\"\n"       // 10 unknown mode
        "key ctrl+frob\n"                   // 11
        "click #1x/btn\n"                   // 12 bad row index
        "click a/b/c\n"                     // 13
        "expect drive private-size lots\n"  // 14
        "time-scale 0\n"                    // 15
        "langfile English.ini wipe\n"       // 16
        "expect drive colour \"red\"\n"     // 17
        "type x \"unterminated\n"           // 18
        "fault\n"                           // 19 needs a function
        "expect exit -1\n";                 // 20 good
    const std::pair<int, const char*> expected[] = {
        {2, "unknown command: frobnicate"},
        {3, "usage: click NAME"},
        {4, "usage: click NAME"},
        {5, "a text stands in double quotes"},
        {6, "not a number"},
        {8, "not a count"},
        {9, "expected ok|cancel"},
        {10, "expected notice|question|rename|progress"},
        {11, "unknown key"},
        {12, "row index"},
        {13, "NAME, ROW/NAME"},
        {14, "not a size"},
        {15, "not a positive factor"},
        {16, "langfile FILE wipe"},
        {17, "unknown command: expect drive"},
        {18, "closing quote"},
        {19, "usage: fault"},
    };
    Script s = ParseScript(text);
    // Has to hold before the loop, which uses the index of an error to read expected.
    ASSERT_EQ(s.errors.size(), std::size(expected));
    for (size_t i = 0; i < s.errors.size(); ++i) {
        EXPECT_EQ(s.errors[i].line, expected[i].first) << s.errors[i].message;
        EXPECT_NE(s.errors[i].message.find(expected[i].second), std::string::npos)
            << "line " << s.errors[i].line << ": " << s.errors[i].message;
    }
    // Good lines yield commands even when others fail. The second command reports 20, its line in
    // the text, not its place among the commands.
    ASSERT_EQ(s.commands.size(), 2u);
    EXPECT_EQ(s.commands[0].line, 1);
    EXPECT_EQ(s.commands[1].line, 20);
}

// The word that selects the form moves into the verb and the rest stay arguments in their order.
// For langfile that word comes after the file: "langfile English.ini set SetTextOK ..." becomes
// the verb "langfile set" with English.ini as first argument. The last row shows that a UTF-8 byte
// order mark before the first word is dropped.
TEST(ScenarioScript, NamesCompoundVerbsAndKeepsTheirArguments) {
    const struct {
        const char* line;
        const char* verb;
        std::vector<std::string> args;
    } cases[] = {
        {"expect drive finger 1 \"bob\"", "expect drive finger", {"1", "bob"}},
        {"expect drive fails 3", "expect drive fails", {"3"}},
        {"expect text main:btn_Version \"v\"", "expect text", {"main:btn_Version", "v"}},
        {"langfile English.ini set SetTextOK \"Fine\"", "langfile set", {"English.ini", "SetTextOK", "Fine"}},
        {"langfile Chinese.ini remove", "langfile remove", {"Chinese.ini"}},
        {"langfile English.ini write \"\"", "langfile write", {"English.ini", ""}},
        {"env TESSALY_LIBRARY_MAP \"d3d9.dll=\"", "env", {"TESSALY_LIBRARY_MAP", "d3d9.dll="}},
        {"answer ok \"new name\"", "answer", {"ok", "new name"}},
        {"drive type=4 capacity=64GiB password=\"abc\"", "drive", {"type=4", "capacity=64GiB", "password=abc"}},
        {"fault vsHasPassword -1 -1 0", "fault", {"vsHasPassword", "-1", "-1", "0"}},
        {"expect no-window \"#32770\"", "expect no-window", {"#32770"}},
        {"expect no-window MessageDlg", "expect no-window", {"MessageDlg"}},
        {"click #2", "click", {"#2"}},
        {"\xEF\xBB\xBFstart", "start", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Script s = ParseScript(c.line);
        ASSERT_TRUE(s.errors.empty()) << s.errors[0].message;
        ASSERT_EQ(s.commands.size(), 1u);
        EXPECT_EQ(s.commands[0].verb, c.verb);
        std::vector<std::string> args;
        for (const Word& w : s.commands[0].args) args.push_back(w.text);
        // Texts alone are compared; whether a word was quoted is left to the splitting test.
        EXPECT_EQ(args, c.args);
    }
}

}  // namespace
}  // namespace scenario
