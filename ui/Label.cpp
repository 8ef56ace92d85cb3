/*
 * Draws a styled run of text inside a control's box. Setters and SetAttribute just store style
 * bits, colours, font id and padding; nothing is laid out until PaintText, which passes the
 * current values through UpdateTextBlock into m_textBlock and then draws it. Subclasses change
 * what appears by overriding DisplayText or CurrentTextColor, which both painting and measuring or
 * colouring go through. A colour of 0 means "not set" throughout.
 */
#include "ui/Label.h"

#include "ui/AttributeValues.h"
#include "ui/PaintManager.h"

namespace ui {

void* CLabelUI::GetInterface(const char16_t* name) {
    if (EqualsNoCase(name, u"Label")) return this;
    return CControlUI::GetInterface(name);
}

void CLabelUI::SetTextStyle(unsigned style) {
    m_uTextStyle = style;
    Invalidate();
}

void CLabelUI::SetTextColor(uint32_t argb) {
    m_dwTextColor = argb;
    Invalidate();
}

void CLabelUI::SetDisabledTextColor(uint32_t argb) {
    m_dwDisabledTextColor = argb;
    Invalidate();
}

void CLabelUI::SetFont(int id) {
    m_iFont = id;
    Invalidate();
}

void CLabelUI::SetTextPadding(const RECT& padding) {
    m_rcTextPadding = padding;
    Invalidate();
}

// Falls back from the label's own colour to the manager's, then to a constant: a disabled label
// with no colour of its own and no manager gets 0xFFA7A6AA. Since 0 stands for unset, fully
// transparent black cannot be chosen as a colour.
uint32_t CLabelUI::CurrentTextColor() const {
    if (!IsEnabled()) {
        if (m_dwDisabledTextColor) return m_dwDisabledTextColor;
        return m_pManager ? m_pManager->GetDisabledTextColor() : 0xFFA7A6AA;
    }
    if (m_dwTextColor) return m_dwTextColor;
    return m_pManager ? m_pManager->GetDefaultTextColor() : 0xFF000000;
}

void CLabelUI::UpdateTextBlock() {
    const PangoFontDescription* font = m_pManager ? m_pManager->Fonts().Description(m_iFont) : nullptr;
    RECT rc = TextRect();
    m_textBlock.Update(DisplayText(), font, m_uTextStyle, Width(rc), Height(rc), m_bUnderline,
                       m_pManager ? m_pManager->GetScale() : 1);
}

// Wrapping and the ellipsis are masked out because both would fit the text to a box instead of
// telling how large a box it needs. A separate probe leaves the painted block untouched. Text of
// 80 by 16 with padding 4,2,4,2 gives 88 by 20.
SIZE CLabelUI::MeasureText() {
    const PangoFontDescription* font = m_pManager ? m_pManager->Fonts().Description(m_iFont) : nullptr;
    TextBlock probe;
    probe.Update(DisplayText(), font, m_uTextStyle & ~(DT_WORDBREAK | DT_END_ELLIPSIS), -1, -1, m_bUnderline,
                 m_pManager ? m_pManager->GetScale() : 1);
    SIZE ext = probe.Extent();
    return {ext.cx + m_rcTextPadding.left + m_rcTextPadding.right,
            ext.cy + m_rcTextPadding.top + m_rcTextPadding.bottom};
}

SIZE CLabelUI::EstimateSize(SIZE available) {
    SIZE fixed = CControlUI::EstimateSize(available);
    // Only the width follows the text; the height stays as the base class estimated it.
    if (m_bAutoCalcWidth && m_pManager) fixed.cx = MeasureText().cx;
    return fixed;
}

void CLabelUI::SetAttribute(const char16_t* name, const char16_t* value) {
    std::u16string_view n(name ? name : u"");
    std::u16string_view v(value ? value : u"");
    // Left and top have no bit of their own: they are the absence of the other two on that axis.
    // Setting one bit therefore clears its rival, and the other axis keeps its value, so "right"
    // on a vertically centred label leaves DT_VCENTER in place.
    if (n == u"align") {
        if (EqualsNoCase(v, u"left")) m_uTextStyle &= ~(DT_CENTER | DT_RIGHT);
        else if (EqualsNoCase(v, u"center")) m_uTextStyle = (m_uTextStyle & ~DT_RIGHT) | DT_CENTER;
        else if (EqualsNoCase(v, u"right")) m_uTextStyle = (m_uTextStyle & ~DT_CENTER) | DT_RIGHT;
        else if (EqualsNoCase(v, u"top")) m_uTextStyle &= ~(DT_VCENTER | DT_BOTTOM);
        else if (EqualsNoCase(v, u"vcenter")) m_uTextStyle = (m_uTextStyle & ~DT_BOTTOM) | DT_VCENTER;
        else if (EqualsNoCase(v, u"bottom")) m_uTextStyle = (m_uTextStyle & ~DT_VCENTER) | DT_BOTTOM;
        Invalidate();
    } else if (n == u"valign") {
        if (EqualsNoCase(v, u"top")) m_uTextStyle &= ~(DT_VCENTER | DT_BOTTOM);
        else if (EqualsNoCase(v, u"vcenter") || EqualsNoCase(v, u"center"))
            m_uTextStyle = (m_uTextStyle & ~DT_BOTTOM) | DT_VCENTER;
        else if (EqualsNoCase(v, u"bottom")) m_uTextStyle = (m_uTextStyle & ~DT_VCENTER) | DT_BOTTOM;
        Invalidate();
    } else if (n == u"endellipsis") {
        SetTextStyle(ParseBool(v) ? m_uTextStyle | DT_END_ELLIPSIS : m_uTextStyle & ~DT_END_ELLIPSIS);
    } else if (n == u"wordbreak" || n == u"multiline") {
        // DT_WORDBREAK and DT_SINGLELINE are kept opposite, so "false" on a wrapping text also
        // makes it a single line.
        SetTextStyle(ParseBool(v) ? (m_uTextStyle | DT_WORDBREAK) & ~DT_SINGLELINE
                                  : (m_uTextStyle & ~DT_WORDBREAK) | DT_SINGLELINE);
    } else if (n == u"font") {
        SetFont(ParseInt(v));
    } else if (n == u"textcolor") {
        SetTextColor(ParseColor(v));
    } else if (n == u"disabledtextcolor") {
        SetDisabledTextColor(ParseColor(v));
    } else if (n == u"textpadding") {
        SetTextPadding(ParseRect(v));
    } else if (n == u"autocalcwidth") {
        m_bAutoCalcWidth = ParseBool(v);
        // The width estimate changes with this flag, so a repaint alone would not do: the parent
        // has to lay out again.
        NeedParentUpdate();
    } else if (n == u"underline") {
        m_bUnderline = ParseBool(v);
        Invalidate();
    } else if (n == u"showhtml") {
        // Markup in texts is not used by any layout; the text shows as written.
    } else {
        CControlUI::SetAttribute(name, value);
    }
}

void CLabelUI::PaintText(cairo_t* cr) {
    if (DisplayText().empty()) return;
    UpdateTextBlock();
    m_textBlock.Draw(cr, TextRect(), CurrentTextColor());
}

void* CTextUI::GetInterface(const char16_t* name) {
    if (EqualsNoCase(name, u"Text")) return this;
    return CLabelUI::GetInterface(name);
}

}  // namespace ui
