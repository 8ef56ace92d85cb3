// Tab order, the focus ring and the keys that press what has the focus.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ui/DialogBuilder.h"
#include "ui/List.h"
#include "ui/PaintManager.h"
#include "platform/utf8.h"
#include "ui_test_support.h"

namespace {

using uitest::CountNotes;
using uitest::TestWindow;

// Stops of every kind, controls that are no stop, and a panel laid over another.
constexpr char16_t kLayout[] =
    uR"(<Window size="300,420">
  <Font id="0" name="微软雅黑" size="12" default="true"/>
  <VerticalLayout name="root" bkcolor="#FFFFFFFF" inset="10,10,10,10" childpadding="4">
    <Label name="title" height="24" text="Keys"/>
    <HorizontalLayout height="30" childpadding="4">
      <Button name="btn_first" width="80" text="First" bkcolor="#FFE0E0E0"/>
      <Button name="btn_hidden" width="40" text="H" visible="false"/>
      <Button name="btn_disabled" width="40" text="D" enabled="false"/>
      <Button name="btn_nokeys" width="40" text="K" keyboard="false"/>
      <Button name="btn_link" width="60" text="Link" textcolor="#FF0000FF"/>
    </HorizontalLayout>
    <RichEdit name="edit" height="30" textpadding="8,0,8,0" bordercolor="#FF808080" bordersize="1"/>
    <Label name="lab_between" height="20" text="between"/>
    <Container name="stack" height="40">
      <HorizontalLayout name="under"><Button name="btn_under" text="Under"/></HorizontalLayout>
      <HorizontalLayout name="over" bkcolor="#FFEEEEEE"><Button name="btn_over" text="Over"/></HorizontalLayout>
    </Container>
    <List name="list" height="60" header="hidden" vscrollbar="true"/>
    <Button name="btn_last" height="30" text="Last"/>
  </VerticalLayout>
</Window>)";

// Rows are 24 high, so five need 120 in a list only 60 high; the scrolling test relies on the last
// one starting out of view. Row names append one character counted up from '1', so more than nine
// rows would run past the digits.
constexpr int kRows = 5;

// Each test gets its own window built from kLayout, with a list already filled and laid out. A
// failed ASSERT in SetUp skips the test body, though TearDown still runs.
class KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(window.Open(), nullptr);
        list = static_cast<ui::CListUI*>(window.Find(u"list"));
        ui::CDialogBuilder builder;
        // The builder has no markup on the first pass, so it reads test/item.xml; later passes
        // build further rows from the markup it already holds.
        for (int i = 0; i < kRows; ++i) {
            ui::CControlUI* row = builder.GetMarkup()->IsValid()
                                      ? builder.Create(nullptr, &window.Manager())
                                      : builder.Create(u"test/item.xml", nullptr, nullptr, &window.Manager());
            ASSERT_NE(row, nullptr);
            // Names count from 1 while indexes count from 0: Row(0) is "row1" and Row(4) is
            // "row5".
            row->SetName((u"row" + std::u16string(1, static_cast<char16_t>(u'1' + i))).c_str());
            ASSERT_TRUE(list->Add(row));
        }
        // Tests read positions straight after SetUp, so the added rows must be laid out here.
        window.Manager().UpdateLayout();
    }
    void TearDown() override {
        // The handle is checked because the window may not exist, either because opening failed or
        // because a test closed it.
        if (plat::IsWindow(window.GetHWND())) plat::DestroyWindow(window.GetHWND());
    }

    ui::CControlUI* Row(int i) { return list->GetItemAt(i); }
    // The search starts at the row because the button has the same name in every row; a search of
    // the whole window could not tell them apart.
    ui::CControlUI* More(int i) { return static_cast<ui::CContainerUI*>(Row(i))->FindSubControl(u"btn_item_more"); }
    // Rows are named; their buttons are told apart by the row.
    std::string Describe(const ui::CControlUI* c) {
        if (!c) return "(none)";
        // The button lies three levels below its row, so three GetParent calls reach the named
        // row: the button in Row(0) becomes "more of row1". A change in the nesting of
        // test/item.xml has to be followed here.
        if (c->GetName() == u"btn_item_more")
            return "more of " + plat::ToUtf8Replacing(c->GetParent()->GetParent()->GetParent()->GetName().str());
        return plat::ToUtf8Replacing(c->GetName().str());
    }
    // Lists the 15 stops: four above the list, two for each of the five rows and btn_last. Left
    // out are the labels, the hidden and disabled buttons, the one with keyboard="false", and
    // btn_under, which lies beneath the "over" panel.
    std::vector<std::string> Expected() {
        std::vector<std::string> order = {"btn_first", "btn_link", "edit", "btn_over"};
        for (int i = 0; i < kRows; ++i) {
            order.push_back(Describe(Row(i)));
            order.push_back(Describe(More(i)));
        }
        order.push_back("btn_last");
        return order;
    }
    std::string Focus() { return Describe(window.Manager().GetFocus()); }
    // Sends a whole key stroke, then pumps so that its effects are in place before the caller
    // checks them. The repeat flag goes with the key down only, marking it as a key that was
    // already held.
    void Press(plat::WPARAM vk, bool repeat) {
        plat::InjectKey(window.GetHWND(), vk, true, 0, repeat);
        plat::InjectKey(window.GetHWND(), vk, false);
        uitest::Pump();
    }

    TestWindow window{kLayout};
    ui::CListUI* list = nullptr;
};

