#pragma once
// A shaped piece of text kept between frames: the pango layout is rebuilt only when the
// text, font, style or box changes.

#include <cstdint>
#include <string>

#include "ui/Geometry.h"

typedef struct _cairo cairo_t;
typedef struct _PangoLayout PangoLayout;
typedef struct _PangoFontDescription PangoFontDescription;

namespace ui {

// Text style flags, as the original's DrawText takes them.
constexpr unsigned DT_LEFT = 0x0;
constexpr unsigned DT_CENTER = 0x1;
constexpr unsigned DT_RIGHT = 0x2;
constexpr unsigned DT_TOP = 0x0;
constexpr unsigned DT_VCENTER = 0x4;
constexpr unsigned DT_BOTTOM = 0x8;
constexpr unsigned DT_WORDBREAK = 0x10;
constexpr unsigned DT_SINGLELINE = 0x20;
constexpr unsigned DT_END_ELLIPSIS = 0x8000;

class TextBlock {
public:
    TextBlock() = default;
    ~TextBlock();
    TextBlock(const TextBlock&) = delete;
    TextBlock& operator=(const TextBlock&) = delete;

    // Brings the layout up to date for text in a box of width x height, to be drawn at
    // scale pixels to a unit.
    void Update(const std::u16string& text, const PangoFontDescription* font, unsigned style, int width, int height,
                bool underline = false, double scale = 1);
    // Draws into rc (the box given to Update) in the colour; an alpha of 0 counts as opaque.
    void Draw(cairo_t* cr, const RECT& rc, uint32_t argb) const;
    // Size of the shaped text in pixels; an empty text has no width and a line's height.
    SIZE Extent() const;
    // Draws with the text's top left at origin, clipped to clip.
    void DrawAt(cairo_t* cr, POINT origin, const RECT& clip, uint32_t argb) const;
    // Top left of the text inside a box at rc, after alignment.
    POINT Origin(const RECT& rc) const;
    // Caret geometry for edits: x of the UTF-16 index, and the index nearest to x.
    int XOfIndex(int utf16Index) const;
    int IndexAtX(int x) const;
    PangoLayout* Layout() const { return m_layout; }

private:
    PangoLayout* m_layout = nullptr;
    std::u16string m_text;
    PangoFontDescription* m_font = nullptr;
    unsigned m_style = 0;
    int m_width = -1;
    int m_height = -1;
    bool m_underline = false;
    double m_scale = 1;
};

}  // namespace ui
