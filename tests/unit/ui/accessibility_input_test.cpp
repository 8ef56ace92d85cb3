// What an assistive technology does to the controls: clicks, typing, values and focus,
// each going the way a person's input goes.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "accessibility_test_support.h"
#include "ui/List.h"
#include "ui/Progress.h"
#include "ui/RichEdit.h"
#include "platform/utf8.h"
#include "ui/accessibility/AccessibleTree.h"
#include "ui/accessibility/Hooks.h"
#include "ui_test_support.h"

namespace {

using namespace ui::accessibility;
using uitest::Pump;

// The attributes set up the cases below: maxchar="8" cuts off long input, readonly and
// enabled="false" give controls that refuse, and the slider with mouse="false" is one the user
// can't move. Changing a value here, such as the 1 to 99 range, changes the expected results.
constexpr char16_t kLayout[] =
    uR"(<?xml version="1.0" encoding="utf-8"?>
<Window size="300,400">
  <Font id="0" name="WenQuanYi Micro Hei" size="12" default="true"/>
  <VerticalLayout>
    <RichEdit name="pin" height="24" password="true" tipvalue="PIN" maxchar="8"/>
    <RichEdit name="who" height="24" tipvalue="Name"/>
    <RichEdit name="shown" height="24" tipvalue="Read only" readonly="true" text="fixed"/>
    <Button name="ok" height="24" text="OK" bkcolor="#ffffffff"/>
    <Button name="off" height="24" text="Off" bkcolor="#ffffffff" enabled="false"/>
    <Slider name="size" height="20" min="1" max="99" value="10"/>
    <Slider name="bar" height="20" mouse="false" min="0" max="10" value="3"/>
    <List name="rows" height="90" accessiblename="Rows"/>
  </VerticalLayout>
</Window>)";

// Runs a real test window with an AccessibleTree over it. Requests go in through the tree; results
// are read from the controls, the window's recorded notices, the queued jobs in host and the
// events in bridge.
class AccessibleInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<uitest::TestWindow>(kLayout);
        hwnd = window->Open();
        ASSERT_NE(hwnd, nullptr);
        for (const char16_t* name : {u"alpha", u"beta"}) {
            auto* row = new ui::CListContainerElementUI;
            row->SetFixedHeight(30);
            auto* label = new ui::CLabelUI;
            label->SetText(name);
            row->Add(label);
            static_cast<ui::CListUI*>(window->Find(u"rows"))->Add(row);
        }
        Pump();
        tree = std::make_unique<AccessibleTree>(&host, u"Tessaly");
        g_observer = tree.get();
        tree->Refresh();
        // Attached after the first Refresh, so the bridge is not yet there to hear about the
        // tree's initial build.
        tree->SetBridge(&bridge);
    }

    // The order matters. The window goes first, while g_observer still points at a living tree;
    // the global is then cleared before the tree is destroyed, so it never points at a dead
    // object.
    void TearDown() override {
        window.reset();
        g_observer = nullptr;
        tree.reset();
    }

    NodeId Id(const char16_t* name) { return tree->IdOf(window->Find(name)); }
    std::u16string Field(const char16_t* name) { return window->Find(name)->GetText().str(); }
    int Notes(const std::u16string& type, const std::u16string& sender) {
        return uitest::CountNotes(*window, type, sender);
    }

    std::unique_ptr<uitest::TestWindow> window;
    plat::HWND hwnd = nullptr;
    uitest::QueueHost host;
    uitest::RecordingBridge bridge;
    std::unique_ptr<AccessibleTree> tree;
};

