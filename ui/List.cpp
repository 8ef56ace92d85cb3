/*
 * Keeps one selected row in a vertical list and lets rows paint themselves in the list's colours.
 * A press on a row reaches its DoEvent, which asks the owning list to SelectItem; the list unmarks
 * the old row, marks the new one, scrolls to it and raises "itemselect". The selection lives in
 * the list as an index, m_iCurSel, with -1 for none, and the row's own flag is a copy used for
 * painting. Because it is an index, adding and removing rows must shift it.
 */
#include "ui/List.h"

#include <cairo.h>

#include "ui/AttributeValues.h"
#include "ui/PaintManager.h"

namespace ui {

void* CListContainerElementUI::GetInterface(const char16_t* name) {
    if (EqualsNoCase(name, u"ListContainerElement") || EqualsNoCase(name, u"ListItem")) return this;
    return CContainerUI::GetInterface(name);
}

// Asks the direct parent only, so a row nested inside another container within the list has no
// owner unless that container answers to "List". Callers must cope with null.
CListUI* CListContainerElementUI::GetOwner() const {
    return m_pParent ? static_cast<CListUI*>(m_pParent->GetInterface(u"List")) : nullptr;
}

int CListContainerElementUI::GetIndex() const {
    CListUI* owner = GetOwner();
    return owner ? owner->GetItemIndex(const_cast<CListContainerElementUI*>(this)) : -1;
}

void CListContainerElementUI::SetSelectedFlag(bool selected) {
    if (m_bSelected == selected) return;
    m_bSelected = selected;
    Invalidate();
}

void CListContainerElementUI::DoEvent(TEventUI& event) {
    // Keys of a row's own buttons reach it too; only its own focus selects it.
    const bool ownKey = event.pSender == this && IsKeyboardEnabled() &&
                        (event.chKey == plat::VK_RETURN || event.chKey == plat::VK_SPACE);
    switch (event.Type) {
        case UIEVENT_KEYDOWN:
            if (!ownKey) break;
            if (!IsPressKey(event)) return;
            [[fallthrough]];
        case UIEVENT_BUTTONDOWN:
        case UIEVENT_DBLCLICK:
            // A disabled row still swallows the press: it returns without a notification or a
            // selection. "itemclick" is sent on a press of an already selected row too, whereas
            // SelectItem returns early there and raises nothing.
            if (IsEnabled()) {
                SendNotify(u"itemclick");
                if (CListUI* owner = GetOwner()) owner->SelectItem(GetIndex(), true);
            }
            return;
        case UIEVENT_BUTTONUP: return;
        case UIEVENT_MOUSEENTER:
            m_bHot = true;
            Invalidate();
            return;
        case UIEVENT_MOUSELEAVE:
            m_bHot = false;
            Invalidate();
            return;
        default: break;
    }
    CContainerUI::DoEvent(event);
}

void CListContainerElementUI::PaintBkColor(cairo_t* cr) {
    CListUI* owner = GetOwner();
    uint32_t color = m_dwBkColor;
    if (owner) {
        // Precedence is selected, hot, the row's own colour, then the list's item colour. A list
        // colour of 0 drops out, so a selected row under the mouse shows the hot colour when no
        // selected colour is set.
        if (m_bSelected && owner->GetItemSelectedBkColor()) color = owner->GetItemSelectedBkColor();
        else if (m_bHot && owner->GetItemHotBkColor()) color = owner->GetItemHotBkColor();
        else if (!color) color = owner->GetItemBkColor();
    }
    if ((color >> 24) != 0) {
        SetSourceArgb(cr, color);
        cairo_rectangle(cr, m_rcItem.left, m_rcItem.top, Width(m_rcItem), Height(m_rcItem));
        cairo_fill(cr);
    }
}

void CListContainerElementUI::PaintStatusImage(cairo_t* cr) {
    CListUI* owner = GetOwner();
    if (!owner) return;
    // Unlike the colours, a selected row with no selected image does not fall back to the hot
    // image.
    if (m_bSelected) DrawImage(cr, owner->GetItemSelectedImage());
    else if (m_bHot) DrawImage(cr, owner->GetItemHotImage());
    uint32_t line = owner->GetItemLineColor();
    if ((line >> 24) != 0) {
        SetSourceArgb(cr, line);
        // The line takes the last unit inside the row, over its background: a row ending at 50 has
        // it from 49 to 50.
        cairo_rectangle(cr, m_rcItem.left, m_rcItem.bottom - 1, Width(m_rcItem), 1);
        cairo_fill(cr);
    }
}

CListUI::CListUI() = default;

void* CListUI::GetInterface(const char16_t* name) {
    if (EqualsNoCase(name, u"List")) return this;
    return CVerticalLayoutUI::GetInterface(name);
}

// Selecting the current index again returns true at once, without focus, scrolling or
// notification. Otherwise the old row is unmarked first, so a target that is missing, hidden or
// disabled leaves the list with no selection and returns false, with no "itemselect".
bool CListUI::SelectItem(int index, bool takeFocus) {
    if (index == m_iCurSel) return true;
    int old = m_iCurSel;
    if (auto* item = GetItemAt(old)) {
        if (auto* element = static_cast<CListContainerElementUI*>(item->GetInterface(u"ListItem")))
            element->SetSelectedFlag(false);
    }
    m_iCurSel = -1;
    CControlUI* item = GetItemAt(index);
    if (!item || !item->IsSelfVisible() || !item->IsEnabled()) return false;
    m_iCurSel = index;
    if (auto* element = static_cast<CListContainerElementUI*>(item->GetInterface(u"ListItem")))
        element->SetSelectedFlag(true);
    if (takeFocus) item->SetFocus();
    EnsureVisible(item);
    // Sent last, when m_iCurSel and both row flags already agree, so a handler that reads
    // GetCurSel gets the new index.
    SendNotify(u"itemselect", static_cast<plat::WPARAM>(m_iCurSel), old);
    return true;
}

bool CListUI::AddAt(CControlUI* control, int index) {
    if (!CVerticalLayoutUI::AddAt(control, index)) return false;
    // A row inserted at or before the selected one pushes it down: with 2 selected, inserting at 2
    // makes it 3, inserting at 3 leaves it. The same row stays selected, so nothing is notified.
    if (m_iCurSel >= index) ++m_iCurSel;
    return true;
}

bool CListUI::RemoveAt(int index, bool doNotDestroy) {
    if (!CVerticalLayoutUI::RemoveAt(index, doNotDestroy)) return false;
    // With 3 selected, removing row 1 gives 2 and removing row 3 gives -1. The index is adjusted
    // only after the base class has really removed the row.
    if (index == m_iCurSel) m_iCurSel = -1;
    else if (index < m_iCurSel) --m_iCurSel;
    return true;
}

void CListUI::RemoveAll() {
    m_iCurSel = -1;
    CVerticalLayoutUI::RemoveAll();
}

void CListUI::SetAttribute(const char16_t* name, const char16_t* value) {
    std::u16string_view n(name ? name : u"");
    std::u16string_view v(value ? value : u"");
    if (n == u"header") m_bHeaderShown = !EqualsNoCase(v, u"hidden") && !EqualsNoCase(v, u"false");
    else if (n == u"itemlinecolor") m_dwItemLineColor = ParseColor(v), Invalidate();
    else if (n == u"itembkcolor") m_dwItemBkColor = ParseColor(v), Invalidate();
    else if (n == u"itemhotbkcolor") m_dwItemHotBkColor = ParseColor(v), Invalidate();
    else if (n == u"itemselectedbkcolor") m_dwItemSelectedBkColor = ParseColor(v), Invalidate();
    else if (n == u"itemselectedimage") m_itemSelectedImage.Set(v), Invalidate();
    else if (n == u"itemhotimage") m_itemHotImage.Set(v), Invalidate();
    else if (n == u"itemfont" || n == u"itemtextcolor" || n == u"itemalign" || n == u"itemshowhtml" ||
             n == u"multiexpanding") {
        // Text items are not used; container items carry their own fonts and colours.
    } else CVerticalLayoutUI::SetAttribute(name, value);
}

void CListUI::DoEvent(TEventUI& event) {
    if (event.Type == UIEVENT_KEYDOWN && GetCount() > 0) {
        if (event.chKey == plat::VK_UP) {
            // The clamps also cover an empty selection: from -1, Up gives max(0, -2) = 0 and Down
            // gives 0, so both start at the first row. At either end the index stays the same and
            // SelectItem does nothing.
            SelectItem(std::max(0, m_iCurSel - 1), true);
            return;
        }
        if (event.chKey == plat::VK_DOWN) {
            SelectItem(std::min(GetCount() - 1, m_iCurSel + 1), true);
            return;
        }
    }
    CVerticalLayoutUI::DoEvent(event);
}

}  // namespace ui
