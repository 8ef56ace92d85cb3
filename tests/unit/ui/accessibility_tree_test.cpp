// The accessibility tree: which controls a reader is shown, as what, and the events that
// keep a reader's copy of the tree right as pages, texts, focus and windows change.

#include <gtest/gtest.h>

#include <memory>

#include "accessibility_test_support.h"
#include "ui/Container.h"
#include "ui/Label.h"
#include "ui/List.h"
#include "ui/accessibility/AccessibleTree.h"
#include "platform/utf8.h"
#include "ui/accessibility/Hooks.h"
#include "ui_test_support.h"

namespace {

using namespace ui::accessibility;
using uitest::Pump;

// Every test of the fixture builds its window from this layout, and the outlines, event lists and
// counts below follow its order, so a control added here moves them. One of page1 and page2 is
// visible at a time. In the Container, over lies on under with an opaque background and so hides
// it from a reader. Some controls are here to be left out of the tree: the bare Control, picture,
// empty and hidden.
constexpr char16_t kLayout[] =
    uR"(<?xml version="1.0" encoding="utf-8"?>
<Window size="300,560">
  <Font id="0" name="WenQuanYi Micro Hei" size="12" default="true"/>
  <VerticalLayout name="root">
    <HorizontalLayout height="30">
      <Control/>
      <Button name="minbtn" width="30" tooltip="Minimize" normalimage="min.png"/>
    </HorizontalLayout>
    <VerticalLayout name="page1">
      <Label name="title" height="20" text="Sign in"/>
      <Label name="picture" width="20" height="20" bkimage="picture.png"/>
      <Label name="empty" height="20"/>
      <RichEdit name="pin" height="24" password="true" tipvalue="Enter your PIN" maxchar="8"/>
      <RichEdit name="who" height="24" tipvalue="Your name"/>
      <Button name="ok" height="24" text="OK" bkcolor="#ffffffff"/>
      <Button name="forgot" height="20" text="Forgot?" textcolor="#ff0000ff"/>
      <Button name="version" height="20" text="Version 1" cursor="arrow"/>
      <Label name="hidden" height="20" text="Hidden" visible="false"/>
      <HorizontalLayout height="20"><Label text="Small"/><Label text="Large"/></HorizontalLayout>
      <Slider name="size" height="20" min="1" max="99" value="10"/>
      <Text name="note" height="40" text="Wrapped text"/>
      <List name="rows" height="60" accessiblename="Rows" vscrollbar="true"/>
    </VerticalLayout>
    <VerticalLayout name="page2" visible="false">
      <Label name="title2" height="20" text="Page two"/>
      <Button name="back" height="24" text="Back" bkcolor="#ffffffff"/>
    </VerticalLayout>
    <Container name="stack" height="60">
      <VerticalLayout name="under"><Label height="20" text="Under"/></VerticalLayout>
      <VerticalLayout name="over" bkcolor="#ffffffff">
        <Label name="progress_title" height="20" text="Over"/>
        <Slider name="bar" height="20" mouse="false" min="0" max="10" value="3"/>
      </VerticalLayout>
    </Container>
  </VerticalLayout>
</Window>)";

// The switch has no default, so a compiler that warns of unhandled enumerators can point at a role
// added later. Such a role would show as "?" in an outline until it gets its case.
std::string RoleName(Role role) {
    switch (role) {
        case Role::Application: return "application";
        case Role::Frame: return "frame";
        case Role::Dialog: return "dialog";
        case Role::PushButton: return "push button";
        case Role::Link: return "link";
        case Role::Label: return "label";
        case Role::Text: return "text";
        case Role::PasswordText: return "password text";
        case Role::Slider: return "slider";
        case Role::ProgressBar: return "progress bar";
        case Role::List: return "list";
        case Role::ListItem: return "list item";
    }
    return "?";
}

