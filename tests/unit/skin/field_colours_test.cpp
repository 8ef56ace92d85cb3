// Typed text reads darker than the placeholder in every field of every window, in the
// one colour the main window's fields draw it in.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/utf8.h"
#include "skin_window.h"
#include "ui/RichEdit.h"

namespace {

using skintest::LayoutWindow;

// Walks the tree depth-first, a control before its children, and appends to the caller's vector,
// so one vector gathers the fields of all levels in tree order. The entries are plain pointers
// into the window's tree, so the window has to outlive the vector.
void CollectFields(ui::CControlUI* control, std::vector<ui::CRichEditUI*>& fields) {
    if (auto* edit = static_cast<ui::CRichEditUI*>(control->GetInterface(u"RichEdit"))) fields.push_back(edit);
    for (int i = 0; i < control->GetChildCount(); ++i) CollectFields(control->GetChildAt(i), fields);
}

// A window without a root gives an empty list, which the count checks in the test then report.
std::vector<ui::CRichEditUI*> Fields(LayoutWindow& window) {
    std::vector<ui::CRichEditUI*> fields;
    if (window.Manager().GetRoot()) CollectFields(window.Manager().GetRoot(), fields);
    return fields;
}

// Relative luminance of the colour's channels, alpha aside (the fields lie on white).
double Luminance(uint32_t argb) {
    // The weights add up to 1, so a grey keeps its channel value: 0xFF808080 gives 128 and white
    // gives 255.
    return 0.2126 * ((argb >> 16) & 0xFF) + 0.7152 * ((argb >> 8) & 0xFF) + 0.0722 * (argb & 0xFF);
}

class FieldColours : public ::testing::TestWithParam<skintest::Language> {};

TEST_P(FieldColours, TypedTextIsTheMainWindowsFieldColourAndDarkerThanThePlaceholder) {
    const skintest::Language& language = GetParam();
    LayoutWindow main(language.mainLayout);
    LayoutWindow dialog(language.dialogLayout);
    ASSERT_TRUE(main.Open());
    ASSERT_TRUE(dialog.Open());
    const std::vector<ui::CRichEditUI*> mainFields = Fields(main);
    const std::vector<ui::CRichEditUI*> dialogFields = Fields(dialog);
    // The exact counts keep the loops below from passing over nothing when a layout loses its
    // fields.
    ASSERT_EQ(mainFields.size(), 6u);
    ASSERT_EQ(dialogFields.size(), 1u);

    // The set folds equal colours into one, so a size of 1 means that all six fields agree; only
    // then is the first element the colour to compare with.
    std::set<uint32_t> mainColours;
    for (ui::CRichEditUI* field : mainFields) mainColours.insert(field->GetTextColor());
    ASSERT_EQ(mainColours.size(), 1u);
    const uint32_t fieldColour = *mainColours.begin();
    // Luminance leaves alpha out, so the comparison below is meant for opaque text.
    EXPECT_EQ(fieldColour >> 24, 0xFFu);

    std::vector<ui::CRichEditUI*> every = mainFields;
    every.insert(every.end(), dialogFields.begin(), dialogFields.end());
    for (ui::CRichEditUI* field : every) {
        SCOPED_TRACE(plat::ToUtf8Replacing(field->GetName().str()));
        EXPECT_EQ(field->GetTextColor(), fieldColour);
        EXPECT_LT(Luminance(field->GetTextColor()), Luminance(field->GetTipValueColor()));
    }
}

INSTANTIATE_TEST_SUITE_P(Skin, FieldColours, ::testing::ValuesIn(skintest::Languages()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