TEST_F(AccessibleInputTest, InsertedTextIsTypedIntoTheField) {
    struct Case {
        const char16_t* field;
        const char* before;
        int position;
        const char* insert;
        const char16_t* after;
        const char16_t* reachedOnChar;  // what the window's own character handling saw
    };
    // Position counts characters, and -1 means the end: "bc" at 1 in "ad" gives "abcd". In the pin
    // row all ten characters reach the window, but the field keeps eight, so the limit is applied
    // by the field and not by the tree.
    const Case cases[] = {
        {u"who", "", 0, "abc", u"abc", u"abc"},
        {u"who", "ad", 1, "bc", u"abcd", u"bc"},
        {u"who", "ab", -1, "c", u"abc", u"c"},
        // Inserted text presses no keys: a line break or tab in it is dropped, not Enter.
        {u"who", "", 0, "a\rb\tc\n", u"abc", u"abc"},
        {u"who", "", 0, "\xF0\x9F\x98\x80!", u"\U0001F600!", u"\U0001F600!"},
        // The field's limit holds as it does for typing.
        {u"pin", "", 0, "abcdefghij", u"abcdefgh", u"abcdefghij"},
    };
    for (const Case& c : cases) {
        window->Find(c.field)->SetText(plat::FromUtf8Replacing(c.before).c_str());
        // Cleared after the starting text is set, so that only what InsertText sends is compared.
        window->chars.clear();
        EXPECT_TRUE(tree->InsertText(Id(c.field), c.position, c.insert)) << c.insert;
        EXPECT_EQ(Field(c.field), c.after) << c.insert;
        EXPECT_EQ(window->chars, c.reachedOnChar) << c.insert;
        EXPECT_EQ(window->Manager().GetFocus(), window->Find(c.field)) << c.insert;
    }
    // The tree is answered already refreshed, and the caret follows the insertion.
    EXPECT_EQ(tree->Text(Id(u"pin")), "\u25CF\u25CF\u25CF\u25CF\u25CF\u25CF\u25CF\u25CF");
    // The last row left eight characters in the field. The offset counts those characters, not the
    // three UTF-8 bytes that each bullet takes.
    EXPECT_EQ(tree->CaretOffset(Id(u"pin")), 8);
    EXPECT_FALSE(tree->InsertText(Id(u"shown"), 0, "x"));
    EXPECT_EQ(Field(u"shown"), u"fixed");
}

TEST_F(AccessibleInputTest, TheWindowsFiltersSeeInsertedText) {
    // As the main window's filter does: anything but letters and digits is taken out again.
    window->onNotify = [&](ui::TNotifyUI& msg) {
        if (msg.sType != u"textchanged") return;
        std::u16string text = msg.pSender->GetText().str();
        // The SetText raises another textchanged, which comes back into this handler. Setting the
        // text only when something was erased is what ends that loop.
        if (std::erase_if(text, [](char16_t c) { return !std::isalnum(c); }) > 0) msg.pSender->SetText(text.c_str());
    };
    EXPECT_TRUE(tree->InsertText(Id(u"who"), 0, "a b!c"));
    EXPECT_EQ(Field(u"who"), u"abc");
    EXPECT_EQ(tree->Text(Id(u"who")), "abc");
    // The count shows that characters arrive one by one. Each of the five in "a b!c" raises one
    // notice, and the filter's own SetText raises one more for the space and one for the "!": 5 +
    // 2 = 7.
    EXPECT_EQ(Notes(u"textchanged", u"who"), 7);
}

TEST_F(AccessibleInputTest, DeletingAndReplacingGoThroughTheKeys) {
    struct Case {
        const char* before;
        std::function<bool(AccessibleTree&, NodeId)> edit;
        const char16_t* after;
    };
    // The end of a range is exclusive, and -1 means the end of the text: 1 to 3 in "abcd" leaves
    // "ad". The emoji is one position although it takes two UTF-16 units. Its literal is split
    // before the "b" because b is a hex digit and would otherwise be read as part of the \x80
    // escape.
    const Case cases[] = {
        {"abcd", [](AccessibleTree& t, NodeId id) { return t.DeleteText(id, 1, 3); }, u"ad"},
        {"abcd", [](AccessibleTree& t, NodeId id) { return t.DeleteText(id, 2, -1); }, u"ab"},
        {"\xF0\x9F\x98\x80"
         "b",
         [](AccessibleTree& t, NodeId id) { return t.DeleteText(id, 0, 1); }, u"b"},
        {"abcd", [](AccessibleTree& t, NodeId id) { return t.SetTextContents(id, "xy"); }, u"xy"},
        {"abcd", [](AccessibleTree& t, NodeId id) { return t.SetTextContents(id, ""); }, u""},
        {"", [](AccessibleTree& t, NodeId id) { return t.SetTextContents(id, "new"); }, u"new"},
    };
    for (const Case& c : cases) {
        window->Find(u"who")->SetText(plat::FromUtf8Replacing(c.before).c_str());
        EXPECT_TRUE(c.edit(*tree, Id(u"who"))) << c.before;
        EXPECT_EQ(Field(u"who"), c.after) << c.before;
        EXPECT_EQ(tree->Text(Id(u"who")), plat::ToUtf8Replacing(c.after)) << c.before;
    }
    // An empty range is refused, not treated as a deletion that succeeded.
    EXPECT_FALSE(tree->DeleteText(Id(u"who"), 2, 2));
    // The field still holds "new" from the last row, so 1 to 3 selects "ew".
    ASSERT_TRUE(tree->SetSelection(Id(u"who"), 1, 3));
    int start = 0, end = 0;
    ASSERT_TRUE(tree->Selection(Id(u"who"), &start, &end));
    EXPECT_EQ(start, 1);
    EXPECT_EQ(end, 3);
}

