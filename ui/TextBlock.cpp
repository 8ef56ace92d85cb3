#include "ui/TextBlock.h"

#include <pango/pangocairo.h>

#include <algorithm>

#include "platform/utf8.h"
#include "ui/Control.h"
#include "ui/Fonts.h"

namespace ui {
namespace {

// Wrapped or shortened text is aligned by pango in the box's width, other text by hand.
bool PangoAligns(unsigned style) {
    return ((style & DT_WORDBREAK) && !(style & DT_SINGLELINE)) || (style & DT_END_ELLIPSIS);
}

}  // namespace

TextBlock::~TextBlock() {
    if (m_layout) g_object_unref(m_layout);
    if (m_font) pango_font_description_free(m_font);
}

void TextBlock::Update(const std::u16string& text, const PangoFontDescription* font, unsigned style, int width,
                       int height, bool underline, double scale) {
    bool fontSame = m_font && font && pango_font_description_equal(m_font, font);
    if (m_layout && fontSame && text == m_text && style == m_style && width == m_width && height == m_height &&
        underline == m_underline && scale == m_scale) {
        return;
    }
    // A layout keeps the context it was made in, and fonts may be prepared on another:
    // everything is then set afresh below.
    if (m_layout &&
        (scale != m_scale || (!fontSame && pango_layout_get_context(m_layout) != ScaledPangoContext(scale, font)))) {
        g_object_unref(m_layout);
        m_layout = nullptr;
        fontSame = false;
    }
    m_scale = scale;
    const bool fresh = !m_layout;
    if (!m_layout) m_layout = pango_layout_new(ScaledPangoContext(scale, font));
    if (!fontSame) {
        if (m_font) pango_font_description_free(m_font);
        m_font = font ? pango_font_description_copy(font) : nullptr;
        pango_layout_set_font_description(m_layout, m_font);
    }
    if (text != m_text || fresh) {
        // Pango measures an empty line by the font's metrics, which shape a whole sample
        // sentence the first time a font is used (a quarter to half a millisecond) and on a
        // scaled context give a fraction of the line; a space's line is as high as text's
        // and is never drawn.
        std::string utf8 = text.empty() ? std::string(" ") : plat::ToUtf8Replacing(text);
        pango_layout_set_text(m_layout, utf8.c_str(), static_cast<int>(utf8.size()));
    }
    m_text = text;
    m_style = style;
    m_width = width;
    m_height = height;
    m_underline = underline;

    bool wrap = (style & DT_WORDBREAK) && !(style & DT_SINGLELINE);
    bool ellipsis = (style & DT_END_ELLIPSIS) != 0;
    pango_layout_set_single_paragraph_mode(m_layout, !wrap);
    // Without wrapping or ellipsis pango must not be given a width, or it would wrap; the
    // alignment is then applied by hand in Origin.
    if (PangoAligns(style)) {
        pango_layout_set_width(m_layout, std::max(0, width) * PANGO_SCALE);
        pango_layout_set_alignment(m_layout, (style & DT_CENTER)  ? PANGO_ALIGN_CENTER
                                             : (style & DT_RIGHT) ? PANGO_ALIGN_RIGHT
                                                                  : PANGO_ALIGN_LEFT);
    } else {
        pango_layout_set_width(m_layout, -1);
        pango_layout_set_alignment(m_layout, PANGO_ALIGN_LEFT);
    }
    pango_layout_set_wrap(m_layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_ellipsize(m_layout, ellipsis ? PANGO_ELLIPSIZE_END : PANGO_ELLIPSIZE_NONE);
    pango_layout_set_height(m_layout, wrap && ellipsis ? std::max(0, height) * PANGO_SCALE : -1);
    PangoAttrList* attrs = pango_attr_list_new();
    if (underline) pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    pango_layout_set_attributes(m_layout, attrs);
    pango_attr_list_unref(attrs);
}

SIZE TextBlock::Extent() const {
    if (!m_layout) return {};
    int w = 0, h = 0;
    pango_layout_get_pixel_size(m_layout, &w, &h);
    return {m_text.empty() ? 0 : w, h};
}

POINT TextBlock::Origin(const RECT& rc) const {
    SIZE ext = Extent();
    POINT p{rc.left, rc.top};
    if (!PangoAligns(m_style)) {
        if (m_style & DT_CENTER) p.x += (Width(rc) - ext.cx) / 2;
        else if (m_style & DT_RIGHT) p.x += Width(rc) - ext.cx;
    }
    if (m_style & DT_VCENTER) p.y += (Height(rc) - ext.cy) / 2;
    else if (m_style & DT_BOTTOM) p.y += Height(rc) - ext.cy;
    return p;
}

void TextBlock::Draw(cairo_t* cr, const RECT& rc, uint32_t argb) const { DrawAt(cr, Origin(rc), rc, argb); }

void TextBlock::DrawAt(cairo_t* cr, POINT origin, const RECT& clip, uint32_t argb) const {
    if (!m_layout || m_text.empty()) return;
    if ((argb >> 24) == 0) argb |= 0xFF000000u;
    cairo_save(cr);
    cairo_rectangle(cr, clip.left, clip.top, Width(clip), Height(clip));
    cairo_clip(cr);
    SetSourceArgb(cr, argb);
    cairo_move_to(cr, origin.x, origin.y);
    pango_cairo_show_layout(cr, m_layout);
    cairo_restore(cr);
}

int TextBlock::XOfIndex(int utf16Index) const {
    if (!m_layout) return 0;
    if (m_text.empty()) {
        // Where pango would put an empty line: its alignment's point in the box.
        if (!PangoAligns(m_style)) return 0;
        const int box = std::max(0, m_width) * PANGO_SCALE;
        return PANGO_PIXELS((m_style & DT_CENTER) ? box / 2 : (m_style & DT_RIGHT) ? box : 0);
    }
    PangoRectangle pos;
    pango_layout_index_to_pos(m_layout, plat::Utf8OffsetOf(m_text, utf16Index), &pos);
    return PANGO_PIXELS(pos.x);
}

int TextBlock::IndexAtX(int x) const {
    if (!m_layout || m_text.empty()) return 0;
    int index = 0, trailing = 0;
    pango_layout_xy_to_index(m_layout, x * PANGO_SCALE, 0, &index, &trailing);
    int at = plat::Utf16IndexOf(m_text, index);
    // A trailing hit means the caret goes after that character (pairs count as one).
    while (trailing-- > 0 && at < static_cast<int>(m_text.size())) {
        bool pair = m_text[at] >= 0xD800 && m_text[at] <= 0xDBFF;
        at += pair ? 2 : 1;
    }
    return at;
}

}  // namespace ui
