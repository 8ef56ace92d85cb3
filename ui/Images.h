#pragma once
// Images of the skin: "file.png" or "file='x.png' source='..' corner='..' fade='..'",
// decoded once per archive entry and drawn as nine-patches.

#include <string>
#include <string_view>
#include <vector>

#include "ui/Geometry.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace ui {

// The decoded PNG of an entry, null when missing or undecodable (logged once). Owned by
// the cache; valid until the archive changes. At density 2 the entry's twice-as-large
// rendering "name@2x.png" where the archive has one, with a device scale of 2 so that
// it measures and draws as the entry does; else the entry itself. An entry another
// thread is decoding is waited for, not decoded twice.
cairo_surface_t* LoadSkinImage(std::u16string_view file, int density = 1);
// The density of images for drawing at that many device pixels to a unit.
int ImageDensity(double scale);
void ClearImageCache();
// Decodes these entries at that density on a thread of their own, in order, so that a
// window's first frame finds them ready; any thread may ask for them meanwhile.
void PrepareSkinImages(std::vector<std::u16string> files, int density);

// One image attribute value, parsed once when the attribute is set.
class ImageSpec {
public:
    ImageSpec() = default;
    explicit ImageSpec(std::u16string_view value) { Set(value); }
    ImageSpec(const ImageSpec&) = delete;
    ImageSpec& operator=(const ImageSpec&) = delete;
    ~ImageSpec();

    void Set(std::u16string_view value);
    const std::u16string& Value() const { return m_value; }
    const std::u16string& File() const { return m_file; }
    bool IsEmpty() const { return m_file.empty(); }
    // Draws into rect (or the image's dest inside rect); false when there is no image.
    bool Draw(cairo_t* cr, const RECT& rect) const;
    // Natural size of the source, 0,0 without an image.
    SIZE ImageSize() const;

private:
    void Prepare(int density) const;
    void Release() const;

    std::u16string m_value;
    std::u16string m_file;
    RECT m_source{};
    RECT m_dest{};
    RECT m_corner{};
    bool m_hasSource = false;
    bool m_hasDest = false;
    bool m_hole = false;
    bool m_xtiled = false;
    bool m_ytiled = false;
    int m_fade = 255;
    // Nine source pieces of the image, made on first draw at a density.
    mutable cairo_surface_t* m_image = nullptr;
    mutable unsigned m_generation = ~0u;
    mutable int m_density = 0;
    mutable std::vector<cairo_surface_t*> m_pieces;
};

}  // namespace ui
