#pragma once
// CControlUI: the base of every control: name, text, geometry, visibility, state,
// background, attributes, events and painting.

#include <cstdint>
#include <memory>

#include "platform/native_window.h"
#include "ui/DuiString.h"
#include "ui/Geometry.h"
#include "ui/Images.h"

typedef struct _cairo cairo_t;

namespace ui {

class CPaintManagerUI;

enum UIEVENT {
    UIEVENT_MOUSEMOVE = 1,
    UIEVENT_MOUSEENTER,
    UIEVENT_MOUSELEAVE,
    UIEVENT_BUTTONDOWN,
    UIEVENT_BUTTONUP,
    UIEVENT_DBLCLICK,
    UIEVENT_SCROLLWHEEL,
    UIEVENT_KEYDOWN,
    UIEVENT_KEYUP,
    UIEVENT_CHAR,
    UIEVENT_SETFOCUS,
    UIEVENT_KILLFOCUS,
    UIEVENT_TIMER,
};

struct TEventUI {
    int Type = 0;
    class CControlUI* pSender = nullptr;
    POINT ptMouse;
    char16_t chKey = 0;       // the key code of key events, the unit of UIEVENT_CHAR
    uint32_t wKeyState = 0;   // plat::MOD_ flags
    plat::WPARAM wParam = 0;  // timer id; wheel delta (positive away from the user)
    plat::LPARAM lParam = 0;  // key events: the message's flags (bit 30: auto-repeat)
};

// Enter or Space as a fresh press: a key held down from before (the press that opened a
// dialog) must not act in what it opened.
bool IsPressKey(const TEventUI& event);

class CControlUI {
public:
    CControlUI();
    virtual ~CControlUI();
    CControlUI(const CControlUI&) = delete;
    CControlUI& operator=(const CControlUI&) = delete;

    // The layout element name of the kind ("Control", "Button", ...).
    virtual const char16_t* GetClass() const { return u"ControlUI"; }
    // Non-null when the control is of that kind or derives from it ("Button", "List", ...).
    virtual void* GetInterface(const char16_t* name);

    CDuiString GetName() const { return m_sName; }
    void SetName(const char16_t* name) { m_sName = name; }
    virtual CDuiString GetText() const { return m_sText; }
    virtual void SetText(const char16_t* text);

    CPaintManagerUI* GetManager() const { return m_pManager; }
    CControlUI* GetParent() const { return m_pParent; }
    // Attaches the subtree to a manager; init runs DoInit once per control.
    virtual void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true);

    // Own flag; IsVisible also needs every ancestor shown.
    virtual void SetVisible(bool visible = true);
    bool IsVisible() const { return m_bVisible && m_bInternVisible; }
    bool IsSelfVisible() const { return m_bVisible; }
    virtual void SetInternVisible(bool visible);
    virtual void SetEnabled(bool enable = true);
    bool IsEnabled() const { return m_bEnabled; }
    void SetMouseEnabled(bool enable) { m_bMouseEnabled = enable; }
    bool IsMouseEnabled() const { return m_bMouseEnabled; }
    void SetKeyboardEnabled(bool enable) { m_bKeyboardEnabled = enable; }
    bool IsKeyboardEnabled() const { return m_bKeyboardEnabled; }
    // Tab moves between controls that say yes here.
    virtual bool IsTabStop() const { return false; }
    // Pressed by Enter and Space while it has the focus, which a ring around it shows
    // (edits show their caret instead).
    virtual bool IsPressedByKey() const { return false; }

    virtual void SetFocus();
    bool IsFocused() const { return m_bFocused; }
    void SetFocusedFlag(bool focused) { m_bFocused = focused; }

    CDuiString GetBkImage() const { return m_bkImage.Value(); }
    void SetBkImage(const char16_t* image);
    uint32_t GetBkColor() const { return m_dwBkColor; }
    void SetBkColor(uint32_t argb);
    void SetBorderColor(uint32_t argb);
    void SetBorderSize(int size);
    void SetBorderRound(SIZE round);

    CDuiString GetToolTip() const { return m_sToolTip; }
    void SetToolTip(const char16_t* text) { m_sToolTip = text; }
    CDuiString GetUserData() const { return m_sUserData; }
    void SetUserData(const char16_t* text) { m_sUserData = text; }
    // What assistive technologies call a control whose screen shows no text that says it.
    CDuiString GetAccessibleName() const { return m_sAccessibleName; }
    void SetAccessibleName(const char16_t* name) { m_sAccessibleName = name; }
    uintptr_t GetTag() const { return m_tag; }
    void SetTag(uintptr_t tag) { m_tag = tag; }

