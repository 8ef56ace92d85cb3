/*
 * Checks what is read off a snapshot of the screen: the pages on show, the mode and text of a
 * message dialog, and which window is in front. The trees come from the canned builders, and some
 * cases then replace a node by its index to reach states that the builders do not make. Window
 * order is tested with empty trees, as it rests on the window records.
 */
#include <gtest/gtest.h>

#include "tests/runner/Screen.h"
#include "tests/unit/runner/Canned.h"

namespace scenario {
namespace {

using namespace canned;

// The result is a list, so that no page and two pages at once can be told apart from the normal
// single one.
TEST(ScenarioScreen, ThePageIsTheShownOneOfTheShownArea) {
    const struct {
        json tree;
        std::vector<std::string> pages;
    } cases[] = {
        {MainWindow("zhuce"), {"zhuce"}},
        {MainWindow("checkpasswd"), {"checkpasswd"}},
        {MainWindow("operator_zhiwen"), {"operator_zhiwen"}},
        {MainWindow("operator_udisk"), {"operator_udisk"}},
        // green covers white's pages: a page left visible in white does not count.
        {[] {
             json t = MainWindow("operator_udisk");
             // Index 2 of white is setpasswd. Its own flag is true and its effective flag false,
             // so only the effective one may count.
             t["children"][0]["children"][0]["children"][2] = Node("setpasswd", {}, false, true);
             return t;
         }(),
         {"operator_udisk"}},
        // Two pages at once is a broken page model and must not pass for either.
        {[] {
             json t = MainWindow("zhuce");
             // Node's defaults make checkpasswd shown beside zhuce; the pages are then listed in
             // tree order.
             t["children"][0]["children"][0]["children"][6] = Node("checkpasswd");
             return t;
         }(),
         {"zhuce", "checkpasswd"}},
        // Before the start-up picks a page: white is hidden and green shows no sub-page.
        {[] {
             json t = MainWindow("operator_zhiwen");
             // This is operator_zhiwen within green. Green itself stays shown, so an area without
             // a shown page must give an empty list.
             t["children"][0]["children"][1]["children"][1]["effectiveVisible"] = false;
             return t;
         }(),
         {}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ShownPages(Tree(cases[i].tree)), cases[i].pages);
    }
}

TEST(ScenarioScreen, TheDialogModeFollowsTheFrontPanel) {
    // Rename and question share a panel and differ by whether the edit field is shown. In the last
    // case the only panel is hidden, which must give an empty mode and text.
    const struct {
        json tree;
        const char* mode;
        const char* text;
    } cases[] = {
        {Dialog("notice", "Verify password error"), "notice", "Verify password error"},
        {Dialog("question", "The two passwords are not same."), "question", "The two passwords are not same."},
        {Dialog("rename", "Rename"), "rename", "Rename"},
        {Dialog("progress", "Partition resizing, please wait."), "progress", "Partition resizing, please wait."},
        {Dialog("progress", "make partition successfully", true), "progress", "make partition successfully"},
        {Node("", {Node("message_rename", {}, false, false)}), "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        DialogState d = ReadDialog(Tree(c.tree));
        EXPECT_EQ(d.mode, c.mode);
        EXPECT_EQ(d.text, c.text);
    }
}

TEST(ScenarioScreen, TheForemostWindowIsTheFrontDialog) {
    // The foremost value is an index into windows, or -1 when there are none. A system box of
    // class "#32770" wins even when listed behind the main window, yet is not counted among the
    // message dialogs. The TessalyHidden window is passed over although it comes first.
    const struct {
        std::vector<WindowInfo> windows;  // front to back
        int foremost;
        std::vector<int> dialogs;
    } cases[] = {
        {{Window(1, "ORVEX")}, 0, {}},
        {{Window(2, "MessageDlg", "MessageDlg"), Window(1, "ORVEX", "", false)}, 0, {0}},
        // A notice over the progress window: the notice is in front.
        {{Window(3, "MessageDlg", "MessageDlg"), Window(2, "MessageDlg", "MessageDlg_P"), Window(1, "ORVEX")},
         0,
         {0, 1}},
        {{Window(1, "ORVEX"), Window(4, "#32770", "Prompts")}, 1, {}},
        {{Window(9, "TessalyHidden"), Window(1, "ORVEX")}, 1, {}},
        {{}, -1, {}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        Snapshot s;
        s.windows = cases[i].windows;
        // One empty tree per window keeps the two lists the same length.
        s.trees.resize(s.windows.size());
        EXPECT_EQ(ForemostWindow(s), cases[i].foremost);
        EXPECT_EQ(MessageDialogs(s), cases[i].dialogs);
    }
    // An invisible dialog at the front counts neither as the foremost window nor as a dialog, so
    // the main window at index 1 is found.
    Snapshot hidden;
    hidden.windows = {Window(2, "MessageDlg"), Window(1, "ORVEX")};
    hidden.windows[0].visible = false;
    hidden.trees.resize(2);
    EXPECT_EQ(ForemostWindow(hidden), 1);
    EXPECT_TRUE(MessageDialogs(hidden).empty());
}

}  // namespace
}  // namespace scenario
