/*
 * Owns a list of child controls and gives them their rectangles. SetPos drives the layout: the
 * plain container lays its children over one another in one area, while the vertical and
 * horizontal layouts stack them through LayoutBox. A changed inset, child padding or scroll
 * position is recorded and followed by NeedUpdate, and reaches the children at the next layout.
 * Scrolling shifts the children's rectangles themselves, so painting and hit testing need no
 * offset. Children are painted first to last and hit tested last to first, so the one on top gets
 * the mouse.
 */
#include "ui/Container.h"

#include <cairo.h>

#include <algorithm>

#include "ui/AttributeValues.h"
#include "ui/PaintManager.h"

namespace ui {
namespace {

constexpr int kWheelStep = 40;

// The room left over is negative when a child is larger than its area; it then starts at the
// leading edge whatever the alignment. With 51 pixels to spare, 1 gives 25 and 2 gives 51.
int AlignOffset(int room, int align) {
    if (room <= 0) return 0;
    return align == 1 ? room / 2 : align == 2 ? room : 0;
}

int ParseAlign(std::u16string_view v) {
    if (EqualsNoCase(v, u"center") || EqualsNoCase(v, u"vcenter")) return 1;
    if (EqualsNoCase(v, u"right") || EqualsNoCase(v, u"bottom")) return 2;
    return 0;
}

}  // namespace

// Deletes the children at once, without the manager's delayed cleanup. A child that should outlive
// the container must first be taken out with doNotDestroy.
CContainerUI::~CContainerUI() {
    for (auto* item : m_items) delete item;
}

void* CContainerUI::GetInterface(const char16_t* name) {
    if (EqualsNoCase(name, u"Container") || EqualsNoCase(name, u"IContainer")) return this;
    return CControlUI::GetInterface(name);
}

CControlUI* CContainerUI::GetItemAt(int index) const {
    if (index < 0 || index >= GetCount()) return nullptr;
    return m_items[index];
}

int CContainerUI::GetItemIndex(CControlUI* control) const {
    auto it = std::find(m_items.begin(), m_items.end(), control);
    return it == m_items.end() ? -1 : static_cast<int>(it - m_items.begin());
}

bool CContainerUI::Add(CControlUI* control) { return AddAt(control, GetCount()); }

// On success the container owns the control; on false the caller still does. A control already in
// the list is refused because the destructor would delete it twice. An index equal to the count
// appends.
bool CContainerUI::AddAt(CControlUI* control, int index) {
    if (!control || index < 0 || index > GetCount() || GetItemIndex(control) >= 0) return false;
    m_items.insert(m_items.begin() + index, control);
    control->SetManager(m_pManager, this, m_bInited);
    // The newcomer takes over the container's present visibility, since SetVisible tells only the
    // children it finds when it is called.
    control->SetInternVisible(IsVisible());
    NeedUpdate();
    return true;
}

bool CContainerUI::Remove(CControlUI* control, bool doNotDestroy) {
    int index = GetItemIndex(control);
    return index >= 0 && RemoveAt(index, doNotDestroy);
}

bool CContainerUI::RemoveAt(int index, bool doNotDestroy) {
    CControlUI* control = GetItemAt(index);
    if (!control) return false;
    m_items.erase(m_items.begin() + index);
    CPaintManagerUI* manager = m_pManager;
    if (manager) manager->ReapObjects(control);
    control->SetManager(nullptr, doNotDestroy ? nullptr : this, false);
    if (!doNotDestroy) {
        // A click handler may remove the very control whose event is running, so with a manager
        // the deletion is handed over instead of done here.
        if (manager) manager->AddDelayedCleanup(control);
        else delete control;
    }
    NeedUpdate();
    Invalidate();
    return true;
}

void CContainerUI::RemoveAll() {
    while (!m_items.empty()) RemoveAt(GetCount() - 1);
    m_nScrollPos = 0;
}

CControlUI* CContainerUI::FindSubControl(const char16_t* name) const { return FindControlByName(this, name, false); }

void CContainerUI::SetInset(const RECT& inset) {
    m_rcInset = inset;
    NeedUpdate();
}

void CContainerUI::SetChildPadding(int padding) {
    m_iChildPadding = padding;
    NeedUpdate();
}

void CContainerUI::EnableScrollBar(bool vertical, bool) {
    m_bVScrollEnabled = vertical;
    if (!vertical) m_nScrollPos = m_nScrollRange = 0;
    NeedUpdate();
}

// The limit is the range found by the latest layout, so content added since can be scrolled to
// only after a new one. An unchanged position returns early and asks for no layout.
void CContainerUI::SetScrollPos(int pos) {
    pos = std::clamp(pos, 0, m_nScrollRange);
    if (pos == m_nScrollPos) return;
    m_nScrollPos = pos;
    NeedUpdate();
    Invalidate();
}

// Content of 500 in a view of 300 gives a range of 200; an old position of 250 is pulled back to
// 200.
void CContainerUI::SetScrollExtent(int needed, int available) {
    m_nScrollRange = m_bVScrollEnabled ? std::max(0, needed - available) : 0;
    m_nScrollPos = std::clamp(m_nScrollPos, 0, m_nScrollRange);
}

void CContainerUI::EnsureVisible(CControlUI* child) {
    if (!child || !m_bVScrollEnabled) return;
    // The child's rectangle is compared below, so a pending layout has to be done first.
    if (m_pManager) m_pManager->UpdateLayout();
    RECT content = ContentRect();
    const RECT& rc = child->GetPos();
    // The rectangles already include the scroll shift, so the distances apply to the present
    // position. A child taller than the view is moved up only until its top reaches the view's
    // top: with the view at 0 to 100 and the child at 150 to 400, the smaller of 300 and 150 is
    // used.
    if (rc.top < content.top) SetScrollPos(m_nScrollPos - (content.top - rc.top));
    else if (rc.bottom > content.bottom)
        SetScrollPos(m_nScrollPos + std::min(rc.bottom - content.bottom, rc.top - content.top));
}

void CContainerUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
    for (auto* item : m_items) item->SetManager(manager, this, init);
    CControlUI::SetManager(manager, parent, init);
}

