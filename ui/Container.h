#pragma once
// CContainerUI: a control that owns children, lays them over each other inside its
// inset and scrolls them vertically when asked to.

#include <vector>

#include "ui/Control.h"

namespace ui {

class CContainerUI : public CControlUI {
public:
    CContainerUI() = default;
    ~CContainerUI() override;

    const char16_t* GetClass() const override { return u"ContainerUI"; }
    void* GetInterface(const char16_t* name) override;

    CControlUI* GetItemAt(int index) const;
    int GetItemIndex(CControlUI* control) const;
    int GetCount() const { return static_cast<int>(m_items.size()); }
    virtual bool Add(CControlUI* control);
    virtual bool AddAt(CControlUI* control, int index);
    // The control is deleted unless doNotDestroy; deletion waits until no handler can be
    // running inside it, so a row may remove itself from its own click.
    virtual bool Remove(CControlUI* control, bool doNotDestroy = false);
    virtual bool RemoveAt(int index, bool doNotDestroy = false);
    virtual void RemoveAll();
    // First control of that name below this one, in tree order.
    CControlUI* FindSubControl(const char16_t* name) const;

    const RECT& GetInset() const { return m_rcInset; }
    void SetInset(const RECT& inset);
    int GetChildPadding() const { return m_iChildPadding; }
    void SetChildPadding(int padding);
    void SetMouseChildEnabled(bool enable) { m_bMouseChildEnabled = enable; }
    bool IsMouseChildEnabled() const { return m_bMouseChildEnabled; }

    // Vertical scrolling of children that do not fit.
    void EnableScrollBar(bool vertical, bool horizontal = false);
    bool IsVScrollBarEnabled() const { return m_bVScrollEnabled; }
    bool IsVScrollBarShown() const { return m_nScrollRange > 0; }
    int GetScrollPos() const { return m_nScrollPos; }
    int GetScrollRange() const { return m_nScrollRange; }
    void SetScrollPos(int pos);
    // Scrolls so that the child is wholly in view.
    void EnsureVisible(CControlUI* child);

    void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true) override;
    void SetVisible(bool visible = true) override;
    void SetInternVisible(bool visible) override;
    void SetPos(const RECT& rc) override;
    void SetAttribute(const char16_t* name, const char16_t* value) override;
    CControlUI* HitTest(POINT pt) override;
    int GetChildCount() const override { return GetCount(); }
    CControlUI* GetChildAt(int index) const override { return GetItemAt(index); }
    void DoEvent(TEventUI& event) override;
    void DoPaint(cairo_t* cr, const RECT& dirty) override;

protected:
    // Area for children: the rectangle less inset and scroll bar.
    RECT ContentRect() const;
    void PlaceFloat(CControlUI* child);
    // Sets the scroll range from the children's needed height, clamping the position.
    void SetScrollExtent(int needed, int available);
    RECT ScrollBarRect() const;
    RECT ScrollThumbRect() const;
    void PaintScrollBar(cairo_t* cr);

    std::vector<CControlUI*> m_items;
    RECT m_rcInset{};
    int m_iChildPadding = 0;
    bool m_bMouseChildEnabled = true;
    bool m_bVScrollEnabled = false;
    int m_nScrollPos = 0;
    int m_nScrollRange = 0;
    int m_nScrollBarWidth = 8;
    bool m_bThumbDragging = false;
    int m_nDragStartY = 0;
    int m_nDragStartPos = 0;
    // 0 start, 1 centre, 2 end: where children sit across and, when none stretches,
    // along the main axis.
    int m_nChildAlign = 0;
    int m_nChildVAlign = 0;
};

class CVerticalLayoutUI : public CContainerUI {
public:
    const char16_t* GetClass() const override { return u"VerticalLayoutUI"; }
    void* GetInterface(const char16_t* name) override;
    void SetPos(const RECT& rc) override;
};

class CHorizontalLayoutUI : public CContainerUI {
public:
    const char16_t* GetClass() const override { return u"HorizontalLayoutUI"; }
    void* GetInterface(const char16_t* name) override;
    void SetPos(const RECT& rc) override;
};

}  // namespace ui
