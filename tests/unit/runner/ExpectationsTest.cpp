/*
 * Feeds single expect lines to the parser and the evaluator and checks the verdict and the
 * reported finding against hand-built worlds. Each test fills in only the parts of a World that
 * its lines read: client state, screen, log, drive or sleeps. Most of these are pointers to locals
 * of the test, so the locals must outlive the checks, and a change to one shows in the next Check.
 * In these cases NotYet stands for a state that may still come, and Never for one that further
 * waiting cannot bring.
 */
#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "sim/Utf16Names.h"
#include "tests/runner/Expectations.h"
#include "tests/unit/runner/Canned.h"

namespace scenario {
namespace {

using namespace canned;

// Returns the first command of the line. A parse error is recorded as a test failure without
// stopping the test, and an empty Command stands in when nothing was parsed.
Command Parse(const std::string& line) {
    Script s = ParseScript(line);
    EXPECT_TRUE(s.errors.empty()) << line << ": " << (s.errors.empty() ? "" : s.errors[0].message);
    return s.commands.empty() ? Command{} : s.commands[0];
}

// The flags are started and running, in that order; the exit status stays empty until the client
// ends.
ClientState Running() { return {true, true, std::nullopt}; }
// The false in ExitStatus marks a normal exit; with true the number is a signal.
ClientState Ended(int code) { return {true, false, ExitStatus{false, code}}; }

struct Case {
    const char* line;
    Verdict verdict;
    const char* found;  // a part of what the failure line reports; empty when it holds
};

void Check(const World& world, std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
        // Names the expect line in every failure, as all cases of a table share the same two
        // checks.
        SCOPED_TRACE(c.line);
        Outcome o = Evaluate(Parse(c.line), world);
        EXPECT_EQ(o.verdict, c.verdict) << o.found;
        // Searches for a part, so "disabled" or "2 rows" need not be the whole report. An empty
        // string is found in any text, so those cases test the verdict alone.
        EXPECT_NE(o.found.find(c.found), std::string::npos) << o.found;
    }
}

// The login page over the main window, and a notice in front of it.
Snapshot LoginWithNotice() {
    // Windows are listed front to back, and trees must follow the same order, since the two are
    // matched by index.
    Snapshot s;
    // The main window is disabled, as it is behind a modal dialog, while the notice keeps the
    // default of enabled.
    s.windows = {Window(7, "MessageDlg", "MessageDlg"), Window(1, "ORVEX", "Tessaly", false)};
    // The window carries a 6-pixel shadow margin around its 300 x 180 content.
    s.windows[0].box = {44, 74, 312, 192};
    json main = MainWindow("checkpasswd");
    // The path goes from the root to main, then white, then its child 6, which is checkpasswd
    // because the close button takes index 0. The edit field keeps enabled true but has
    // effectiveEnabled false, so a check that finds it disabled must read the effective flag.
    main["children"][0]["children"][0]["children"][6]["children"] = {
        With(Node("edit_checkpasswd"), {{"kind", "RichEdit"},
                                        {"tip", "Enter your PIN"},
                                        {"tooltip", "Too many"},
                                        {"text", "\u25CF\u25CF"},
                                        {"focused", true},
                                        {"effectiveEnabled", false}}),
        With(Node("lab_checkzhiwen"), {{"bkimage", "file='check_ok.png' corner='2,2,2,2'"}}),
        With(Node("btn_lost_passwd"), {{"bkimage", "link.png"}})};
    // The content sits 6 pixels in from each edge: 300 + 2 * 6 = 312 and 180 + 2 * 6 = 192. The
    // size check must therefore take its numbers from the tree and not from the window's box.
    s.trees = {
        Tree(With(Dialog("notice", "Verify password error"), {{"x", 6}, {"y", 6}, {"width", 300}, {"height", 180}})),
        Tree(main)};
    return s;
}

TEST(ScenarioExpectations, ReadTheForemostWindowAndTheMainOne) {
    Snapshot screen = LoginWithNotice();
    World w;
    w.client = Running();
    w.screen = &screen;
    // The prefix main: searches the main window instead of the foremost one. The enabled and
    // disabled window checks also concern the main window, as the notice in front is enabled. The
    // close button has a tooltip but no tip field, so its tip check needs the fallback to the
    // tooltip, while the edit field has both and must report each separately.
    Check(w,
          {
              {"expect page checkpasswd", Verdict::Holds, ""},
              {"expect page zhuce", Verdict::NotYet, "page checkpasswd"},
              {"expect dialog notice \"Verify password error\"", Verdict::Holds, ""},
              {"expect dialog question \"Verify password error\"", Verdict::NotYet, "notice \"Verify password error\""},
              {"expect no-dialog", Verdict::NotYet, "notice"},
              {"expect window-disabled", Verdict::Holds, ""},
              {"expect window-enabled", Verdict::NotYet, "disabled"},
              // The foremost window is the notice, so plain names look there.
              {"expect window-size 300 180", Verdict::Holds, ""},
              {"expect window-size 312 192", Verdict::NotYet, "300 180 (MessageDlg)"},
              {"expect visible confirm_btn", Verdict::Holds, ""},
              {"expect visible edit_checkpasswd", Verdict::NotYet, "no control edit_checkpasswd"},
              {"expect focused main:edit_checkpasswd", Verdict::Holds, ""},
              {"expect disabled main:edit_checkpasswd", Verdict::Holds, ""},
              {"expect enabled main:edit_checkpasswd", Verdict::NotYet, "disabled"},
              {"expect tip main:edit_checkpasswd \"Enter your PIN\"", Verdict::Holds, ""},
              {"expect tooltip main:edit_checkpasswd \"Too many\"", Verdict::Holds, ""},
              {"expect tip main:closebtn \"Close\"", Verdict::Holds, ""},
              {"expect text main:edit_checkpasswd \"\u25CF\"", Verdict::NotYet, "\"\u25CF\u25CF\""},
              {"expect image main:lab_checkzhiwen \"check_ok.png\"", Verdict::Holds, ""},
              {"expect image main:btn_lost_passwd \"link.png\"", Verdict::Holds, ""},
              {"expect hidden main:zhuce", Verdict::Holds, ""},
              {"expect no-window \"#32770\"", Verdict::Holds, ""},
              {"expect no-window MessageDlg", Verdict::NotYet, "\"MessageDlg\""},
              {"expect msgbox \"Prompts\" \"x\"", Verdict::NotYet, "no system message box"},
          });
}

TEST(ScenarioExpectations, ReadTheFingerprintList) {
    Snapshot screen;
    screen.windows = {Window(1, "ORVEX")};
    screen.trees = {Tree(MainWindow("operator_zhiwen", {Row("1", "admin"), Row("4", "\u5f20\u4e09", true)}))};
    World w;
    w.client = Running();
    w.screen = &screen;
    // Positions count from zero. With # a row is addressed by position, without it by id: #1 is
    // the second row, whose id is 4 and which is open at height 100, while 1 is the first row,
    // closed at height 50. The list's own count field is 0 here, so the 2 rows have to come from
    // the tree.
    Check(w, {
                 {"expect rows 2", Verdict::Holds, ""},
                 {"expect rows 3", Verdict::NotYet, "2 rows"},
                 {"expect row 0 \"admin\"", Verdict::Holds, ""},
                 {"expect row 1 \"\u5f20\u4e09\"", Verdict::Holds, ""},
                 {"expect row 1 \"admin\"", Verdict::NotYet, "\"\u5f20\u4e09\""},
                 {"expect row 2 \"x\"", Verdict::NotYet, "2 rows"},
                 {"expect height #1 100", Verdict::Holds, ""},
                 {"expect height 1 50", Verdict::Holds, ""},
                 {"expect visible 4/btn_listitem_delete", Verdict::Holds, ""},
                 {"expect hidden #0/btn_listitem_delete", Verdict::Holds, ""},
                 {"expect page operator_zhiwen", Verdict::Holds, ""},
             });
}

TEST(ScenarioExpectations, ScreenChecksCannotHoldOnceTheClientEnded) {
    World w;
    w.client = Ended(255);
    // No screen is set, yet the report names the ended client, so the end is judged before the
    // missing screen. An exit status keeps eight bits, so -1 and 255 are the same code and both
    // forms hold.
    Check(w, {
                 {"expect page zhuce", Verdict::Never, "ended with code 255 (-1)"},
                 {"expect running", Verdict::Never, "ended with code 255"},
                 {"expect exit -1", Verdict::Holds, ""},
                 {"expect exit 255", Verdict::Holds, ""},
                 {"expect exit 0", Verdict::Never, "ended with code 255"},
             });
    // With the client alive the same page check is only NotYet, as a screen may still arrive.
    w.client = Running();
    Check(w, {
                 {"expect exit 0", Verdict::NotYet, "still running"},
                 {"expect running", Verdict::Holds, ""},
                 {"expect page zhuce", Verdict::NotYet, "no screen"},
             });
    // A signal is no exit code, so a client killed by one can never satisfy an exit check.
    w.client = ClientState{true, false, ExitStatus{true, 11}};
    Check(w, {{"expect exit 0", Verdict::Never, "killed by signal 11"}});
    // A default state means that no start took place, and then no exit can be waited for.
    w.client = ClientState{};
    Check(w, {{"expect exit 0", Verdict::Never, "not started"}});
}

TEST(ScenarioExpectations, MatchLogMessagesInTheClientsCodePage) {
    const std::string prefix =
        "2024-03-05 14:07:09   FingerModuleHandle.cpp" + std::string(32, ' ') + "CFingerModuleHandle::Partition 812: ";
    // The one Chinese trace message is written in code page 936 whatever the system's.
    std::string chinese = plat::WideToMultiByte(936, u"\u5206\u533a\u5931\u8d25\uff0c\u6e05\u695a\u5bc6\u7801");
    std::string log = prefix + "partition and format Begin ...\n" + prefix + chinese + "\n";
    World w;
    w.log = &log;
    // Code page 1252 has no Chinese characters, so the Chinese line can match only if the
    // comparison also tries 936.
    w.codePage = 1252;
    // A log line that is present stays there, so a no-log check that fails once is Never, while a
    // missing line may still be written.
    Check(w, {
                 {"expect log \"partition and format Begin ...\"", Verdict::Holds, ""},
                 {"expect log \"\u5206\u533a\u5931\u8d25\uff0c\u6e05\u695a\u5bc6\u7801\"", Verdict::Holds, ""},
                 {"expect log \"partition end\"", Verdict::NotYet, "no line"},
                 {"expect no-log \"partition end\"", Verdict::Holds, ""},
                 {"expect no-log \"partition and format Begin ...\"", Verdict::Never, "a line"},
             });
    // Without a log file nothing has been logged: no-log holds and log keeps waiting.
    w.log = nullptr;
    Check(w, {{"expect log \"x\"", Verdict::NotYet, "no log file"}, {"expect no-log \"x\"", Verdict::Holds, ""}});
}

TEST(ScenarioExpectations, ReadTheDrive) {
    sim::Machine m;
    sim::Drive d;
    d.failCount = 11;
    // The password is held as code page bytes, so the expected text has to be converted with the
    // world's code page, 936 below, before it can match.
    d.password = plat::WideToMultiByte(936, u"ab\u5bc6");
    // The LL keeps the shift in 64 bits: 16 * 2^30 is 17179869184, the same number that 16GiB must
    // give below.
    d.privateVolume.size = 16LL << 30;
    // The leading numbers are 1 and 2, but the expect lines count positions from zero: finger 1 is
    // the second entry.
    d.fingers.push_back({1, sim::NameFromUtf8("admin"), "A"});
    d.fingers.push_back({2, sim::NameFromUtf8("\u5f20\u4e09"), "B"});
    // Stores a copy, so the drive must be complete before this line.
    m.drives.push_back(d);
    World w;
    w.machine = &m;
    w.codePage = 936;
    Check(w, {
                 {"expect drive fails 11", Verdict::Holds, ""},
                 {"expect drive fails 10", Verdict::NotYet, "11"},
                 {"expect drive password \"ab\u5bc6\"", Verdict::Holds, ""},
                 {"expect drive fingers 2", Verdict::Holds, ""},
                 {"expect drive finger 1 \"\u5f20\u4e09\"", Verdict::Holds, ""},
                 {"expect drive finger 0 \"bob\"", Verdict::NotYet, "\"admin\""},
                 {"expect drive finger 2 \"x\"", Verdict::NotYet, "2 fingerprints"},
                 {"expect drive private-size 16GiB", Verdict::Holds, ""},
                 {"expect drive private-size 17179869184", Verdict::Holds, ""},
                 {"expect drive private-size 8GiB", Verdict::NotYet, "17179869184 bytes"},
             });
    // The world points at the same machine, so the next check sees it without a drive. Even a
    // count of 0 fails does not hold then, as there is nothing to read it from.
    m.drives.clear();
    Check(w, {{"expect drive fails 0", Verdict::NotYet, "no secure drive"}});
}

TEST(ScenarioExpectations, CountTheClientsNominalSleeps) {
    // Only sleeps of exactly the given length count: 2000 occurs twice among the four. Too few may
    // still grow and are NotYet; too many cannot shrink and are Never.
    std::vector<uint32_t> sleeps{200, 2000, 200, 2000};
    World w;
    w.sleeps = &sleeps;
    Check(w, {
                 {"expect slept 2000 2", Verdict::Holds, ""},
                 {"expect slept 2000 3", Verdict::NotYet, "2 times"},
                 {"expect slept 2000 1", Verdict::Never, "2 times"},
                 {"expect slept 1000 0", Verdict::Holds, ""},
             });
}

// A failure line quotes texts so that they read back as written, bytes no text holds too.
TEST(ScenarioExpectations, QuotedTextsReadBackAsTheyWere) {
    // The third text begins with a zero byte, so its length of 5 is given; without it the string
    // would end up empty. The last one ends in a byte that is not valid UTF-8.
    for (const std::string& text : {std::string("plain"), std::string("a \"b\" \\ c\nd"),
                                    std::string("\0\x01\r\t\x7f", 5), std::string("指纹 \xFF")}) {
        std::vector<Word> words;
        std::string error;
        // The x takes the place of the command word, so the quoted text must come back as the
        // second word. Asserted, because words[1] is read next.
        ASSERT_TRUE(SplitLine("x " + Quote(text), &words, &error)) << Quote(text) << ": " << error;
        // Exactly two words show that blanks, quotes and line breaks inside the text did not split
        // it.
        ASSERT_EQ(words.size(), 2u) << Quote(text);
        EXPECT_EQ(words[1].text, text) << Quote(text);
    }
}

}  // namespace
}  // namespace scenario