void CContainerUI::SetVisible(bool visible) {
    if (m_bVisible == visible) return;
    CControlUI::SetVisible(visible);
    for (auto* item : m_items) item->SetInternVisible(IsVisible());
}

void CContainerUI::SetInternVisible(bool visible) {
    CControlUI::SetInternVisible(visible);
    for (auto* item : m_items) item->SetInternVisible(IsVisible());
}

RECT CContainerUI::ContentRect() const {
    RECT rc = Deflate(m_rcItem, m_rcInset);
    if (IsVScrollBarShown()) rc.right -= m_nScrollBarWidth;
    return rc;
}

// The float rectangle counts from the container's outer corner, not from the inset. Left 10 in a
// container at 100 gives 110; a fixed width of 80 then puts the right edge at 190, whatever the
// float rectangle said.
void CContainerUI::PlaceFloat(CControlUI* child) {
    const RECT& f = child->GetFloatPos();
    RECT rc = Offset(f, m_rcItem.left, m_rcItem.top);
    SIZE fixed = {child->GetFixedWidth(), child->GetFixedHeight()};
    if (fixed.cx > 0) rc.right = rc.left + fixed.cx;
    if (fixed.cy > 0) rc.bottom = rc.top + fixed.cy;
    child->SetPos(rc);
}