// Opens a real window on the layout, puts an accessible tree over it and lets a recording bridge
// follow the tree. A test changes controls through window, calls Changed(), and then reads
// bridge.events for what a reader was told or asks the tree directly.
class AccessibleTreeTest : public ::testing::Test {
protected:
    // The order matters. The rows are added before the tree exists, so they belong to its first
    // state and cause no events. The bridge copies that state with Mirror and only then is set on
    // the tree, so what it hears afterwards applies to a copy that is already complete.
    void SetUp() override {
        window = std::make_unique<uitest::TestWindow>(kLayout);
        hwnd = window->Open();
        ASSERT_NE(hwnd, nullptr);
        // Four rows of 30 in a list 60 high: alpha and beta fit, gamma and delta start below its
        // lower edge.
        for (const char16_t* name : {u"alpha", u"beta", u"gamma", u"delta"}) AddRow(name);
        Pump();
        tree = std::make_unique<AccessibleTree>(&host, u"Tessaly");
        g_observer = tree.get();
        tree->Refresh();
        bridge.Mirror(*tree);
        tree->SetBridge(&bridge);
    }

    // The window goes first, while g_observer still points to a living tree, so whatever its dying
    // controls report has somewhere to go. The pointer is cleared before the tree is deleted and
    // so never dangles.
    void TearDown() override {
        window.reset();
        g_observer = nullptr;
        tree.reset();
    }

    // The row gets no text of its own. The outline still calls it "list item 'alpha'", a name that
    // comes from the label inside it. Label and row are handed on by Add and not deleted here.
    void AddRow(const char16_t* text) {
        auto* row = new ui::CListContainerElementUI;
        row->SetFixedHeight(30);
        auto* label = new ui::CLabelUI;
        label->SetText(text);
        row->Add(label);
        List()->Add(row);
    }

    ui::CListUI* List() { return static_cast<ui::CListUI*>(window->Find(u"rows")); }

    // Lets the window handle what is waiting, refreshes the tree, and checks that a reader
    // following the events has the tree as it is.
    void Changed() {
        // Waiting messages are handled first, so that the refresh sees their effects. The events
        // are cleared just before the refresh, which leaves the list with what this one refresh
        // told. A test that needs the events of two changes has to save the first ones itself.
        Pump();
        bridge.events.clear();
        tree->Refresh();
        EXPECT_EQ(bridge.CompareWith(*tree), "");
    }

    // Gives 0 for a control the tree does not show, which is how a test can tell that one is left
    // out.
    NodeId Id(const char16_t* name) { return tree->IdOf(window->Find(name)); }
    NodeId WindowId() { return tree->IdOf(hwnd); }

    // A failed Describe marks the test as failed but does not stop it; the caller then goes on
    // with a default NodeInfo.
    NodeInfo Info(NodeId id) {
        NodeInfo info;
        EXPECT_TRUE(tree->Describe(id, &info)) << id;
        return info;
    }

    // "role 'name'" of every object below id, indented by depth.
    std::vector<std::string> Outline(NodeId id, int depth = 0) {
        // Walks depth first, each object before its children. The object asked about is not listed
        // itself, so its children stand at depth 0. A row of the list is at depth 1 below the
        // window and gets two spaces, the label in that row four.
        std::vector<std::string> lines;
        for (NodeId child : tree->Children(id)) {
            const NodeInfo info = Info(child);
            lines.push_back(std::string(depth * 2, ' ') + RoleName(info.role) + " '" + info.name + "'");
            for (auto& line : Outline(child, depth + 1)) lines.push_back(line);
        }
        return lines;
    }

    // True when at least one bit of s is set. Expecting false for several bits therefore demands
    // that all of them are off.
    bool Has(const char16_t* name, uint32_t s) { return (Info(Id(name)).states & s) != 0; }

    std::unique_ptr<uitest::TestWindow> window;
    plat::HWND hwnd = nullptr;
    uitest::QueueHost host;
    uitest::RecordingBridge bridge;
    // Declared after host and bridge, whose addresses the tree is given, so that members destroyed
    // in reverse order would take the tree first.
    std::unique_ptr<AccessibleTree> tree;
};