    // Geometry: the position is in window pixels once laid out.
    const RECT& GetPos() const { return m_rcItem; }
    virtual void SetPos(const RECT& rc);
    int GetWidth() const { return Width(m_rcItem); }
    int GetHeight() const { return Height(m_rcItem); }
    int GetFixedWidth() const { return m_cxyFixed.cx; }
    int GetFixedHeight() const { return m_cxyFixed.cy; }
    void SetFixedWidth(int cx);
    void SetFixedHeight(int cy);
    int GetMinWidth() const { return m_cxyMin.cx; }
    int GetMaxWidth() const { return m_cxyMax.cx; }
    int GetMinHeight() const { return m_cxyMin.cy; }
    int GetMaxHeight() const { return m_cxyMax.cy; }
    const RECT& GetPadding() const { return m_rcPadding; }
    void SetPadding(const RECT& padding);
    bool IsFloat() const { return m_bFloat; }
    // The float position relative to the parent's top left.
    const RECT& GetFloatPos() const { return m_rcFloat; }
    // Fixed size wanted (0 in a dimension: takes what the layout gives).
    virtual SIZE EstimateSize(SIZE available);

    // Repaint of the control's area; relayout of the control or of its parent.
    void Invalidate();
    void NeedUpdate();
    void NeedParentUpdate();

    virtual void SetAttribute(const char16_t* name, const char16_t* value);
    // A list of name="value" pairs, as in a Default element.
    void SetAttributeList(const char16_t* list);

    // The deepest visible, enabled, mouse-accepting control at the point, or null.
    virtual CControlUI* HitTest(POINT pt);
    virtual plat::CursorShape GetCursorShape() const { return plat::CursorShape::Arrow; }
    // Children for walking the tree; none for leaf controls.
    virtual int GetChildCount() const { return 0; }
    virtual CControlUI* GetChildAt(int) const { return nullptr; }

    // Events not handled here go to the parent, so a click on a label reaches its row.
    virtual void DoEvent(TEventUI& event);
    virtual void DoInit() {}

    // Painting within dirty (window pixels); the default paints background colour,
    // background image, state images, text and border in that order.
    virtual void DoPaint(cairo_t* cr, const RECT& dirty);
    virtual void PaintBkColor(cairo_t* cr);
    virtual void PaintBkImage(cairo_t* cr);
    virtual void PaintStatusImage(cairo_t*) {}
    virtual void PaintText(cairo_t*) {}
    virtual void PaintBorder(cairo_t* cr);
    // Whether its own painting may reach past its rectangle, which must then clip it; the
    // default's pieces each keep inside (a clip costs every paint its path and state).
    virtual bool MayPaintOutside() const { return false; }
    // A paint clips to the control's rectangle only where it may reach past it: rounded
    // corners, or a part that stands out.
    bool ClipsItsPaint() const { return MayPaintOutside() || (m_cxyBorderRound.cx > 0 && m_cxyBorderRound.cy > 0); }
    // Last, over the control: the ring while it has the focus and the window shows it.
    void PaintFocusRing(cairo_t* cr);
    // The image files the control draws as it is now, to be decoded ahead of its paint.
    virtual void AddShownImages(std::vector<std::u16string>& files) const;
    // The fonts (layout ids) it draws text in, to be prepared ahead of its paint.
    virtual void AddShownFonts(std::vector<int>&) const {}

protected:
    void SendNotify(const char16_t* type, plat::WPARAM wParam = 0, plat::LPARAM lParam = 0);
    // Draws an image attribute into rect (the control's own by default).
    bool DrawImage(cairo_t* cr, const ImageSpec& image) { return image.Draw(cr, m_rcItem); }

    CPaintManagerUI* m_pManager = nullptr;
    CControlUI* m_pParent = nullptr;
    CDuiString m_sName;
    CDuiString m_sText;
    CDuiString m_sToolTip;
    CDuiString m_sUserData;
    CDuiString m_sAccessibleName;
    uintptr_t m_tag = 0;
    RECT m_rcItem{};
    RECT m_rcPadding{};
    RECT m_rcFloat{};
    SIZE m_cxyFixed{};
    SIZE m_cxyMin{};
    SIZE m_cxyMax{9999, 9999};
    bool m_bVisible = true;
    bool m_bInternVisible = true;
    bool m_bEnabled = true;
    bool m_bMouseEnabled = true;
    bool m_bKeyboardEnabled = true;
    bool m_bFocused = false;
    bool m_bFloat = false;
    bool m_bInited = false;
    uint32_t m_dwBkColor = 0;
    uint32_t m_dwBorderColor = 0;
    int m_nBorderSize = 0;
    SIZE m_cxyBorderRound{};
    ImageSpec m_bkImage;
};

// Sets the source colour from an ARGB value.
void SetSourceArgb(cairo_t* cr, uint32_t argb);
// First control of that name in tree order below root (or root itself when included).
CControlUI* FindControlByName(const CControlUI* root, const char16_t* name, bool includeRoot);
// A rectangle with elliptic corners of radii rx, ry as the current path.
void RoundedRectPath(cairo_t* cr, const RECT& rc, double rx, double ry);

}  // namespace ui
