#pragma once
// CListUI: a vertical list of items built at run time, with one selected item, item
// colours and a separating line; raises "itemselect" when the selection changes.
// CListContainerElementUI: an item that holds any controls and selects itself on a click,
// or on Enter or Space while it has the focus; a Tab stop.

#include "ui/Container.h"

namespace ui {

class CListUI;

class CListContainerElementUI : public CContainerUI {
public:
    const char16_t* GetClass() const override { return u"ListContainerElementUI"; }
    void* GetInterface(const char16_t* name) override;

    CListUI* GetOwner() const;
    int GetIndex() const;
    bool IsSelected() const { return m_bSelected; }
    // Only marks and repaints; the list keeps the selection.
    void SetSelectedFlag(bool selected);
    bool IsHot() const { return m_bHot; }

    bool IsTabStop() const override { return true; }
    bool IsPressedByKey() const override { return true; }
    void DoEvent(TEventUI& event) override;
    void PaintBkColor(cairo_t* cr) override;
    void PaintStatusImage(cairo_t* cr) override;

private:
    bool m_bSelected = false;
    bool m_bHot = false;
};

class CListUI : public CVerticalLayoutUI {
public:
    CListUI();
    const char16_t* GetClass() const override { return u"ListUI"; }
    void* GetInterface(const char16_t* name) override;

    int GetCurSel() const { return m_iCurSel; }
    // Raises "itemselect" (wParam new, lParam old index) when the selection changes.
    // An index outside the items clears the selection and returns false.
    bool SelectItem(int index, bool takeFocus = false);

    bool AddAt(CControlUI* control, int index) override;
    bool RemoveAt(int index, bool doNotDestroy = false) override;
    void RemoveAll() override;

    uint32_t GetItemLineColor() const { return m_dwItemLineColor; }
    uint32_t GetItemBkColor() const { return m_dwItemBkColor; }
    uint32_t GetItemHotBkColor() const { return m_dwItemHotBkColor; }
    uint32_t GetItemSelectedBkColor() const { return m_dwItemSelectedBkColor; }
    const ImageSpec& GetItemSelectedImage() const { return m_itemSelectedImage; }
    const ImageSpec& GetItemHotImage() const { return m_itemHotImage; }
    bool IsHeaderShown() const { return m_bHeaderShown; }

    void SetAttribute(const char16_t* name, const char16_t* value) override;
    void DoEvent(TEventUI& event) override;

private:
    int m_iCurSel = -1;
    bool m_bHeaderShown = true;
    uint32_t m_dwItemLineColor = 0;
    uint32_t m_dwItemBkColor = 0;
    uint32_t m_dwItemHotBkColor = 0xFFE9F5FF;
    uint32_t m_dwItemSelectedBkColor = 0xFFC1E3FF;
    ImageSpec m_itemSelectedImage;
    ImageSpec m_itemHotImage;
};

}  // namespace ui