// Since layouts are left out, their controls stand directly below the window in layout order, and
// only the list and its rows nest. The names show where a nameless control finds one: minbtn in
// its tooltip, pin and who in their tip values, the slider size in the two labels before it,
// joined as "Small, Large", and bar in the label "Over".
TEST_F(AccessibleTreeTest, ShowsEachVisibleControlWithItsRoleAndName) {
    const NodeInfo app = Info(kApplicationId);
    EXPECT_EQ(app.role, Role::Application);
    EXPECT_EQ(app.name, "Tessaly");
    ASSERT_EQ(tree->Children(kApplicationId), std::vector<NodeId>{WindowId()});
    EXPECT_EQ(Info(WindowId()).role, Role::Frame);
    EXPECT_EQ(Info(WindowId()).name, "UI test");
    // Containers, spacers, pictures and empty labels are left out; hidden controls and
    // the panel the one over it covers too. Nameless controls take the labels before them.
    const std::vector<std::string> expected = {
        "push button 'Minimize'",  "label 'Sign in'",      "password text 'Enter your PIN'",
        "text 'Your name'",        "push button 'OK'",     "link 'Forgot?'",
        "push button 'Version 1'", "label 'Small'",        "label 'Large'",
        "slider 'Small, Large'",   "label 'Wrapped text'", "list 'Rows'",
        "  list item 'alpha'",     "    label 'alpha'",    "  list item 'beta'",
        "    label 'beta'",        "  list item 'gamma'",  "    label 'gamma'",
        "  list item 'delta'",     "    label 'delta'",    "label 'Over'",
        "progress bar 'Over'",
    };
    EXPECT_EQ(Outline(WindowId()), expected);
}

TEST_F(AccessibleTreeTest, InterfacesFollowTheKind) {
    struct Case {
        const char16_t* control;
        bool text, value;
        std::vector<std::string> actions;
    };
    // Texts offer the text interface, buttons an action and sliders a value. The list itself has
    // nothing to do, though each of its rows can be clicked. The password field still offers text;
    // what that text holds is checked in a test of its own.
    const Case cases[] = {
        {u"title", true, false, {}},          {u"pin", true, false, {}},  {u"ok", false, false, {"click"}},
        {u"forgot", false, false, {"click"}}, {u"size", false, true, {}}, {u"bar", false, true, {}},
        {u"rows", false, false, {}},
    };
    for (const Case& c : cases) {
        const NodeInfo info = Info(Id(c.control));
        EXPECT_EQ(info.hasText, c.text) << plat::ToUtf8Replacing(c.control);
        EXPECT_EQ(info.hasValue, c.value) << plat::ToUtf8Replacing(c.control);
        EXPECT_EQ(info.actions, c.actions) << plat::ToUtf8Replacing(c.control);
    }
    // Rows have no name in the window, so they are reached as children of the list; index 1 is
    // beta.
    NodeId row = tree->Children(Id(u"rows")).at(1);
    EXPECT_EQ(Info(row).actions, std::vector<std::string>{"click"});
    // Both are Slider elements in the layout. The one with mouse="false" is shown as a progress
    // bar, so its value can be read but not set.
    ValueInfo slider, bar;
    ASSERT_TRUE(tree->GetValue(Id(u"size"), &slider));
    ASSERT_TRUE(tree->GetValue(Id(u"bar"), &bar));
    EXPECT_EQ(slider.current, 10);
    EXPECT_EQ(slider.minimum, 1);
    EXPECT_EQ(slider.maximum, 99);
    EXPECT_TRUE(slider.settable);
    EXPECT_EQ(bar.current, 3);
    EXPECT_FALSE(bar.settable);
}

