/*
 * Implements the behaviour that controls share, plus the cairo helpers they draw with. Setters
 * store a value and then ask the manager either for a repaint of the control's rectangle or, when
 * the change affects layout, for a layout update; without a manager they only store it. Attributes
 * from markup arrive as text through SetAttribute and end in the same setters or fields. Events
 * climb the parent chain until some control handles them. DoPaint runs fixed stages from
 * background to focus ring, and derived classes replace single stages.
 */
#include "ui/Control.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "ui/AttributeValues.h"
#include "ui/PaintManager.h"

namespace ui {

namespace {

constexpr uint32_t kFocusRingColor = 0xFF1A5FD0;

}  // namespace

// Needs a key-down event, so the matching key-up and UIEVENT_CHAR do not count as a second press.
bool IsPressKey(const TEventUI& event) {
    const bool repeat = (event.lParam >> 30) & 1;
    return event.Type == UIEVENT_KEYDOWN && !repeat &&
           (event.chKey == plat::VK_RETURN || event.chKey == plat::VK_SPACE);
}

// Cairo wants each channel from 0 to 1: 0xFF1A5FD0 gives red 26/255, green 95/255, blue 208/255
// and alpha 1.
void SetSourceArgb(cairo_t* cr, uint32_t argb) {
    cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                          (argb >> 24) / 255.0);
}

