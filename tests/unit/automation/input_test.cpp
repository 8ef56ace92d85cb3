// Acting as a person would: clicks, dragging, typing, keys, pasting and closing, each
// through the input path and answered only after the window has handled it.

#include <string>

#include "automation_fixture.h"
#include "platform/window.h"

namespace automation_test {
namespace {

using nlohmann::json;
using ui::AutomationWindow;

class AutomationInputTest : public AutomationTest {};

TEST_F(AutomationInputTest, ClickRaisesClickAndIsHandledBeforeTheReply) {
    TestWindow window;
    ASSERT_NE(window.Open(), nullptr);
    // Slows the input down so that a reply sent before the click was handled would show: the Tree
    // request could then still read "idle".
    window.inputDelayMs = 20;
    window.onNotify = [&](ui::TNotifyUI& msg) {
        if (msg.sType == u"click") {
            window.Find(u"lab_status")->SetText(u"clicked");
        }
    };
    std::string status;
    Drive([&](ui::AutomationClient& client) {
        ASSERT_TRUE(client.Click("btn_ok"));
        status = TextOf(client.Tree(), "lab_status");
    });
    EXPECT_EQ(status, "clicked");
    EXPECT_EQ(window.clicks, std::vector<std::u16string>{u"btn_ok"});
}

// Each refusal has to name its reason, and none may leave a click behind. The list is 40 high with
// rows of 20, so rows 2 and 3 start out of view. btn_clipped runs from 14 to 40 in a box 20 high,
// which puts its middle, 27, below the box's edge. "row" exists twice, so index 2 is one too many.
TEST_F(AutomationInputTest, RefusesClicksAPersonCouldNotMake) {
    TestWindow window;
    ASSERT_NE(window.Open(), nullptr);
    struct Case {
        const char* control;
        int nth;
        const char* error;
    };
    const Case cases[] = {
        {"btn_off", 0, "is disabled"},
        {"btn_in_off", 0, "is disabled"},
        {"btn_hidden", 0, "is not visible"},
        {"btn_inner", 0, "is not visible"},
        {"btn_far", 0, "lies outside the window"},
        {"btn_row", 2, "is scrolled out of view in \"list_long\""},
        {"btn_row", 3, "is scrolled out of view in \"list_long\""},
        {"btn_clipped", 0, "is clipped by \"box_clip\""},
        {"btn_nowhere", 0, "no control named"},
        {"row", 2, "only 2 controls named"},
    };
    Drive([&](ui::AutomationClient& client) {
        for (const Case& c : cases) {
            ui::AutomationReply reply = client.Click(c.control, {}, c.nth);
            // Non-fatal checks let the remaining cases run after one has failed.
            EXPECT_FALSE(reply) << c.control;
            EXPECT_NE(reply.error.find(c.error), std::string::npos) << c.control << ": " << reply.error;
        }
    });
    EXPECT_TRUE(window.clicks.empty());
}

// The index counts from zero, so 1 means the second row, and the list then reports selection 1.
TEST_F(AutomationInputTest, ClickPicksTheNthOfControlsSharingAName) {
    TestWindow window;
    ASSERT_NE(window.Open(), nullptr);
    json list;
    Drive([&](ui::AutomationClient& client) {
        ASSERT_TRUE(client.Click("row", {}, 1));
        // FindControl returns a pointer into the reply's body, and the reply here is a temporary,
        // so the node is copied within the same statement.
        list = *ui::AutomationClient::FindControl(client.Tree().body, "list");
    });
    EXPECT_EQ(list["selection"], 1);
    EXPECT_EQ(list["children"][1]["selected"], true);
}

TEST_F(AutomationInputTest, WheelScrollsAListSoARowOutOfViewCanBeClicked) {
    TestWindow window;
    ASSERT_NE(window.Open(), nullptr);
    std::vector<std::u16string> clicked;
    window.onNotify = [&](ui::TNotifyUI& msg) {
        // The four buttons share the name btn_row, so they are told apart by their text.
        if (msg.sType == u"click") clicked.push_back(msg.pSender->GetText().str());
    };
    json before, after;
    Drive([&](ui::AutomationClient& client) {
        const json list = *ui::AutomationClient::FindControl(client.Tree().body, "list_long");
        const int x = list["x"].get<int>() + list["width"].get<int>() / 2;
        const int y = list["y"].get<int>() + list["height"].get<int>() / 2;
        // Row 3 begins 60 below the list's top while the list shows 40, so it cannot be clicked
        // yet.
        ASSERT_FALSE(client.Click("btn_row", {}, 3));
        before = *ui::AutomationClient::FindControl(client.Tree().body, "btn_row", 3);
        // Negative steps scroll down. The rows total 80 and the list shows 40, so the scroll range
        // is 40, and at its end row 3 is in full view with a height of 20.
        ASSERT_TRUE(client.Wheel(x, y, -2));
        after = *ui::AutomationClient::FindControl(client.Tree().body, "btn_row", 3);
        EXPECT_TRUE(client.Click("btn_row", {}, 3));
        // Back at the top the first row is clickable again and the last is not.
        ASSERT_TRUE(client.Wheel(x, y, 5));
        EXPECT_TRUE(client.Click("btn_row", {}, 0));
        EXPECT_FALSE(client.Click("btn_row", {}, 3));
        // A wheel request of zero steps is refused and not answered as a success that did nothing.
        EXPECT_FALSE(client.Wheel(x, y, 0));
    });
    EXPECT_EQ(before["visibleRect"]["height"], 0);
    EXPECT_EQ(after["visibleRect"]["height"], 20);
    // Just the two accepted clicks appear, in order; the refused ones for row 3 left no entry.
    EXPECT_EQ(clicked, (std::vector<std::u16string>{u"r3", u"r0"}));
}

// Drags from one pixel inside the left end to 40 pixels past the right end. The slider has to keep
// following the pointer outside its own rectangle, and its value stops at the maximum, 99.
TEST_F(AutomationInputTest, MouseDragMovesTheSlider) {
    TestWindow window;
    ASSERT_NE(window.Open(), nullptr);
    int changes = 0;
    // The comparison adds 1 for a matching notification and 0 for another.
    window.onNotify = [&](ui::TNotifyUI& msg) { changes += msg.sType == u"valuechanged"; };
    int value = 0;
    Drive([&](ui::AutomationClient& client) {
        const json slider = *ui::AutomationClient::FindControl(client.Tree().body, "slider");
        const int y = slider["y"].get<int>() + slider["height"].get<int>() / 2;
        const int left = slider["x"].get<int>() + 1;
        const int right = slider["x"].get<int>() + slider["width"].get<int>() - 1;
        ASSERT_TRUE(client.Mouse("down", left, y));
        ASSERT_TRUE(client.Mouse("move", (left + right) / 2, y));
        ASSERT_TRUE(client.Mouse("move", right + 40, y));
        ASSERT_TRUE(client.Mouse("up", right + 40, y));
        value = (*ui::AutomationClient::FindControl(client.Tree().body, "slider"))["value"].get<int>();
    });
    EXPECT_EQ(value, 99);
    EXPECT_GE(changes, 1);
}

TEST_F(AutomationInputTest, TypesSelectsDeletesAndPastesIntoTheFocusedEdit) {
    TestWindow window;
    ASSERT_NE(window.Open(), nullptr);
    std::string typed, cleared, pasted;
    json focus;
    Drive([&](ui::AutomationClient& client) {
        // Type, Key and Paste name no control, so the click has to give the edit the focus first.
        ASSERT_TRUE(client.Click("edit_name"));
        ASSERT_TRUE(client.Type("Zoë 指纹"));
        ui::AutomationReply tree = client.Tree();
        typed = TextOf(tree, "edit_name");
        focus = tree.body["focus"];
        ASSERT_TRUE(client.Key("ctrl+a"));
        // With everything selected by ctrl+a, a single backspace empties the edit.
        ASSERT_TRUE(client.Key("backspace"));
        cleared = TextOf(client.Tree(), "edit_name");
        ASSERT_TRUE(client.Paste("from the clipboard"));
        // Home puts the caret before the "f", shift+right selects that one letter and delete
        // removes it, which leaves "rom the clipboard".
        ASSERT_TRUE(client.Key("home"));
        ASSERT_TRUE(client.Key("shift+right"));
        ASSERT_TRUE(client.Key("delete"));
        pasted = TextOf(client.Tree(), "edit_name");
    });
    EXPECT_EQ(typed, "Zoë 指纹");
    EXPECT_EQ(focus, "edit_name");
    EXPECT_EQ(cleared, "");
    EXPECT_EQ(pasted, "rom the clipboard");
}

TEST_F(AutomationInputTest, KeysReachOnCharAsTheirCharacters) {
    TestWindow window;
    ASSERT_NE(window.Open(), nullptr);
    Drive([&](ui::AutomationClient& client) {
        for (const char* key : {"enter", "Tab", "ctrl+b", "left"}) {
            EXPECT_TRUE(client.Key(key)) << key;
        }
    });
    // Enter gives a carriage return and Tab, despite its capital, a tab. Ctrl+b gives 2, as b is
    // the second letter. The left arrow has no character and adds nothing.
    EXPECT_EQ(window.chars, std::u16string(u"\r\t\x02"));
}

TEST_F(AutomationInputTest, RejectsKeysItDoesNotKnow) {
    TestWindow window;
    ASSERT_NE(window.Open(), nullptr);
    Drive([&](ui::AutomationClient& client) {
        // Covers an empty name, a modifier with no key, an unknown modifier, a key beyond the
        // known ones, a known name with an extra letter, and modifiers alone. A rejected
        // combination must not deliver part of itself, so chars stays empty.
        for (const char* key : {"", "ctrl+", "hyper+a", "f13", "enterr", "ctrl+shift"}) {
            ui::AutomationReply reply = client.Key(key);
            EXPECT_FALSE(reply) << key;
            EXPECT_NE(reply.error.find("unknown"), std::string::npos) << key << ": " << reply.error;
        }
    });
    EXPECT_TRUE(window.chars.empty());
}

TEST_F(AutomationInputTest, CloseEndsTheWindow) {
    TestWindow window;
    ASSERT_NE(window.Open(), nullptr);
    json windows;
    Drive([&](ui::AutomationClient& client) {
        ASSERT_TRUE(client.Close(AutomationWindow::Class("AutomationTest")));
        // Asked on the same connection after the close, so this also shows that the connection
        // outlives the window it acted on.
        windows = client.Windows().body["windows"];
    });
    // Set on the UI thread by OnFinalMessage and read here after Drive has joined the client and
    // pumped once more.
    EXPECT_TRUE(window.destroyed);
    EXPECT_TRUE(windows.empty()) << windows.dump();
}

}  // namespace
}  // namespace automation_test