TEST_F(AccessibleTreeTest, StatesFollowTheControlsAndTheirWindow) {
    struct Case {
        const char16_t* control;
        uint32_t present, absent;
    };
    // The bits that a visible, enabled control on a visible page of an enabled window has
    // together. Each case adds what its kind brings and names what must be missing.
    const uint32_t usable = state::kVisible | state::kShowing | state::kEnabled | state::kSensitive;
    const Case initial[] = {
        {u"ok", usable | state::kFocusable, state::kFocused | state::kEditable},
        {u"title", usable, state::kFocusable},
        {u"pin", usable | state::kFocusable | state::kEditable | state::kSingleLine, state::kMultiLine},
        {u"note", usable | state::kMultiLine, state::kFocusable},
        {u"size", usable | state::kFocusable, 0},
        {u"bar", usable, state::kFocusable},
    };
    for (const Case& c : initial) {
        const uint32_t states = Info(Id(c.control)).states;
        EXPECT_EQ(states & c.present, c.present) << plat::ToUtf8Replacing(c.control);
        EXPECT_EQ(states & c.absent, 0u) << plat::ToUtf8Replacing(c.control);
    }
    // Masking with both bits and comparing with both demands the two at once; a plain test for
    // non-zero would pass with either.
    EXPECT_EQ(Info(WindowId()).states & (state::kActive | state::kShowing), state::kActive | state::kShowing);

    // A disabled container takes its controls' sensitivity along.
    window->Find(u"page1")->SetEnabled(false);
    // This click falls while the page is disabled. It is repeated after the page is enabled again,
    // and only then is the focus checked.
    window->Click(u"who");
    List()->SelectItem(1);
    Changed();
    EXPECT_FALSE(Has(u"ok", state::kEnabled | state::kSensitive));
    EXPECT_TRUE(Has(u"minbtn", state::kEnabled));
    window->Find(u"page1")->SetEnabled(true);
    window->Click(u"who");
    Changed();
    EXPECT_TRUE(Has(u"who", state::kFocused));
    // The rows in list order. SelectItem(1) above chose beta, so rows[1] must carry the selection
    // and rows[0] must not.
    const std::vector<NodeId> rows = tree->Children(Id(u"rows"));
    EXPECT_TRUE(Info(rows[1]).states & state::kSelected);
    EXPECT_FALSE(Info(rows[0]).states & state::kSelected);
    // Rows scrolled out of the list are there, but not showing.
    EXPECT_TRUE(Info(rows[0]).states & state::kShowing);
    // Delta begins 90 down in a list 60 high, so it is out of sight. It keeps kVisible, because
    // that bit follows the control and not the scroll position.
    EXPECT_FALSE(Info(rows[3]).states & state::kShowing);
    EXPECT_TRUE(Info(rows[3]).states & state::kVisible);
}

TEST_F(AccessibleTreeTest, PasswordTextNeverLeavesTheField) {
    window->Click(u"pin");
    window->Type(u"s3cret");
    Changed();
    const NodeId pin = Id(u"pin");
    // One bullet for each of the six characters typed. The length is told, the characters are not.
    EXPECT_EQ(tree->Text(pin), "\u25CF\u25CF\u25CF\u25CF\u25CF\u25CF");
    EXPECT_EQ(Info(pin).name, "Enter your PIN");
    // Saved because the next Changed() clears the bridge's list.
    std::vector<std::string> seen = bridge.events;
    window->Type(u"x");
    Changed();
    seen.insert(seen.end(), bridge.events.begin(), bridge.events.end());
    // The seventh character arrives at position 6, counted in characters from 0, and is told as
    // one bullet.
    EXPECT_NE(std::find(seen.begin(), seen.end(), "text " + std::to_string(pin) + " +6 \u25CF"), seen.end());
    // What the text events carry of the field is bullets alone.
    const std::string prefix = "text " + std::to_string(pin) + " ";
    int textEvents = 0;
    for (const std::string& event : seen) {
        if (event.rfind(prefix, 0) != 0) continue;
        ++textEvents;
        // After the prefix comes the position, then a space, then the text. In "text 5 +6 x" the
        // search starts at the "+", finds the space behind the 6, and the payload is "x". The
        // prefix ends in a space so that id 5 does not also match id 51.
        std::string payload = event.substr(event.find(' ', prefix.size()) + 1);
        // The bullet takes three bytes in UTF-8, hence the 3. Whatever is left after all bullets
        // are erased is something the field should not have told.
        for (size_t at; (at = payload.find("\u25CF")) != std::string::npos;) payload.erase(at, 3);
        EXPECT_EQ(payload, "") << event;
    }
    // One insertion for the six characters typed before the first refresh and one for the single
    // character before the second. The count also keeps the loop from passing because no event
    // matched.
    EXPECT_EQ(textEvents, 2);
}

