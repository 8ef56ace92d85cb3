// Images on a scaled desktop: the archive's twice-as-large rendering is drawn where the
// pixels ask for more than one to a unit, measuring and cutting as the image itself.

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>

#include "ui/Images.h"
#include "ui_test_support.h"

namespace {

// dense.png is 4x3 units, red on the left half and yellow on the right; dense@2x.png
// is 8x6 pixels, green and blue.
constexpr uint32_t kRed = 0xFFFF0000, kYellow = 0xFFFFFF00, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;

uint32_t PixelAt(cairo_surface_t* surface, int x, int y) {
    cairo_surface_flush(surface);
    const unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    return reinterpret_cast<const uint32_t*>(row)[x];
}

TEST(ImageDensity, PixelsAboveOneToAUnitTakeTheDenseRendering) {
    uitest::UseTestSkin();
    struct Case {
        double scale;
        const char16_t* value;  // of the image attribute
        uint32_t left, right;   // at a quarter and three quarters of the drawn width
        int unitWidth;          // what the image measures
    };
    const Case cases[] = {
        {1, u"dense.png", kRed, kYellow, 4},
        {1.5, u"dense.png", kGreen, kBlue, 4},
        {2, u"dense.png", kGreen, kBlue, 4},
        // A source part is in units at every density.
        {1, u"file='dense.png' source='2,0,4,3'", kYellow, kYellow, 2},
        {2, u"file='dense.png' source='2,0,4,3'", kBlue, kBlue, 2},
        {2, u"file='dense.png' source='0,0,2,3'", kGreen, kGreen, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << ", "
                                        << std::string(c.value, c.value + std::char_traits<char16_t>::length(c.value)));
        ui::ImageSpec spec(c.value);
        const int width = static_cast<int>(std::ceil(8 * c.scale)), height = static_cast<int>(std::ceil(6 * c.scale));
        cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        cairo_t* cr = cairo_create(target);
        cairo_scale(cr, c.scale, c.scale);
        ASSERT_TRUE(spec.Draw(cr, ui::RECT{0, 0, 8, 6}));
        cairo_destroy(cr);
        EXPECT_EQ(PixelAt(target, width / 4, height / 2), c.left);
        EXPECT_EQ(PixelAt(target, width * 3 / 4, height / 2), c.right);
        // The whole rectangle is covered, to its last pixel.
        EXPECT_EQ(PixelAt(target, width - 1, height - 1), c.right);
        const ui::SIZE size = spec.ImageSize();
        EXPECT_EQ(size.cx, c.unitWidth);
        EXPECT_EQ(size.cy, 3);
        cairo_surface_destroy(target);
    }
}

TEST(ImageDensity, AnImageWithoutADenseRenderingServesEveryDensity) {
    uitest::UseTestSkin();
    cairo_surface_t* plain = ui::LoadSkinImage(u"btn_nor.png");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(ui::LoadSkinImage(u"btn_nor.png", 2), plain);
    cairo_surface_t* dense = ui::LoadSkinImage(u"DENSE.png", 2);
    ASSERT_NE(dense, nullptr);
    EXPECT_EQ(cairo_image_surface_get_width(dense), 8);
    double x = 0, y = 0;
    cairo_surface_get_device_scale(dense, &x, &y);
    EXPECT_EQ(x, 2);
    EXPECT_EQ(y, 2);
}

}  // namespace