void CContainerUI::SetPos(const RECT& rc) {
    CControlUI::SetPos(rc);
    m_nScrollRange = 0;
    RECT area = ContentRect();
    for (auto* child : m_items) {
        if (!child->IsSelfVisible()) continue;
        if (child->IsFloat()) {
            PlaceFloat(child);
            continue;
        }
        const RECT& pad = child->GetPadding();
        RECT room = Deflate(area, pad);
        SIZE sz = child->EstimateSize({Width(room), Height(room)});
        int cx = sz.cx > 0 ? sz.cx : Width(room);
        int cy = sz.cy > 0 ? sz.cy : Height(room);
        // A minimum above the maximum wins, which also keeps to std::clamp's rule that the lower
        // bound must not exceed the upper.
        cx = std::clamp(cx, child->GetMinWidth(), std::max(child->GetMinWidth(), child->GetMaxWidth()));
        cy = std::clamp(cy, child->GetMinHeight(), std::max(child->GetMinHeight(), child->GetMaxHeight()));
        int x = room.left + AlignOffset(Width(room) - cx, m_nChildAlign);
        int y = room.top + AlignOffset(Height(room) - cy, m_nChildVAlign);
        child->SetPos({x, y, x + cx, y + cy});
    }
}

void CContainerUI::SetAttribute(const char16_t* name, const char16_t* value) {
    std::u16string_view n(name ? name : u"");
    std::u16string_view v(value ? value : u"");
    if (n == u"inset") SetInset(ParseRect(v));
    else if (n == u"childpadding") SetChildPadding(ParseInt(v));
    else if (n == u"mousechild") SetMouseChildEnabled(ParseBool(v));
    else if (n == u"vscrollbar") EnableScrollBar(ParseBool(v));
    else if (n == u"hscrollbar") {
    } else if (n == u"scrollbarwidth") m_nScrollBarWidth = std::max(1, ParseInt(v));
    else if (n == u"childalign") m_nChildAlign = ParseAlign(v), NeedUpdate();
    else if (n == u"childvalign") m_nChildVAlign = ParseAlign(v), NeedUpdate();
    else CControlUI::SetAttribute(name, value);
}

CControlUI* CContainerUI::HitTest(POINT pt) {
    if (!IsVisible() || !IsEnabled() || !Contains(m_rcItem, pt)) return nullptr;
    if (IsVScrollBarShown() && Contains(ScrollBarRect(), pt)) return this;
    if (m_bMouseChildEnabled && Contains(Deflate(m_rcItem, m_rcInset), pt)) {
        for (auto it = m_items.rbegin(); it != m_items.rend(); ++it) {
            if (CControlUI* hit = (*it)->HitTest(pt)) return hit;
        }
    }
    // Null lets the parent go on to the siblings beneath, so a container with its mouse switched
    // off can be clicked through.
    return IsMouseEnabled() ? this : nullptr;
}

RECT CContainerUI::ScrollBarRect() const {
    RECT rc = Deflate(m_rcItem, m_rcInset);
    rc.left = rc.right - m_nScrollBarWidth;
    return rc;
}

// The thumb is to the track as the view is to the whole content: track 300, view 300 and range 300
// give 150, and position 150 puts it 75 down. It is at least 20 high unless the track itself is
// shorter. The view counts as at least 1 so that the divisor cannot be 0.
RECT CContainerUI::ScrollThumbRect() const {
    RECT track = ScrollBarRect();
    int trackHeight = Height(track);
    int visible = std::max(1, Height(ContentRect()));
    int thumb = std::max(20, trackHeight * visible / (visible + m_nScrollRange));
    thumb = std::min(thumb, trackHeight);
    int top = track.top + (m_nScrollRange > 0 ? (trackHeight - thumb) * m_nScrollPos / m_nScrollRange : 0);
    return {track.left + 1, top, track.right - 1, top + thumb};
}

