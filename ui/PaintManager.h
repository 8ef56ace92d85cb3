#pragma once
// CPaintManagerUI: one per window. Owns the control tree and routes the window's
// messages to it: layout, painting, hit testing, hover, capture, focus, keyboard,
// timers, notifications. Its static side holds the process-wide toolkit state:
// instance, skin archive, message loop.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/library.h"
#include "platform/window.h"
#include "ui/Control.h"
#include "ui/Fonts.h"
#include "ui/Notify.h"
#include "ui/TextBlock.h"

typedef struct _cairo_surface cairo_surface_t;

namespace ui {

class CPaintManagerUI {
public:
    CPaintManagerUI();
    ~CPaintManagerUI();
    CPaintManagerUI(const CPaintManagerUI&) = delete;
    CPaintManagerUI& operator=(const CPaintManagerUI&) = delete;

    // --- process-wide ---
    static void SetInstance(plat::HINSTANCE instance);
    static plat::HINSTANCE GetInstance();
    // The module that holds the resources: the instance unless set otherwise.
    static plat::HINSTANCE GetResourceDll();
    static void SetResourceDll(plat::HINSTANCE module);
    // The skin archive in place: data must stay valid while the toolkit runs.
    static bool SetResourceZip(const void* data, unsigned size, const char* password = nullptr);
    // Skin folder inside the archive; the product's is empty.
    static void SetResourcePath(const char16_t* path);
    static CDuiString GetResourcePath();
    // Runs until WM_QUIT, whose code it then returns.
    static int MessageLoop();
    // Gives the message filters of the window a look first; true when consumed.
    static bool TranslateMessage(const plat::MSG* msg);
    static void Term();
    // The manager of a window, null for a window the toolkit does not draw.
    static CPaintManagerUI* FromWindow(plat::HWND hwnd);

    // --- per window ---
    void Init(plat::HWND hwnd);
    // The window is going: forget it, its timers and its pixels.
    void ReleaseWindow();
    plat::HWND GetPaintWindow() const { return m_hWnd; }
    bool AttachDialog(CControlUI* root);
    CControlUI* GetRoot() const { return m_pRoot; }
    // Has the images the window shows now (its shadow, and those of the shown controls)
    // decoded on a thread of their own while the window gets ready for its first frame.
    void PrepareShownImages();
    // Has the fonts the shown controls' text is in prepared ahead, in the order they are
    // drawn, while the window gets ready for its first frame.
    void PrepareShownFonts();
    // First control of that name in tree order; null when the layout has none.
    CControlUI* FindControl(const char16_t* name) const;
    CControlUI* FindControl(POINT pt) const;
    CControlUI* FindSubControlByName(CControlUI* parent, const char16_t* name) const;

    // Window attributes from the layout.
    void SetInitSize(int cx, int cy);
    SIZE GetInitSize() const { return m_szInitSize; }
    void SetCaptionRect(const RECT& rc) { m_rcCaption = rc; }
    RECT GetCaptionRect() const { return m_rcCaption; }
    void SetRoundCorner(int cx, int cy);
    SIZE GetRoundCorner() const { return m_szRoundCorner; }
    void SetSizeBox(const RECT& rc) { m_rcSizeBox = rc; }
    void SetMinInfo(int cx, int cy) { m_szMinWindow = {cx, cy}; }
    void SetMaxInfo(int cx, int cy) { m_szMaxWindow = {cx, cy}; }
    // The shadow is drawn in a margin of its size around the content.
    void SetShadow(bool show, const char16_t* image, int size, const RECT& corner);
    bool IsShadowShown() const { return m_bShowShadow; }
    int GetShadowMargin() const { return m_bShowShadow ? m_nShadowSize : 0; }
    CDuiString GetShadowImage() const { return m_shadowImage.File(); }
    // True where a press drags the window: inside the caption band, off its buttons.
    bool IsCaptionAt(int x, int y) const;
    // The content rectangle inside the window, shadow margin excluded.
    RECT GetClientArea() const;
    void SetDefaultTextColor(uint32_t argb) { m_dwDefaultTextColor = argb; }
    uint32_t GetDefaultTextColor() const { return m_dwDefaultTextColor; }
    void SetDisabledTextColor(uint32_t argb) { m_dwDisabledTextColor = argb; }
    uint32_t GetDisabledTextColor() const { return m_dwDisabledTextColor; }
    void SetSelectedColor(uint32_t argb) { m_dwSelectedColor = argb; }
    uint32_t GetSelectedColor() const { return m_dwSelectedColor; }

