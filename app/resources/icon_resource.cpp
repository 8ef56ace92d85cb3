// Build tool: icon_resource <image.png> <group out> <icon out> <icon id>
// Turns a 32-bit PNG into the two resources of an icon: the group directory and the
// image in the .ico form (BITMAPINFOHEADER, BGRA rows bottom-up, AND mask).

#include <cairo.h>

#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// Writes the low byte first whatever the host's byte order: 0x0120 becomes 20 01.
void Put16(std::vector<uint8_t>& out, unsigned v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

bool WriteFile(const char* path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose runs first so that the file is closed even after a short write, and its result counts
    // because buffered bytes may fail only then.
    return std::fclose(f) == 0 && ok;
}

// cairo keeps colour premultiplied by alpha; icons keep it straight.
uint32_t Unpremultiply(uint32_t argb) {
    uint32_t a = argb >> 24;
    if (a == 0) return 0;
    // Adding a / 2 rounds to nearest: channel 64 at alpha 128 gives (16320 + 64) / 128 = 128. The
    // cap holds a channel larger than its alpha to one byte.
    auto channel = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
    return a << 24 | channel(argb >> 16 & 0xFF) << 16 | channel(argb >> 8 & 0xFF) << 8 | channel(argb & 0xFF);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s <image.png> <group out> <icon out> <icon id>\n", argv[0]);
        return 2;
    }
    cairo_surface_t* png = cairo_image_surface_create_from_png(argv[1]);
    // A PNG without alpha loads in another cairo format and is refused here too.
    if (cairo_surface_status(png) != CAIRO_STATUS_SUCCESS ||
        cairo_image_surface_get_format(png) != CAIRO_FORMAT_ARGB32) {
        std::fprintf(stderr, "icon_resource: %s is no 32-bit PNG\n", argv[1]);
        return 1;
    }
    const int width = cairo_image_surface_get_width(png);
    const int height = cairo_image_surface_get_height(png);
    const int stride = cairo_image_surface_get_stride(png);
    const uint8_t* data = cairo_image_surface_get_data(png);
    // One bit per pixel, rows padded to four bytes: width 48 gives 79 / 32 = 2 words, so 8 bytes.
    const unsigned maskRow = ((width + 31) / 32) * 4;

    std::vector<uint8_t> image;
    Put32(image, 40);
    Put32(image, static_cast<uint32_t>(width));
    Put32(image, static_cast<uint32_t>(height * 2));  // colour and mask
    Put16(image, 1);
    Put16(image, 32);
    Put32(image, 0);
    Put32(image, static_cast<uint32_t>(width * height * 4 + maskRow * height));
    for (int i = 0; i < 4; ++i) Put32(image, 0);
    std::vector<uint8_t> mask(maskRow * height, 0);
    for (int y = height - 1; y >= 0; --y) {
        // Rows are stepped by cairo's stride, which may be larger than width * 4.
        const uint32_t* row = reinterpret_cast<const uint32_t*>(data + y * stride);
        for (int x = 0; x < width; ++x) {
            uint32_t pixel = Unpremultiply(row[x]);
            // Low byte first, an ARGB value lands as B, G, R, A.
            Put32(image, pixel);
            // The mask is bottom-up like the colour rows, leftmost pixel in the top bit: x = 10
            // sets 0x20 in byte 1 of its row.
            if ((pixel >> 24) == 0) mask[(height - 1 - y) * maskRow + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
    }
    image.insert(image.end(), mask.begin(), mask.end());
    // data points into the surface, so it can go only after the pixel loop.
    cairo_surface_destroy(png);

    std::vector<uint8_t> group;
    Put16(group, 0);
    Put16(group, 1);  // icon
    Put16(group, 1);  // one image
    // The size fields are single bytes, in which 0 stands for 256.
    group.push_back(static_cast<uint8_t>(width >= 256 ? 0 : width));
    group.push_back(static_cast<uint8_t>(height >= 256 ? 0 : height));
    group.push_back(0);
    group.push_back(0);
    Put16(group, 1);
    Put16(group, 32);
    // The size must include the mask, so the directory is built after the image is complete.
    Put32(group, static_cast<uint32_t>(image.size()));
    // This id ties the directory to its image and must match the id the icon resource is stored
    // under; text without a leading number gives 0.
    Put16(group, static_cast<unsigned>(std::atoi(argv[4])));

    if (!WriteFile(argv[2], group) || !WriteFile(argv[3], image)) {
        std::fprintf(stderr, "icon_resource: cannot write the resources\n");
        return 1;
    }
    return 0;
}
