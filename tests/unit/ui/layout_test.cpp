/*
 * Opens a window from a layout and checks what the layout code made of it: window settings,
 * control attributes, positions to the pixel, images and fonts. Most tests look controls up by
 * name and compare them with fixed values, so they are tied to the layout and item files they
 * load. Positions count from the window's corner, including the shadow margin, and are read after
 * UpdateLayout. The later tests build separate trees with CDialogBuilder and delete them
 * themselves, as these are not added to the window.
 */
#include <gtest/gtest.h>

#include <pango/pango.h>

#include <thread>
#include <vector>

#include "ui/Button.h"
#include "ui/DialogBuilder.h"
#include "ui/Images.h"
#include "ui/List.h"
#include "ui/PaintManager.h"
#include "ui/Progress.h"
#include "ui/RichEdit.h"
#include "ui_test_support.h"

namespace {

using uitest::TestWindow;

// A new window for each test keeps changes such as hiding a control from reaching the next one.
// TearDown checks the handle because it also runs when opening failed.
class LayoutTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(window.Open(), nullptr); }
    void TearDown() override {
        if (plat::IsWindow(window.GetHWND())) plat::DestroyWindow(window.GetHWND());
    }
    TestWindow window;
};

TEST_F(LayoutTest, WindowAttributesShapeTheWindow) {
    ui::CPaintManagerUI& pm = window.Manager();
    plat::RECT rc;
    ASSERT_TRUE(plat::GetWindowRect(window.GetHWND(), &rc));
    // The layout's size is the content; the shadow adds its margin on every side.
    EXPECT_EQ(rc.right - rc.left, 300 + 2 * 6);
    // The content is 330 high, so the window measures 330 + 12 = 342.
    EXPECT_EQ(rc.bottom - rc.top, 330 + 2 * 6);
    // The initial size is that of the content alone: 300, not the 312 of the window with its
    // shadow.
    EXPECT_EQ(pm.GetInitSize().cx, 300);
    // This 40 is measured without the shadow margin; in window coordinates the band ends at 46, as
    // the dragging test shows.
    EXPECT_EQ(pm.GetCaptionRect().bottom, 40);
    EXPECT_EQ(pm.GetRoundCorner().cx, 6);
    EXPECT_TRUE(pm.IsShadowShown());
    EXPECT_EQ(pm.GetShadowMargin(), 6);
    EXPECT_EQ(pm.GetShadowImage(), u"shadow.png");
    EXPECT_EQ(pm.Fonts().DefaultId(), 0);
    // An ASSERT, as the lines below dereference the result.
    ASSERT_NE(pm.Fonts().Find(1), nullptr);
    EXPECT_EQ(pm.Fonts().Find(1)->size, 16);
    EXPECT_TRUE(pm.Fonts().Find(1)->bold);
    EXPECT_EQ(pm.Fonts().Find(1)->face, u"微软雅黑");
}

TEST_F(LayoutTest, TheCaptionBandDragsExceptOnItsButtons) {
    // Points are in window coordinates. The band covers y from 6 up to but not including 46, so 45
    // is still caption and 46 is not. The two buttons take x from 236 to 296 out of it, and x = 2
    // falls in the 6-pixel margin.
    const struct {
        const char* what;
        int x, y;
        bool caption;
    } cases[] = {
        {"on the title label", 40, 20, true},         {"on the minimise button", 250, 20, false},
        {"on the close button", 280, 20, false},      {"on the last row of the band", 40, 45, true},
        {"on the first row below it", 40, 46, false}, {"below the band", 150, 90, false},
        {"in the shadow margin", 2, 20, false},
    };
    // The answer depends on where the buttons lie, so the layout has to be up to date.
    window.Manager().UpdateLayout();
    for (const auto& c : cases) EXPECT_EQ(window.Manager().IsCaptionAt(c.x, c.y), c.caption) << c.what;
}

