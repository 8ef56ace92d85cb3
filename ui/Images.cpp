/*
 * Turns PNG entries of the skin archive into cairo surfaces and paints them as nine-patches. One
 * process-wide cache owns the surfaces, and a single mutex guards it, though decoding runs with
 * that mutex released so that threads can work on different entries side by side. ImageSpec
 * borrows a surface from the cache, cuts it into nine pieces of its own and cuts again when the
 * archive's generation or the wanted density changes. Drawing splits the target into matching
 * bands and paints each piece into its cell.
 */
#include "ui/Images.h"

#include <cairo.h>

#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "platform/thread_start.h"
#include "platform/utf8.h"
#include "ui/AttributeValues.h"
#include "ui/DuiString.h"
#include "ui/ResourceArchive.h"

namespace ui {
namespace {

struct ImageCache {
    struct Entry {
        cairo_surface_t* surface = nullptr;  // null: known to be missing
        bool decoding = false;               // another thread has it in hand
    };
    std::mutex mutex;
    std::condition_variable decoded;
    // The archive generation the entries were made from; Cached empties the map when the archive
    // reports another one.
    unsigned generation = ~0u;
    std::map<std::string, Entry> images;

    // The caller holds the mutex. Marks of entries still being decoded go too, and Cached puts its
    // entry back when the decoding ends.
    void DropAll() {
        for (auto& [name, entry] : images) {
            if (entry.surface) cairo_surface_destroy(entry.surface);
        }
        images.clear();
    }
};

// Never destroyed: a preparing thread may still decode while the process exits.
ImageCache& Cache() {
    static auto* cache = new ImageCache;
    return *cache;
}

struct PngReader {
    const std::string* bytes;
    size_t offset;
};

cairo_status_t ReadPng(void* closure, unsigned char* data, unsigned int length) {
    auto* reader = static_cast<PngReader*>(closure);
    // Cairo wants exactly length bytes or an error, so an entry cut short fails here and Decode
    // gives null for it.
    if (reader->offset + length > reader->bytes->size()) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, reader->bytes->data() + reader->offset, length);
    reader->offset += length;
    return CAIRO_STATUS_SUCCESS;
}

// Only ASCII letters are folded, so "Btn/A.PNG" and "btn/a.png" share one entry while other bytes
// stay as they are.
std::string CacheKey(std::u16string_view file) {
    std::string key = NormalizeEntryPath(file);
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return key;
}

// key='value' pairs of the long form; quotes may be single or double.
std::map<std::u16string, std::u16string> ParsePairs(std::u16string_view value) {
    std::map<std::u16string, std::u16string> pairs;
    size_t i = 0;
    while (i < value.size()) {
        while (i < value.size() && value[i] == u' ') ++i;
        size_t keyStart = i;
        while (i < value.size() && value[i] != u'=' && value[i] != u' ') ++i;
        std::u16string key(value.substr(keyStart, i - keyStart));
        while (i < value.size() && value[i] == u' ') ++i;
        // A word with no '=' after it ends the parsing; the pairs read before it are kept.
        if (i >= value.size() || value[i] != u'=') break;
        ++i;
        while (i < value.size() && value[i] == u' ') ++i;
        if (i >= value.size()) break;
        char16_t quote = value[i];
        std::u16string v;
        if (quote == u'\'' || quote == u'"') {
            size_t end = value.find(quote, i + 1);
            // Without a closing quote the value runs to the end of the text; i then lies past the
            // end, which ends the outer loop.
            if (end == std::u16string_view::npos) end = value.size();
            v = value.substr(i + 1, end - i - 1);
            i = end + 1;
        } else {
            size_t end = value.find(u' ', i);
            if (end == std::u16string_view::npos) end = value.size();
            v = value.substr(i, end - i);
            i = end;
        }
        // Lower-case keys let ImageSpec::Set compare them directly. A key given twice keeps its
        // later value.
        for (auto& ch : key) ch = ToLowerWide(ch);
        pairs[key] = v;
    }
    return pairs;
}

// exact: the image's pixels meet the device's one to one where the piece keeps its size.
void PaintPiece(cairo_t* cr, cairo_surface_t* piece, int sw, int sh, const RECT& d, double alpha, bool xtile,
                bool ytile, bool exact) {
    if (IsEmptyRect(d) || sw <= 0 || sh <= 0) return;
    cairo_save(cr);
    // The extend modes below continue the source without end, so this clip is what confines the
    // painting to d.
    cairo_rectangle(cr, d.left, d.top, Width(d), Height(d));
    cairo_clip(cr);
    cairo_translate(cr, d.left, d.top);
    // A tiled axis keeps its scale and repeats; any other is stretched to fill, so a piece 10 wide
    // in a cell 40 wide gets a scale of 4.
    double sx = xtile ? 1.0 : static_cast<double>(Width(d)) / sw;
    double sy = ytile ? 1.0 : static_cast<double>(Height(d)) / sh;
    cairo_scale(cr, sx, sy);
    cairo_set_source_surface(cr, piece, 0, 0);
    cairo_pattern_t* pattern = cairo_get_source(cr);
    // Padding repeats the edge pixels outwards, so that smoothing a stretched piece does not blend
    // its borders with transparency and show seams between cells.
    cairo_pattern_set_extend(pattern, xtile || ytile ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_PAD);
    // Nearest is exact only when no pixel is resampled; any stretch or density mismatch needs
    // smoothing.
    cairo_pattern_set_filter(pattern, exact && sx == 1.0 && sy == 1.0 ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
    if (alpha >= 1.0) cairo_paint(cr);
    else cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
}

// The image's pixels to a unit: its density.
double ImageScale(cairo_surface_t* image) {
    // Reading x alone is enough, as LoadSkinImage sets the same scale on both axes.
    double x = 1, y = 1;
    cairo_surface_get_device_scale(image, &x, &y);
    return x;
}

// Pixels divided by density: an image 200 pixels wide with a device scale of 2 measures 100 units.
SIZE UnitSize(cairo_surface_t* image) {
    const double scale = ImageScale(image);
    return {static_cast<int>(std::lround(cairo_image_surface_get_width(image) / scale)),
            static_cast<int>(std::lround(cairo_image_surface_get_height(image) / scale))};
}

// Splits a span into the three bands of a nine-patch.
void Bands(int start, int end, int first, int last, int out[4]) {
    int len = end - start;
    // Corners too large for the span shrink in proportion and leave no middle. A span of 10 with
    // corners 12 and 8 gives 10 * 12 / 20 = 6 and the remaining 4, so the bands end at 6, 6 and
    // 10. Taking last as the remainder keeps rounding from opening a gap.
    if (first + last > len) {
        first = len * first / std::max(1, first + last);
        last = len - first;
    }
    out[0] = start;
    out[1] = start + first;
    out[2] = end - last;
    out[3] = end;
}

// "a/b.png" -> "a/b@2x.png".
std::u16string DenseName(std::u16string_view file, int density) {
    std::u16string name(file);
    size_t dot = name.rfind(u'.');
    size_t slash = name.find_last_of(u"/\\");
    // A dot before the last slash belongs to a folder, not an extension: "a.b/c" becomes
    // "a.b/c@2x".
    if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash)) dot = name.size();
    return name.insert(dot, u"@" + std::u16string(1, static_cast<char16_t>(u'0' + density)) + u"x");
}