void RoundedRectPath(cairo_t* cr, const RECT& r, double rx, double ry) {
    double x = r.left, y = r.top, w = Width(r), h = Height(r);
    // Radii are capped at half the side so that opposite corners cannot overlap: 15 by 15 on a 100
    // by 20 rectangle becomes 15 by 10. If either radius is zero or less, the path is a plain
    // rectangle.
    rx = std::min(rx, w / 2);
    ry = std::min(ry, h / 2);
    cairo_new_path(cr);
    if (rx <= 0 || ry <= 0) {
        cairo_rectangle(cr, x, y, w, h);
        return;
    }
    // Draws a unit circle arc under a scaled matrix, which makes it an ellipse of rx by ry. The
    // matrix is restored before the caller strokes, or the line width would be stretched too; the
    // path itself survives cairo_restore.
    auto corner = [&](double cx, double cy, double from, double to) {
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        cairo_scale(cr, rx, ry);
        cairo_arc(cr, 0, 0, 1, from, to);
        cairo_restore(cr);
    };
    // Clockwise from the top right. cairo_arc joins the current point to the start of its arc with
    // a line, so the straight edges come from this order of corners.
    corner(x + w - rx, y + ry, -M_PI / 2, 0);
    corner(x + w - rx, y + h - ry, 0, M_PI / 2);
    corner(x + rx, y + h - ry, M_PI / 2, M_PI);
    corner(x + rx, y + ry, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// Searches depth first and tests a node before its children, so of two controls with the same name
// the earlier one in tree order wins. A null child ends its own branch at the first check.
CControlUI* FindControlByName(const CControlUI* root, const char16_t* name, bool includeRoot) {
    if (!root || !name) return nullptr;
    if (includeRoot && root->GetName() == name) return const_cast<CControlUI*>(root);
    for (int i = 0; i < root->GetChildCount(); ++i) {
        if (CControlUI* found = FindControlByName(root->GetChildAt(i), name, true)) return found;
    }
    return nullptr;
}

CControlUI::CControlUI() = default;

// The derived parts are already destroyed here, so a virtual call on this object from the manager
// reaches the base versions only.
CControlUI::~CControlUI() {
    if (m_pManager) m_pManager->ReapObjects(this);
}

void* CControlUI::GetInterface(const char16_t* name) {
    if (EqualsNoCase(name, u"Control")) return this;
    return nullptr;
}

void CControlUI::SetText(const char16_t* text) {
    CDuiString value(text);
    if (m_sText == value) return;
    m_sText = value;
    Invalidate();
}

void CControlUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
    m_pManager = manager;
    m_pParent = parent;
    // Attaching with init false leaves DoInit for a later call. The flag is set before DoInit, so
    // a nested SetManager cannot run it twice, and it is not reset when the manager changes.
    if (init && manager && !m_bInited) {
        m_bInited = true;
        DoInit();
    }
}

void CControlUI::SetVisible(bool visible) {
    if (m_bVisible == visible) return;
    // Taken before the flag changes: a control that is hidden through m_bInternVisible stays
    // hidden whichever way its own flag goes, and then no layout update is requested.
    bool wasVisible = IsVisible();
    m_bVisible = visible;
    if (m_bFocused && !IsVisible() && m_pManager) m_pManager->SetFocus(nullptr);
    if (wasVisible != IsVisible()) NeedParentUpdate();
}

void CControlUI::SetInternVisible(bool visible) {
    m_bInternVisible = visible;
    // Focus must not stay on a control that has just become hidden. Unlike SetVisible, this asks
    // for no layout update.
    if (m_bFocused && !IsVisible() && m_pManager) m_pManager->SetFocus(nullptr);
}

void CControlUI::SetEnabled(bool enable) {
    if (m_bEnabled == enable) return;
    m_bEnabled = enable;
    if (!enable && m_bFocused && m_pManager) m_pManager->SetFocus(nullptr);
    Invalidate();
}

void CControlUI::SetFocus() {
    if (m_pManager) m_pManager->SetFocus(this);
}

void CControlUI::SetBkImage(const char16_t* image) {
    std::u16string_view value(image ? image : u"");
    if (m_bkImage.Value() == value) return;
    m_bkImage.Set(value);
    Invalidate();
}

void CControlUI::SetBkColor(uint32_t argb) {
    if (m_dwBkColor == argb) return;
    m_dwBkColor = argb;
    Invalidate();
}

void CControlUI::SetBorderColor(uint32_t argb) {
    m_dwBorderColor = argb;
    Invalidate();
}

void CControlUI::SetBorderSize(int size) {
    m_nBorderSize = size;
    Invalidate();
}

void CControlUI::SetBorderRound(SIZE round) {
    m_cxyBorderRound = round;
    Invalidate();
}

void CControlUI::SetPos(const RECT& rc) {
    if (m_rcItem == rc) return;
    // Once for the old rectangle, to erase the control there, and once for the new one. A
    // rectangle that is empty is skipped by Invalidate.
    Invalidate();
    m_rcItem = rc;
    Invalidate();
}

void CControlUI::SetFixedWidth(int cx) {
    // Negative widths are ignored, leaving the previous value; 0 is accepted and means that the
    // layout decides.
    if (cx < 0 || m_cxyFixed.cx == cx) return;
    m_cxyFixed.cx = cx;
    NeedParentUpdate();
}

void CControlUI::SetFixedHeight(int cy) {
    if (cy < 0 || m_cxyFixed.cy == cy) return;
    m_cxyFixed.cy = cy;
    NeedParentUpdate();
}

void CControlUI::SetPadding(const RECT& padding) {
    m_rcPadding = padding;
    NeedParentUpdate();
}

SIZE CControlUI::EstimateSize(SIZE) { return m_cxyFixed; }

void CControlUI::Invalidate() {
    if (m_pManager && !IsEmptyRect(m_rcItem)) m_pManager->Invalidate(m_rcItem);
}

void CControlUI::NeedUpdate() {
    if (m_pManager) m_pManager->NeedUpdate();
}

void CControlUI::NeedParentUpdate() {
    if (m_pManager) m_pManager->NeedUpdate();
}

void CControlUI::SendNotify(const char16_t* type, plat::WPARAM wParam, plat::LPARAM lParam) {
    if (m_pManager) m_pManager->SendNotify(this, type, wParam, lParam);
}

// Names match by exact case and unknown ones are ignored without a message. Null names and values
// count as empty strings.
void CControlUI::SetAttribute(const char16_t* nameIn, const char16_t* valueIn) {
    std::u16string_view name(nameIn ? nameIn : u"");
    const char16_t* value = valueIn ? valueIn : u"";
    if (name == u"name") SetName(value);
    else if (name == u"text") SetText(value);
    else if (name == u"tooltip") SetToolTip(value);
    else if (name == u"userdata") SetUserData(value);
    else if (name == u"accessiblename") SetAccessibleName(value);
    else if (name == u"visible") SetVisible(ParseBool(value));
    else if (name == u"enabled") SetEnabled(ParseBool(value));
    else if (name == u"mouse") SetMouseEnabled(ParseBool(value));
    else if (name == u"keyboard") SetKeyboardEnabled(ParseBool(value));
    else if (name == u"width") SetFixedWidth(ParseInt(value));
    else if (name == u"height") SetFixedHeight(ParseInt(value));
    else if (name == u"minwidth") m_cxyMin.cx = ParseInt(value), NeedParentUpdate();
    else if (name == u"maxwidth") m_cxyMax.cx = ParseInt(value), NeedParentUpdate();
    else if (name == u"minheight") m_cxyMin.cy = ParseInt(value), NeedParentUpdate();
    else if (name == u"maxheight") m_cxyMax.cy = ParseInt(value), NeedParentUpdate();
    else if (name == u"padding") SetPadding(ParseRect(value));
    else if (name == u"bkcolor") SetBkColor(ParseColor(value));
    else if (name == u"bkimage") SetBkImage(value);
    else if (name == u"bordercolor") SetBorderColor(ParseColor(value));
    else if (name == u"bordersize") SetBorderSize(ParseInt(value));
    else if (name == u"borderround") {
        SIZE s = ParseSize(value);
        SetBorderRound(s);
    } else if (name == u"float") m_bFloat = ParseBool(value), NeedParentUpdate();
    else if (name == u"pos") {
        RECT r = ParseRect(value);
        // Left 10, top 20, right 110, bottom 50 gives a fixed size of 100 by 30. Writing the
        // fields directly needs just one layout request for both dimensions.
        m_rcFloat = r;
        // Like the original: a position also fixes the size.
        m_cxyFixed = {Width(r), Height(r)};
        NeedParentUpdate();
    } else if (name == u"tag") SetTag(static_cast<uintptr_t>(ParseInt(value)));
}

// Reads pairs such as width="10" text='a b' from left to right, applying each as soon as it is
// read. Either quote character works, so a value may contain the other one. Values are passed on
// as they stand, without decoding entities.
void CControlUI::SetAttributeList(const char16_t* list) {
    std::u16string_view s(list ? list : u"");
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == u' ' || s[i] == u'\t' || s[i] == u'\n' || s[i] == u'\r')) ++i;
        size_t start = i;
        while (i < s.size() && s[i] != u'=' && s[i] != u' ') ++i;
        std::u16string name(s.substr(start, i - start));
        while (i < s.size() && s[i] == u' ') ++i;
        // A name without an equals sign, or below a value without a quote, ends the whole list;
        // pairs before it stay applied.
        if (i >= s.size() || s[i] != u'=') break;
        ++i;
        while (i < s.size() && s[i] == u' ') ++i;
        if (i >= s.size() || (s[i] != u'"' && s[i] != u'\'')) break;
        char16_t quote = s[i++];
        size_t end = s.find(quote, i);
        // An unclosed quote takes the rest of the list as its value, and the index then lies past
        // the end, which stops the loop.
        if (end == std::u16string_view::npos) end = s.size();
        std::u16string value(s.substr(i, end - i));
        i = end + 1;
        SetAttribute(name.c_str(), value.c_str());
    }
}

