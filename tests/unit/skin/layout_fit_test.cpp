// Every page, in both languages, with the layout's texts and with the texts the product
// puts there at run time: no control sticks out of its parent and no text is cut off.

#include <gtest/gtest.h>

#include <pango/pangocairo.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/utf8.h"
#include "skin_window.h"
#include "ui/Label.h"
#include "ui/List.h"
#include "ui/RichEdit.h"
#include "ui/TextBlock.h"

namespace {

using skintest::LayoutWindow;

// Antialiased edges may touch the box by a pixel without anything visibly lost.
constexpr int kSlack = 1;

std::string Utf8(const std::u16string& s) { return plat::ToUtf8Replacing(s); }

// A control without a name is told by its class and text, as in (LabelUI "Hello"), so that a
// failure can still be traced to its place in the layout.
std::string Describe(const ui::CControlUI* c) {
    if (!c->GetName().IsEmpty()) return Utf8(c->GetName().str());
    return "(" + Utf8(c->GetClass()) + " \"" + Utf8(c->GetText().str()) + "\")";
}

std::string RectText(const ui::RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// Empty when the text shows whole inside the label's text box, else what went wrong.
std::string TextCut(ui::CPaintManagerUI& manager, ui::CLabelUI* label, const std::u16string& text,
                    unsigned extraStyle = 0) {
    // The room for the text is the control's rectangle less its text padding, not the whole
    // rectangle.
    ui::RECT box = ui::Deflate(label->GetPos(), label->GetTextPadding());
    ui::TextBlock block;
    // Lays the text out with the label's own font and style, in the box's width and height, so
    // that wrapping and shortening come out for this very label. The extra style is added on top
    // of the label's own flags.
    block.Update(text, manager.Fonts().Description(label->GetFont()), label->GetTextStyle() | extraStyle,
                 ui::Width(box), ui::Height(box));
    // Has to come before the comparison of rectangles: a shortened text lies neatly inside the box
    // and would pass there.
    if (pango_layout_is_ellipsized(block.Layout())) return "\"" + Utf8(text) + "\" is shortened";
    PangoRectangle ink;
    // Takes the ink rectangle, the pixels really painted, and leaves out the logical one, which
    // also counts empty line space. Ink is relative to the layout's origin, hence the shift by the
    // block's origin below.
    pango_layout_get_pixel_extents(block.Layout(), &ink, nullptr);
    ui::POINT at = block.Origin(box);
    ui::RECT drawn{at.x + ink.x, at.y + ink.y, at.x + ink.x + ink.width, at.y + ink.y + ink.height};
    // Each edge is compared for itself. With a box from 10 to 110, ink that ends at 111 still
    // passes and ink that ends at 112 is reported.
    if (drawn.left < box.left - kSlack || drawn.top < box.top - kSlack || drawn.right > box.right + kSlack ||
        drawn.bottom > box.bottom + kSlack) {
        return "\"" + Utf8(text) + "\" drawn at " + RectText(drawn) + " outside its box " + RectText(box);
    }
    return {};
}

// The texts a control shows by itself: a label's text, an edit's tip while it is empty.
void ExpectOwnTextsFit(ui::CPaintManagerUI& manager, ui::CControlUI* c) {
    // Controls that don't answer to the label interface have no text to measure here and pass;
    // their children are still visited by ExpectShownTreeFits.
    auto* label = static_cast<ui::CLabelUI*>(c->GetInterface(u"Label"));
    if (!label) return;
    // For an edit only the tip is measured. The return below keeps its own text out of the label
    // check.
    if (auto* edit = static_cast<ui::CRichEditUI*>(c->GetInterface(u"RichEdit"))) {
        if (!edit->GetTipValue().IsEmpty()) {
            // With the ellipsis flag a tip too long for the field is shortened in the layout,
            // which TextCut then reports as such.
            std::string cut = TextCut(manager, edit, edit->GetTipValue().str(), ui::DT_END_ELLIPSIS);
            EXPECT_TRUE(cut.empty()) << Describe(c) << ": tip " << cut;
        }
        return;
    }
    if (c->GetText().IsEmpty()) return;
    std::string cut = TextCut(manager, label, c->GetText().str());
    EXPECT_TRUE(cut.empty()) << Describe(c) << ": " << cut;
}

// Checks one control's texts, then the place of each visible child against its parent, and goes
// down into the child. Hidden branches are skipped whole, so after a page switch only what is
// shown is judged. Each child is compared with its direct parent, which by recursion covers the
// whole tree.
void ExpectShownTreeFits(ui::CPaintManagerUI& manager, ui::CControlUI* c) {
    if (!c->IsVisible()) return;
    ExpectOwnTextsFit(manager, c);
    const ui::RECT& outer = c->GetPos();
    // Only direct children of a list are freed from the vertical check; what lies inside a row is
    // held to the row's bounds on all four sides.
    bool list = c->GetInterface(u"List") != nullptr;
    for (int i = 0; i < c->GetChildCount(); ++i) {
        ui::CControlUI* child = c->GetChildAt(i);
        if (!child->IsVisible()) continue;
        const ui::RECT& r = child->GetPos();
        // Rows of a list may lie scrolled out of its view, never beside it.
        bool inside = r.left >= outer.left && r.right <= outer.right &&
                      (list || (r.top >= outer.top && r.bottom <= outer.bottom));
        EXPECT_TRUE(inside) << Describe(child) << " at " << RectText(r) << " sticks out of " << Describe(c) << " at "
                            << RectText(outer);
        ExpectShownTreeFits(manager, child);
    }
}

const char16_t* const kWhitePages[] = {u"zhuce",       u"setpasswd",   u"setname",     u"setzhiwen",
                                       u"checkzhiwen", u"checkpasswd", u"modifypasswd"};

// Opens a fresh window for each test and language, so texts and rows set by one test don't reach
// the next.
class LayoutFit : public ::testing::TestWithParam<skintest::Language> {
protected:
    // A fatal failure here makes gtest skip the test body, so the tests may use the window without
    // asking again whether it opened.
    void SetUp() override {
        ASSERT_TRUE(window.Open());
        // An opened window doesn't prove that the layout was built, so a control known to be in it
        // is looked up as well.
        ASSERT_NE(window.Find(u"operator_udisk"), nullptr) << GetParam().name << " layout not built";
    }
    // The layout is brought up to date first, since a page switch or a new row changes positions
    // and the tree walk reads them as they stand. The trace puts the language and the page in
    // front of every failure found on the way.
    void ExpectFits(const std::string& what) {
        SCOPED_TRACE(std::string(GetParam().name) + " " + what);
        window.Manager().UpdateLayout();
        ExpectShownTreeFits(window.Manager(), window.Manager().GetRoot());
    }
    // Built from the test's parameter, which gtest sets before it constructs the fixture.
    LayoutWindow window{GetParam().mainLayout};
};

TEST_P(LayoutFit, EveryPageFitsWithTheLayoutTexts) {
    for (const char16_t* page : kWhitePages) {
        window.ShowWhitePage(page);
        ExpectFits(Utf8(page));
    }
    window.ShowGreenPage(u"operator_udisk");
    ExpectFits("operator_udisk");
    window.ShowGreenPage(u"operator_zhiwen");
    // The single row is the case without a scroll bar; the fill with six rows below is the other
    // one.
    window.FillList(GetParam().rowLayout, {u"admin"});
    ExpectFits("operator_zhiwen, one row");
    // Six rows need the scroll bar, which narrows them; an open row shows its buttons.
    auto rows = window.FillList(GetParam().rowLayout, {u"admin", u"右手拇指", u"Index", u"Middle", u"Ring", u"Little"});
    ASSERT_EQ(rows.size(), 6u);
    // Opens the first and the last row, so that the buttons are measured at both ends of the list.
    window.OpenRow(rows[0]);
    window.OpenRow(rows[5]);
    ExpectFits("operator_zhiwen, six rows");
}

// Puts each text into its control on the page where that control is shown, lays the window out
// again and measures that one control. The tree as a whole isn't checked here.
TEST_P(LayoutFit, TextsSetAtRunTimeFitTheirControls) {
    auto texts = skintest::LanguageTexts(GetParam().iniFile);
    ASSERT_FALSE(texts.empty()) << GetParam().iniFile;
    // A missing key is recorded as a failure and the test goes on with an empty text. The
    // expectation is needed because an empty text fits any box and would go unnoticed.
    auto key = [&](const char* k) {
        EXPECT_TRUE(texts.count(k)) << k << " missing from " << GetParam().iniFile;
        return texts[k];
    };
    // One control with all the texts it can show in turn. The flag picks the function that opens
    // the page, as the two areas are switched separately.
    struct Case {
        const char16_t* control;
        const char16_t* page;  // a page of white, or a sub-page of green
        bool green;
        std::vector<std::u16string> shown;
    };
    // The product name from the language file with a version number appended; two controls on
    // different pages show it.
    const std::u16string version = key("TextProduct") + u"7.9";
    const std::vector<Case> cases = {
        {u"lab_checkzhiwentext",
         u"checkzhiwen",
         false,
         {key("SetTextPushToCheck"), key("SetTextCheckSuccess"), key("SetTextCheckError")}},
        {u"btn_Version", u"checkzhiwen", false, {version}},
        {u"lab_addzhiwen",
         u"setzhiwen",
         false,
         {key("NOFINGER"), key("SetTextPushPress"), key("SetTextChangerPosition"), key("SetTextRecordingSuccess"),
          key("SetTextAgainAdd")}},
        {u"btn_modifypasswd",
         u"modifypasswd",
         false,
         {key("SetTextFirstVerifyFingerPrint"), key("TextChangePW"), u"确定并开始校验指纹"}},
        {u"lab_Version", u"operator_zhiwen", true, {version}},
        {u"btn_operator_udisk", u"operator_udisk", true, {key("SetTextOK"), key("SetTextPartition")}},
        // Sizes as the size formatter writes them, up to a 2 TB drive.
        {u"lab_total_disk", u"operator_udisk", true, {u"1862.64GB", u"512.00MB"}},
        {u"lab_pub_disk", u"operator_udisk", true, {u"1769.51GB", u"512.00MB"}},
        {u"lab_pir_disk", u"operator_udisk", true, {u"1769.51GB", u"512.00MB"}},
    };
    for (const Case& c : cases) {
        // The page is opened before anything is measured, so that the control has its place in the
        // layout by then.
        if (c.green) window.ShowGreenPage(c.page);
        else window.ShowWhitePage(c.page);
        ui::CControlUI* control = window.Find(c.control);
        ASSERT_NE(control, nullptr) << Utf8(c.control);
        auto* label = static_cast<ui::CLabelUI*>(control->GetInterface(u"Label"));
        ASSERT_NE(label, nullptr) << Utf8(c.control);
        for (const std::u16string& text : c.shown) {
            // The text is set and laid out before measuring, as a control's box may depend on what
            // it holds. Each text replaces the one before, so the order within a case doesn't
            // matter.
            control->SetText(text.c_str());
            window.Manager().UpdateLayout();
            std::string cut = TextCut(window.Manager(), label, text);
            EXPECT_TRUE(cut.empty()) << GetParam().name << " " << Utf8(c.control) << ": " << cut;
        }
    }
}

// The language name becomes the end of the test's name, so it has to be unique and free of spaces
// and punctuation.
INSTANTIATE_TEST_SUITE_P(Skin, LayoutFit, ::testing::ValuesIn(skintest::Languages()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
