/*
 * Turns mouse and key events into clicks and picks the look that fits the moment. DoEvent keeps
 * three flags: hot between the pointer's entering and leaving, captured from a press until its
 * release, and pushed while a captured pointer is inside. Clicks by mouse and by key both end in
 * Activate, which sends the notification. The paint methods and CurrentTextColor read the same
 * flags and fall back from the more specific state to the plain one.
 */
#include "ui/Button.h"

#include <cairo.h>

#include "ui/AttributeValues.h"
#include "ui/PaintManager.h"

namespace ui {

CButtonUI::CButtonUI() { m_uTextStyle = DT_SINGLELINE | DT_VCENTER | DT_CENTER; }

void* CButtonUI::GetInterface(const char16_t* name) {
    if (EqualsNoCase(name, u"Button")) return this;
    return CLabelUI::GetInterface(name);
}

// Returns false and sends nothing when the button is hidden or disabled, so DoEvent can call it
// without checking first.
bool CButtonUI::Activate() {
    if (!IsVisible() || !IsEnabled()) return false;
    // The handler may remove this button; nothing here touches it afterwards.
    SendNotify(u"click");
    return true;
}

bool CButtonUI::IsTextOnly() const {
    for (const ImageSpec* image : {&m_normalImage, &m_hotImage, &m_pushedImage, &m_focusedImage, &m_disabledImage,
                                   &m_foreImage, &m_hotForeImage, &m_bkImage}) {
        if (!image->Value().empty()) return false;
    }
    // Only the alpha byte counts here: 0x00FFFFFF is as invisible as 0, so a button with such a
    // colour still passes as text only.
    return (m_dwBkColor >> 24) == 0 && (m_dwHotBkColor >> 24) == 0 && (m_dwPushedBkColor >> 24) == 0;
}

void CButtonUI::SetNormalImage(const char16_t* image) {
    m_normalImage.Set(image ? image : u"");
    Invalidate();
}
void CButtonUI::SetHotImage(const char16_t* image) {
    m_hotImage.Set(image ? image : u"");
    Invalidate();
}
void CButtonUI::SetPushedImage(const char16_t* image) {
    m_pushedImage.Set(image ? image : u"");
    Invalidate();
}
void CButtonUI::SetDisabledImage(const char16_t* image) {
    m_disabledImage.Set(image ? image : u"");
    Invalidate();
}

// Names are matched exactly, in lower case; one that is not listed goes on to the label. Null
// arrives here as an empty view, since a view cannot be built from a null pointer.
void CButtonUI::SetAttribute(const char16_t* name, const char16_t* value) {
    std::u16string_view n(name ? name : u"");
    std::u16string_view v(value ? value : u"");
    if (n == u"normalimage") SetNormalImage(value);
    else if (n == u"hotimage") SetHotImage(value);
    else if (n == u"pushedimage") SetPushedImage(value);
    else if (n == u"focusedimage") m_focusedImage.Set(v), Invalidate();
    else if (n == u"disabledimage") SetDisabledImage(value);
    else if (n == u"foreimage") m_foreImage.Set(v), Invalidate();
    else if (n == u"hotforeimage") m_hotForeImage.Set(v), Invalidate();
    else if (n == u"hottextcolor") SetHotTextColor(ParseColor(v));
    else if (n == u"pushedtextcolor") SetPushedTextColor(ParseColor(v));
    else if (n == u"focusedtextcolor") m_dwFocusedTextColor = ParseColor(v), Invalidate();
    else if (n == u"hotbkcolor") m_dwHotBkColor = ParseColor(v), Invalidate();
    else if (n == u"pushedbkcolor") m_dwPushedBkColor = ParseColor(v), Invalidate();
    else if (n == u"cursor") {
        m_cursor = EqualsNoCase(v, u"arrow")   ? plat::CursorShape::Arrow
                   : EqualsNoCase(v, u"ibeam") ? plat::CursorShape::IBeam
                                               : plat::CursorShape::Hand;
    } else if (n == u"handcursor") {
        m_cursor = ParseBool(v) ? plat::CursorShape::Hand : plat::CursorShape::Arrow;
    } else {
        CLabelUI::SetAttribute(name, value);
    }
}

void CButtonUI::DoEvent(TEventUI& event) {
    switch (event.Type) {
        case UIEVENT_MOUSEENTER:
            if (IsEnabled()) {
                m_bHot = true;
                Invalidate();
            }
            return;
        case UIEVENT_MOUSELEAVE:
            m_bHot = false;
            Invalidate();
            return;
        case UIEVENT_BUTTONDOWN:
        // A quick second press arrives as a double click; treating it as a press lets its release
        // click again.
        case UIEVENT_DBLCLICK:
            if (IsEnabled() && Contains(m_rcItem, event.ptMouse)) {
                m_bPushed = m_bCaptured = true;
                Invalidate();
            }
            return;
        case UIEVENT_MOUSEMOVE:
            if (m_bCaptured) {
                // While captured, dragging off pops the button up and dragging back presses it
                // again; the place of release decides whether it clicks.
                bool inside = Contains(m_rcItem, event.ptMouse);
                if (inside != m_bPushed) {
                    m_bPushed = inside;
                    Invalidate();
                }
            }
            return;
        case UIEVENT_BUTTONUP:
            if (m_bCaptured) {
                bool inside = Contains(m_rcItem, event.ptMouse);
                // The flags are cleared and the repaint asked for before Activate, because the
                // click handler may remove the button and no member may be used after that.
                m_bCaptured = m_bPushed = false;
                Invalidate();
                if (inside) Activate();
            }
            return;
        case UIEVENT_KEYDOWN:
            if (IsKeyboardEnabled() && (event.chKey == plat::VK_RETURN || event.chKey == plat::VK_SPACE)) {
                if (IsPressKey(event)) Activate();
                // An auto-repeated key is consumed as well, without a click, so it does not reach
                // the label's handling.
                return;
            }
            break;
        // Losing the focus drops a press under way, so the later release does not click.
        case UIEVENT_KILLFOCUS: m_bCaptured = m_bPushed = false; break;
        default: break;
    }
    CLabelUI::DoEvent(event);
}

uint32_t CButtonUI::CurrentTextColor() const {
    if (IsEnabled()) {
        if (m_bPushed && m_dwPushedTextColor) return m_dwPushedTextColor;
        if ((m_bHot || m_bPushed) && m_dwHotTextColor) return m_dwHotTextColor;
        if (m_bFocused && m_dwFocusedTextColor) return m_dwFocusedTextColor;
    }
    return CLabelUI::CurrentTextColor();
}

// A colour of 0 means not set, but another value is taken even when its alpha is 0. A hot colour
// of 0x00FFFFFF therefore leaves the hot button without a background, while 0 keeps m_dwBkColor.
void CButtonUI::PaintBkColor(cairo_t* cr) {
    uint32_t color = m_dwBkColor;
    if (IsEnabled() && m_bPushed && m_dwPushedBkColor) color = m_dwPushedBkColor;
    else if (IsEnabled() && (m_bHot || m_bPushed) && m_dwHotBkColor) color = m_dwHotBkColor;
    if ((color >> 24) == 0) return;
    SetSourceArgb(cr, color);
    cairo_rectangle(cr, m_rcItem.left, m_rcItem.top, Width(m_rcItem), Height(m_rcItem));
    cairo_fill(cr);
}

void CButtonUI::AddShownImages(std::vector<std::u16string>& files) const {
    CLabelUI::AddShownImages(files);
    for (const ImageSpec* image : {IsEnabled() ? &m_normalImage : &m_disabledImage, &m_foreImage}) {
        if (!image->IsEmpty()) files.push_back(image->File());
    }
}

void CButtonUI::PaintStatusImage(cairo_t* cr) {
    // Each state falls back to the normal image when the layout gives none of its own.
    bool drawn = false;
    if (!IsEnabled()) drawn = DrawImage(cr, m_disabledImage);
    else if (m_bPushed) drawn = DrawImage(cr, m_pushedImage) || DrawImage(cr, m_hotImage);
    else if (m_bHot) drawn = DrawImage(cr, m_hotImage);
    else if (m_bFocused) drawn = DrawImage(cr, m_focusedImage);
    if (!drawn) DrawImage(cr, m_normalImage);
    // The hot foreground replaces the plain one rather than lying over it.
    if (m_bHot && IsEnabled() && DrawImage(cr, m_hotForeImage)) return;
    DrawImage(cr, m_foreImage);
}

}  // namespace ui
