/*
 * Keeps an integer value within a range, paints the share of the range it has reached, and lets
 * the slider subclass change it with the mouse. The setters restore the range and request a
 * repaint; painting then derives the filled rectangle from the value and the control's rectangle.
 * The slider centres its thumb on the moving end of that rectangle and turns mouse positions back
 * into values, so the two calculations must stay inverse to each other. Notifications come from
 * the slider's event handler, not from the setters.
 */
#include "ui/Progress.h"

#include <cairo.h>

#include <algorithm>

#include "ui/AttributeValues.h"

namespace ui {

CProgressUI::CProgressUI() { m_uTextStyle = DT_SINGLELINE | DT_VCENTER | DT_CENTER; }

// Each class answers to its own name and passes other names up, so a slider is found as "Progress"
// too. The result is an untyped pointer and must be cast back to the class that was asked for.
void* CProgressUI::GetInterface(const char16_t* name) {
    if (EqualsNoCase(name, u"Progress")) return this;
    return CLabelUI::GetInterface(name);
}

// A minimum above the maximum pulls the maximum up, because std::clamp in SetValue needs min <=
// max. With 0..100 and value 40, a minimum of 150 gives the range 150..150 and value 150.
void CProgressUI::SetMinValue(int min) {
    m_nMin = min;
    if (m_nMax < m_nMin) m_nMax = m_nMin;
    SetValue(m_nValue);
    // Needed besides SetValue, which returns early when the value stands: the range has changed,
    // and with it the filled share.
    Invalidate();
}

void CProgressUI::SetMaxValue(int max) {
    m_nMax = max;
    if (m_nMin > m_nMax) m_nMin = m_nMax;
    SetValue(m_nValue);
    Invalidate();
}

void CProgressUI::SetValue(int value) {
    value = std::clamp(value, m_nMin, m_nMax);
    if (value == m_nValue) return;
    m_nValue = value;
    Invalidate();
}

void CProgressUI::SetHorizontal(bool horizontal) {
    m_bHorizontal = horizontal;
    Invalidate();
}

void CProgressUI::SetForeImage(const char16_t* image) {
    m_foreImage.Set(image ? image : u"");
    Invalidate();
}

// Attributes act one at a time, so their order counts: on a fresh control, value 150 followed by
// max 200 leaves 100, since the value was clamped to the default maximum.
void CProgressUI::SetAttribute(const char16_t* name, const char16_t* value) {
    std::u16string_view n(name ? name : u"");
    std::u16string_view v(value ? value : u"");
    if (n == u"min") SetMinValue(ParseInt(v));
    else if (n == u"max") SetMaxValue(ParseInt(v));
    else if (n == u"value") SetValue(ParseInt(v));
    else if (n == u"hor") SetHorizontal(ParseBool(v));
    else if (n == u"foreimage") SetForeImage(value);
    else if (n == u"isstretchfore") m_bStretchForeImage = ParseBool(v), Invalidate();
    else CLabelUI::SetAttribute(name, value);
}

// Horizontal bars grow from the left, vertical ones from the bottom. With 0..100, value 25 and a
// width of 200, the right edge lies 50 past the left. The product is taken in 64 bits because
// value times pixels can exceed an int.
RECT CProgressUI::FilledRect() const {
    RECT rc = m_rcItem;
    int span = m_nMax - m_nMin;
    // An empty range counts as full, which also avoids dividing by zero.
    if (span <= 0) return rc;
    if (m_bHorizontal)
        rc.right = rc.left + static_cast<int>(static_cast<long long>(m_nValue - m_nMin) * Width(m_rcItem) / span);
    else rc.top = rc.bottom - static_cast<int>(static_cast<long long>(m_nValue - m_nMin) * Height(m_rcItem) / span);
    return rc;
}

void CProgressUI::AddShownImages(std::vector<std::u16string>& files) const {
    CLabelUI::AddShownImages(files);
    if (!m_foreImage.IsEmpty()) files.push_back(m_foreImage.File());
}

void CProgressUI::PaintStatusImage(cairo_t* cr) {
    RECT filled = FilledRect();
    if (IsEmptyRect(filled) || m_foreImage.IsEmpty()) return;
    if (m_bStretchForeImage) {
        m_foreImage.Draw(cr, filled);
        return;
    }
    // Unstretched: the image lies under the whole bar and shows through the filled part.
    cairo_save(cr);
    // The clip sits between save and restore so that it does not cut off what is painted later,
    // such as the slider's thumb.
    cairo_rectangle(cr, filled.left, filled.top, Width(filled), Height(filled));
    cairo_clip(cr);
    m_foreImage.Draw(cr, m_rcItem);
    cairo_restore(cr);
}

CSliderUI::CSliderUI() { m_uTextStyle = DT_SINGLELINE | DT_VCENTER | DT_CENTER; }

void* CSliderUI::GetInterface(const char16_t* name) {
    if (EqualsNoCase(name, u"Slider")) return this;
    return CProgressUI::GetInterface(name);
}

// The thumb is centred on the moving end of the filled part and across the bar. For a bar at 0,0
// sized 200 by 20, filled to 50, a 10 by 10 thumb covers 45..55 by 5..15.
RECT CSliderUI::GetThumbRect() const {
    RECT filled = FilledRect();
    if (m_bHorizontal) {
        int x = filled.right - m_szThumb.cx / 2;
        int y = m_rcItem.top + (Height(m_rcItem) - m_szThumb.cy) / 2;
        return {x, y, x + m_szThumb.cx, y + m_szThumb.cy};
    }
    int x = m_rcItem.left + (Width(m_rcItem) - m_szThumb.cx) / 2;
    int y = filled.top - m_szThumb.cy / 2;
    return {x, y, x + m_szThumb.cx, y + m_szThumb.cy};
}

void CSliderUI::SetAttribute(const char16_t* name, const char16_t* value) {
    std::u16string_view n(name ? name : u"");
    std::u16string_view v(value ? value : u"");
    if (n == u"thumbimage") m_thumbImage.Set(v), Invalidate();
    else if (n == u"thumbhotimage") m_thumbHotImage.Set(v), Invalidate();
    else if (n == u"thumbpushedimage") m_thumbPushedImage.Set(v), Invalidate();
    else if (n == u"thumbsize") SetThumbSize(ParseSize(v));
    else if (n == u"step") SetChangeStep(std::max(1, ParseInt(v)));
    else if (n == u"sendmove") m_bSendMove = ParseBool(v);
    else if (n == u"canchange") SetCanChange(ParseBool(v));
    else CProgressUI::SetAttribute(name, value);
}

// Inverse of FilledRect, rounding to the nearest value by adding half the length before dividing:
// with 0..100 over 200 pixels, offset 51 gives (5100 + 100) / 200 = 26. Clamping the offset keeps
// a drag beyond the bar within the range, and the length of at least 1 prevents a division by
// zero.
int CSliderUI::ValueAt(POINT pt) const {
    int span = m_nMax - m_nMin;
    if (m_bHorizontal) {
        int w = std::max(1, Width(m_rcItem));
        long long off = std::clamp(pt.x - m_rcItem.left, 0, w);
        return m_nMin + static_cast<int>((off * span + w / 2) / w);
    }
    int h = std::max(1, Height(m_rcItem));
    long long off = std::clamp(m_rcItem.bottom - pt.y, 0, h);
    return m_nMin + static_cast<int>((off * span + h / 2) / h);
}

void CSliderUI::DoEvent(TEventUI& event) {
    bool operable = IsEnabled() && m_bCanChange;
    switch (event.Type) {
        case UIEVENT_BUTTONDOWN:
        case UIEVENT_DBLCLICK:
            if (!operable) break;
            m_bDragging = true;
            SetValue(ValueAt(event.ptMouse));
            Invalidate();
            return;
        case UIEVENT_MOUSEMOVE:
            // A drag in progress is followed before hovering is considered, so the thumb's hot
            // state stays as it was until the button is released.
            if (m_bDragging) {
                int before = m_nValue;
                SetValue(ValueAt(event.ptMouse));
                if (m_bSendMove && before != m_nValue) SendNotify(u"movevaluechanged");
                return;
            }
            if (operable) {
                bool hot = Contains(GetThumbRect(), event.ptMouse);
                if (hot != m_bThumbHot) {
                    m_bThumbHot = hot;
                    Invalidate();
                }
            }
            return;
        // The drag flag is cleared before the notification, so a handler finds the drag finished.
        // "valuechanged" is raised on release even if the value ended where it began.
        case UIEVENT_BUTTONUP:
            if (m_bDragging) {
                m_bDragging = false;
                SetValue(ValueAt(event.ptMouse));
                Invalidate();
                SendNotify(u"valuechanged");
                return;
            }
            break;
        case UIEVENT_SCROLLWHEEL:
            if (!operable) break;
            // The low 16 bits of wParam carry the signed wheel movement, hence the cast; only its
            // sign matters, and one event moves the value by one step.
            SetValue(m_nValue + (static_cast<int16_t>(event.wParam) > 0 ? m_nStep : -m_nStep));
            SendNotify(u"valuechanged");
            return;
        case UIEVENT_MOUSELEAVE:
            if (m_bThumbHot) {
                m_bThumbHot = false;
                Invalidate();
            }
            return;
        // Losing focus ends the drag without "valuechanged"; the base class still gets the event.
        case UIEVENT_KILLFOCUS: m_bDragging = false; break;
        default: break;
    }
    CProgressUI::DoEvent(event);
}

void CSliderUI::AddShownImages(std::vector<std::u16string>& files) const {
    CProgressUI::AddShownImages(files);
    if (!m_thumbImage.IsEmpty()) files.push_back(m_thumbImage.File());
}

void CSliderUI::PaintStatusImage(cairo_t* cr) {
    CProgressUI::PaintStatusImage(cr);
    RECT thumb = GetThumbRect();
    // A Draw that returns false falls through to the next image: pushed, then hot, then normal. A
    // drag thus shows the hot image if the pushed one was not drawn.
    if (m_bDragging && m_thumbPushedImage.Draw(cr, thumb)) return;
    if ((m_bThumbHot || m_bDragging) && m_thumbHotImage.Draw(cr, thumb)) return;
    m_thumbImage.Draw(cr, thumb);
}

}  // namespace ui