TEST_F(AccessibleInputTest, ActionsRunFromTheLoopAsClicks) {
    EXPECT_TRUE(tree->DoAction(Id(u"ok"), 0));
    // The caller has its answer before any handler runs.
    EXPECT_EQ(Notes(u"click", u"ok"), 0);
    // DoAction only queues the click; running the queue delivers it and moves the focus to the
    // button.
    host.RunJobs();
    EXPECT_EQ(Notes(u"click", u"ok"), 1);
    EXPECT_EQ(window->Manager().GetFocus(), window->Find(u"ok"));

    // Child 1 is the second row, "beta", which matches the zero-based index that GetCurSel
    // returns.
    const NodeId row = tree->Children(Id(u"rows")).at(1);
    EXPECT_TRUE(tree->DoAction(row, 0));
    host.RunJobs();
    EXPECT_EQ(static_cast<ui::CListUI*>(window->Find(u"rows"))->GetCurSel(), 1);
    EXPECT_EQ(Notes(u"itemselect", u"rows"), 1);

    struct Refusal {
        const char* why;
        NodeId id;
        int index;
    };
    const Refusal refusals[] = {
        {"disabled", Id(u"off"), 0},
        {"no such action", Id(u"ok"), 1},
        {"no actions", Id(u"size"), 0},
        {"unknown", 9999, 0},
    };
    for (const Refusal& r : refusals) EXPECT_FALSE(tree->DoAction(r.id, r.index)) << r.why;
    // A refused action must leave nothing behind in the queue, where it could still run later.
    EXPECT_TRUE(host.jobs.empty());

    // What changes before the work runs is looked at again then.
    EXPECT_TRUE(tree->DoAction(Id(u"ok"), 0));
    window->Find(u"ok")->SetEnabled(false);
    host.RunJobs();
    EXPECT_EQ(Notes(u"click", u"ok"), 1);
    plat::EnableWindow(hwnd, false);
    // The button is enabled again so that the disabled window is the only reason left for the
    // refusal.
    window->Find(u"ok")->SetEnabled(true);
    EXPECT_FALSE(tree->DoAction(Id(u"ok"), 0));
}

TEST_F(AccessibleInputTest, SlidersTakeValuesAsTheUserWouldSetThem) {
    struct Case {
        double value;
        int set;
    };
    // Fractions go to the nearest step (41.6 gives 42), and values outside 1 to 99 stop at the
    // nearer end (500 gives 99, -3 gives 1) and still count as success.
    for (const Case& c : {Case{42, 42}, Case{41.6, 42}, Case{500, 99}, Case{-3, 1}}) {
        EXPECT_TRUE(tree->SetValue(Id(u"size"), c.value)) << c.value;
        EXPECT_EQ(static_cast<ui::CSliderUI*>(window->Find(u"size"))->GetValue(), c.set) << c.value;
    }
    // One notice per call, even for the second, which sets 42 where 42 already was.
    EXPECT_EQ(Notes(u"valuechanged", u"size"), 4);
    ValueInfo value;
    ASSERT_TRUE(tree->GetValue(Id(u"size"), &value));
    EXPECT_EQ(value.current, 1);
    // Out of range is adjusted, but a slider closed to the mouse and a value that is not a number
    // are refused outright.
    EXPECT_FALSE(tree->SetValue(Id(u"bar"), 5));
    EXPECT_FALSE(tree->SetValue(Id(u"size"), std::nan("")));
    EXPECT_EQ(static_cast<ui::CSliderUI*>(window->Find(u"bar"))->GetValue(), 3);
    EXPECT_EQ(Notes(u"valuechanged", u"bar"), 0);
}

TEST_F(AccessibleInputTest, FocusGoesWhereAReaderSendsIt) {
    ASSERT_TRUE(tree->GrabFocus(Id(u"who")));
    EXPECT_EQ(window->Manager().GetFocus(), window->Find(u"who"));
    NodeInfo info;
    ASSERT_TRUE(tree->Describe(Id(u"who"), &info));
    EXPECT_TRUE(info.states & state::kFocused);
    // The text must match what RecordingBridge::StateChanged writes, word for word.
    EXPECT_NE(
        std::find(bridge.events.begin(), bridge.events.end(), "state " + std::to_string(Id(u"who")) + " focused on"),
        bridge.events.end());
    EXPECT_FALSE(tree->GrabFocus(Id(u"bar")));
    EXPECT_FALSE(tree->GrabFocus(Id(u"off")));
    // The two refused requests must not take the focus away from the field that had it.
    EXPECT_EQ(window->Manager().GetFocus(), window->Find(u"who"));
}

}  // namespace