TEST_F(LayoutTest, ControlsAreFoundByNameAndUnknownNamesYieldNull) {
    EXPECT_EQ(window.Find(u"no_such_control"), nullptr);
    EXPECT_EQ(window.Find(u""), nullptr);
    ASSERT_NE(window.Find(u"btn_ok"), nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(window.Find(u"btn_ok")->GetClass()),
                 reinterpret_cast<const char*>(u"ButtonUI"));
    // GetInterface is asked for the container side of the control, and the result is checked
    // before use.
    auto* row = static_cast<ui::CContainerUI*>(window.Find(u"row")->GetInterface(u"Container"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->FindSubControl(u"btn_link"), window.Find(u"btn_link"));
    // The field edit_name exists in the window but not below this row, so the search must not go
    // beyond the row's own children.
    EXPECT_EQ(row->FindSubControl(u"edit_name"), nullptr);
    EXPECT_EQ(row->GetCount(), 3);
    EXPECT_EQ(row->GetItemAt(2), window.Find(u"btn_link"));
    // The index just past the last child yields null.
    EXPECT_EQ(row->GetItemAt(3), nullptr);
}

TEST_F(LayoutTest, AttributesReachTheControls) {
    auto* ok = static_cast<ui::CButtonUI*>(window.Find(u"btn_ok"));
    EXPECT_EQ(ok->GetText(), u"确定 OK");
    EXPECT_EQ(ok->GetToolTip(), u"Confirm");
    EXPECT_EQ(ok->GetFixedWidth(), 80);
    // From the Default element for buttons.
    EXPECT_EQ(ok->GetTextColor(), 0xFFFFFFFFu);
    // User data is kept as text, even when it looks like a number.
    EXPECT_EQ(window.Find(u"btn_link")->GetUserData(), u"7");
    EXPECT_EQ(static_cast<ui::CLabelUI*>(window.Find(u"btn_link"))->GetTextColor(), 0xFF0000FFu);
    EXPECT_FALSE(window.Find(u"hidden_label")->IsVisible());
    EXPECT_EQ(window.Find(u"root")->GetBkImage(), u"bk.png");

    // Both fields are of the same class; the password field differs only by a mode.
    auto* name = static_cast<ui::CRichEditUI*>(window.Find(u"edit_name"));
    auto* pwd = static_cast<ui::CRichEditUI*>(window.Find(u"edit_pwd"));
    EXPECT_EQ(name->GetTipValue(), u"Enter a name");
    EXPECT_FALSE(name->IsPasswordMode());
    EXPECT_TRUE(pwd->IsPasswordMode());
    EXPECT_EQ(name->GetTextPadding().left, 8);

    auto* slider = static_cast<ui::CSliderUI*>(window.Find(u"slider"));
    EXPECT_EQ(slider->GetMinValue(), 1);
    EXPECT_EQ(slider->GetMaxValue(), 99);
    EXPECT_EQ(slider->GetValue(), 10);
    EXPECT_FALSE(window.Find(u"slider_fixed")->IsMouseEnabled());
    EXPECT_EQ(static_cast<ui::CProgressUI*>(window.Find(u"progress"))->GetValue(), 4);

    auto* list = static_cast<ui::CListUI*>(window.Find(u"list"));
    EXPECT_FALSE(list->IsHeaderShown());
    EXPECT_TRUE(list->IsVScrollBarEnabled());
    EXPECT_EQ(list->GetItemLineColor(), 0xFFB8BDC6u);
    // A list starts with nothing selected, which is reported as -1.
    EXPECT_EQ(list->GetCurSel(), -1);
}

TEST_F(LayoutTest, FixedAndFlexibleChildrenShareTheirParent) {
    // Content starts inside the 6-pixel shadow margin; the root has an inset of 10,0,10,10.
    struct Case {
        const char16_t* name;
        // Left, top, right, bottom, each following from its neighbours. The title ends at 296 - 30
        // - 30 = 236. The spacer runs from 96 + 5 = 101 to 236 - 5 = 231. The first slider starts
        // at 152 + 8 = 160, and the multi-line text ends at 336 - 10 = 326.
        plat::RECT expected;
    } cases[] = {
        {u"root", {6, 6, 306, 336}},
        {u"titlebar", {16, 6, 296, 46}},
        {u"title", {16, 6, 236, 46}},  // flexible: what the two buttons leave
        {u"minbtn", {236, 6, 266, 46}},
        {u"closebtn", {266, 6, 296, 46}},
        {u"btn_ok", {16, 46, 96, 76}},
        {u"spacer", {101, 46, 231, 76}},  // child padding 5 on either side
        {u"btn_link", {236, 46, 296, 76}},
        {u"edit_name", {16, 82, 296, 114}},  // padding top 6
        {u"edit_pwd", {16, 120, 296, 152}},
        {u"slider", {20, 160, 292, 172}},  // padding 4,8,4,0
        {u"slider_fixed", {20, 178, 292, 190}},
        {u"progress", {16, 196, 296, 202}},
        {u"list", {16, 208, 296, 272}},
        {u"text_multi", {16, 276, 296, 326}},  // flexible: the rest, less the inset
    };
    window.Manager().UpdateLayout();
    for (const auto& c : cases) {
        const plat::RECT& rc = window.Find(c.name)->GetPos();
        // The message narrows the name character by character, which works because these names are
        // plain ASCII.
        EXPECT_TRUE(rc.left == c.expected.left && rc.top == c.expected.top && rc.right == c.expected.right &&
                    rc.bottom == c.expected.bottom)
            << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)) << ": " << rc.left << ","
            << rc.top << "," << rc.right << "," << rc.bottom;
    }
}