TEST_F(KeyboardTest, TabVisitsButtonsLinksFieldsAndRowsInLayoutOrderAndWraps) {
    const std::vector<std::string> order = Expected();
    std::vector<std::string> forward, backward;
    // One press more than there are stops: the sixteenth Tab has to land on the first stop again.
    // Nothing has the focus at the start, so the first Tab must reach btn_first.
    for (size_t i = 0; i <= order.size(); ++i) {
        window.Key(plat::VK_TAB);
        forward.push_back(Focus());
    }
    // The backward run also starts without a focus, so its first Shift+Tab has to pick the last
    // stop.
    window.Manager().SetFocus(nullptr);
    for (size_t i = 0; i <= order.size(); ++i) {
        window.Key(plat::VK_TAB, plat::MOD_SHIFT);
        backward.push_back(Focus());
    }
    std::vector<std::string> wrapped = order;
    wrapped.push_back(order.front());
    EXPECT_EQ(forward, wrapped);
    // Backward the order is btn_last, the button of row5, row5 and so on up to btn_first, then
    // btn_last again for the wrap.
    std::vector<std::string> reversed(order.rbegin(), order.rend());
    reversed.push_back(order.back());
    EXPECT_EQ(backward, reversed);
}

TEST_F(KeyboardTest, FromAControlThatIsNoStopTabGoesOnFromWhereItLies) {
    // The label lab_between sits between the edit field and the stacked panels, so each direction
    // has a neighbour to find. The title comes before every stop, so Shift+Tab from it has to wrap
    // round to btn_last.
    const struct {
        const char16_t* focused;
        uint32_t modifiers;
        const char* next;
    } cases[] = {
        {u"lab_between", 0, "btn_over"},
        {u"lab_between", plat::MOD_SHIFT, "edit"},
        {u"title", 0, "btn_first"},
        {u"title", plat::MOD_SHIFT, "btn_last"},
    };
    for (const auto& c : cases) {
        // Code can focus a label even though Tab does not stop there, which is how this starting
        // point comes about.
        window.Find(c.focused)->SetFocus();
        window.Key(plat::VK_TAB, c.modifiers);
        EXPECT_EQ(Focus(), c.next) << plat::ToUtf8Replacing(c.focused) << (c.modifiers ? " Shift+Tab" : " Tab");
    }
}

TEST_F(KeyboardTest, TabScrollsTheListToTheStopItReaches) {
    // The list's own rectangle stays put while its rows scroll, so one copy serves for all the
    // checks.
    const plat::RECT shown = list->GetPos();
    // The layout is updated first so that the control's rectangle reflects the current scroll
    // position. Only top and bottom are compared, and the control must lie wholly inside the list.
    auto inView = [&](ui::CControlUI* c) {
        window.Manager().UpdateLayout();
        const plat::RECT& rc = c->GetPos();
        return rc.top >= shown.top && rc.bottom <= shown.bottom;
    };
    // Without this check the test could pass with no scrolling at all.
    ASSERT_FALSE(inView(More(kRows - 1)));
    window.Find(u"btn_last")->SetFocus();
    // Going backward, the button of the last row comes before the row itself, so it is the first
    // stop met from btn_last.
    window.Key(plat::VK_TAB, plat::MOD_SHIFT);
    EXPECT_EQ(Focus(), Describe(More(kRows - 1)));
    EXPECT_GT(list->GetScrollPos(), 0);
    EXPECT_TRUE(inView(More(kRows - 1)));
    // Now from the other side: Tab from btn_over enters the list at its first row, which must
    // bring the scroll position all the way back to 0.
    window.Find(u"btn_over")->SetFocus();
    window.Key(plat::VK_TAB);
    EXPECT_EQ(Focus(), Describe(Row(0)));
    EXPECT_EQ(list->GetScrollPos(), 0);
}

