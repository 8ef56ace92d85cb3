/*
 * Renders test windows and compares pixels: with a stored reference image, between incremental
 * painting and a full render, before and after a change, and with the rectangles the layout
 * reports. Stage brings a window into one repeatable state for whole-frame comparisons, and Decode
 * turns PNG bytes into plain pixels. The tests at several scales set TESSALY_SCALE before they
 * open a window and put it back to 1 at the end, because the environment is shared by the whole
 * process.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "platform/native_window.h"
#include "ui/DialogBuilder.h"
#include "ui/Inspect.h"
#include "ui/List.h"
#include "ui/Progress.h"
#include "ui/RichEdit.h"
#include "ui_test_support.h"

namespace {

using uitest::TestWindow;

const std::string kReference = std::string(TESSALY_UI_TEST_DATA) + "/main_reference.png";

// The test layout in a fixed state: texts in both scripts, a cut title, a disabled
// button, a selected row, no caret.
void Stage(TestWindow& window) {
    window.Find(u"title")->SetText(u"测试窗口 Test window with a title too long to fit");
    window.Find(u"btn_link")->SetEnabled(false);
    static_cast<ui::CRichEditUI*>(window.Find(u"edit_name"))->SetText(u"Tessaly 指纹");
    static_cast<ui::CRichEditUI*>(window.Find(u"edit_pwd"))->SetText(u"secret");
    auto* list = static_cast<ui::CListUI*>(window.Find(u"list"));
    ui::CDialogBuilder builder;
    for (const char16_t* name : {u"右手拇指 Thumb", u"Index finger"}) {
        // The first name loads the layout file; the second row is made from the markup the builder
        // already holds.
        ui::CControlUI* row = builder.GetMarkup()->IsValid()
                                  ? builder.Create(nullptr, &window.Manager())
                                  : builder.Create(u"test/item.xml", nullptr, nullptr, &window.Manager());
        list->Add(row);
        static_cast<ui::CContainerUI*>(row)->FindSubControl(u"lab_item")->SetText(name);
    }
    list->SelectItem(0);
    // Done last, so that no edit field has the focus: a blinking caret would make two frames of
    // the same state differ.
    window.Find(u"title")->SetFocus();
}

// Pixels run row by row from the top without padding, so (x, y) is at y * width + x. Width and
// height stay 0 when decoding failed.
struct Png {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
};

// Feeds the bytes to cairo through a read callback and copies the result into a Png. Unreadable
// input gives an empty Png, which the caller's size check reports.
Png Decode(const std::string& bytes) {
    struct Reader {
        const std::string* b;
        size_t at;
    } reader{&bytes, 0};
    cairo_surface_t* s = cairo_image_surface_create_from_png_stream(
        [](void* c, unsigned char* data, unsigned int n) {
            auto* r = static_cast<Reader*>(c);
            // Cairo needs exactly n bytes, so a short rest is an error. For a missing file the
            // string is empty and the first request already fails.
            if (r->at + n > r->b->size()) return CAIRO_STATUS_READ_ERROR;
            std::copy(r->b->data() + r->at, r->b->data() + r->at + n, data);
            r->at += n;
            return CAIRO_STATUS_SUCCESS;
        },
        &reader);
    Png png;
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
        // Cairo picks the surface format from the PNG, and without alpha the top byte of a pixel
        // is undefined. Painting into ARGB32 gives both images the same layout, so all four bytes
        // can be compared.
        cairo_surface_t* argb = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(s),
                                                           cairo_image_surface_get_height(s));
        cairo_t* cr = cairo_create(argb);
        cairo_set_source_surface(cr, s, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        png.width = cairo_image_surface_get_width(argb);
        png.height = cairo_image_surface_get_height(argb);
        int stride = cairo_image_surface_get_stride(argb);
        for (int y = 0; y < png.height; ++y) {
            // Rows are found by the stride, which is in bytes and set by cairo; just the width's
            // worth of pixels is copied from each.
            auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(argb) + y * stride);
            png.pixels.insert(png.pixels.end(), row, row + png.width);
        }
        cairo_surface_destroy(argb);
    }
    // Needed after a failure as well, since cairo then returns an error surface and not null.
    cairo_surface_destroy(s);
    return png;
}

// A file that cannot be opened gives an empty string, not an error.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(Render, TheTestLayoutLooksLikeItsReferenceFrame) {
    TestWindow window;
    ASSERT_NE(window.Open(), nullptr);
    Stage(window);
    std::string png;
    ASSERT_TRUE(ui::inspect::CaptureFramePng(window.GetHWND(), &png));
    // Written before any comparison, so a failed run leaves its frame to look at.
    std::ofstream("/tmp/tessaly_ui_render_main.png", std::ios::binary) << png;
    // Regenerated only on purpose: TESSALY_UI_UPDATE_REFERENCE=1.
    if (const char* update = std::getenv("TESSALY_UI_UPDATE_REFERENCE"); update && *update == '1') {
        // Comes before the reference is read, so a run that updates it compares the new frame with
        // itself.
        std::ofstream(kReference, std::ios::binary) << png;
    }
    Png got = Decode(png), want = Decode(ReadFile(kReference));
    ASSERT_EQ(want.width, got.width) << "reference missing or of another size: " << kReference;
    // Fatal like the width check: the loop below uses one index for both images and would read
    // past the smaller one.
    ASSERT_EQ(want.height, got.height);
    // Antialiasing may differ a little between library versions; shapes may not.
    int differing = 0;
    for (size_t i = 0; i < got.pixels.size(); ++i) {
        // Compares the four channels one by one and counts a pixel once, at the first that is off
        // by more than 48. 128 against 176 still passes, 128 against 177 counts.
        for (int shift = 0; shift < 32; shift += 8) {
            int a = (got.pixels[i] >> shift) & 0xFF, b = (want.pixels[i] >> shift) & 0xFF;
            if (std::abs(a - b) > 48) {
                ++differing;
                break;
            }
        }
    }
    // Fewer than half a percent of the pixels may differ: in a frame of 100,000 the limit is 500.
    EXPECT_LT(differing, static_cast<int>(got.pixels.size() / 200)) << "see /tmp/tessaly_ui_render_main.png";
    plat::DestroyWindow(window.GetHWND());
}

TEST(Render, OnlyWhatChangedIsInvalidated) {
    TestWindow window;
    ASSERT_NE(window.Open(), nullptr);
    // Opening leaves the window to be painted; without this pump that area would hide what SetText
    // adds.
    uitest::Pump();
    plat::PaintSurface surface;
    ASSERT_TRUE(plat::GetWindowPixels(window.GetHWND(), &surface));
    EXPECT_TRUE(surface.dirty.right <= surface.dirty.left) << "all painted after the pump";
    ui::CControlUI* link = window.Find(u"btn_link");
    link->SetText(u"Changed");
    // Read before the next pump, which would paint the area and empty it again.
    ASSERT_TRUE(plat::GetWindowPixels(window.GetHWND(), &surface));
    const plat::RECT& rc = link->GetPos();
    // All four edges must match: a larger area would repaint neighbours for nothing, a smaller one
    // would leave old pixels behind.
    EXPECT_TRUE(surface.dirty.left == rc.left && surface.dirty.top == rc.top && surface.dirty.right == rc.right &&
                surface.dirty.bottom == rc.bottom);
    uitest::Pump();
    // The same text again changes nothing.
    link->SetText(u"Changed");
    ASSERT_TRUE(plat::GetWindowPixels(window.GetHWND(), &surface));
    EXPECT_TRUE(surface.dirty.right <= surface.dirty.left);
    plat::DestroyWindow(window.GetHWND());
}

// At a fractional scale too, where the parts repainted begin and end inside a unit.
TEST(Render, APaintedFrameMatchesAFreshRender) {
    for (const char* scale : {"1", "2", "1.25"}) {
        SCOPED_TRACE(std::string("scale ") + scale);
        // Set before the window is made, so that each window is opened and laid out at its own
        // scale.
        setenv("TESSALY_SCALE", scale, 1);
        TestWindow window;
        ASSERT_NE(window.Open(), nullptr);
        Stage(window);
        // Then one control alone, whose top edge lies inside a pixel at 1.25.
        for (bool linkEnabled : {false, true}) {
            // Stage has already disabled the link, so the first pass compares the staged frame as
            // it is. The second changes the link alone and depends on that part being repainted
            // properly.
            window.Find(u"btn_link")->SetEnabled(linkEnabled);
            uitest::Pump();
            // This frame holds what painting has built up so far, while the one from RenderWindow
            // is drawn anew from the same state. Any pixel that differs was missed or wrongly
            // repainted.
            plat::WindowFrame shown;
            ASSERT_TRUE(plat::CaptureWindowFrame(window.GetHWND(), &shown));
            uitest::Frame fresh = uitest::RenderWindow(window.GetHWND());
            plat::RECT rect;
            ASSERT_TRUE(plat::GetWindowRect(window.GetHWND(), &rect));
            // The window's size is in units and the frame's in pixels: 310 units at 1.25 are
            // 387.5, which rounds to 388.
            EXPECT_EQ(shown.width, std::lround((rect.right - rect.left) * std::atof(scale)));
            ASSERT_EQ(shown.width, fresh.width);
            ASSERT_EQ(shown.height, fresh.height);
            EXPECT_EQ(shown.pixels, fresh.pixels) << "incremental painting left stale pixels";
        }
        plat::DestroyWindow(window.GetHWND());
    }
    setenv("TESSALY_SCALE", "1", 1);
}

// Painting never reaches past what clips it: a slider's thumb past the bar's ends, a row
// scrolled half out of its list. Whatever changes between two states lies inside the
// rectangle that holds it.
TEST(Render, PaintingStaysInsideTheControlThatHoldsIt) {
    struct Case {
        const char* name;
        const char16_t* control;  // the rectangle every change must keep inside
        std::function<void(TestWindow&)> change;
    };
    const Case cases[] = {
        {"slider thumb at the maximum", u"slider",
         [](TestWindow& w) { static_cast<ui::CSliderUI*>(w.Find(u"slider"))->SetValue(99); }},
        {"slider thumb at the minimum", u"slider",
         [](TestWindow& w) { static_cast<ui::CSliderUI*>(w.Find(u"slider"))->SetValue(1); }},
        {"a row half out of the list", u"list",
         [](TestWindow& w) {
             auto* list = static_cast<ui::CListUI*>(w.Find(u"list"));
             ui::CDialogBuilder builder;
             // Rows are 24 high and the list 64, so the third spans 48 to 72 and has to be cut off
             // at 64.
             for (int i = 0; i < 3; ++i) {
                 ui::CControlUI* row = builder.GetMarkup()->IsValid()
                                           ? builder.Create(nullptr, &w.Manager())
                                           : builder.Create(u"test/item.xml", nullptr, nullptr, &w.Manager());
                 // A strong colour on the whole row makes any spill below the list show up as
                 // changed pixels.
                 row->SetBkColor(0xFFFF00FF);
                 list->Add(row);
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestWindow window;
        ASSERT_NE(window.Open(), nullptr);
        uitest::Pump();
        uitest::Frame before = uitest::RenderWindow(window.GetHWND());
        c.change(window);
        uitest::Pump();
        uitest::Frame after = uitest::RenderWindow(window.GetHWND());
        ASSERT_EQ(before.pixels.size(), after.pixels.size());
        // The control's screen position minus that of the layout's origin gives its place in the
        // frame: 130 on the screen with the origin at 100 is column 30.
        const ui::RECT screen = window.Manager().LayoutToScreen(window.Find(c.control)->GetPos());
        const ui::RECT origin = window.Manager().LayoutToScreen(ui::RECT{});
        const ui::RECT holder{screen.left - origin.left, screen.top - origin.top, screen.right - origin.left,
                              screen.bottom - origin.top};
        int changed = 0, outside = 0;
        for (int y = 0; y < after.height; ++y) {
            for (int x = 0; x < after.width; ++x) {
                if (before.At(x, y) == after.At(x, y)) continue;
                ++changed;
                if (!ui::Contains(holder, ui::POINT{x, y})) ++outside;
            }
        }
        // Guards the check below, which would also pass if the change had drawn nothing at all.
        EXPECT_GT(changed, 0) << "the change showed nothing";
        EXPECT_EQ(outside, 0) << "pixels changed outside the control";
        plat::DestroyWindow(window.GetHWND());
    }
}

// What accessibility tools are told of a control is where its pixels are on the screen.
TEST(Render, AControlsScreenRectangleIsWhereItsPixelsShow) {
    constexpr uint32_t kMagenta = 0xFFFF00FF;
    for (const char* scale : {"1", "2", "1.25"}) {
        SCOPED_TRACE(std::string("scale ") + scale);
        setenv("TESSALY_SCALE", scale, 1);
        TestWindow window;
        ASSERT_NE(window.Open(), nullptr);
        // Away from the screen's corner, the screen rectangle and the place in the frame are
        // different numbers, so the origin must be subtracted before they are compared.
        ASSERT_TRUE(plat::MoveWindow(window.GetHWND(), 100, 40, 312, 342, false));
        ui::CControlUI* spacer = window.Find(u"spacer");
        spacer->SetBkColor(kMagenta);
        uitest::Pump();
        const ui::RECT screen = window.Manager().LayoutToScreen(spacer->GetPos());
        const ui::RECT origin = window.Manager().LayoutToScreen(ui::RECT{});
        plat::WindowFrame frame;
        ASSERT_TRUE(plat::CaptureWindowFrame(window.GetHWND(), &frame));
        // The pixels wholly the control's, and the rectangle: the same, give or take the
        // pixels a fractional scale leaves partly covered at its edges.
        ui::RECT whole{frame.width, frame.height, 0, 0};
        for (int y = 0; y < frame.height; ++y) {
            for (int x = 0; x < frame.width; ++x) {
                // An edge pixel blended with its neighbour is not exactly this colour and is left
                // out, so what remains is covered in full.
                if (frame.pixels[static_cast<size_t>(y) * frame.width + x] != kMagenta) continue;
                // The rectangle starts inside out, so the first match sets all four edges. Right
                // and bottom are one past the last pixel, hence the + 1.
                whole = {std::min(whole.left, x), std::min(whole.top, y), std::max(whole.right, x + 1),
                         std::max(whole.bottom, y + 1)};
            }
        }
        const ui::RECT shown{screen.left - origin.left, screen.top - origin.top, screen.right - origin.left,
                             screen.bottom - origin.top};
        // Each edge pair (low, high): the shown edge lies outside the whole pixels, by one at most.
        for (auto [low, high] : {std::pair{shown.left, whole.left}, std::pair{shown.top, whole.top},
                                 std::pair{whole.right, shown.right}, std::pair{whole.bottom, shown.bottom}}) {
            // With whole.left at 13, shown.left may be 13 or 12 but not 11 or 14. The right and
            // bottom pairs are swapped, because there the shown edge is the higher number.
            EXPECT_LE(low, high);
            EXPECT_GE(low, high - 1);
        }
        plat::DestroyWindow(window.GetHWND());
    }
    setenv("TESSALY_SCALE", "1", 1);
}

// The caret lies on whole pixels, at least one wide, however the scale divides a unit:
// what changes between a frame with it and one without is a full-coloured column.
TEST(Render, TheCaretCoversWholePixelsAtEveryScale) {
    constexpr uint32_t kCaret = 0xFF303030;  // edit_name's text colour
    struct Case {
        const char* scale;
        // The widths fit a caret of one unit rounded to whole pixels: 1.25 gives 1, while 1.75 and
        // 2 give 2.
        int columns;
    };
    for (const Case& c : {Case{"1.25", 1}, Case{"2", 2}, Case{"1.75", 2}}) {
        SCOPED_TRACE(std::string("scale ") + c.scale);
        setenv("TESSALY_SCALE", c.scale, 1);
        TestWindow window;
        ASSERT_NE(window.Open(), nullptr);
        window.Click(u"edit_name");
        window.Type(u"ab");
        plat::WindowFrame first, blinked;
        ASSERT_TRUE(plat::CaptureWindowFrame(window.GetHWND(), &first));
        // The first frame may have caught the caret shown or hidden. Waiting for any different
        // frame works either way, and so the colour check below accepts the caret in either one.
        ASSERT_TRUE(uitest::PumpUntil([&] {
            return plat::CaptureWindowFrame(window.GetHWND(), &blinked) && blinked.pixels != first.pixels;
        })) << "the caret did not blink";
        std::set<int> columns;
        // Counts every changed pixel, so a caret two columns wide adds two for each line it
        // covers. It serves only to show that something changed.
        int rows = 0;
        for (size_t i = 0; i < first.pixels.size(); ++i) {
            if (first.pixels[i] == blinked.pixels[i]) continue;
            EXPECT_TRUE(first.pixels[i] == kCaret || blinked.pixels[i] == kCaret)
                << "a caret pixel only partly covered";
            // The remainder is the column: in a frame 400 wide, pixel 1005 lies in row 2, column
            // 205.
            columns.insert(static_cast<int>(i % first.width));
            ++rows;
        }
        EXPECT_EQ(static_cast<int>(columns.size()), c.columns);
        EXPECT_GT(rows, 0);
        plat::DestroyWindow(window.GetHWND());
    }
    setenv("TESSALY_SCALE", "1", 1);
}

}  // namespace