CControlUI* CControlUI::HitTest(POINT pt) {
    if (!IsVisible() || !IsEnabled() || !IsMouseEnabled() || !Contains(m_rcItem, pt)) return nullptr;
    return this;
}

void CControlUI::DoEvent(TEventUI& event) {
    if (event.Type == UIEVENT_SETFOCUS) {
        m_bFocused = true;
        Invalidate();
        return;
    }
    if (event.Type == UIEVENT_KILLFOCUS) {
        m_bFocused = false;
        Invalidate();
        return;
    }
    // These concern this one control, so they stop here; passed up, they would look to the parent
    // like its own timer or its own mouse crossing.
    if (event.Type == UIEVENT_TIMER || event.Type == UIEVENT_MOUSEENTER || event.Type == UIEVENT_MOUSELEAVE) return;
    if (m_pParent) m_pParent->DoEvent(event);
}

void CControlUI::DoPaint(cairo_t* cr, const RECT& dirty) {
    if (IsEmptyRect(Intersect(dirty, m_rcItem))) return;
    const bool clip = ClipsItsPaint();
    if (clip) {
        cairo_save(cr);
        // m_cxyBorderRound holds the full width and height of the corner ellipse, hence the
        // halves: 12 by 12 gives a radius of 6. With no rounding the clip is the plain rectangle.
        RoundedRectPath(cr, m_rcItem, m_cxyBorderRound.cx / 2.0, m_cxyBorderRound.cy / 2.0);
        cairo_clip(cr);
    }
    PaintBkColor(cr);
    PaintBkImage(cr);
    PaintStatusImage(cr);
    PaintText(cr);
    PaintBorder(cr);
    PaintFocusRing(cr);
    if (clip) cairo_restore(cr);
}

