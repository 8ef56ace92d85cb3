/*
 * Builds list rows at run time inside an open test window, then clicks, selects, resizes, scrolls
 * and removes them. Each test begins with Fill, which empties the list, adds numbered rows and
 * updates the layout so that positions can be read. After that it drives the list by injected
 * input or direct calls and reads back the selection, the geometry and the notifications the
 * window recorded. The list pointer comes from the window opened in SetUp and is of use only while
 * that window lives.
 */
#include <gtest/gtest.h>

#include "ui/DialogBuilder.h"
#include "ui/List.h"
#include "ui_test_support.h"

namespace {

using uitest::CountNotes;
using uitest::TestWindow;

class ListTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(window.Open(), nullptr);
        list = static_cast<ui::CListUI*>(window.Find(u"list"));
        ASSERT_NE(list, nullptr);
    }
    void TearDown() override {
        // TearDown also runs after a failed assertion in SetUp, and a test may end without its
        // window, so the handle is checked first.
        if (plat::IsWindow(window.GetHWND())) plat::DestroyWindow(window.GetHWND());
    }
    // Rows as the product builds them: from the item layout, named and tagged with an id.
    void Fill(int count) {
        list->RemoveAll();
        ui::CDialogBuilder builder;
        for (int i = 0; i < count; ++i) {
            // The layout file is named for the first row only. Later rows come from the markup the
            // builder then holds, which is why one builder serves the whole loop.
            ui::CControlUI* row = builder.GetMarkup()->IsValid()
                                      ? builder.Create(nullptr, &window.Manager())
                                      : builder.Create(u"test/item.xml", nullptr, nullptr, &window.Manager());
            ASSERT_NE(row, nullptr);
            // The id is one character: row 0 gets "1" and row 2 gets "3". It stays a digit for up
            // to nine rows.
            std::u16string id(1, static_cast<char16_t>(u'1' + i));
            row->SetName(id.c_str());
            ASSERT_TRUE(list->Add(row));
            // Sub reaches the row through the list, so the row must have been added before its
            // parts are filled in.
            Sub(i, u"lab_item")->SetText((u"Finger " + id).c_str());
            Sub(i, u"btn_item_more")->SetUserData(id.c_str());
        }
        window.Manager().UpdateLayout();
    }
    // Searches inside one row, because the same control names repeat in every row. The row must
    // exist: GetItemAt gives null past the end.
    ui::CControlUI* Sub(int row, const char16_t* name) {
        return static_cast<ui::CContainerUI*>(list->GetItemAt(row))->FindSubControl(name);
    }
    TestWindow window;
    ui::CListUI* list = nullptr;
};

TEST_F(ListTest, RowsBuiltAtRunTimeAreCountedAndFound) {
    Fill(3);
    EXPECT_EQ(list->GetCount(), 3);
    EXPECT_EQ(list->GetItemAt(1)->GetName(), u"2");
    EXPECT_EQ(list->GetItemAt(3), nullptr);
    EXPECT_EQ(Sub(2, u"lab_item")->GetText(), u"Finger 3");
    // The first row of that name in the window is the first row's.
    EXPECT_EQ(window.Find(u"btn_item_more"), Sub(0, u"btn_item_more"));
    EXPECT_EQ(list->GetItemAt(0)->GetPos().top, list->GetPos().top);
    EXPECT_EQ(list->GetItemAt(1)->GetPos().top, list->GetPos().top + 24);
}

TEST_F(ListTest, ClickingARowSelectsItAndNotifiesTheList) {
    Fill(2);
    const plat::RECT rc = Sub(1, u"lab_item")->GetPos();
    // The click lands on the label, and the selection has to reach the row that holds it.
    window.ClickAt(rc.left + 10, (rc.top + rc.bottom) / 2);
    EXPECT_EQ(list->GetCurSel(), 1);
    EXPECT_EQ(CountNotes(window, u"itemselect", u"list"), 1);
    // Again on the same row: no change, no notification.
    window.ClickAt(rc.left + 10, (rc.top + rc.bottom) / 2);
    EXPECT_EQ(CountNotes(window, u"itemselect", u"list"), 1);
    // A button inside a row clicks and does not select.
    window.Click(u"btn_item_more");
    EXPECT_EQ(CountNotes(window, u"click", u"btn_item_more"), 1);
    // The button found by name is the first row's, so a click that also selected would have moved
    // the selection from 1 to 0.
    EXPECT_EQ(list->GetCurSel(), 1);
}