// reportMissing: an entry the skin must have, not a rendering it may lack.
cairo_surface_t* Decode(std::u16string_view file, const std::string& key, bool reportMissing) {
    std::string bytes;
    if (!ResourceArchive::Instance().Read(file, &bytes)) {
        if (reportMissing) std::fprintf(stderr, "ui: image %s is not in the skin\n", key.c_str());
        return nullptr;
    }
    PngReader reader{&bytes, 0};
    cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(ReadPng, &reader);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "ui: image %s is no readable PNG\n", key.c_str());
        // On failure cairo still returns a surface object carrying the error, and that has to be
        // destroyed as well.
        cairo_surface_destroy(surface);
        return nullptr;
    }
    return surface;
}

// The cache's surface for key, made by make outside the lock; an entry another thread is
// making is waited for, not made twice.
cairo_surface_t* Cached(ImageCache& cache, std::unique_lock<std::mutex>& lock, const std::string& key,
                        const std::function<cairo_surface_t*()>& make) {
    // The lock is held on entry and on return. Each round starts from the generation again,
    // because the archive may have changed while this thread waited or decoded.
    for (;;) {
        unsigned generation = ResourceArchive::Instance().Generation();
        if (cache.generation != generation) {
            cache.DropAll();
            cache.generation = generation;
        }
        auto it = cache.images.find(key);
        if (it != cache.images.end() && it->second.decoding) {
            cache.decoded.wait(lock);
            continue;
        }
        // This also returns null for an entry known to be missing, so it is neither looked up nor
        // reported again in this generation.
        if (it != cache.images.end()) return it->second.surface;
        // Marked before the lock is released, so that others asking for the key wait instead of
        // decoding it too.
        cache.images[key].decoding = true;
        lock.unlock();
        cairo_surface_t* surface = make();
        lock.lock();
        // Waiters cannot run before the lock is released, so they find the entry stored below
        // although they are woken first.
        cache.decoded.notify_all();
        if (cache.generation == generation) {
            cache.images[key] = {surface, false};
            return surface;
        }
        // Made from an archive replaced meanwhile: again, from this one.
        if (surface) cairo_surface_destroy(surface);
    }
}

}  // namespace

