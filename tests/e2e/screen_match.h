#pragma once
// How far a capture of the screen is from a window's own frame: pixels whose colour is
// off by more than a tolerance, counted over the frame's area. The frame's transparent
// parts show what lies beneath the window: a backdrop of one colour, or another window.

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

constexpr uint32_t kBlackBackdrop = 0x000000;

struct ScreenDifference {
    bool loaded = false;  // both files read, and the frame lies inside the screen
    int width = 0, height = 0;
    long differing = 0;  // pixels off by more than the tolerance in any channel
    int largest = 0;     // the largest channel difference seen

    double Share() const { return width > 0 && height > 0 ? double(differing) / (double(width) * height) : 1.0; }
};

namespace screen_match_detail {

inline uint32_t Over(uint32_t premultiplied, uint32_t backdrop) {
    const uint32_t lift = 255 - (premultiplied >> 24);
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t under = ((backdrop >> shift) & 0xFF) * lift / 255;
        out |= std::min<uint32_t>(255, ((premultiplied >> shift) & 0xFF) + under) << shift;
    }
    return out;
}

inline int Distance(uint32_t a, uint32_t b) {
    int worst = 0;
    for (int shift = 0; shift < 24; shift += 8)
        worst = std::max(worst, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return worst;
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

namespace screen_match_detail {

// Without a backdrop what lies beneath is unknown (another window): pixels the frame
// leaves wholly transparent are not compared.
inline ScreenDifference Compare(const Image& frame, const Image& screen, int tolerance,
                                std::optional<uint32_t> backdrop, int atX, int atY) {
    ScreenDifference result;
    if (!frame.Ok() || !screen.Ok() || atX < 0 || atY < 0 || atX + frame.Width() > screen.Width() ||
        atY + frame.Height() > screen.Height())
        return result;
    result.loaded = true;
    result.width = frame.Width();
    result.height = frame.Height();
    for (int y = 0; y < result.height; ++y) {
        for (int x = 0; x < result.width; ++x) {
            const uint32_t pixel = frame.At(x, y);
            if (!backdrop && (pixel >> 24) == 0) continue;
            const int worst = Distance(Over(pixel, backdrop.value_or(0)), screen.At(atX + x, atY + y));
            result.largest = std::max(result.largest, worst);
            if (worst > tolerance) ++result.differing;
        }
    }
    return result;
}

}  // namespace screen_match_detail

// The frame against the part of the screen capture whose top left is at (atX, atY).
inline ScreenDifference CompareWithScreen(const std::string& framePath, const std::string& screenPath, int tolerance,
                                          std::optional<uint32_t> backdrop, int atX = 0, int atY = 0) {
    screen_match_detail::Image frame(framePath), screen(screenPath);
    return screen_match_detail::Compare(frame, screen, tolerance, backdrop, atX, atY);
}

// One pixel of a PNG, 0xAARRGGBB premultiplied; nullopt when it cannot be read.
inline std::optional<uint32_t> PixelOf(const std::string& path, int x, int y) {
    screen_match_detail::Image image(path);
    if (!image.Ok() || x >= image.Width() || y >= image.Height()) return std::nullopt;
    return image.At(x, y);
}

struct ScreenPlace {
    int x = 0, y = 0;
    ScreenDifference difference;
};

// Where on a screen of one backdrop colour the frame shows, when a window manager or
// compositor placed it: the first top left at which no more than that share of pixels
// differs. A grid of points over the frame picks the places worth comparing whole.
inline std::optional<ScreenPlace> LocateOnScreen(const std::string& framePath, const std::string& screenPath,
                                                 int tolerance, uint32_t backdrop, double share) {
    using namespace screen_match_detail;
    Image frame(framePath), screen(screenPath);
    if (!frame.Ok() || !screen.Ok()) return std::nullopt;
    const int w = frame.Width(), h = frame.Height();
    struct Point {
        int x, y;
        uint32_t colour;
    };
    std::vector<Point> points;
    for (int gy = 1; gy < 8; ++gy) {
        for (int gx = 1; gx < 8; ++gx) {
            const int x = w * gx / 8, y = h * gy / 8;
            points.push_back({x, y, Over(frame.At(x, y), backdrop)});
        }
    }
    for (int y = 0; y + h <= screen.Height(); ++y) {
        for (int x = 0; x + w <= screen.Width(); ++x) {
            // One point may lie under the cursor.
            int missed = 0;
            for (const Point& p : points) {
                if (Distance(p.colour, screen.At(x + p.x, y + p.y)) > tolerance && ++missed > 1) break;
            }
            if (missed > 1) continue;
            ScreenDifference difference = Compare(frame, screen, tolerance, backdrop, x, y);
            if (difference.Share() <= share) return ScreenPlace{x, y, difference};
        }
    }
    return std::nullopt;
}

}  // namespace test_support