void CContainerUI::DoEvent(TEventUI& event) {
    bool onBar = IsVScrollBarShown() && Contains(ScrollBarRect(), event.ptMouse);
    switch (event.Type) {
        case UIEVENT_BUTTONDOWN:
        case UIEVENT_DBLCLICK:
            if (onBar) {
                RECT thumb = ScrollThumbRect();
                if (Contains(thumb, event.ptMouse)) {
                    m_bThumbDragging = true;
                    m_nDragStartY = event.ptMouse.y;
                    m_nDragStartPos = m_nScrollPos;
                } else {
                    int page = Height(ContentRect());
                    SetScrollPos(m_nScrollPos + (event.ptMouse.y < thumb.top ? -page : page));
                }
                return;
            }
            break;
        case UIEVENT_MOUSEMOVE:
            if (m_bThumbDragging) {
                RECT track = ScrollBarRect();
                int room = Height(track) - Height(ScrollThumbRect());
                // Measured from where the drag began, so rounding does not add up. With 150 pixels
                // of free track and a range of 300, a move of 10 scrolls by 20; SetScrollPos
                // clamps what goes past either end.
                if (room > 0) SetScrollPos(m_nDragStartPos + (event.ptMouse.y - m_nDragStartY) * m_nScrollRange / room);
                return;
            }
            break;
        case UIEVENT_BUTTONUP:
            if (m_bThumbDragging) {
                m_bThumbDragging = false;
                return;
            }
            break;
        case UIEVENT_SCROLLWHEEL:
            if (IsVScrollBarShown()) {
                // The wheel value is signed and 120 makes one notch: -240 scrolls down by 80
                // pixels. A smaller turn, such as 30, would divide to 0 and counts as one full
                // notch.
                int notches = static_cast<int16_t>(event.wParam) / 120;
                if (notches == 0) notches = static_cast<int16_t>(event.wParam) > 0 ? 1 : -1;
                SetScrollPos(m_nScrollPos - notches * kWheelStep);
                return;
            }
            break;
        default: break;
    }
    CControlUI::DoEvent(event);
}

void CContainerUI::PaintScrollBar(cairo_t* cr) {
    if (!IsVScrollBarShown()) return;
    RECT thumb = ScrollThumbRect();
    SetSourceArgb(cr, m_bThumbDragging ? 0xFF8A8F99 : 0xFFB8BDC6);
    RoundedRectPath(cr, thumb, Width(thumb) / 2.0, Width(thumb) / 2.0);
    cairo_fill(cr);
}

void CContainerUI::DoPaint(cairo_t* cr, const RECT& dirty) {
    if (IsEmptyRect(Intersect(dirty, m_rcItem))) return;
    const bool clip = ClipsItsPaint();
    if (clip) {
        cairo_save(cr);
        RoundedRectPath(cr, m_rcItem, m_cxyBorderRound.cx / 2.0, m_cxyBorderRound.cy / 2.0);
        cairo_clip(cr);
    }
    PaintBkColor(cr);
    PaintBkImage(cr);
    PaintStatusImage(cr);
    PaintText(cr);
    const RECT content = Deflate(m_rcItem, m_rcInset);
    // Children that lie inside need no clip of their own rectangle: each clips what may
    // reach past its own (rows scrolled half out of the view do not lie inside).
    const bool clipChildren = std::any_of(m_items.begin(), m_items.end(), [&](const CControlUI* child) {
        return child->IsSelfVisible() && !Contains(content, child->GetPos());
    });
    if (clipChildren) {
        cairo_save(cr);
        cairo_rectangle(cr, content.left, content.top, Width(content), Height(content));
        cairo_clip(cr);
    }
    RECT childDirty = Intersect(dirty, content);
    for (auto* child : m_items) {
        if (child->IsSelfVisible()) child->DoPaint(cr, childDirty);
    }
    if (clipChildren) cairo_restore(cr);
    PaintScrollBar(cr);
    PaintBorder(cr);
    PaintFocusRing(cr);
    if (clip) cairo_restore(cr);
}

void* CVerticalLayoutUI::GetInterface(const char16_t* name) {
    if (EqualsNoCase(name, u"VerticalLayout")) return this;
    return CContainerUI::GetInterface(name);
}

