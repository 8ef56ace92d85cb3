#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "ui/FontConfiguration.h"
#include "ui/Fonts.h"
#include "ui/TextBlock.h"

namespace {

struct Matched {
    std::string file;
    std::string rendering;  // everything the match decides, as fontconfig prints it
};

// As pango asks: the request substituted, then the best font prepared for drawing.
FcPattern* MatchFont(FcConfig* config, const char* family, double pixels, int weight) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddDouble(pattern, FC_PIXEL_SIZE, pixels);
    FcPatternAddInteger(pattern, FC_WEIGHT, weight);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* font = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    return font;
}

Matched Match(FcConfig* config, const char* family, double pixels, int weight) {
    FcPattern* font = MatchFont(config, family, pixels, weight);
    Matched matched;
    if (font) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(font, FC_FILE, 0, &file) == FcResultMatch) matched.file = reinterpret_cast<char*>(file);
        FcChar8* text = FcNameUnparse(font);
        matched.rendering = reinterpret_cast<char*>(text);
        FcStrFree(text);
        FcPatternDestroy(font);
    }
    return matched;
}

std::string SortingName(const ::testing::TestParamInfo<ui::RuleSorting>& info) {
    return info.param == ui::RuleSorting::Ahead ? "SortedAhead" : "SortedInTurn";
}