cairo_surface_t* LoadSkinImage(std::u16string_view file, int density) {
    if (file.empty()) return nullptr;
    ImageCache& cache = Cache();
    std::unique_lock lock(cache.mutex);
    if (density <= 1) {
        const std::string key = CacheKey(file);
        return Cached(cache, lock, key, [&] { return Decode(file, key, true); });
    }
    const std::u16string dense = DenseName(file, density);
    const std::string key = CacheKey(dense);
    // Cached runs this with the lock released; the nested LoadSkinImage call takes the same mutex
    // and would otherwise deadlock.
    return Cached(cache, lock, key, [&] {
        if (cairo_surface_t* surface = Decode(dense, key, false)) {
            // With this scale cairo measures and draws the surface in units, as it would the plain
            // image.
            cairo_surface_set_device_scale(surface, density, density);
            return surface;
        }
        // An image drawn for one density only is stretched at the others.
        cairo_surface_t* surface = LoadSkinImage(file, 1);
        // Both keys now hold the same surface and DropAll destroys it once for each, so the second
        // entry needs a reference of its own.
        if (surface) cairo_surface_reference(surface);
        return surface;
    });
}

// Any enlargement takes the dense image: at 1.25 it is scaled down rather than the plain one
// scaled up.
int ImageDensity(double scale) { return scale > 1 ? 2 : 1; }

void ClearImageCache() {
    ImageCache& cache = Cache();
    std::lock_guard lock(cache.mutex);
    cache.DropAll();
    // The entries that waiting threads were watching are gone, so they must wake and look again.
    cache.decoded.notify_all();
}

void PrepareSkinImages(std::vector<std::u16string> files, int density) {
    if (files.empty()) return;
    // Without a thread each image is decoded when first drawn.
    plat::StartThreadOnAnotherCore([files = std::move(files), density] {
        // The results are dropped on purpose: the calls are made to fill the cache.
        for (const std::u16string& file : files) LoadSkinImage(file, density);
    });
}

ImageSpec::~ImageSpec() { Release(); }

// Frees the pieces, which this object owns, but only forgets m_image, which belongs to the cache.
void ImageSpec::Release() const {
    for (auto* piece : m_pieces) {
        if (piece) cairo_surface_destroy(piece);
    }
    m_pieces.clear();
    m_image = nullptr;
}

void ImageSpec::Set(std::u16string_view value) {
    Release();
    // Makes the next Prepare load again, even at the same density.
    m_generation = ~0u;
    m_value = value;
    m_file.clear();
    m_hasSource = m_hasDest = m_hole = m_xtiled = m_ytiled = false;
    m_source = m_dest = m_corner = RECT{};
    m_fade = 255;
    if (value.find(u'=') == std::u16string_view::npos) {
        m_file = value;
        while (!m_file.empty() && m_file.back() == u' ') m_file.pop_back();
        return;
    }
    // The map is ordered by key, so "res" is handled after "file" and wins when both are given,
    // whatever their order in the text.
    auto pairs = ParsePairs(value);
    for (auto& [key, v] : pairs) {
        if (key == u"file" || key == u"res") m_file = v;
        else if (key == u"source") m_source = ParseRect(v), m_hasSource = true;
        else if (key == u"dest") m_dest = ParseRect(v), m_hasDest = true;
        else if (key == u"corner") m_corner = ParseRect(v);
        else if (key == u"fade") m_fade = std::clamp(ParseInt(v), 0, 255);
        else if (key == u"hole") m_hole = ParseBool(v);
        else if (key == u"xtiled") m_xtiled = ParseBool(v);
        else if (key == u"ytiled") m_ytiled = ParseBool(v);
    }
}