void* CHorizontalLayoutUI::GetInterface(const char16_t* name) {
    if (EqualsNoCase(name, u"HorizontalLayout")) return this;
    return CContainerUI::GetInterface(name);
}

namespace {

// One axis of a box layout: main is the stacking direction, cross the other one.
struct Axis {
    // True stacks downward: Main then means height and Cross means width. For a padding of 1,2,3,4
    // the space before the child is the top, 2, and the space after it the bottom, 4.
    bool vertical;
    int Main(SIZE s) const { return vertical ? s.cy : s.cx; }
    int Cross(SIZE s) const { return vertical ? s.cx : s.cy; }
    int MainLen(const RECT& r) const { return vertical ? Height(r) : Width(r); }
    int CrossLen(const RECT& r) const { return vertical ? Width(r) : Height(r); }
    int MainStart(const RECT& r) const { return vertical ? r.top : r.left; }
    int CrossStart(const RECT& r) const { return vertical ? r.left : r.top; }
    int PadBefore(const RECT& p) const { return vertical ? p.top : p.left; }
    int PadAfter(const RECT& p) const { return vertical ? p.bottom : p.right; }
    int CrossPadBefore(const RECT& p) const { return vertical ? p.left : p.top; }
    int CrossPadAfter(const RECT& p) const { return vertical ? p.right : p.bottom; }
    int MinMain(const CControlUI* c) const { return vertical ? c->GetMinHeight() : c->GetMinWidth(); }
    int MaxMain(const CControlUI* c) const { return vertical ? c->GetMaxHeight() : c->GetMaxWidth(); }
    int MinCross(const CControlUI* c) const { return vertical ? c->GetMinWidth() : c->GetMinHeight(); }
    int MaxCross(const CControlUI* c) const { return vertical ? c->GetMaxWidth() : c->GetMaxHeight(); }
    RECT Make(int main, int cross, int mainLen, int crossLen) const {
        return vertical ? RECT{cross, main, cross + crossLen, main + mainLen}
                        : RECT{main, cross, main + mainLen, cross + crossLen};
    }
};

int ClampLen(int v, int lo, int hi) { return std::clamp(v, lo, std::max(lo, hi)); }

}  // namespace

