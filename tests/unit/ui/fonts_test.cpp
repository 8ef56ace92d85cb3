#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <cstdlib>
#include <string>

#include "ui/Fonts.h"

namespace {

struct Matched {
    std::string file;
    std::string rendering;  // everything the match decides, as fontconfig prints it
};

Matched Match(FcConfig* config, const char* family, double pixels, int weight) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddDouble(pattern, FC_PIXEL_SIZE, pixels);
    FcPatternAddInteger(pattern, FC_WEIGHT, weight);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* font = FcFontMatch(config, pattern, &result);
    Matched matched;
    if (font) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(font, FC_FILE, 0, &file) == FcResultMatch) matched.file = reinterpret_cast<char*>(file);
        FcChar8* text = FcNameUnparse(font);
        matched.rendering = reinterpret_cast<char*>(text);
        FcStrFree(text);
        FcPatternDestroy(font);
    }
    FcPatternDestroy(pattern);
    return matched;
}

class FontConfigurationTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_ours = ui::LoadFontConfiguration();
        m_reference = FcInitLoadConfigAndFonts();
        ASSERT_NE(m_ours, nullptr);
        ASSERT_NE(m_reference, nullptr);
    }
    void TearDown() override {
        if (m_ours) FcConfigDestroy(m_ours);
        if (m_reference) FcConfigDestroy(m_reference);
    }
    FcConfig* m_ours = nullptr;
    FcConfig* m_reference = nullptr;
};

// Loaded without FcInit's extra reading, the system's rules must still decide every font
// (hinting, antialiasing and the small-size rules included) as FcInit's would.
TEST_F(FontConfigurationTest, DecidesFontsAsTheSystemsOwnStartUp) {
    for (const char* family : {"sans-serif", "serif", "monospace", "DejaVu Sans", "WenQuanYi Micro Hei"}) {
        for (double pixels : {6.0, 12.0, 20.0}) {
            for (int weight : {FC_WEIGHT_REGULAR, FC_WEIGHT_BOLD}) {
                Matched ours = Match(m_ours, family, pixels, weight);
                Matched reference = Match(m_reference, family, pixels, weight);
                EXPECT_FALSE(ours.file.empty()) << family << " " << pixels;
                EXPECT_EQ(ours.rendering, reference.rendering) << family << " " << pixels << "px weight " << weight;
            }
        }
    }
}

TEST_F(FontConfigurationTest, LayoutFacesResolveToInstalledStandIns) {
    struct Case {
        const char* face;
        const char* file;
    } cases[] = {
        {"微软雅黑", "wqy-microhei"}, {"Microsoft YaHei", "wqy-microhei"}, {"宋体", "wqy-microhei"},
        {"SimSun", "wqy-microhei"},  {"Tahoma", "DejaVuSans."},           {"Arial", "DejaVuSans."},
    };
    for (const Case& c : cases) {
        Matched ours = Match(m_ours, c.face, 14, FC_WEIGHT_REGULAR);
        EXPECT_NE(ours.file.find(c.file), std::string::npos) << c.face << " -> " << ours.file;
    }
}

// A fresh process each: the preparing thread lives once per process.
class FontPreparationTest : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

int ShapedWidth(const PangoFontDescription* font, const char* text) {
    PangoLayout* layout = pango_layout_new(ui::SharedPangoContext());
    pango_layout_set_font_description(layout, font);
    pango_layout_set_text(layout, text, -1);
    int width = 0, height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    g_object_unref(layout);
    return height > 0 ? width : -1;
}

// Text is asked for while the thread still loads or prepares: it hands the context over,
// and fonts queued before or after shape on it alike.
TEST_F(FontPreparationTest, TextRightAfterQueuedFontsShapesOnTheHandedOverContext) {
    EXPECT_EXIT(
        {
            ui::InstallFontAliases();
            ui::FontTable fonts;
            for (int size : {12, 14, 20, 50}) fonts.Add(size, ui::FontInfo{u"微软雅黑", size}, size == 12);
            int small = ShapedWidth(fonts.Description(12), "Password Authentication");
            fonts.Add(99, ui::FontInfo{u"Tahoma", 16, true}, false);
            int large = ShapedWidth(fonts.Description(50), "Password Authentication");
            int late = ShapedWidth(fonts.Description(99), "Password Authentication");
            std::exit(small > 0 && large > 3 * small && late > 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
