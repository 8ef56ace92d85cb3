/*
 * Follows a control name from script text to a control. ParseTarget looks at the text alone and
 * fills a Target; ResolveTarget then searches a control tree for it, and SameNameIndex gives the
 * position of the control found among those sharing its name. The trees are built in memory with
 * the helpers of Canned.h.
 */
#include <gtest/gtest.h>

#include "tests/runner/Target.h"
#include "tests/unit/runner/Canned.h"

namespace scenario {
namespace {

using namespace canned;

// The row names skip from 2 to 5 so that name and position differ: "5/..." and "#2/..." mean the
// same row, while "2/..." is the row at #1.
Control ManagementArea() {
    return Tree(MainWindow("operator_zhiwen", {Row("1", "admin"), Row("2", "bob", true), Row("5", "carol")}));
}

// A row is given by name or by position, never both: "2/x" sets row and leaves rowIndex at -1,
// "#0/x" sets rowIndex and leaves row empty. "#12" alone means the row itself, so name stays
// empty.
TEST(ScenarioTarget, ParsesEveryNameForm) {
    const struct {
        const char* text;
        bool main;
        const char* row;
        int index;
        const char* name;
    } good[] = {
        {"btn_zhuce", false, "", -1, "btn_zhuce"},
        {"main:btn_Version", true, "", -1, "btn_Version"},
        {"2/btn_listitem_more", false, "2", -1, "btn_listitem_more"},
        {"main:2/btn_listitem_more", true, "2", -1, "btn_listitem_more"},
        {"#0/lab_listitem_name", false, "", 0, "lab_listitem_name"},
        {"#12", false, "", 12, ""},
    };
    for (const auto& c : good) {
        SCOPED_TRACE(c.text);
        std::string error;
        std::optional<Target> t = ParseTarget(c.text, &error);
        ASSERT_TRUE(t) << error;
        EXPECT_EQ(t->mainWindow, c.main);
        EXPECT_EQ(t->row, c.row);
        EXPECT_EQ(t->rowIndex, c.index);
        EXPECT_EQ(t->name, c.name);
    }
    // A row index may stand without a control name, but once a slash follows it a name is
    // required: "#12" parses, "#1/" does not.
    for (const char* bad : {"", "main:", "#", "#x/btn", "#1x", "a/", "/b", "a/b/c", "#1/"}) {
        std::string error;
        EXPECT_FALSE(ParseTarget(bad, &error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

// Without a row, the first match wins, hence the button of row 1, unless it is hidden and a shown
// one exists.
TEST(ScenarioTarget, ResolvesNamesInsideRowsAndPrefersShownControls) {
    Control root = ManagementArea();
    const struct {
        const char* text;
        const char* name;    // of the control found; null: an error naming what is missing
        const char* detail;  // userdata or text that tells the control apart, or the error
    } cases[] = {
        {"2/btn_listitem_more", "btn_listitem_more", "2"},
        {"5/btn_listitem_more", "btn_listitem_more", "5"},
        {"#0/lab_listitem_name", "lab_listitem_name", "admin"},
        {"#2/lab_listitem_name", "lab_listitem_name", "carol"},
        {"#1", "2", ""},
        {"btn_listitem_more", "btn_listitem_more", "1"},
        // Two closebtn: the one of white comes first but is hidden with its area.
        {"closebtn", "closebtn", "green"},
        {"#3/lab_listitem_name", nullptr, "no row #3 among 3"},
        {"7/btn_listitem_more", nullptr, "no row named 7"},
        {"1/btn_missing", nullptr, "no control btn_missing in row 1"},
        {"btn_missing", nullptr, "no control btn_missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        // The parse result is dereferenced unchecked, so each text in the table must be a valid
        // target, including those that resolve to nothing.
        const Control* found = ResolveTarget(root, *ParseTarget(c.text, &error), &error);
        if (!c.name) {
            EXPECT_EQ(found, nullptr);
            EXPECT_EQ(error, c.detail);
            continue;
        }
        ASSERT_NE(found, nullptr) << error;
        EXPECT_EQ(found->name, c.name);
        // "green" is a marker for the second closebtn, not a value to compare; being shown is what
        // sets it apart.
        if (std::string(c.detail) == "green") {
            EXPECT_TRUE(found->shown);
        } else if (*c.detail) {
            // Buttons are told apart by userData and labels by text, so either may match. An empty
            // detail skips this check.
            EXPECT_TRUE(found->userData == c.detail || found->text == c.detail);
        }
    }
}

// The button does exist in this tree; the row lookup fails first, so the error names the list and
// not the control.
TEST(ScenarioTarget, RowsNeedTheList) {
    Control root = Tree(Node("", {Node("btn")}));
    std::string error;
    EXPECT_EQ(ResolveTarget(root, *ParseTarget("#0/btn", &error), &error), nullptr);
    EXPECT_EQ(error, "no list_zhiwen");
}

// The index starts at 0 and counts hidden controls too: the shown closebtn is 1 because the hidden
// one precedes it. The button of row 5 is 2, after those of rows 1 and 2.
TEST(ScenarioTarget, CountsSameNamedControlsInTreeOrder) {
    // The automation interface picks one of several by this index.
    Control root = ManagementArea();
    std::string error;
    EXPECT_EQ(SameNameIndex(root, ResolveTarget(root, *ParseTarget("#0/btn_listitem_more", &error), &error)), 0);
    EXPECT_EQ(SameNameIndex(root, ResolveTarget(root, *ParseTarget("5/btn_listitem_more", &error), &error)), 2);
    EXPECT_EQ(SameNameIndex(root, ResolveTarget(root, *ParseTarget("closebtn", &error), &error)), 1);
}

}  // namespace
}  // namespace scenario