// Fixed children keep their size; the rest share what is left equally, the last one
// taking the remainder so the row is filled to the pixel.
static void LayoutBox(CContainerUI* box, const Axis& axis, const RECT& area, int childPadding, int scrollPos,
                      int mainAlign, int crossAlign, int* needed) {
    // The first pass adds up what the box needs: the sizes of fixed children, the minimums of
    // flexible ones, paddings and gaps. An estimate of 0 on the stacking axis marks a child as
    // flexible.
    int fixed = 0, flexible = 0, count = 0;
    SIZE available{Width(area), Height(area)};
    for (int i = 0; i < box->GetCount(); ++i) {
        CControlUI* c = box->GetItemAt(i);
        if (!c->IsSelfVisible() || c->IsFloat()) continue;
        int m = axis.Main(c->EstimateSize(available));
        if (m == 0) {
            ++flexible;
            fixed += axis.MinMain(c);
        } else {
            fixed += ClampLen(m, axis.MinMain(c), axis.MaxMain(c));
        }
        fixed += axis.PadBefore(c->GetPadding()) + axis.PadAfter(c->GetPadding());
        ++count;
    }
    if (count > 1) fixed += (count - 1) * childPadding;
    *needed = fixed;
    int room = axis.MainLen(area);
    int flexMinTotal = 0;
    for (int i = 0; i < box->GetCount(); ++i) {
        CControlUI* c = box->GetItemAt(i);
        if (c->IsSelfVisible() && !c->IsFloat() && axis.Main(c->EstimateSize(available)) == 0)
            flexMinTotal += axis.MinMain(c);
    }
    // The minimums of flexible children are part of fixed and are taken out again, or their room
    // would be set aside twice. With room 301, one fixed child of 100, two flexible ones and gaps
    // of 10, the share is 181: the first gets 90 and the last 91.
    int share = room - (fixed - flexMinTotal);
    int expand = flexible > 0 ? std::max(0, share / flexible) : 0;
    int remainder = flexible > 0 ? std::max(0, share - expand * flexible) : 0;
    int pos = axis.MainStart(area) - scrollPos;
    // Alignment matters only when no flexible child takes up the spare room. With 200 to spare,
    // the codes 0, 1 and 2 move the start by 0, 100 and 200.
    if (flexible == 0) pos += std::max(0, room - fixed) * mainAlign / 2;
    int seenFlexible = 0;
    for (int i = 0; i < box->GetCount(); ++i) {
        CControlUI* c = box->GetItemAt(i);
        if (!c->IsSelfVisible()) continue;
        if (c->IsFloat()) continue;
        const RECT& pad = c->GetPadding();
        SIZE sz = c->EstimateSize(available);
        int main = axis.Main(sz);
        if (main == 0) {
            ++seenFlexible;
            main = expand + (seenFlexible == flexible ? remainder : 0);
        }
        main = ClampLen(main, axis.MinMain(c), axis.MaxMain(c));
        int crossRoom = axis.CrossLen(area) - axis.CrossPadBefore(pad) - axis.CrossPadAfter(pad);
        int cross = axis.Cross(sz) > 0 ? axis.Cross(sz) : crossRoom;
        cross = ClampLen(cross, axis.MinCross(c), axis.MaxCross(c));
        int crossPos = axis.CrossStart(area) + axis.CrossPadBefore(pad) + AlignOffset(crossRoom - cross, crossAlign);
        pos += axis.PadBefore(pad);
        c->SetPos(axis.Make(pos, crossPos, main, cross));
        pos += main + axis.PadAfter(pad) + childPadding;
    }
}

// A first pass over the full width, unscrolled, finds the height needed. If that is too much, the
// area gives up the bar's width, the position is clamped to the new range and a second pass places
// the children again. The clamp has to come before that pass, or children could be placed as if
// scrolled past the end of the content.
void CVerticalLayoutUI::SetPos(const RECT& rc) {
    CControlUI::SetPos(rc);
    RECT area = Deflate(rc, m_rcInset);
    int needed = 0;
    m_nScrollRange = 0;
    LayoutBox(this, Axis{true}, area, m_iChildPadding, 0, m_nChildVAlign, m_nChildAlign, &needed);
    if (m_bVScrollEnabled && needed > Height(area)) {
        area.right -= m_nScrollBarWidth;
        SetScrollExtent(needed, Height(area));
        LayoutBox(this, Axis{true}, area, m_iChildPadding, m_nScrollPos, m_nChildVAlign, m_nChildAlign, &needed);
    } else {
        m_nScrollPos = 0;
    }
    for (auto* child : m_items) {
        // LayoutBox skips floats, so they take no space in the stack and do not move when it
        // scrolls.
        if (child->IsSelfVisible() && child->IsFloat()) PlaceFloat(child);
    }
}

// Nothing scrolls sideways here: range and position are cleared, and children that need more than
// the width run past the right edge, where DoPaint clips them.
void CHorizontalLayoutUI::SetPos(const RECT& rc) {
    CControlUI::SetPos(rc);
    RECT area = Deflate(rc, m_rcInset);
    int needed = 0;
    m_nScrollRange = 0;
    m_nScrollPos = 0;
    LayoutBox(this, Axis{false}, area, m_iChildPadding, 0, m_nChildAlign, m_nChildVAlign, &needed);
    for (auto* child : m_items) {
        if (child->IsSelfVisible() && child->IsFloat()) PlaceFloat(child);
    }
}

}  // namespace ui
