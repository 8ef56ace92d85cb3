/*
 * Adds a press-and-hold signal and a rounded border to the toolkit button. DoEvent lets the base
 * class handle each event and then sends "holddown" or, through EndHold, "holdup"; m_bHeld pairs
 * the two, so one press ends once.
 */
#include "tools/fpdrive/PanelButton.h"

#include <cairo.h>

#include <string_view>

namespace fpdrive {

void* PanelButton::GetInterface(const char16_t* name) {
    if (std::u16string_view(name ? name : u"") == u"PanelButton") return this;
    return ui::CButtonUI::GetInterface(name);
}

void PanelButton::SetAttribute(const char16_t* name, const char16_t* value) {
    if (std::u16string_view(name ? name : u"") == u"hold") {
        m_bHold = std::u16string_view(value ? value : u"") == u"true";
        return;
    }
    ui::CButtonUI::SetAttribute(name, value);
}

void PanelButton::SetFill(uint32_t normal, uint32_t hot, uint32_t pushed, uint32_t border) {
    m_dwBkColor = normal;
    m_dwHotBkColor = hot;
    m_dwPushedBkColor = pushed;
    m_dwBorderColor = border;
    Invalidate();
}

void PanelButton::EndHold() {
    if (!m_bHeld) return;
    // Cleared before notifying, so a release followed by a loss of focus, or an event raised by
    // the handler, sends no second "holdup".
    m_bHeld = false;
    SendNotify(u"holdup");
}

void PanelButton::DoEvent(ui::TEventUI& event) {
    const bool press = event.Type == ui::UIEVENT_BUTTONDOWN || event.Type == ui::UIEVENT_DBLCLICK;
    // Decided before the base class handles the event, which may change the button's state.
    const bool startsHold = m_bHold && press && !m_bHeld && IsEnabled() && ui::Contains(m_rcItem, event.ptMouse);
    // A release outside the button ends the press too: the finger leaves the sensor.
    const bool endsHold = event.Type == ui::UIEVENT_BUTTONUP || event.Type == ui::UIEVENT_KILLFOCUS;
    ui::CButtonUI::DoEvent(event);
    if (startsHold) {
        m_bHeld = true;
        SendNotify(u"holddown");
    } else if (endsHold) {
        EndHold();
    }
}

void PanelButton::PaintBorder(cairo_t* cr) {
    if (m_nBorderSize <= 0 || (m_dwBorderColor >> 24) == 0) return;
    // A stroke is centred on its path, so the path moves in by half the width: size 1 and round 8
    // give an inset of 0.5 and a radius of 3.5.
    const double inset = m_nBorderSize / 2.0;
    ui::RECT rc{m_rcItem.left, m_rcItem.top, m_rcItem.right, m_rcItem.bottom};
    cairo_save(cr);
    cairo_translate(cr, inset, inset);
    rc.right -= m_nBorderSize;
    rc.bottom -= m_nBorderSize;
    ui::RoundedRectPath(cr, rc, m_cxyBorderRound.cx / 2.0 - inset, m_cxyBorderRound.cy / 2.0 - inset);
    cairo_restore(cr);
    ui::SetSourceArgb(cr, m_dwBorderColor);
    cairo_set_line_width(cr, m_nBorderSize);
    cairo_stroke(cr);
}

}  // namespace fpdrive