TEST_F(KeyboardTest, EnterAndSpacePressTheFocusedButtonOnceAndSelectTheFocusedRow) {
    // The clicks column serves both halves of the loop: 1 means one click on the button, and also
    // row index 1 selected with one itemselect; 0 means neither happens.
    const struct {
        const char* what;
        plat::WPARAM vk;
        bool repeat;
        int clicks;
    } cases[] = {
        {"Enter", plat::VK_RETURN, false, 1},
        {"Space", plat::VK_SPACE, false, 1},
        // A key held since before (the press that opened a dialog) acts no further.
        {"Enter repeating", plat::VK_RETURN, true, 0},
        {"Space repeating", plat::VK_SPACE, true, 0},
        {"a letter", 'A', false, 0},
    };
    for (const auto& c : cases) {
        window.notes.clear();
        window.Find(u"btn_first")->SetFocus();
        Press(c.vk, c.repeat);
        EXPECT_EQ(CountNotes(window, u"click", u"btn_first"), c.clicks) << c.what << " on a button";

        // Drops the selection left by the previous case, so that a key that does nothing shows as
        // -1. The notes were cleared before this, so the count below also requires that dropping a
        // selection sends no itemselect.
        list->SelectItem(-1);
        Row(1)->SetFocus();
        Press(c.vk, c.repeat);
        EXPECT_EQ(list->GetCurSel(), c.clicks ? 1 : -1) << c.what << " on a row";
        EXPECT_EQ(CountNotes(window, u"itemselect", u"list"), c.clicks) << c.what << " on a row";
    }
    // A button in a row is pressed on its own; the row stays as it was.
    list->SelectItem(-1);
    window.notes.clear();
    // Counting goes by name and all rows share this one, so a count of 1 also rules out a click
    // from another row's button.
    More(2)->SetFocus();
    Press(plat::VK_RETURN, false);
    EXPECT_EQ(CountNotes(window, u"click", u"btn_item_more"), 1);
    EXPECT_EQ(list->GetCurSel(), -1);
}

TEST_F(KeyboardTest, TheCharacterOfTheKeyThatPressedAButtonActsNoFurther) {
    // A handler that puts the focus into a field, as a form's button does when it finds
    // the field empty: the key's character must not reach the window or the field too.
    ui::CControlUI* edit = window.Find(u"edit");
    // The focus moves while the key down is still being handled, so the key's character arrives
    // when the edit field already has the focus.
    window.onNotify = [&](ui::TNotifyUI& msg) {
        if (msg.sType == u"click" && msg.pSender->GetName() == u"btn_first") edit->SetFocus();
    };
    const struct {
        const char* what;
        plat::WPARAM vk;
        std::u16string text;  // what the display sends after the key, as it does for Space
    } cases[] = {
        {"Enter", plat::VK_RETURN, u""},
        {"Space", plat::VK_SPACE, u" "},
    };
    for (const auto& c : cases) {
        window.notes.clear();
        window.chars.clear();
        // The previous case leaves "x " in the field, which would hide whether this key added
        // anything.
        edit->SetText(u"");
        window.Find(u"btn_first")->SetFocus();
        // The steps of Press are written out because the text has to arrive between key down and
        // key up, with nothing pumped until all of it is queued.
        plat::InjectKey(window.GetHWND(), c.vk, true);
        if (!c.text.empty()) plat::InjectText(window.GetHWND(), c.text);
        plat::InjectKey(window.GetHWND(), c.vk, false);
        uitest::Pump();
        EXPECT_EQ(CountNotes(window, u"click", u"btn_first"), 1) << c.what;
        EXPECT_EQ(window.Manager().GetFocus(), edit) << c.what;
        EXPECT_TRUE(window.chars.empty()) << c.what << ": the window got " << plat::ToUtf8Replacing(window.chars);
        EXPECT_EQ(edit->GetText(), u"") << c.what;
        // What is typed next reaches both again.
        window.Type(u"x ");
        // The typed text ends in a space on purpose: after Space pressed the button, a later space
        // must still get through.
        EXPECT_EQ(window.chars, u"x ") << c.what;
        EXPECT_EQ(edit->GetText(), u"x ") << c.what;
    }
}