TEST_F(LayoutTest, ImagesAreFoundByTheirArchiveNames) {
    EXPECT_NE(ui::LoadSkinImage(u"白色背景.png"), nullptr);
    EXPECT_NE(ui::LoadSkinImage(u"BTN_NOR.PNG"), nullptr);  // names ignore letter case
    EXPECT_EQ(ui::LoadSkinImage(u"missing.png"), nullptr);
    EXPECT_EQ(ui::LoadSkinImage(u"test/main.xml"), nullptr);  // not a picture
    // The image size comes from the source rectangle: 0,0,10,12 gives 10 by 12. No picture has to
    // be loaded for that.
    ui::ImageSpec spec(u"file='progress_fk.png' source='0,0,10,12' corner='4,0,0,0'");
    EXPECT_EQ(spec.File(), u"progress_fk.png");
    EXPECT_EQ(spec.ImageSize().cx, 10);
    EXPECT_EQ(spec.ImageSize().cy, 12);
}

// Images a window shows are decoded ahead on a thread of their own; whoever asks for one
// meanwhile gets the one decoding, never a second copy, and a missing one stays missing.
TEST_F(LayoutTest, ImagesDecodedAheadAreTheOnesDrawn) {
    // How the threads interleave differs from run to run, so several rounds give a clash more
    // chances to show.
    for (int round = 0; round < 3; ++round) {
        // Without an empty cache the later rounds would find the pictures already decoded and test
        // nothing.
        ui::ClearImageCache();
        ui::PrepareSkinImages({u"bk.png", u"BTN_NOR.PNG", u"missing.png", u"test/main.xml", u"白色背景.png"}, 1);
        // All eight slots exist before the threads start. Each thread writes only its own, so no
        // lock is needed and the vector never moves its storage.
        std::vector<cairo_surface_t*> seen(8, nullptr);
        std::vector<std::thread> askers;
        for (size_t i = 0; i < seen.size(); ++i)
            askers.emplace_back([&seen, i] { seen[i] = ui::LoadSkinImage(i % 2 ? u"bk.png" : u"BK.png"); });
        // The slots may be read only after every thread has finished.
        for (std::thread& t : askers) t.join();
        // Eight null results would also be equal to each other, so the first has to be a real
        // surface.
        ASSERT_NE(seen[0], nullptr);
        for (cairo_surface_t* surface : seen) EXPECT_EQ(surface, seen[0]) << round;
        EXPECT_EQ(ui::LoadSkinImage(u"bk.png"), seen[0]);
        EXPECT_NE(ui::LoadSkinImage(u"btn_nor.png"), nullptr);
        // Spellings that differ only in case share one cached surface, not two equal copies.
        EXPECT_EQ(ui::LoadSkinImage(u"btn_nor.png"), ui::LoadSkinImage(u"BTN_NOR.PNG"));
        EXPECT_EQ(ui::LoadSkinImage(u"missing.png"), nullptr);
        EXPECT_EQ(ui::LoadSkinImage(u"test/main.xml"), nullptr);
        EXPECT_NE(ui::LoadSkinImage(u"白色背景.png"), nullptr);
    }
}