void CControlUI::PaintBkColor(cairo_t* cr) {
    // Zero alpha means no background, which is also the default colour.
    if ((m_dwBkColor >> 24) == 0) return;
    SetSourceArgb(cr, m_dwBkColor);
    cairo_rectangle(cr, m_rcItem.left, m_rcItem.top, Width(m_rcItem), Height(m_rcItem));
    cairo_fill(cr);
}

void CControlUI::PaintBkImage(cairo_t* cr) { DrawImage(cr, m_bkImage); }

void CControlUI::PaintFocusRing(cairo_t* cr) {
    if (!m_bFocused || !IsPressedByKey() || !m_pManager || !m_pManager->IsFocusRingShown()) return;
    // Two pixels of blue at the edge over a pixel of white inside them: the ring shows on
    // white, on black and on the coloured main buttons alike.
    const double rx = std::max(3.0, m_cxyBorderRound.cx / 2.0), ry = std::max(3.0, m_cxyBorderRound.cy / 2.0);
    cairo_save(cr);
    cairo_set_line_width(cr, 2.0);
    // The white line is centred 2 pixels in and covers 1 to 3; the blue one, centred 1 pixel in,
    // covers 0 to 2. Blue must come second to hide the overlap, leaving white from 2 to 3.
    RoundedRectPath(cr, Deflate(m_rcItem, RECT{2, 2, 2, 2}), rx - 1, ry - 1);
    SetSourceArgb(cr, 0xFFFFFFFF);
    cairo_stroke(cr);
    RoundedRectPath(cr, Deflate(m_rcItem, RECT{1, 1, 1, 1}), rx, ry);
    SetSourceArgb(cr, kFocusRingColor);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void CControlUI::AddShownImages(std::vector<std::u16string>& files) const {
    if (!m_bkImage.IsEmpty()) files.push_back(m_bkImage.File());
}

void CControlUI::PaintBorder(cairo_t* cr) {
    if (m_nBorderSize <= 0 || (m_dwBorderColor >> 24) == 0) return;
    SetSourceArgb(cr, m_dwBorderColor);
    cairo_set_line_width(cr, m_nBorderSize);
    // A stroke lies half on each side of its path, so the path moves in by half the width: a
    // border of 2 runs 1 pixel in and fills exactly the outer 2 pixels.
    double inset = m_nBorderSize / 2.0;
    cairo_rectangle(cr, m_rcItem.left + inset, m_rcItem.top + inset, Width(m_rcItem) - m_nBorderSize,
                    Height(m_rcItem) - m_nBorderSize);
    cairo_stroke(cr);
}

}  // namespace ui
