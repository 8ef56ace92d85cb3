// The controls the main window looks up by name, in both languages: present, of the kind
// the code casts them to, in the area its page model expects, in their initial state.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "platform/utf8.h"
#include "skin_window.h"
#include "ui/List.h"
#include "ui/Progress.h"
#include "ui/RichEdit.h"

namespace {

using skintest::LayoutWindow;

// One line of the tables below, read by ExpectControls. The kind is compared with the control's
// class name, and the area may be any ancestor, not just the direct parent. A null area leaves the
// place unchecked.
struct Expected {
    const char16_t* name;
    const char16_t* kind;
    const char16_t* area;  // "white", "green" or null: where the page model looks for it
};

// The names are chained by area: btn_zhuce is looked for in zhuce, and zhuce in turn in white. So
// a page moved to the other area is reported once, at the page itself, and not again for each
// control on it.
const Expected kMainControls[] = {
    {u"main", u"VerticalLayoutUI", nullptr},
    {u"white", u"VerticalLayoutUI", u"main"},
    {u"green", u"VerticalLayoutUI", u"main"},
    {u"minbtn", u"ButtonUI", nullptr},
    {u"closebtn", u"ButtonUI", nullptr},
    {u"zhuce", u"VerticalLayoutUI", u"white"},
    {u"setpasswd", u"VerticalLayoutUI", u"white"},
    {u"setname", u"VerticalLayoutUI", u"white"},
    {u"setzhiwen", u"VerticalLayoutUI", u"white"},
    {u"checkzhiwen", u"VerticalLayoutUI", u"white"},
    {u"checkpasswd", u"VerticalLayoutUI", u"white"},
    {u"modifypasswd", u"VerticalLayoutUI", u"white"},
    {u"operator_zhiwen", u"VerticalLayoutUI", u"green"},
    {u"operator_udisk", u"VerticalLayoutUI", u"green"},
    {u"zhuce_title", u"LabelUI", u"zhuce"},
    {u"btn_zhuce", u"ButtonUI", u"zhuce"},
    {u"edit_1_setpasswd", u"RichEditUI", u"setpasswd"},
    {u"edit_2_setpasswd", u"RichEditUI", u"setpasswd"},
    {u"btn_setpasswd", u"ButtonUI", u"setpasswd"},
    {u"edit_setname", u"RichEditUI", u"setname"},
    {u"btn_setname", u"ButtonUI", u"setname"},
    {u"btn_backmanager", u"ButtonUI", u"setname"},
    {u"lab_addzhiwen_img", u"LabelUI", u"setzhiwen"},
    {u"lab_addzhiwen", u"LabelUI", u"setzhiwen"},
    {u"btn_setzhiwen", u"ButtonUI", u"setzhiwen"},
    {u"lab_checkzhiwen", u"LabelUI", u"checkzhiwen"},
    {u"lab_checkzhiwentext", u"LabelUI", u"checkzhiwen"},
    {u"btn_checkzhiwen", u"ButtonUI", u"checkzhiwen"},
    {u"btn_Version", u"ButtonUI", u"checkzhiwen"},
    {u"edit_checkpasswd", u"RichEditUI", u"checkpasswd"},
    {u"btn_checkpasswd", u"ButtonUI", u"checkpasswd"},
    {u"btn_lost_passwd", u"ButtonUI", u"checkpasswd"},
    {u"btn_checkpasswd_changed", u"ButtonUI", u"checkpasswd"},
    {u"lab_checkzhiwen_", u"LabelUI", u"modifypasswd"},
    {u"edit_1_modifypasswd", u"RichEditUI", u"modifypasswd"},
    {u"edit_2_modifypasswd", u"RichEditUI", u"modifypasswd"},
    {u"btn_modifypasswd", u"ButtonUI", u"modifypasswd"},
    {u"btn_modifypasswd_return", u"ButtonUI", u"modifypasswd"},
    {u"btn_zhiwen_operator", u"ButtonUI", u"green"},
    {u"btn_udisk_operator", u"ButtonUI", u"green"},
    {u"list_zhiwen", u"ListUI", u"operator_zhiwen"},
    {u"btn_add_zhiwen", u"ButtonUI", u"operator_zhiwen"},
    {u"lab_Version", u"LabelUI", u"operator_zhiwen"},
    {u"lab_total_disk", u"LabelUI", u"operator_udisk"},
    {u"slider_operator_size", u"SliderUI", u"operator_udisk"},
    {u"lab_pub_disk", u"LabelUI", u"operator_udisk"},
    {u"lab_pir_disk", u"LabelUI", u"operator_udisk"},
    {u"btn_operator_udisk", u"ButtonUI", u"operator_udisk"},
};

// Checked for each row by itself, as every row carries the same set of names.
const Expected kRowControls[] = {
    {u"vl_main", u"VerticalLayoutUI", nullptr},          {u"hl_top", u"HorizontalLayoutUI", u"vl_main"},
    {u"hl_bottom", u"HorizontalLayoutUI", u"vl_main"},   {u"vl_name", u"VerticalLayoutUI", u"hl_top"},
    {u"lab_listitem_name", u"LabelUI", u"vl_name"},      {u"btn_listitem_more", u"ButtonUI", u"hl_top"},
    {u"btn_listitem_delete", u"ButtonUI", u"hl_bottom"}, {u"btn_listitem_delete_txt", u"ButtonUI", u"hl_bottom"},
    {u"btn_listitem_rename", u"ButtonUI", u"hl_bottom"}, {u"btn_listitem_rename_txt", u"ButtonUI", u"hl_bottom"},
};

std::string Utf8(const std::u16string& s) { return plat::ToUtf8Replacing(s); }

// The climb starts at the parent, so a control never counts as being inside itself, even when it
// bears the name asked for.
bool Inside(const ui::CControlUI* control, const std::u16string& ancestor) {
    for (const ui::CControlUI* p = control->GetParent(); p; p = p->GetParent()) {
        if (p->GetName() == ancestor) return true;
    }
    return false;
}

// Visits a control before its children and takes in the hidden ones too, as visibility isn't
// asked.
void ForEachControl(const ui::CControlUI* control, const std::function<void(const ui::CControlUI*)>& visit) {
    visit(control);
    for (int i = 0; i < control->GetChildCount(); ++i) ForEachControl(control->GetChildAt(i), visit);
}

// (name, class) of every named control, counted.
std::map<std::pair<std::u16string, std::u16string>, int> NamedControls(const ui::CControlUI* root) {
    std::map<std::pair<std::u16string, std::u16string>, int> named;
    // The class is part of the key, so the same name on another kind of control makes a separate
    // entry. Controls without a name are left out, and a name used twice with one class is counted
    // as 2.
    ForEachControl(root, [&](const ui::CControlUI* c) {
        if (!c->GetName().IsEmpty()) ++named[{c->GetName().str(), c->GetClass()}];
    });
    return named;
}

// Takes the root of a window or a single row, and looks up each entry of the table from there. A
// missing control ends this function, not the calling test, so later entries of the table go
// unchecked while the caller carries on. A wrong kind or place is recorded without stopping.
void ExpectControls(ui::CControlUI* root, const Expected* begin, const Expected* end, const char* language) {
    for (const Expected* e = begin; e != end; ++e) {
        SCOPED_TRACE(std::string(language) + " " + Utf8(e->name));
        ui::CControlUI* c = ui::FindControlByName(root, e->name, true);
        ASSERT_NE(c, nullptr) << "missing";
        // Both sides are turned into UTF-8 so that a failure prints them as readable text.
        EXPECT_EQ(Utf8(c->GetClass()), Utf8(e->kind));
        if (e->area) {
            EXPECT_TRUE(Inside(c, e->area)) << "not inside " << Utf8(e->area);
        }
    }
}

class MainLayout : public ::testing::TestWithParam<skintest::Language> {};

// Checks the table, and then the reverse for one family of names: nothing in the main layout may
// begin with the prefix of the row buttons.
TEST_P(MainLayout, NamedControlsExistWithTheirKindsAndPlaces) {
    const skintest::Language& language = GetParam();
    LayoutWindow window(language.mainLayout);
    ASSERT_TRUE(window.Open());
    ASSERT_NE(window.Manager().GetRoot(), nullptr);
    ExpectControls(window.Manager().GetRoot(), std::begin(kMainControls), std::end(kMainControls), language.name);
    // Anything else named like a row button would be sent to the row handler.
    ForEachControl(window.Manager().GetRoot(), [&](const ui::CControlUI* c) {
        // With the search limited to position 0, the result is 0 only for a name that begins with
        // the prefix. A name that has it further on gives npos and passes.
        EXPECT_NE(c->GetName().str().rfind(u"btn_listitem_", 0), 0u) << Utf8(c->GetName().str());
    });
}

// Pins the state a freshly loaded layout is in before any page is switched: window measures, open
// area, kinds of fields, slider and list.
TEST_P(MainLayout, StartsOnTheManagementAreaWithEveryPageClosed) {
    const skintest::Language& language = GetParam();
    LayoutWindow window(language.mainLayout);
    ASSERT_TRUE(window.Open());
    // Shows that the layout was built. The lookups further down are used without a null check and
    // rely on the controls tested by NamedControlsExistWithTheirKindsAndPlaces.
    ASSERT_NE(window.Find(u"operator_udisk"), nullptr);
    ui::CPaintManagerUI& m = window.Manager();
    EXPECT_EQ(m.GetInitSize().cx, 420);
    EXPECT_EQ(m.GetInitSize().cy, 460);
    EXPECT_EQ(m.GetCaptionRect().bottom, 80);
    EXPECT_EQ(m.GetRoundCorner().cx, 5);
    EXPECT_EQ(m.GetShadowMargin(), 6);
    EXPECT_EQ(Utf8(m.GetShadowImage().str()), "shadow.png");

    EXPECT_FALSE(window.Find(u"white")->IsVisible());
    EXPECT_TRUE(window.Find(u"green")->IsVisible());
    EXPECT_TRUE(window.Find(u"operator_zhiwen")->IsVisible());
    // Asks for the page's own flag. Of the two sub-pages of green, operator_zhiwen is the one open
    // at the start.
    EXPECT_FALSE(window.Find(u"operator_udisk")->IsSelfVisible());
    for (const char16_t* page :
         {u"zhuce", u"setpasswd", u"setname", u"setzhiwen", u"checkzhiwen", u"checkpasswd", u"modifypasswd"}) {
        // The own flag is asked because white is closed as well: a page left open inside it would
        // come to light only once white is shown.
        EXPECT_FALSE(window.Find(page)->IsSelfVisible()) << Utf8(page);
    }

    // Of the six fields only the one for the name shows what is typed; each of them, that one
    // included, has to carry a tip.
    const std::map<std::u16string, bool> passwordFields = {
        {u"edit_1_setpasswd", true},    {u"edit_2_setpasswd", true},    {u"edit_checkpasswd", true},
        {u"edit_1_modifypasswd", true}, {u"edit_2_modifypasswd", true}, {u"edit_setname", false},
    };
    for (const auto& [name, password] : passwordFields) {
        // The kind is confirmed through GetInterface before the pointer is used as an edit; a
        // field of another kind gives null and stops the test.
        auto* edit = static_cast<ui::CRichEditUI*>(window.Find(name.c_str())->GetInterface(u"RichEdit"));
        ASSERT_NE(edit, nullptr) << Utf8(name);
        EXPECT_EQ(edit->IsPasswordMode(), password) << Utf8(name);
        EXPECT_FALSE(edit->GetTipValue().IsEmpty()) << Utf8(name);
    }

    auto* slider = static_cast<ui::CSliderUI*>(window.Find(u"slider_operator_size")->GetInterface(u"Slider"));
    ASSERT_NE(slider, nullptr);
    // The ends 0 and 100 are both left out of the range, and the start value 10 lies within it.
    EXPECT_EQ(slider->GetMinValue(), 1);
    EXPECT_EQ(slider->GetMaxValue(), 99);
    EXPECT_EQ(slider->GetValue(), 10);
    auto* list = static_cast<ui::CListUI*>(window.Find(u"list_zhiwen")->GetInterface(u"List"));
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->IsHeaderShown());
    EXPECT_EQ(list->GetItemLineColor(), 0xFFB8BDC6u);
    // The layout itself brings no rows; they are added with FillList in the tests that need them.
    EXPECT_EQ(list->GetCount(), 0);
}