TEST_F(LayoutTest, ShowingAHiddenControlTakesItsSpace) {
    window.Find(u"hidden_label")->SetVisible(true);
    window.Manager().UpdateLayout();
    EXPECT_EQ(window.Find(u"hidden_label")->GetPos().bottom, 326);
    // The text gave way by 20, from 326 to 306; it is the flexible child, so it pays for the label
    // that appeared below it.
    EXPECT_EQ(window.Find(u"text_multi")->GetPos().bottom, 306);
    window.Find(u"row")->SetVisible(false);
    window.Manager().UpdateLayout();
    EXPECT_FALSE(window.Find(u"btn_ok")->IsVisible());
    // IsVisible takes the hidden parent into account, while IsSelfVisible reports only the
    // control's own setting, which nobody changed.
    EXPECT_TRUE(window.Find(u"btn_ok")->IsSelfVisible());
    // The row's 30 pixels are gone: 82 - 30 = 52, which is the title bar's end at 46 plus the
    // field's padding of 6.
    EXPECT_EQ(window.Find(u"edit_name")->GetPos().top, 52);
}

// Reports a class name of its own, so the test can tell that this object ended up in the tree.
class CustomControl : public ui::CControlUI {
public:
    const char16_t* GetClass() const override { return u"CustomUI"; }
};

// Stands in for a program that supplies its own controls. It creates one for Custom and answers
// null for anything else. Each request overwrites asked, so afterwards it holds the last element
// the builder did not know.
class Callback : public ui::IDialogBuilderCallback {
public:
    ui::CControlUI* CreateControl(const char16_t* cls) override {
        asked = cls;
        return std::u16string(cls) == u"Custom" ? new CustomControl : nullptr;
    }
    std::u16string asked;
};

TEST_F(LayoutTest, SubLayoutsKeepTheirFontsAndAskForUnknownElements) {
    ui::CDialogBuilder builder;
    ui::CControlUI* row = builder.Create(u"test/item.xml", nullptr, nullptr, &window.Manager());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->GetFixedHeight(), 24);
    // The item's font 1 (13) must not replace the window's font 1 (16, bold).
    EXPECT_EQ(window.Manager().Fonts().Find(1)->size, 16);
    auto* label = static_cast<ui::CLabelUI*>(ui::FindControlByName(row, u"lab_item", false));
    ASSERT_NE(label, nullptr);
    // The label holds a font id of the window's table, not the number written in the item file;
    // looking it up there must lead to the size 13 font.
    const ui::FontInfo* font = window.Manager().Fonts().Find(label->GetFont());
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->size, 13);
    // A second row from the same builder is a new tree.
    ui::CControlUI* again = builder.Create(nullptr, &window.Manager());
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, row);
    // Neither row was added to a parent, so the test has to delete both. They live until here, so
    // the comparison above is between two existing objects.
    delete row;
    delete again;

    Callback callback;
    ui::CControlUI* tree =
        builder.Create(u"<VerticalLayout><Custom name=\"c\"/><Bogus name=\"b\"/><Label name=\"l\"/></VerticalLayout>",
                       nullptr, &callback, &window.Manager());
    ASSERT_NE(tree, nullptr);
    // Bogus is left out without failing the rest, so Label moves up to index 1.
    EXPECT_EQ(tree->GetChildCount(), 2);
    EXPECT_EQ(std::u16string(tree->GetChildAt(0)->GetClass()), u"CustomUI");
    EXPECT_EQ(tree->GetChildAt(1)->GetName(), u"l");
    // Had the builder asked about Label as well, that name would stand here, since Label comes
    // last.
    EXPECT_EQ(callback.asked, u"Bogus");
    delete tree;

    // A file that cannot be found yields null even though this builder still holds markup from
    // before.
    EXPECT_EQ(builder.Create(u"test/missing.xml", nullptr, nullptr, &window.Manager()), nullptr);
}

}  // namespace