class FontConfigurationTest : public ::testing::TestWithParam<ui::RuleSorting> {
protected:
    void SetUp() override {
        m_ours = ui::LoadFontConfiguration(GetParam());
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

// Without the system's rules that only choose families, and without FcInit's extra
// reading, the layouts' faces must still come out exactly as the system's own start-up
// with our aliases decides them: the same file, hinting, antialiasing, small-size and
// synthetic-bold rules.
TEST_P(FontConfigurationTest, DecidesTheLayoutFacesAsTheSystemsOwnStartUp) {
    ui::LoadFontAliases(m_reference);
    for (const char* face : {"微软雅黑", "Microsoft YaHei", "宋体", "SimSun", "Tahoma", "Arial"}) {
        for (double pixels : {6.0, 9.0, 12.0, 14.0, 20.0, 50.0}) {
            for (int weight : {FC_WEIGHT_REGULAR, FC_WEIGHT_BOLD}) {
                Matched ours = Match(m_ours, face, pixels, weight);
                Matched reference = Match(m_reference, face, pixels, weight);
                EXPECT_FALSE(ours.file.empty()) << face << " " << pixels;
                EXPECT_EQ(ours.rendering, reference.rendering) << face << " " << pixels << "px weight " << weight;
            }
        }
    }
}

TEST_P(FontConfigurationTest, LayoutFacesResolveToInstalledStandIns) {
    struct Case {
        const char* face;
        const char* file;
    } cases[] = {
        {"微软雅黑", "wqy-microhei"}, {"Microsoft YaHei", "wqy-microhei"}, {"宋体", "wqy-microhei"},
        {"SimSun", "wqy-microhei"},   {"Tahoma", "DejaVuSans."},           {"Arial", "DejaVuSans."},
    };
    for (const Case& c : cases) {
        Matched ours = Match(m_ours, c.face, 14, FC_WEIGHT_REGULAR);
        EXPECT_NE(ours.file.find(c.file), std::string::npos) << c.face << " -> " << ours.file;
    }
}

std::string ReadBool(FcConfig* config, const char* face, const char* property) {
    FcPattern* font = MatchFont(config, face, 14, FC_WEIGHT_REGULAR);
    FcBool value = FcFalse;
    std::string text = !font                                                          ? "no font"
                       : FcPatternGetBool(font, property, 0, &value) != FcResultMatch ? "unset"
                       : value                                                        ? "true"
                                                                                      : "false";
    if (font) FcPatternDestroy(font);
    return text;
}

INSTANTIATE_TEST_SUITE_P(, FontConfigurationTest, ::testing::Values(ui::RuleSorting::InTurn, ui::RuleSorting::Ahead),
                         SortingName);

class FontRuleSelectionTest : public ::testing::TestWithParam<ui::RuleSorting> {};

// A system configuration of our own making: the folder it includes holds a rule file
// that only chooses a family (left out), one that decides drawing (kept), and one that
// mixes both (kept whole), next to a file the folder include does not load. The main
// file's own rules before and after the folder must still come before and after its
// files: the one before is overridden by a file, the one after acts on a file's result.
TEST_P(FontRuleSelectionTest, LeavesOutOnlyTheFilesThatDoNothingButChooseFamilies) {
    namespace fs = std::filesystem;
    fs::path root = fs::path(::testing::TempDir()) / ("font-rules-" + SortingName({GetParam(), 0}));
    fs::remove_all(root);
    fs::create_directories(root / "conf.d");
    auto write = [](const fs::path& path, const std::string& body) {
        std::ofstream(path)
            << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>"
            << body << "</fontconfig>\n";
    };
    write(root / "fonts.conf",
          "<dir>/usr/share/fonts</dir>"
          "<match target=\"font\"><test name=\"family\"><string>WenQuanYi Micro Hei</string></test>"
          "<edit name=\"embolden\" mode=\"assign\"><bool>false</bool></edit></match>"
          "<include ignore_missing=\"yes\">conf.d</include>"
          "<match target=\"font\"><test name=\"embolden\"><bool>true</bool></test>"
          "<edit name=\"autohint\" mode=\"assign\"><bool>true</bool></edit></match>"
          "<cachedir>/var/cache/fontconfig</cachedir><cachedir prefix=\"xdg\">fontconfig</cachedir>");
    write(root / "conf.d" / "10-families.conf",
          "<description>families only</description>"
          "<match target=\"pattern\"><test name=\"family\"><string>微软雅黑</string></test>"
          "<edit name=\"family\" mode=\"prepend\" binding=\"strong\"><string>DejaVu Serif</string></edit></match>"
          "<alias><family>微软雅黑</family><prefer><family>DejaVu Serif</family></prefer></alias>");
    write(root / "conf.d" / "20-drawing.conf",
          "<match target=\"font\"><test name=\"family\"><string>WenQuanYi Micro Hei</string></test>"
          "<edit name=\"embolden\" mode=\"assign\"><bool>true</bool></edit></match>");
    write(root / "conf.d" / "30-mixed.conf",
          "<alias><family>Tessaly Mixed</family><prefer><family>DejaVu Serif</family></prefer></alias>"
          "<match target=\"pattern\"><test name=\"family\"><string>Tessaly Mixed</string></test>"
          "<edit name=\"antialias\" mode=\"assign\"><bool>false</bool></edit></match>");
    write(root / "conf.d" / "notes.conf",
          "<match target=\"font\"><edit name=\"hinting\" mode=\"assign\"><bool>false</bool></edit></match>");

    FcConfig* config = ui::LoadFontConfiguration((root / "fonts.conf").string(), GetParam());
    ASSERT_NE(config, nullptr);
    EXPECT_NE(Match(config, "微软雅黑", 14, FC_WEIGHT_REGULAR).file.find("wqy-microhei"), std::string::npos);
    EXPECT_EQ(ReadBool(config, "微软雅黑", FC_EMBOLDEN), "true");
    EXPECT_EQ(ReadBool(config, "微软雅黑", FC_AUTOHINT), "true");
    EXPECT_EQ(ReadBool(config, "微软雅黑", FC_HINTING), "true");
    EXPECT_NE(Match(config, "Tessaly Mixed", 14, FC_WEIGHT_REGULAR).file.find("DejaVuSerif"), std::string::npos);
    EXPECT_EQ(ReadBool(config, "Tessaly Mixed", FC_ANTIALIAS), "false");
    FcConfigDestroy(config);

    // Not XML: fontconfig reads it itself and reports it; nothing is made of it.
    std::ofstream(root / "broken.conf") << "<fontconfig><dir>";
    EXPECT_EQ(ui::LoadFontConfiguration((root / "broken.conf").string(), GetParam()), nullptr);
    fs::remove_all(root);
}

INSTANTIATE_TEST_SUITE_P(, FontRuleSelectionTest, ::testing::Values(ui::RuleSorting::InTurn, ui::RuleSorting::Ahead),
                         SortingName);

// A fresh process each: the preparing thread lives once per process.
class FontPreparationTest : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

int ShapedWidth(const PangoFontDescription* font, const char* text, PangoContext* context = ui::SharedPangoContext()) {
    PangoLayout* layout = pango_layout_new(context);
    pango_layout_set_font_description(layout, font);
    pango_layout_set_text(layout, text, -1);
    int width = 0, height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    g_object_unref(layout);
    return height > 0 ? width : -1;
}

// The layouts' face at 12, 14, 20 and 50 pixels, each queued for the thread.
void QueueLayoutFaceSizes(ui::FontTable& fonts) {
    for (int size : {12, 14, 20, 50}) {
        fonts.Add(size, ui::FontInfo{u"微软雅黑", size}, size == 12);
        ui::PrepareFont(fonts.Description(size));
    }
}

// Text is asked for while the thread still loads or prepares: it hands the context over,
// and fonts queued before or after shape on it alike.
TEST_F(FontPreparationTest, TextRightAfterQueuedFontsShapesOnTheHandedOverContext) {
    EXPECT_EXIT(
        {
            ui::InstallFontAliases();
            ui::FontTable fonts;
            QueueLayoutFaceSizes(fonts);
            int small = ShapedWidth(fonts.Description(12), "Password Authentication");
            fonts.Add(99, ui::FontInfo{u"Tahoma", 16, true}, false);
            ui::PrepareFont(fonts.Description(99));
            int large = ShapedWidth(fonts.Description(50), "Password Authentication");
            int late = ShapedWidth(fonts.Description(99), "Password Authentication");
            std::exit(small > 0 && large > 3 * small && late > 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Once the first text has taken the shared context, the thread prepares the fonts still
// queued on a font map of its own: text in them is shaped there and comes out as on the
// shared map, a scaled context for them draws from that map too, and the first text's
// font, taken back before the thread got to it, stays on the shared one.
TEST_F(FontPreparationTest, FontsQueuedPastTheFirstTextShapeOnTheThreadsOwnMapAsOnTheShared) {
    EXPECT_EXIT(
        {
            ui::InstallFontAliases();
            ui::FontTable fonts;
            QueueLayoutFaceSizes(fonts);
            const char* text = "Password Authentication";
            PangoContext* shared = ui::SharedPangoContext();
            bool same = ui::ScaledPangoContext(1, fonts.Description(20)) == shared &&
                        ShapedWidth(fonts.Description(20), text) > 0;
            // Time for the thread to prepare the rest.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            int elsewhere = 0;
            for (int size : {12, 14, 50}) {
                const PangoFontDescription* font = fonts.Description(size);
                PangoContext* context = ui::ScaledPangoContext(1, font);
                elsewhere += context != shared;
                same =
                    same && ShapedWidth(font, text, context) == ShapedWidth(font, text, shared) &&
                    pango_context_get_font_map(ui::ScaledPangoContext(2, font)) == pango_context_get_font_map(context);
            }
            same = same && ui::ScaledPangoContext(1, fonts.Description(20)) == shared;
            std::exit(same && elsewhere == 3 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

int MappedFontFiles() {
    std::ifstream maps("/proc/self/maps");
    int count = 0;
    for (std::string line; std::getline(maps, line);) count += line.find("/fonts/") != std::string::npos;
    return count;
}

// Every font map has a harfbuzz face of its own for a font file: a second map shaping
// text in a font the first has shaped maps no font file again.
TEST_F(FontPreparationTest, ASecondFontMapSharesTheFontFilesMapping) {
    EXPECT_EXIT(
        {
            ui::InstallFontAliases();
            ui::FontTable fonts;
            fonts.Add(1, ui::FontInfo{u"微软雅黑", 14}, true);
            const char* text = "Password Authentication \xe5\xaf\x86\xe7\xa0\x81";
            int first = ShapedWidth(fonts.Description(1), text);
            const int mapped = MappedFontFiles();
            PangoFontMap* map = pango_cairo_font_map_new();
            PangoContext* context = pango_font_map_create_context(map);
            int second = ShapedWidth(fonts.Description(1), text, context);
            std::exit(first > 0 && second == first && mapped > 0 && MappedFontFiles() == mapped ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// An empty text is measured by a space's line rather than by pango's metrics of an empty
// line, which on a scaled context come out at a fraction of the line: the caret of an
// empty field must be as high as with text in it, at every face and size the layouts use
// and at both scales (at 1 as high as pango's empty line), and the text takes no room.
TEST(EmptyTextTest, IsAsHighAsALineOfItsFontAndTakesNoRoom) {
    for (const char16_t* face : {u"微软雅黑", u"Tahoma", u"宋体"}) {
        for (int size : {9, 12, 14, 16, 18, 20, 21, 50}) {
            ui::FontTable fonts;
            fonts.Add(1, ui::FontInfo{face, size}, true);
            const PangoFontDescription* font = fonts.Description(1);
            PangoLayout* empty = pango_layout_new(ui::ScaledPangoContext(1, font));
            pango_layout_set_font_description(empty, font);
            pango_layout_set_text(empty, "", 0);
            int width = 0, emptyLine = 0;
            pango_layout_get_pixel_size(empty, &width, &emptyLine);
            g_object_unref(empty);

            for (double scale : {1.0, 2.0}) {
                const unsigned style = ui::DT_SINGLELINE | ui::DT_VCENTER;
                ui::TextBlock withText;
                withText.Update(u"W", font, style, 200, 60, false, scale);
                ui::TextBlock block;
                block.Update(u"", font, style, 200, 60, false, scale);
                const auto extent = block.Extent();
                EXPECT_EQ(extent.cy, withText.Extent().cy) << size << "px at scale " << scale;
                if (scale == 1) {
                    EXPECT_EQ(extent.cy, emptyLine) << size << "px";
                }
                EXPECT_EQ(extent.cx, 0);
                EXPECT_EQ(block.XOfIndex(0), 0);
                EXPECT_EQ(block.IndexAtX(40), 0);
                // Text that comes later is measured as text.
                block.Update(u"W", font, style, 200, 60, false, scale);
                EXPECT_EQ(block.Extent().cx, withText.Extent().cx);
                EXPECT_EQ(block.IndexAtX(200), 1);
            }
        }
    }
}

// The caret of an empty field stands where pango puts an empty line: at the left, or in
// text pango aligns (wrapped or shortened) at the middle or the right of the box; text
// aligned by hand is placed by its origin.
TEST(EmptyTextTest, ItsCaretStandsWhereAnEmptyLineWould) {
    ui::FontTable fonts;
    fonts.Add(1, ui::FontInfo{u"微软雅黑", 14}, true);
    using namespace ui;
    struct Case {
        unsigned style;
        int x;        // of the caret in the box of 201 units
        int originX;  // of the text's origin in that box
    } cases[] = {
        {DT_SINGLELINE | DT_VCENTER, 0, 0},    {DT_SINGLELINE | DT_CENTER, 0, 100},
        {DT_SINGLELINE | DT_RIGHT, 0, 201},    {DT_WORDBREAK, 0, 0},
        {DT_WORDBREAK | DT_CENTER, 101, 0},    {DT_WORDBREAK | DT_RIGHT, 201, 0},
        {DT_END_ELLIPSIS | DT_CENTER, 101, 0}, {DT_END_ELLIPSIS | DT_RIGHT, 201, 0},
    };
    for (const Case& c : cases) {
        TextBlock block;
        block.Update(u"", fonts.Description(1), c.style, 201, 60);
        EXPECT_EQ(block.XOfIndex(0), c.x) << std::hex << c.style;
        EXPECT_EQ(block.Origin(RECT{0, 0, 201, 60}).x, c.originX) << std::hex << c.style;
    }
}

}  // namespace