// Fills three rows, checks each one closed, then opens the middle one and follows how the rows
// move. Positions are read without a call to UpdateLayout here, so the test counts on FillList and
// OpenRow to leave the layout up to date.
TEST_P(MainLayout, ListRowsHoldTheirButtonsAndOpenToTwiceTheirHeight) {
    const skintest::Language& language = GetParam();
    LayoutWindow window(language.mainLayout);
    ASSERT_TRUE(window.Open());
    ASSERT_NE(window.Find(u"list_zhiwen"), nullptr);
    auto rows = window.FillList(language.rowLayout, {u"admin", u"thumb", u"index"});
    ASSERT_EQ(rows.size(), 3u);
    for (ui::CContainerUI* row : rows) {
        EXPECT_EQ(Utf8(row->GetClass()), "ListContainerElementUI");
        EXPECT_EQ(ui::Height(row->GetPos()), 50);
        ExpectControls(row, std::begin(kRowControls), std::end(kRowControls), language.name);
        // A closed row shows only its upper half; the lower half with the delete and rename
        // buttons exists but has its own flag off.
        EXPECT_FALSE(row->FindSubControl(u"hl_bottom")->IsSelfVisible());
        EXPECT_TRUE(row->FindSubControl(u"hl_top")->IsVisible());
    }
    // The middle row is opened so that there is a row below it to be pushed down. If the list
    // starts at 0, the first row takes 0 to 50, the open one 50 to 150, and the third starts at
    // 150.
    window.OpenRow(rows[1]);
    EXPECT_EQ(ui::Height(rows[1]->GetPos()), 100);
    EXPECT_EQ(rows[2]->GetPos().top, rows[1]->GetPos().bottom);
    const ui::RECT& bottom = rows[1]->FindSubControl(u"hl_bottom")->GetPos();
    // The upper half keeps its 50 and the lower half fills exactly the rest, from 50 below the
    // row's top down to its bottom.
    EXPECT_EQ(bottom.top, rows[1]->GetPos().top + 50);
    EXPECT_EQ(bottom.bottom, rows[1]->GetPos().bottom);
}

