// Every image a layout of the archive names, and every one the main window sets at run
// time, is in the archive and decodes.

#include <gtest/gtest.h>

#include <cairo.h>
#include <pugixml.hpp>

#include <set>
#include <string>

#include "platform/utf8.h"
#include "skin_window.h"
#include "ui/Images.h"
#include "ui/ResourceArchive.h"

namespace {

// Names are matched exactly, and an attribute not listed here is not checked, so a new kind of
// image attribute has to be added to this set.
const std::set<std::string> kImageAttributes = {
    "bkimage",          "normalimage", "hotimage",          "pushedimage",  "focusedimage",
    "disabledimage",    "foreimage",   "hotforeimage",      "thumbimage",   "thumbhotimage",
    "thumbpushedimage", "shadowimage", "itemselectedimage", "itemhotimage",
};

// The file of an image value: the whole value, or its file='...' pair.
std::string ImageFile(const std::string& value) {
    // With file='a.png' the search gives 0, the quote stands at 5 and its partner at 11, and the 5
    // characters from 6 on are a.png. Pairs after the closing quote are ignored.
    size_t at = value.find("file=");
    if (at == std::string::npos) return value;
    at += 5;
    // The value ends right after the equals sign, so there is no character to read as a quote.
    if (at >= value.size()) return {};
    char quote = value[at];
    // Without a quote the name runs to the next space. With no space the length is huge, and
    // substr cuts it at the end of the string.
    if (quote != '\'' && quote != '"') return value.substr(at, value.find(' ', at) - at);
    size_t end = value.find(quote, at + 1);
    // An unclosed quote takes the rest of the value.
    return value.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
}

// Gathers into a set, so a picture named many times in a layout is loaded and reported once.
void CollectImages(const pugi::xml_node& node, std::set<std::string>* files) {
    for (const auto& a : node.attributes()) {
        if (kImageAttributes.count(a.name()) && *a.value()) files->insert(ImageFile(a.value()));
        // Defaults carry whole attribute lists; the ones naming images are checked too.
        if (std::string(a.name()) == "value") {
            // The list is wrapped into an element of its own and parsed: bkimage="a.png" becomes
            // <d bkimage="a.png"/>, and its attributes go through the same function. A plain value
            // such as 10 gives no well-formed element and is passed over.
            pugi::xml_document list;
            if (list.load_string(("<d " + std::string(a.value()) + "/>").c_str()))
                CollectImages(list.first_child(), files);
        }
    }
    for (const auto& child : node.children()) CollectImages(child, files);
}

TEST(LayoutImages, EveryImageALayoutNamesIsInTheArchive) {
    ASSERT_TRUE(skintest::UseSkinArchive());
    int layouts = 0;
    for (const std::string& entry : skintest::ArchiveEntries()) {
        // The search from the end, limited to position 0, is a test for the prefix. The size is
        // compared first because the subtraction would wrap round for names under four characters.
        if (entry.rfind("language/", 0) != 0 || entry.size() < 4 || entry.compare(entry.size() - 4, 4, ".xml") != 0)
            continue;
        ++layouts;
        std::string bytes;
        ASSERT_TRUE(ui::ResourceArchive::Instance().Read(plat::FromUtf8Replacing(entry), &bytes)) << entry;
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_buffer(bytes.data(), bytes.size())) << entry << " is no well-formed XML";
        std::set<std::string> files;
        CollectImages(doc.document_element(), &files);
        for (const std::string& file : files) {
            EXPECT_NE(ui::LoadSkinImage(plat::FromUtf8Replacing(file)), nullptr) << entry << " names " << file;
        }
    }
    // Guards against a filter that matches nothing, with which the loop would pass without
    // checking a layout.
    EXPECT_GE(layouts, 4) << "the main and row layouts of both languages";
}

TEST(LayoutImages, PicturesTheMainWindowSetsAtRunTimeAreInTheArchive) {
    ASSERT_TRUE(skintest::UseSkinArchive());
    std::vector<std::string> files = {"check_nor.png", "check_ok.png", "check_fail.png", "bk_green_manager.png",
                                      "btn_main_down.png"};
    // Runs from zhiwen0.png to zhiwen5.png, both included.
    for (int n = 0; n <= 5; ++n) files.push_back("zhiwen" + std::to_string(n) + ".png");
    for (const std::string& file : files) EXPECT_NE(ui::LoadSkinImage(plat::FromUtf8Replacing(file)), nullptr) << file;
}

// Scaled desktops draw every picture from its rendering at twice the size, for sharpness.
TEST(LayoutImages, EveryPictureHasItsRenderingAtTwiceTheSize) {
    ASSERT_TRUE(skintest::UseSkinArchive());
    int pictures = 0;
    for (const std::string& entry : skintest::ArchiveEntries()) {
        // Files with the @2x mark are the dense renderings themselves; they are reached through
        // their plain partners.
        if (entry.size() < 4 || entry.compare(entry.size() - 4, 4, ".png") != 0 ||
            entry.find("@2x.") != std::string::npos)
            continue;
        ++pictures;
        cairo_surface_t* plain = ui::LoadSkinImage(plat::FromUtf8Replacing(entry));
        cairo_surface_t* dense = ui::LoadSkinImage(plat::FromUtf8Replacing(entry), 2);
        ASSERT_NE(plain, nullptr) << entry;
        ASSERT_NE(dense, nullptr) << entry;
        double scale = 0, unused = 0;
        cairo_surface_get_device_scale(dense, &scale, &unused);
        // The device scale tells a real dense rendering from a plain one handed back in its place.
        EXPECT_EQ(scale, 2) << entry << " has no rendering of its own at twice the size";
        // These sizes are in pixels and take no account of the device scale, so a plain picture 24
        // pixels wide needs a dense one of 48.
        EXPECT_EQ(cairo_image_surface_get_width(dense), 2 * cairo_image_surface_get_width(plain)) << entry;
        EXPECT_EQ(cairo_image_surface_get_height(dense), 2 * cairo_image_surface_get_height(plain)) << entry;
    }
    EXPECT_GE(pictures, 40);
}

}  // namespace