TEST_F(AccessibleTreeTest, TextChangesAreToldAsWhatWentAndWhatCame) {
    const NodeId title = Id(u"title");
    struct Case {
        const char16_t* text;
        std::vector<std::string> events;
    };
    const std::string t = std::to_string(title);
    // The cases run in order on one label, each starting from the text the last one left. What the
    // old and new text share at the start and at the end is not told again: "Sign in" to "Sign
    // out" shares "Sign ", so "in" goes at 5 and "out" comes at 5. Positions count characters, and
    // the removal comes before the insertion. In "+8  now" the second space belongs to the text.
    // Setting the same text again tells nothing.
    const Case cases[] = {
        {u"Sign out", {"name " + t, "text " + t + " -5 in", "text " + t + " +5 out"}},
        {u"Sign out now", {"name " + t, "text " + t + " +8  now"}},
        {u"\u6307\u7EB9 out now", {"name " + t, "text " + t + " -0 Sign", "text " + t + " +0 \u6307\u7EB9"}},
        {u"\u6307\u7EB9 out now", {}},
        // A status that empties for a moment stays the same object, showing nothing.
        {u"", {"name " + t, "text " + t + " -0 \u6307\u7EB9 out now", "state " + t + " showing off"}},
        {u"Back", {"name " + t, "text " + t + " +0 Back", "state " + t + " showing on"}},
    };
    for (const Case& c : cases) {
        window->Find(u"title")->SetText(c.text);
        Changed();
        EXPECT_EQ(bridge.events, c.events) << plat::ToUtf8Replacing(c.text);
        // The id must survive every case, the empty text included; a reader would otherwise lose
        // its place when a status is cleared and set again.
        EXPECT_EQ(Id(u"title"), title);
    }
    // One that never had a text is not shown at all.
    EXPECT_EQ(Id(u"empty"), 0u);
}

TEST_F(AccessibleTreeTest, ASymbolForATextTakesTheTooltipsWords) {
    struct Case {
        const char16_t* text;
        const char16_t* tooltip;
        const char* name;
    };
    // A text without a letter, such as the multiplication sign, gives way to the tooltip, but
    // stays the name when there is no tooltip. Words are kept whatever the tooltip says, and
    // Chinese characters count as words. A button without any text takes the tooltip.
    const Case cases[] = {
        {u"\u00D7", u"Close the panel", "Close the panel"}, {u"\u2014", u"", "\u2014"},     {u"OK", u"Confirm", "OK"},
        {u"\u786E\u5B9A", u"Confirm", "\u786E\u5B9A"},      {u"", u"Minimise", "Minimise"},
    };
    for (const Case& c : cases) {
        window->Find(u"ok")->SetText(c.text);
        window->Find(u"ok")->SetToolTip(c.tooltip);
        Changed();
        EXPECT_EQ(Info(Id(u"ok")).name, c.name) << plat::ToUtf8Replacing(c.text);
    }
}

TEST_F(AccessibleTreeTest, PageChangesKeepAReadersCopyRight) {
    // Each step changes the tree in its own way; after every one the copy kept from the
    // events alone must be the tree.
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"to page two", [&] { window->Find(u"page1")->SetVisible(false), window->Find(u"page2")->SetVisible(true); }},
        {"back to page one",
         [&] { window->Find(u"page2")->SetVisible(false), window->Find(u"page1")->SetVisible(true); }},
        {"a row goes", [&] { List()->RemoveAt(1); }},
        {"a row comes first",
         [&] {
             // This row has no label, so an object without any text in it joins the list too.
             auto* row = new ui::CListContainerElementUI;
             row->SetFixedHeight(30);
             List()->AddAt(row, 0);
         }},
        {"rows swap",
         [&] {
             // Passing true keeps the row alive when it is taken out, so the same control can be
             // added again at the end. The tree thus sees a known object in a new place within one
             // refresh, not one row gone and another new.
             ui::CControlUI* first = List()->GetItemAt(0);
             List()->RemoveAt(0, true);
             List()->Add(first);
         }},
        {"a label empties", [&] { window->Find(u"title")->SetText(u""); }},
        {"the covering panel goes", [&] { window->Find(u"over")->SetVisible(false); }},
        {"all rows go", [&] { List()->RemoveAll(); }},
    };
    for (const auto& [what, step] : steps) {
        step();
        Changed();
        // Searching with rfind from position 0 matches only at the start, so an event fails the
        // step if it begins with "bad", not if a text merely contains it.
        for (const std::string& event : bridge.events) EXPECT_EQ(event.rfind("bad", 0), std::string::npos) << what;
    }
    // With over hidden, nothing covers under any more, and its label becomes the last object of
    // the window.
    EXPECT_EQ(Outline(WindowId()).back(), "label 'Under'");
}