TEST_F(ListTest, SelectionByCodeAndItsBounds) {
    Fill(3);
    EXPECT_TRUE(list->SelectItem(2, true));
    EXPECT_EQ(list->GetCurSel(), 2);
    EXPECT_TRUE(list->GetItemAt(2)->IsFocused());
    // -1 returns false like an index past the end, yet it also clears the selection.
    EXPECT_FALSE(list->SelectItem(-1, false));
    EXPECT_EQ(list->GetCurSel(), -1);
    EXPECT_FALSE(list->SelectItem(7));
    // The one notification is from selecting row 2; neither the clearing nor the refused index 7
    // adds another.
    EXPECT_EQ(CountNotes(window, u"itemselect", u"list"), 1);
}

TEST_F(ListTest, TheSelectedRowOpensByItsHeightAttribute) {
    Fill(3);
    // What the product does on "itemselect": selected row 48 high with its bottom part shown.
    window.onNotify = [&](ui::TNotifyUI& msg) {
        if (msg.sType != u"itemselect") return;
        for (int i = 0; i < list->GetCount(); ++i) {
            bool selected = i == list->GetCurSel();
            list->GetItemAt(i)->SetAttribute(u"height", selected ? u"48" : u"24");
            Sub(i, u"item_bottom")->SetVisible(selected);
        }
    };
    list->SelectItem(1, true);
    // New heights move the rows at the next layout. No messages are pumped in between, so the
    // handler must have run by the time SelectItem returns.
    window.Manager().UpdateLayout();
    const int top = list->GetPos().top;
    // Top and bottom of each row: 24 closed, 48 open, 24 closed. The open middle row pushes the
    // last one down from top + 48 to top + 72.
    const int expected[][2] = {{top, top + 24}, {top + 24, top + 72}, {top + 72, top + 96}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list->GetItemAt(i)->GetPos().top, expected[i][0]) << i;
        EXPECT_EQ(list->GetItemAt(i)->GetPos().bottom, expected[i][1]) << i;
        EXPECT_EQ(Sub(i, u"item_bottom")->IsVisible(), i == 1) << i;
    }
    // 96 pixels of rows in a list 64 high: it scrolls.
    EXPECT_EQ(list->GetScrollRange(), 96 - 64);
    // 100 is past the range of 32, so the position must stop at 32: the rows' end at 96 then meets
    // the list's bottom at 64.
    list->SetScrollPos(100);
    window.Manager().UpdateLayout();
    EXPECT_EQ(list->GetItemAt(2)->GetPos().bottom, list->GetPos().bottom);
}

TEST_F(ListTest, TheWheelScrollsAListThatOverflows) {
    Fill(5);  // 120 pixels of rows in 64
    const plat::RECT rc = Sub(0, u"lab_item")->GetPos();
    plat::InjectMouseWheel(window.GetHWND(), rc.left + 5, rc.top + 5, -1);
    uitest::Pump();
    EXPECT_GT(list->GetScrollPos(), 0);
    // Five notches back are more than the one notch down, so the position has to stop at 0 instead
    // of going negative.
    plat::InjectMouseWheel(window.GetHWND(), rc.left + 5, rc.top + 5, 5);
    uitest::Pump();
    EXPECT_EQ(list->GetScrollPos(), 0);
}

TEST_F(ListTest, ARowMayBeRemovedFromItsOwnButtonsClick) {
    Fill(3);
    // The sender's own row is removed while its click is still being handled, so the toolkit must
    // cope with the sender leaving the list in the middle of its notification.
    window.onNotify = [&](ui::TNotifyUI& msg) {
        if (msg.sType == u"click" && msg.pSender->GetName() == u"btn_item_more") {
            // Rebuilding the list from the click of one of its rows, as a refill does.
            list->RemoveAll();
        }
    };
    window.Click(u"btn_item_more");
    EXPECT_EQ(list->GetCount(), 0);
    // The handler is still installed, so the second round shows that a refilled list takes clicks
    // and can be emptied again.
    Fill(2);
    window.Click(u"btn_item_more");
    EXPECT_EQ(list->GetCount(), 0);
    EXPECT_EQ(CountNotes(window, u"click", u"btn_item_more"), 2);
}

}  // namespace