    FontTable& Fonts() { return m_fonts; }
    const FontTable& Fonts() const { return m_fonts; }
    void AddFont(int id, const char16_t* face, int size, bool bold, bool underline, bool italic, bool isDefault);
    // Attributes every control of a kind starts with (Default elements).
    void AddDefaultAttributeList(const char16_t* controlClass, const char16_t* list);
    const char16_t* GetDefaultAttributeList(const char16_t* controlClass) const;

    // Invalidation and layout.
    void Invalidate(const RECT& rc);
    void Invalidate();
    void NeedUpdate() {
        m_bUpdateNeeded = true;
        Invalidate();
    }
    // Lays the tree out now if anything asked for it.
    void UpdateLayout();
    // Renders the whole current frame into cr (origin at the window's top left), in the
    // window's pixels: GetScale of them to a unit.
    void RenderFrame(cairo_t* cr);
    // Device pixels per unit of layout and window coordinates: the desktop's scale.
    double GetScale() const { return m_fScale; }
    // A rectangle of the layout (a control's position) in the screen's pixels, as
    // accessibility tools and X input take them: the pixels that show it.
    RECT LayoutToScreen(const RECT& rc) const;
    // The size of a frame in pixels.
    SIZE GetFramePixels() const;
    // Paints the invalid area into the window's pixels and presents it.
    void Paint();

    // Focus, capture and hover. Every change of the focused control passes SetFocus
    // (the one place to follow it), except a focused control that leaves the tree.
    void SetFocus(CControlUI* control);
    CControlUI* GetFocus() const { return m_pFocus; }
    // Tab order: the Tab stops in tree order that show, skipping what a later sibling in
    // a container lays over; a stop in a scrolled container is scrolled into view.
    bool SetNextTabControl(bool forward = true);
    // The first edit in Tab order takes the focus; false when there is none.
    bool FocusFirstField();
    // Whether the focused control shows its ring: not after a press of the mouse gave it
    // the focus, as the pointer shows where that went.
    bool IsFocusRingShown() const { return m_bFocusRingShown; }
    // True, once, for the character of the Enter or Space that pressed the focused
    // control: it belongs to that press, and the window's OnChar must not act on it
    // again (in a field the press may have focused).
    bool TakeCharOfPressKey(plat::WPARAM ch);
    void SetCapture(CControlUI* control) { m_pEventClick = control; }
    void ReleaseCapture() { m_pEventClick = nullptr; }
    CControlUI* GetCapture() const { return m_pEventClick; }
    CControlUI* GetHover() const { return m_pEventHover; }
    POINT GetMousePos() const { return m_ptLastMouse; }

    // Timers of controls on this window.
    bool SetTimer(CControlUI* control, unsigned id, unsigned nominalMs);
    bool KillTimer(CControlUI* control, unsigned id);
    void KillTimers(CControlUI* control);

    // Notifications.
    bool AddNotifier(INotifyUI* notifier);
    bool RemoveNotifier(INotifyUI* notifier);
    void SendNotify(CControlUI* sender, const char16_t* type, plat::WPARAM wParam = 0, plat::LPARAM lParam = 0);
    bool AddMessageFilter(IMessageFilterUI* filter);
    bool RemoveMessageFilter(IMessageFilterUI* filter);
    bool AddPreMessageFilter(IMessageFilterUI* filter);
    bool RemovePreMessageFilter(IMessageFilterUI* filter);

