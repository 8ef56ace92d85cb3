#pragma once
// How far a capture of the screen is from a window's own frame: pixels whose colour is
// off by more than a tolerance, counted over the frame's area.

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace test_support {

struct ScreenDifference {
    bool loaded = false;  // both files read and of one size
    int width = 0, height = 0;
    long differing = 0;  // pixels off by more than the tolerance in any channel
    int largest = 0;     // the largest channel difference seen

    double Share() const { return width > 0 && height > 0 ? double(differing) / (double(width) * height) : 1.0; }
};

namespace screen_match_detail {

// The frame's transparent parts (its drawn shadow) reach a display without a
// compositor laid over white.
inline uint32_t OverWhite(uint32_t premultiplied) {
    const uint32_t lift = 255 - (premultiplied >> 24);
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8)
        out |= std::min<uint32_t>(255, ((premultiplied >> shift) & 0xFF) + lift) << shift;
    return out;
}

struct Image {
    explicit Image(const std::string& path) : surface(cairo_image_surface_create_from_png(path.c_str())) {}
    ~Image() { cairo_surface_destroy(surface); }
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    bool Ok() const { return cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS; }
    int Width() const { return cairo_image_surface_get_width(surface); }
    int Height() const { return cairo_image_surface_get_height(surface); }
    // 0xAARRGGBB, premultiplied; opaque for an image without alpha.
    uint32_t At(int x, int y) const {
        const unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
        uint32_t p = reinterpret_cast<const uint32_t*>(row)[x];
        return cairo_image_surface_get_format(surface) == CAIRO_FORMAT_RGB24 ? p | 0xFF000000u : p;
    }

    cairo_surface_t* surface;
};

}  // namespace screen_match_detail

inline ScreenDifference CompareWithScreen(const std::string& framePath, const std::string& screenPath,
                                          int tolerance) {
    using screen_match_detail::Image;
    ScreenDifference result;
    Image frame(framePath), screen(screenPath);
    if (!frame.Ok() || !screen.Ok() || frame.Width() != screen.Width() || frame.Height() != screen.Height())
        return result;
    result.loaded = true;
    result.width = frame.Width();
    result.height = frame.Height();
    for (int y = 0; y < result.height; ++y) {
        for (int x = 0; x < result.width; ++x) {
            uint32_t a = screen_match_detail::OverWhite(frame.At(x, y));
            uint32_t b = screen.At(x, y);
            int worst = 0;
            for (int shift = 0; shift < 24; shift += 8)
                worst = std::max(worst, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
            result.largest = std::max(result.largest, worst);
            if (worst > tolerance) ++result.differing;
        }
    }
    return result;
}

}  // namespace test_support