void ImageSpec::Prepare(int density) const {
    unsigned generation = ResourceArchive::Instance().Generation();
    // A failed load is remembered as well: a missing image is not asked for again until the
    // generation or density changes.
    if (m_generation == generation && m_density == density) return;
    Release();
    // Read before loading, so that if the archive changes in between, the next call sees a
    // difference and rebuilds.
    m_generation = generation;
    m_density = density;
    m_image = LoadSkinImage(m_file, density);
    if (!m_image) return;
    const SIZE size = UnitSize(m_image);
    int w = size.cx, h = size.cy;
    RECT src = m_hasSource ? Intersect(m_source, RECT{0, 0, w, h}) : RECT{0, 0, w, h};
    int xs[4], ys[4];
    Bands(src.left, src.right, m_corner.left, m_corner.right, xs);
    Bands(src.top, src.bottom, m_corner.top, m_corner.bottom, ys);
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            int pw = xs[col + 1] - xs[col], ph = ys[row + 1] - ys[row];
            // Empty cells are stored as null, so that Draw can find a piece at row * 3 + col.
            m_pieces.push_back(pw > 0 && ph > 0 ? cairo_surface_create_for_rectangle(m_image, xs[col], ys[row], pw, ph)
                                                : nullptr);
        }
    }
}

SIZE ImageSpec::ImageSize() const {
    // Measuring keeps the density last drawn at, so it does not discard the pieces; before any
    // drawing it uses 1.
    Prepare(m_density ? m_density : 1);
    if (!m_image) return {};
    if (m_hasSource) return {Width(m_source), Height(m_source)};
    return UnitSize(m_image);
}

bool ImageSpec::Draw(cairo_t* cr, const RECT& rect) const {
    if (m_file.empty()) return false;
    double pixelsX = 1, pixelsY = 0;
    // The device length of one horizontal unit is the pixels per unit; hypot keeps that right
    // under rotation.
    cairo_user_to_device_distance(cr, &pixelsX, &pixelsY);
    const double pixels = std::hypot(pixelsX, pixelsY);
    Prepare(ImageDensity(pixels));
    if (!m_image) return false;
    RECT dest = rect;
    // The dest is relative to rect: 5,5,25,25 in a rect starting at 100,50 becomes 105,55,125,75,
    // then is cut to rect.
    if (m_hasDest) dest = Intersect(Offset(m_dest, rect.left, rect.top), rect);
    if (IsEmptyRect(dest)) return true;
    const SIZE size = UnitSize(m_image);
    int w = size.cx, h = size.cy;
    // This split must stay the same as the one in Prepare, or the sizes here would not fit the
    // pieces cut there.
    RECT src = m_hasSource ? Intersect(m_source, RECT{0, 0, w, h}) : RECT{0, 0, w, h};
    int sx[4], sy[4], dx[4], dy[4];
    Bands(src.left, src.right, m_corner.left, m_corner.right, sx);
    Bands(src.top, src.bottom, m_corner.top, m_corner.bottom, sy);
    // Corners keep their source size and the middle takes the rest: source bands 0,10,20,30 drawn
    // into 100 to 200 give 100,110,190,200.
    Bands(dest.left, dest.right, sx[1] - sx[0], sx[3] - sx[2], dx);
    Bands(dest.top, dest.bottom, sy[1] - sy[0], sy[3] - sy[2], dy);
    // Set clamps the fade to 0 to 255, so alpha stays between 0 and 1.
    double alpha = m_fade / 255.0;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            if (m_hole && row == 1 && col == 1) continue;
            cairo_surface_t* piece = m_pieces[row * 3 + col];
            if (!piece) continue;
            RECT d{dx[col], dy[row], dx[col + 1], dy[row + 1]};
            bool middleX = col == 1, middleY = row == 1;
            PaintPiece(cr, piece, sx[col + 1] - sx[col], sy[row + 1] - sy[row], d, alpha, m_xtiled && middleX,
                       m_ytiled && middleY, pixels == ImageScale(m_image));
        }
    }
    return true;
}

}  // namespace ui