TEST_F(AccessibleTreeTest, RemovalsGoFromTheEndBeforeAdditionsFromTheStart) {
    window->Find(u"page1")->SetVisible(false);
    window->Find(u"page2")->SetVisible(true);
    Changed();
    std::vector<int> removed, added;
    bool addedBeforeRemoved = false;
    for (const std::string& e : bridge.events) {
        // Events about children carry the index in brackets, as in "add 1[1] 7". Events without
        // brackets, such as "forget 7", are skipped here.
        const size_t open = e.find('['), close = e.find(']');
        if (open == std::string::npos) continue;
        const int index = std::stoi(e.substr(open + 1, close - open - 1));
        if (e.rfind("remove", 0) == 0) {
            removed.push_back(index);
            addedBeforeRemoved = addedBeforeRemoved || !added.empty();
        } else {
            added.push_back(index);
        }
    }
    // Only the tops of what went are announced: page one's controls, the list among them.
    ASSERT_EQ(removed.size(), 11u);
    // Read backwards the indexes must rise, so they were sent falling. The minimize button keeps
    // index 0 and page one held 1 to 11; going from 11 down to 1, no removal shifts the index of
    // one still to come.
    EXPECT_TRUE(std::is_sorted(removed.rbegin(), removed.rend()));
    // The label and the button of page two follow the minimize button at 0. Added from the front,
    // each index is right at the moment it is told.
    EXPECT_EQ(added, (std::vector<int>{1, 2}));
    EXPECT_FALSE(addedBeforeRemoved);
    // The list's rows are forgotten with it, though only the list was announced.
    const size_t forgotten = std::count_if(bridge.events.begin(), bridge.events.end(),
                                           [](const std::string& e) { return e.rfind("forget", 0) == 0; });
    // The eight are the four rows and the label in each.
    EXPECT_EQ(forgotten, 11u + 8u);
}

TEST_F(AccessibleTreeTest, FocusIsLostBeforeItIsGained) {
    window->Click(u"pin");
    Changed();
    // Nothing had the focus before, so gaining it is the only event.
    EXPECT_EQ(bridge.events, std::vector<std::string>{"state " + std::to_string(Id(u"pin")) + " focused on"});
    window->Click(u"who");
    Changed();
    const std::string off = "state " + std::to_string(Id(u"pin")) + " focused off";
    const std::string on = "state " + std::to_string(Id(u"who")) + " focused on";
    auto offAt = std::find(bridge.events.begin(), bridge.events.end(), off);
    auto onAt = std::find(bridge.events.begin(), bridge.events.end(), on);
    // Both must be found before they are compared. If the gain were missing, onAt would be the end
    // and the comparison below would pass.
    ASSERT_NE(offAt, bridge.events.end());
    ASSERT_NE(onAt, bridge.events.end());
    EXPECT_LT(offAt, onAt);
}

TEST_F(AccessibleTreeTest, AReaderArrivingLateIsToldWhereTheUserIs) {
    window->Click(u"who");
    Changed();
    // The refresh has already told of the focus. Clearing leaves only what AnnounceFocus sends,
    // which must name the window first and the focused control last, without any change in the
    // controls.
    bridge.events.clear();
    tree->AnnounceFocus();
    const std::string w = std::to_string(WindowId());
    EXPECT_EQ(bridge.events, (std::vector<std::string>{"window " + w + " activate", "state " + w + " active on",
                                                       "state " + std::to_string(Id(u"who")) + " focused on"}));
}

