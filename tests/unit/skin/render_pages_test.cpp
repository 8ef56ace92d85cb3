// Renders every page of the main window in both languages to PNG files for people to look
// at (TESSALY_SKIN_RENDER_DIR, default "pages" in the build folder).

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/utf8.h"
#include "skin_window.h"
#include "ui/Inspect.h"
#include "ui/List.h"
#include "ui/Progress.h"

namespace {

using skintest::LayoutWindow;

const char16_t* const kWhitePages[] = {u"zhuce",       u"setpasswd",   u"setname",     u"setzhiwen",
                                       u"checkzhiwen", u"checkpasswd", u"modifypasswd"};

std::string Utf8(const char16_t* s) { return plat::ToUtf8Replacing(s); }

class RenderPages : public ::testing::TestWithParam<skintest::Language> {};

// Takes one window through all its pages and then through states the running program brings about.
// Settings carry over from step to step, so the order of the blocks matters: a later frame shows
// what earlier ones have set, unless it is set anew.
TEST_P(RenderPages, EveryPageRendersAndNoTwoPagesLookTheSame) {
    const skintest::Language& language = GetParam();
    LayoutWindow window(language.mainLayout);
    ASSERT_TRUE(window.Open()) << "no window from " << language.name;
    const std::string prefix = std::string(language.name) + "_";
    // Holds the PNG bytes of every frame drawn so far in this language.
    std::set<std::string> frames;
    // A failed capture leaves only this lambda; the test goes on to the next page with the failure
    // recorded. The layout is updated first so that the frame shows the page just opened.
    auto render = [&](const std::string& page) {
        std::string png;
        window.Manager().UpdateLayout();
        ASSERT_TRUE(ui::inspect::CaptureFramePng(window.GetHWND(), &png));
        // The insert fails if the same bytes are there already, so frames that differ in a single
        // pixel count as different.
        EXPECT_TRUE(frames.insert(png).second) << page << " looks like another page";
        // The prefix keeps the files of the languages apart, since both use the same page names.
        EXPECT_TRUE(skintest::WriteFrame(window, prefix + page + ".png")) << page;
    };
    for (const char16_t* page : kWhitePages) {
        window.ShowWhitePage(page);
        render(Utf8(page));
    }
    window.ShowGreenPage(u"operator_zhiwen");
    auto rows = window.FillList(language.rowLayout, {u"admin", u"右手拇指", u"Left index finger"});
    ASSERT_EQ(rows.size(), 3u);
    // The same row is selected and opened, so one frame shows both states beside plain rows.
    static_cast<ui::CListUI*>(window.Find(u"list_zhiwen"))->SelectItem(1);
    window.OpenRow(rows[1]);
    render("operator_zhiwen");
    // The pointers in rows are not used after this second fill, which need not leave the earlier
    // rows in place.
    window.FillList(language.rowLayout, {u"admin", u"Thumb", u"Index", u"Middle", u"Ring", u"Little"});
    render("operator_zhiwen_six");
    window.ShowGreenPage(u"operator_udisk");
    render("operator_udisk");

    // States the product puts the pages in, with the language file's texts.
    auto texts = skintest::LanguageTexts(language.iniFile);
    auto set = [&](const char16_t* name, const std::u16string& text) {
        ui::CControlUI* c = window.Find(name);
        ASSERT_NE(c, nullptr) << Utf8(name);
        c->SetText(text.c_str());
    };
    auto picture = [&](const char16_t* name, const char16_t* image) {
        ui::CControlUI* c = window.Find(name);
        ASSERT_NE(c, nullptr) << Utf8(name);
        c->SetBkImage(image);
    };
    window.ShowWhitePage(u"checkzhiwen");
    picture(u"lab_checkzhiwen", u"check_fail.png");
    set(u"lab_checkzhiwentext", texts["SetTextCheckError"]);
    set(u"btn_Version", texts["TextProduct"] + u"7.9");
    render("checkzhiwen_failed");
    // The version text set for the failed state stays; only the picture and the message change
    // between these two frames.
    picture(u"lab_checkzhiwen", u"check_ok.png");
    set(u"lab_checkzhiwentext", texts["SetTextCheckSuccess"]);
    render("checkzhiwen_recognised");
    window.ShowWhitePage(u"setzhiwen");
    picture(u"lab_addzhiwen_img", u"zhiwen3.png");
    set(u"lab_addzhiwen", texts["SetTextPushPress"]);
    render("setzhiwen_capturing");
    window.ShowWhitePage(u"checkpasswd");
    set(u"edit_checkpasswd", u"secret");
    render("checkpasswd_typed");
    // Builds on the frame before: the typed text is replaced by the message, and both field and
    // button are switched off.
    window.Find(u"edit_checkpasswd")->SetEnabled(false);
    set(u"edit_checkpasswd", texts["TipsMaxErrorTimes"]);
    window.Find(u"btn_checkpasswd")->SetEnabled(false);
    render("checkpasswd_disabled");
    window.ShowWhitePage(u"modifypasswd");
    window.Find(u"btn_modifypasswd")->SetEnabled(false);
    set(u"btn_modifypasswd", texts["SetTextFirstVerifyFingerPrint"]);
    render("modifypasswd_verifying");
    window.ShowGreenPage(u"operator_udisk");
    set(u"lab_total_disk", u"119.24GB");
    set(u"lab_pub_disk", u"59.62GB");
    set(u"lab_pir_disk", u"59.62GB");
    // The value 50 goes with the sizes above, two equal parts of 59.62 that make up the total of
    // 119.24.
    static_cast<ui::CSliderUI*>(window.Find(u"slider_operator_size"))->SetValue(50);
    window.Find(u"btn_operator_udisk")->SetEnabled(false);
    set(u"btn_operator_udisk", texts["SetTextPartition"]);
    render("operator_udisk_partitioning");
}

INSTANTIATE_TEST_SUITE_P(Skin, RenderPages, ::testing::ValuesIn(skintest::Languages()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
