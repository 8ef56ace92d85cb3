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
// the cache; valid until the archive changes. An entry another thread is decoding is
// waited for, not decoded twice.
cairo_surface_t* LoadSkinImage(std::u16string_view file);
void ClearImageCache();
// Decodes these entries on a thread of their own, in order, so that a window's first
// frame finds them ready; any thread may ask for them meanwhile.
void PrepareSkinImages(std::vector<std::u16string> files);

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
    void Prepare() const;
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
    // Nine source pieces of the image, made on first draw.
    mutable cairo_surface_t* m_image = nullptr;
    mutable unsigned m_generation = ~0u;
    mutable std::vector<cairo_surface_t*> m_pieces;
};

}  // namespace ui