// Pixels of the frame inside the control's rectangle that differ from another frame.
int Differing(const uitest::Frame& a, const uitest::Frame& b, const plat::RECT& rc) {
    // Right and bottom are exclusive, and each differing pixel adds 1, so a result equal to the
    // rectangle's area means that every pixel changed.
    int n = 0;
    for (int y = rc.top; y < rc.bottom; ++y) {
        for (int x = rc.left; x < rc.right; ++x) n += a.At(x, y) != b.At(x, y);
    }
    return n;
}

TEST_F(KeyboardTest, TheFocusRingShowsForKeyboardAndCodeFocusNotForAPress) {
    ui::CControlUI* first = window.Find(u"btn_first");
    const plat::RECT rc = first->GetPos();
    // The ring's outer column, short of its rounded corners.
    const plat::RECT edge{rc.left, rc.top + 3, rc.left + 1, rc.bottom - 3};
    // A click leaves the pointer over the button, whose hover look could be taken for a ring.
    // Moving it to the far corner makes the frames comparable.
    auto away = [&] {
        plat::InjectMouseMove(window.GetHWND(), 290, 410);
        uitest::Pump();
    };
    away();
    // The reference for all later comparisons: nothing focused and the pointer away from the
    // controls.
    const uitest::Frame plain = uitest::RenderWindow(window.GetHWND());

    const struct {
        const char* how;
        std::function<void()> focus;
        bool ring;
    } cases[] = {
        {"Tab", [&] { window.Key(plat::VK_TAB); }, true},
        {"code", [&] { first->SetFocus(); }, true},
        {"a press", [&] { window.Click(u"btn_first"); }, false},
        // The ring comes back for the same control when the keyboard moves there again.
        {"a press, then Shift+Tab and Tab",
         [&] {
             window.Click(u"btn_first");
             // From btn_first, Shift+Tab wraps to btn_last and Tab wraps back, so the focus really
             // leaves the button and returns by keyboard.
             window.Key(plat::VK_TAB, plat::MOD_SHIFT);
             window.Key(plat::VK_TAB);
         },
         true},
    };
    for (const auto& c : cases) {
        // Each case starts without a focus; the Tab case reaches btn_first only from there.
        window.Manager().SetFocus(nullptr);
        c.focus();
        away();
        ASSERT_EQ(window.Manager().GetFocus(), first) << c.how;
        const uitest::Frame frame = uitest::RenderWindow(window.GetHWND());
        // With a ring, every pixel of the one-pixel column must change, so the count equals its
        // height. Without one, the whole button must match the plain frame, not just its edge.
        if (c.ring) {
            EXPECT_EQ(Differing(frame, plain, edge), edge.bottom - edge.top) << c.how << ": no ring all along the edge";
        } else {
            EXPECT_EQ(Differing(frame, plain, rc), 0) << c.how << ": the pressed button looks focused";
        }
    }

    // Leaving takes the ring along; a field shows its caret instead of one.
    ui::CControlUI* edit = window.Find(u"edit");
    const plat::RECT field = edit->GetPos();
    const plat::RECT fieldEdge{field.left, field.top, field.left + 3, field.bottom};
    first->SetFocus();
    // Two Tabs are needed, as btn_link lies between btn_first and the field.
    window.Key(plat::VK_TAB);
    window.Key(plat::VK_TAB);
    ASSERT_EQ(window.Manager().GetFocus(), edit);
    const uitest::Frame onField = uitest::RenderWindow(window.GetHWND());
    EXPECT_EQ(Differing(onField, plain, rc), 0);
    // The strip is 3 pixels wide and the field's text starts 8 pixels in, so the caret stays
    // outside it and only a ring could change it.
    EXPECT_EQ(Differing(onField, plain, fieldEdge), 0);

    // A row shows the ring over its own controls.
    Row(0)->SetFocus();
    const uitest::Frame onRow = uitest::RenderWindow(window.GetHWND());
    const plat::RECT row = Row(0)->GetPos();
    // Checks the row's top line, leaving out 3 pixels at either end for the rounded corners; hence
    // the width less 6.
    EXPECT_EQ(Differing(onRow, plain, plat::RECT{row.left + 3, row.top, row.right - 3, row.top + 1}),
              row.right - row.left - 6);
}

}  // namespace