    // Removed controls are deleted once no event handler can still be running in them.
    void AddDelayedCleanup(CControlUI* control);
    // Forgets every reference into a subtree that leaves the tree.
    void ReapObjects(CControlUI* control);

    // The window's messages; true with result set when the toolkit handled one.
    bool MessageHandler(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam, plat::LRESULT& result);
    bool PreMessageHandler(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam, plat::LRESULT& result);

    // The tooltip being shown, empty when none.
    CDuiString GetShownToolTip() const { return m_sToolTipShown; }

private:
    struct Timer {
        CControlUI* control;
        unsigned id;
        plat::UINT_PTR windowTimer;
    };
    void PaintInto(cairo_t* cr, const RECT& dirty);
    void PaintShadow(cairo_t* cr, const RECT& dirty);
    void PaintToolTip(cairo_t* cr);
    void RoundClip(cairo_t* cr, const RECT& rc) const;
    // Cuts a window the screen does not composite to its rounded content.
    void UpdateRegion();
    // The window's message to the tree, one handler a kind of input; true when handled.
    bool RouteMessage(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam);
    void OnSize();
    void OnMouseMove(POINT pt, plat::WPARAM wParam);
    void OnButtonDown(int type, POINT pt, plat::WPARAM wParam);
    void OnButtonUp(POINT pt, plat::WPARAM wParam);
    void OnMouseLeave();
    bool OnKey(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam);
    void OnTabKey();
    bool OnTimer(plat::WPARAM windowTimer);
    void OnKillFocus();
    void DispatchMouse(int type, POINT pt, plat::WPARAM wParam);
    std::vector<CControlUI*> TabStops(int* focusAt) const;
    void UpdateHover(POINT pt);
    void ShowToolTip(bool show);
    void CollectGarbage();
    void DropSurface();

    plat::HWND m_hWnd = nullptr;
    CControlUI* m_pRoot = nullptr;
    CControlUI* m_pFocus = nullptr;
    CControlUI* m_pEventHover = nullptr;
    CControlUI* m_pEventClick = nullptr;
    CControlUI* m_pToolTipControl = nullptr;
    POINT m_ptLastMouse{-1, -1};
    POINT m_ptToolTip{};
    CDuiString m_sToolTipShown;
    RECT m_rcToolTip{};
    TextBlock m_toolTipBlock;
    SIZE m_szInitSize{};
    SIZE m_szWindow{};
    RECT m_rcCaption{};
    RECT m_rcSizeBox{};
    SIZE m_szRoundCorner{};
    SIZE m_szMinWindow{};
    SIZE m_szMaxWindow{};
    bool m_bComposited = true;
    bool m_bRegionSet = false;
    RECT m_rcRegion{};
    SIZE m_szRegionCorner{};
    double m_fScale = 1;
    bool m_bShowShadow = false;
    int m_nShadowSize = 0;
    ImageSpec m_shadowImage;
    uint32_t m_dwDefaultTextColor = 0xFF000000;
    uint32_t m_dwDisabledTextColor = 0xFFA7A6AA;
    uint32_t m_dwSelectedColor = 0xFFBAD6FB;
    bool m_bUpdateNeeded = true;
    bool m_bMouseTracking = false;
    bool m_bFocusRingShown = false;
    bool m_bFocusByPress = false;
    char16_t m_chPressKey = 0;
    int m_nEventDepth = 0;
    FontTable m_fonts;
    std::map<std::u16string, std::u16string> m_defaultAttributes;
    std::vector<Timer> m_timers;
    plat::UINT_PTR m_nextTimerId;
    std::vector<INotifyUI*> m_notifiers;
    std::vector<IMessageFilterUI*> m_messageFilters;
    std::vector<IMessageFilterUI*> m_preMessageFilters;
    std::vector<CControlUI*> m_garbage;
    cairo_surface_t* m_surface = nullptr;
    const uint32_t* m_surfacePixels = nullptr;
};

}  // namespace ui