TEST_F(AccessibleTreeTest, DialogsOpenAndCloseAsWindowsOfTheApplication) {
    auto dialog = std::make_unique<uitest::TestWindow>(
        uR"(<Window size="200,100"><VerticalLayout>
        <Text name="message" text="Saved"/><Button name="confirm" text="OK" bkcolor="#ffffffff"/></VerticalLayout></Window>)",
        u"TessalyUiDialog");
    const plat::HWND dialogHwnd = dialog->Open(hwnd);
    // Disabling the owner is what a modal dialog does to it. The expected events follow from that:
    // the main window loses enabled and sensitive, and the dialog is shown as modal.
    plat::EnableWindow(hwnd, false);
    Changed();
    const NodeId id = tree->IdOf(dialogHwnd);
    const std::string d = std::to_string(id), w = std::to_string(WindowId());
    ASSERT_NE(id, 0u);
    EXPECT_EQ(Info(id).role, Role::Dialog);
    EXPECT_EQ(Info(id).states & (state::kModal | state::kActive), state::kModal | state::kActive);
    // The main window is child 0 of the application, so the dialog is added at index 1. The old
    // window is deactivated before the new one is activated, so a reader never hears of two active
    // windows at once.
    const std::vector<std::string> opening = {"add 1[1] " + d,
                                              "window " + d + " create",
                                              "state " + w + " enabled off",
                                              "state " + w + " sensitive off",
                                              "window " + w + " deactivate",
                                              "state " + w + " active off",
                                              "window " + d + " activate",
                                              "state " + d + " active on"};
    EXPECT_EQ(bridge.events, opening);
    EXPECT_EQ(Outline(id), (std::vector<std::string>{"label 'Saved'", "push button 'OK'"}));

    // The owner is enabled before the dialog goes, the usual Win32 order, so that it can become
    // active again.
    plat::EnableWindow(hwnd, true);
    dialog.reset();
    Changed();
    // The destroy event comes while a reader still has the object; only then is it taken from the
    // application's children. The id was saved above, since the closed window can no longer be
    // asked for it.
    EXPECT_EQ(bridge.events.at(0), "window " + d + " destroy");
    EXPECT_EQ(bridge.events.at(1), "remove 1[1] " + d);
    NodeInfo gone;
    EXPECT_FALSE(tree->Describe(id, &gone));
}

TEST_F(AccessibleTreeTest, ExtentsAreOnTheScreen) {
    // Away from the origin, so that positions within the window and positions on the screen differ
    // and a missing offset would show.
    plat::MoveWindow(hwnd, 40, 30, 300, 560, true);
    Pump();
    tree->Refresh();
    const plat::RECT pos = uitest::TestWindowControlPos(hwnd, u"ok");
    const ScreenRect rc = tree->Extents(Id(u"ok"));
    // The control's position is relative to the window, so the window's 40 and 30 are added to it.
    // Width and height do not depend on where the window stands.
    EXPECT_EQ(rc.x, 40 + pos.left);
    EXPECT_EQ(rc.y, 30 + pos.top);
    EXPECT_EQ(rc.width, pos.right - pos.left);
    EXPECT_EQ(rc.height, pos.bottom - pos.top);
    const ScreenRect frame = tree->Extents(WindowId());
    EXPECT_EQ(frame.x, 40);
    EXPECT_EQ(frame.width, 300);
}

TEST_F(AccessibleTreeTest, ADeletedControlAnswersNoMore) {
    // The id is taken while the row exists. Afterwards only the id is used, because RemoveAt
    // without its second argument deletes the control and leaves the pointer dangling.
    const NodeId row = tree->Children(Id(u"rows")).at(0);
    ui::CControlUI* control = List()->GetItemAt(0);
    EXPECT_EQ(tree->IdOf(control), row);
    List()->RemoveAt(0);
    // Before the next refresh the row is still listed, but nothing reaches the control.
    EXPECT_FALSE(tree->DoAction(row, 0));
    Changed();
    NodeInfo gone;
    EXPECT_FALSE(tree->Describe(row, &gone));
    // Four rows less the one removed.
    EXPECT_EQ(tree->Children(Id(u"rows")).size(), 3u);
}

}  // namespace