// Code that looks controls up by name works with either layout only if both hold the same names
// with the same classes. The names are compared as counted sets, so the order and nesting of the
// controls may differ.
TEST(BothLanguages, HaveTheSameNamedControls) {
    const auto& languages = skintest::Languages();
    std::map<std::pair<std::u16string, std::u16string>, int> main[2], row[2];
    // The maps hold copies of the names, so each window may go at the end of its pass while the
    // comparison waits until both are read.
    for (int i = 0; i < 2; ++i) {
        LayoutWindow window(languages[i].mainLayout);
        ASSERT_TRUE(window.Open());
        ASSERT_NE(window.Manager().GetRoot(), nullptr);
        main[i] = NamedControls(window.Manager().GetRoot());
        // The row is added only after the main layout has been counted, so its controls don't mix
        // into that count.
        auto rows = window.FillList(languages[i].rowLayout, {u"admin"});
        ASSERT_EQ(rows.size(), 1u);
        row[i] = NamedControls(rows[0]);
    }
    // Writes the map out in its sorted order, as in white:VerticalLayoutUIx1, so equal maps give
    // equal strings and a failure shows the differing names side by side.
    auto describe = [](const auto& named) {
        std::string out;
        for (const auto& [key, count] : named)
            out += Utf8(key.first) + ":" + Utf8(key.second) + "x" + std::to_string(count) + " ";
        return out;
    };
    EXPECT_EQ(describe(main[0]), describe(main[1]));
    // A row's own name is its user id, given at run time.
    row[0].erase({u"1", u"ListContainerElementUI"});
    row[1].erase({u"1", u"ListContainerElementUI"});
    EXPECT_EQ(describe(row[0]), describe(row[1]));
}

INSTANTIATE_TEST_SUITE_P(Skin, MainLayout, ::testing::ValuesIn(skintest::Languages()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