namespace {

// Digits are ASCII, so widening them one by one gives valid UTF-16.
std::u16string Number(int n) {
    std::string digits = std::to_string(n);
    return std::u16string(digits.begin(), digits.end());
}

// What a tree is made of, control by control: class, name, text, sizes, visibility,
// font and images.
std::u16string Describe(ui::CControlUI* control, const ui::CPaintManagerUI& manager) {
    std::u16string out = std::u16string(control->GetClass()) + u" " + control->GetName().str() + u" \"" +
                         control->GetText().str() + u"\" " + Number(control->GetFixedWidth()) + u"x" +
                         Number(control->GetFixedHeight()) + (control->IsVisible() ? u" shown" : u" hidden") + u" " +
                         control->GetBkImage().str();
    // Null for controls that are not labels, which then get no font entry.
    if (auto* label = static_cast<ui::CLabelUI*>(control->GetInterface(u"Label"))) {
        // The id is resolved to face and size, for instance "font 微软雅黑13", so the comparison is
        // about the font drawn rather than its number.
        const ui::FontInfo* font = manager.Fonts().Find(label->GetFont());
        out += font ? u" font " + font->face + Number(font->size) : u" no font";
    }
    out += u" {";
    for (int i = 0; i < control->GetChildCount(); ++i) out += Describe(control->GetChildAt(i), manager) + u";";
    return out + u"}";
}

}  // namespace

// A list builds every row from one layout; built again, through the same builder or a
// new one, a row is the same tree in the same fonts, and adds no fonts to the window.
TEST_F(LayoutTest, RowsBuiltAgainFromTheirLayoutAreTheSame) {
    ui::CPaintManagerUI& pm = window.Manager();
    ui::CDialogBuilder first;
    ui::CControlUI* row = first.Create(u"test/item.xml", nullptr, nullptr, &pm);
    ASSERT_NE(row, nullptr);
    const std::u16string expected = Describe(row, pm);
    // Makes sure the description holds the label and its font; comparing descriptions that lack
    // them would prove little.
    EXPECT_NE(expected.find(u"lab_item"), std::u16string::npos);
    EXPECT_NE(expected.find(u"font 微软雅黑13"), std::u16string::npos);
    // Taken after the first row, which may bring its fonts into the table. If a later row added
    // one, the next free id would be expected to change.
    const int unused = pm.Fonts().UnusedId();
    for (int i = 0; i < 3; ++i) {
        // The first pass reuses the markup of the first builder. The other two load the file anew
        // under another spelling, with capitals and a backslash, which must lead to the same
        // layout.
        ui::CDialogBuilder fresh;
        ui::CControlUI* again =
            i == 0 ? first.Create(nullptr, &pm) : fresh.Create(u"TEST\\item.xml", nullptr, nullptr, &pm);
        ASSERT_NE(again, nullptr);
        EXPECT_NE(again, row);
        EXPECT_EQ(Describe(again, pm), expected) << i;
        delete again;
    }
    EXPECT_EQ(pm.Fonts().UnusedId(), unused);
    // Deleted last on purpose: had the first row been freed earlier, a new one could get its
    // address and the check for a different object would fail.
    delete row;
}
