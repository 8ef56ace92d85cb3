#include "ui/PaintManager.h"

#include <cairo.h>

#include <algorithm>

#include "platform/native_window.h"
#include "platform/time.h"
#include "ui/AttributeValues.h"
#include "ui/AutomationServer.h"
#include "ui/Container.h"
#include "ui/ResourceArchive.h"
#include "ui/RichEdit.h"
#include "ui/SystemDialogs.h"

namespace ui {
namespace {

struct Globals {
    plat::HINSTANCE instance = nullptr;
    plat::HINSTANCE resourceDll = nullptr;
    std::u16string resourcePath;
    std::vector<CPaintManagerUI*> managers;
};

Globals& G() {
    static Globals g;
    return g;
}

// Window timer ids of the toolkit sit far above the ones a product picks.
constexpr plat::UINT_PTR kFirstControlTimer = 0x7E000000;
constexpr plat::UINT_PTR kToolTipTimer = 0x7DFFFFFF;
constexpr unsigned kToolTipDelayMs = 500;

uint32_t KeyModifiers() {
    uint32_t m = 0;
    if (plat::GetKeyState(plat::VK_SHIFT) & 0x8000) m |= plat::MOD_SHIFT;
    if (plat::GetKeyState(plat::VK_CONTROL) & 0x8000) m |= plat::MOD_CONTROL;
    return m;
}

uint32_t MouseModifiers(plat::WPARAM wParam) {
    uint32_t m = 0;
    if (wParam & 0x4) m |= plat::MOD_SHIFT;    // MK_SHIFT
    if (wParam & 0x8) m |= plat::MOD_CONTROL;  // MK_CONTROL
    return m;
}

std::u16string FromInt(int v) {
    std::string s = std::to_string(v);
    return std::u16string(s.begin(), s.end());
}

bool IsInside(const CControlUI* control, const CControlUI* root) {
    for (; control; control = control->GetParent()) {
        if (control == root) return true;
    }
    return false;
}

std::vector<CControlUI*> Chain(CControlUI* c) {
    std::vector<CControlUI*> chain;
    for (; c; c = c->GetParent()) chain.push_back(c);
    return chain;
}

// Keeps garbage alive while any handler of this manager is still on the stack.
struct DepthGuard {
    int& depth;
    explicit DepthGuard(int& d) : depth(d) { ++depth; }
    ~DepthGuard() { --depth; }
};

}  // namespace

// --- process-wide ---------------------------------------------------------------------

void CPaintManagerUI::SetInstance(plat::HINSTANCE instance) {
    G().instance = instance;
    InstallFontAliases();
    InstallMessageBoxPresenter();
}

plat::HINSTANCE CPaintManagerUI::GetInstance() { return G().instance; }

plat::HINSTANCE CPaintManagerUI::GetResourceDll() { return G().resourceDll ? G().resourceDll : G().instance; }

void CPaintManagerUI::SetResourceDll(plat::HINSTANCE module) { G().resourceDll = module; }

bool CPaintManagerUI::SetResourceZip(const void* data, unsigned size, const char* password) {
    return ResourceArchive::Instance().Open(data, size, password);
}

void CPaintManagerUI::SetResourcePath(const char16_t* path) {
    std::u16string p(path ? path : u"");
    if (!p.empty() && p.back() != u'/' && p.back() != u'\\') p += u'/';
    G().resourcePath = p;
}

CDuiString CPaintManagerUI::GetResourcePath() { return CDuiString(G().resourcePath); }

int CPaintManagerUI::MessageLoop() {
    plat::MSG msg;
    while (plat::GetMessage(&msg)) {
        if (!TranslateMessage(&msg)) plat::DispatchMessage(msg);
    }
    return static_cast<int>(msg.wParam);
}

bool CPaintManagerUI::TranslateMessage(const plat::MSG* msg) {
    if (!msg) return false;
    CPaintManagerUI* manager = FromWindow(msg->hwnd);
    if (!manager) return false;
    plat::LRESULT result = 0;
    return manager->PreMessageHandler(msg->message, msg->wParam, msg->lParam, result);
}

void CPaintManagerUI::Term() {
    ui::AutomationServer::Instance().Stop();
    ClearImageCache();
    ResourceArchive::Instance().Close();
}

CPaintManagerUI* CPaintManagerUI::FromWindow(plat::HWND hwnd) {
    if (!hwnd) return nullptr;
    for (auto* m : G().managers) {
        if (m->m_hWnd == hwnd) return m;
    }
    return nullptr;
}

// --- per window -------------------------------------------------------------------------

CPaintManagerUI::CPaintManagerUI() : m_nextTimerId(kFirstControlTimer) {}

CPaintManagerUI::~CPaintManagerUI() {
    for (auto& t : m_timers) {
        if (plat::IsWindow(m_hWnd)) plat::KillTimer(m_hWnd, t.windowTimer);
    }
    m_timers.clear();
    delete m_pRoot;
    m_pRoot = nullptr;
    for (auto* c : m_garbage) delete c;
    m_garbage.clear();
    auto& list = G().managers;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    DropSurface();
}

void CPaintManagerUI::Init(plat::HWND hwnd) {
    m_hWnd = hwnd;
    auto& list = G().managers;
    if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
    plat::RECT rc;
    if (plat::GetWindowRect(hwnd, &rc)) m_szWindow = {Width(rc), Height(rc)};
    plat::SetCaptionHitTest(hwnd, [this](int x, int y) { return IsCaptionAt(x, y); });
    // Every process that shows a window answers automation when its environment asks for it.
    ui::StartAutomationFromEnvironment();
}

void CPaintManagerUI::ReleaseWindow() {
    for (auto& t : m_timers) {
        if (plat::IsWindow(m_hWnd)) plat::KillTimer(m_hWnd, t.windowTimer);
    }
    m_timers.clear();
    DropSurface();
    m_hWnd = nullptr;
}

bool CPaintManagerUI::AttachDialog(CControlUI* root) {
    if (!root) return false;
    if (m_pRoot && m_pRoot != root) AddDelayedCleanup(m_pRoot);
    m_pRoot = root;
    root->SetManager(this, nullptr, true);
    NeedUpdate();
    return true;
}

CControlUI* CPaintManagerUI::FindControl(const char16_t* name) const { return FindControlByName(m_pRoot, name, true); }

CControlUI* CPaintManagerUI::FindControl(POINT pt) const {
    if (!m_pRoot || !Contains(GetClientArea(), pt)) return nullptr;
    return m_pRoot->HitTest(pt);
}

CControlUI* CPaintManagerUI::FindSubControlByName(CControlUI* parent, const char16_t* name) const {
    return FindControlByName(parent ? parent : m_pRoot, name, false);
}

void CPaintManagerUI::SetInitSize(int cx, int cy) {
    m_szInitSize = {cx, cy};
    int m = GetShadowMargin();
    m_szWindow = {cx + 2 * m, cy + 2 * m};
    if (m_hWnd) {
        plat::RECT rc;
        plat::GetWindowRect(m_hWnd, &rc);
        plat::MoveWindow(m_hWnd, rc.left, rc.top, m_szWindow.cx, m_szWindow.cy, true);
    }
    NeedUpdate();
}

void CPaintManagerUI::SetRoundCorner(int cx, int cy) {
    m_szRoundCorner = {cx, cy};
    Invalidate();
}

void CPaintManagerUI::SetShadow(bool show, const char16_t* image, int size, const RECT& corner) {
    m_bShowShadow = show && size > 0;
    m_nShadowSize = std::max(0, size);
    std::u16string file(image ? image : u"");
    if (file.empty()) {
        m_shadowImage.Set(u"");
    } else {
        std::u16string spec = u"file='" + file + u"' corner='" + FromInt(corner.left) + u"," + FromInt(corner.top) + u"," +
                              FromInt(corner.right) + u"," + FromInt(corner.bottom) + u"' hole='true'";
        m_shadowImage.Set(spec);
    }
    NeedUpdate();
}

RECT CPaintManagerUI::GetClientArea() const {
    int m = GetShadowMargin();
    return {m, m, m_szWindow.cx - m, m_szWindow.cy - m};
}

void CPaintManagerUI::AddFont(int id, const char16_t* face, int size, bool bold, bool underline, bool italic, bool isDefault) {
    FontInfo info;
    info.face = face ? face : u"";
    info.size = size;
    info.bold = bold;
    info.underline = underline;
    info.italic = italic;
    m_fonts.Add(id, info, isDefault);
    Invalidate();
}

void CPaintManagerUI::AddDefaultAttributeList(const char16_t* controlClass, const char16_t* list) {
    std::u16string key(controlClass ? controlClass : u"");
    for (auto& ch : key) ch = ToLowerWide(ch);
    m_defaultAttributes[key] = list ? list : u"";
}

const char16_t* CPaintManagerUI::GetDefaultAttributeList(const char16_t* controlClass) const {
    std::u16string key(controlClass ? controlClass : u"");
    for (auto& ch : key) ch = ToLowerWide(ch);
    auto it = m_defaultAttributes.find(key);
    return it == m_defaultAttributes.end() ? nullptr : it->second.c_str();
}

void CPaintManagerUI::Invalidate(const RECT& rc) {
    if (m_hWnd && !IsEmptyRect(rc)) plat::InvalidateRect(m_hWnd, &rc);
}

void CPaintManagerUI::Invalidate() {
    if (m_hWnd) plat::InvalidateRect(m_hWnd, nullptr);
}

void CPaintManagerUI::UpdateLayout() {
    if (!m_bUpdateNeeded || !m_pRoot) return;
    m_bUpdateNeeded = false;
    m_pRoot->SetPos(GetClientArea());
    // A layout that changes sizes (a scroll range appearing) settles in one more pass.
    if (m_bUpdateNeeded) {
        m_bUpdateNeeded = false;
        m_pRoot->SetPos(GetClientArea());
        m_bUpdateNeeded = false;
    }
}

void CPaintManagerUI::RoundClip(cairo_t* cr, const RECT& rc) const {
    RoundedRectPath(cr, rc, m_szRoundCorner.cx / 2.0, m_szRoundCorner.cy / 2.0);
    cairo_clip(cr);
}

void CPaintManagerUI::PaintShadow(cairo_t* cr, const RECT& dirty) {
    int m = GetShadowMargin();
    if (m <= 0) return;
    RECT full{0, 0, m_szWindow.cx, m_szWindow.cy};
    RECT client = GetClientArea();
    // Nothing to do when the dirty area lies wholly inside the content.
    if (dirty.left >= client.left && dirty.top >= client.top && dirty.right <= client.right && dirty.bottom <= client.bottom) return;
    if (m_shadowImage.Draw(cr, full)) return;
    for (int i = 0; i < m; ++i) {
        RoundedRectPath(cr, Deflate(full, RECT{i, i, i, i}), m - i + 2, m - i + 2);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.035);
        cairo_fill(cr);
    }
}

void CPaintManagerUI::PaintToolTip(cairo_t* cr) {
    if (m_sToolTipShown.IsEmpty() || IsEmptyRect(m_rcToolTip)) return;
    cairo_save(cr);
    cairo_rectangle(cr, m_rcToolTip.left + 0.5, m_rcToolTip.top + 0.5, Width(m_rcToolTip) - 1, Height(m_rcToolTip) - 1);
    cairo_set_source_rgba(cr, 1, 1, 0.94, 1);
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 0.46, 0.46, 0.46, 1);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    m_toolTipBlock.Draw(cr, Deflate(m_rcToolTip, RECT{5, 3, 5, 3}), 0xFF000000);
    cairo_restore(cr);
}

void CPaintManagerUI::PaintInto(cairo_t* cr, const RECT& dirty) {
    cairo_save(cr);
    cairo_rectangle(cr, dirty.left, dirty.top, Width(dirty), Height(dirty));
    cairo_clip(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    PaintShadow(cr, dirty);
    if (m_pRoot) {
        cairo_save(cr);
        RoundClip(cr, GetClientArea());
        m_pRoot->DoPaint(cr, dirty);
        cairo_restore(cr);
    }
    PaintToolTip(cr);
    cairo_restore(cr);
}

void CPaintManagerUI::RenderFrame(cairo_t* cr) {
    UpdateLayout();
    PaintInto(cr, RECT{0, 0, m_szWindow.cx, m_szWindow.cy});
}

void CPaintManagerUI::DropSurface() {
    if (m_surface) cairo_surface_destroy(m_surface);
    m_surface = nullptr;
    m_surfacePixels = nullptr;
}

void CPaintManagerUI::Paint() {
    UpdateLayout();
    plat::PaintSurface s;
    if (!plat::BeginPaint(m_hWnd, &s)) return;
    if (s.pixels && !IsEmptyRect(s.dirty)) {
        if (!m_surface || m_surfacePixels != s.pixels || cairo_image_surface_get_width(m_surface) != s.width ||
            cairo_image_surface_get_height(m_surface) != s.height || cairo_image_surface_get_stride(m_surface) != s.stride) {
            DropSurface();
            m_surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(s.pixels), CAIRO_FORMAT_ARGB32,
                                                            s.width, s.height, s.stride);
            m_surfacePixels = s.pixels;
        }
        if (s.width != m_szWindow.cx || s.height != m_szWindow.cy) {
            m_szWindow = {s.width, s.height};
            m_bUpdateNeeded = true;
            UpdateLayout();
        }
        cairo_t* cr = cairo_create(m_surface);
        PaintInto(cr, s.dirty);
        cairo_destroy(cr);
        cairo_surface_flush(m_surface);
    }
    plat::EndPaint(m_hWnd, s);
}

// --- focus, timers, notifications --------------------------------------------------------

void CPaintManagerUI::SetFocus(CControlUI* control) {
    if (control == m_pFocus) return;
    if (control && (control->GetManager() != this || !control->IsVisible() || !control->IsEnabled())) return;
    CControlUI* old = m_pFocus;
    m_pFocus = control;
    if (old) {
        TEventUI e;
        e.Type = UIEVENT_KILLFOCUS;
        e.pSender = control;
        old->DoEvent(e);
    }
    if (control && m_pFocus == control) {
        TEventUI e;
        e.Type = UIEVENT_SETFOCUS;
        e.pSender = old;
        control->DoEvent(e);
        if (m_hWnd && plat::IsWindowVisible(m_hWnd) && plat::GetFocus() != m_hWnd) plat::SetFocus(m_hWnd);
    }
}

bool CPaintManagerUI::SetNextTabControl(bool forward) {
    std::vector<CControlUI*> stops;
    // Depth-first in tree order.
    std::function<void(CControlUI*)> walk = [&](CControlUI* c) {
        if (!c || !c->IsVisible() || !c->IsEnabled()) return;
        if (c->IsTabStop() && c->IsKeyboardEnabled()) stops.push_back(c);
        for (int i = 0; i < c->GetChildCount(); ++i) walk(c->GetChildAt(i));
    };
    walk(m_pRoot);
    if (stops.empty()) return false;
    auto it = std::find(stops.begin(), stops.end(), m_pFocus);
    CControlUI* next;
    if (it == stops.end()) next = forward ? stops.front() : stops.back();
    else if (forward) next = (it + 1 == stops.end()) ? stops.front() : *(it + 1);
    else next = (it == stops.begin()) ? stops.back() : *(it - 1);
    SetFocus(next);
    return true;
}

bool CPaintManagerUI::SetTimer(CControlUI* control, unsigned id, unsigned nominalMs) {
    if (!m_hWnd || !control) return false;
    for (auto& t : m_timers) {
        if (t.control == control && t.id == id) return plat::SetTimer(m_hWnd, t.windowTimer, nominalMs);
    }
    Timer t{control, id, m_nextTimerId++};
    m_timers.push_back(t);
    return plat::SetTimer(m_hWnd, t.windowTimer, nominalMs);
}

bool CPaintManagerUI::KillTimer(CControlUI* control, unsigned id) {
    for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
        if (it->control == control && it->id == id) {
            if (plat::IsWindow(m_hWnd)) plat::KillTimer(m_hWnd, it->windowTimer);
            m_timers.erase(it);
            return true;
        }
    }
    return false;
}

void CPaintManagerUI::KillTimers(CControlUI* control) {
    for (auto it = m_timers.begin(); it != m_timers.end();) {
        if (IsInside(it->control, control)) {
            if (plat::IsWindow(m_hWnd)) plat::KillTimer(m_hWnd, it->windowTimer);
            it = m_timers.erase(it);
        } else {
            ++it;
        }
    }
}

bool CPaintManagerUI::AddNotifier(INotifyUI* notifier) {
    if (!notifier || std::find(m_notifiers.begin(), m_notifiers.end(), notifier) != m_notifiers.end()) return false;
    m_notifiers.push_back(notifier);
    return true;
}

bool CPaintManagerUI::RemoveNotifier(INotifyUI* notifier) {
    auto it = std::find(m_notifiers.begin(), m_notifiers.end(), notifier);
    if (it == m_notifiers.end()) return false;
    m_notifiers.erase(it);
    return true;
}

void CPaintManagerUI::SendNotify(CControlUI* sender, const char16_t* type, plat::WPARAM wParam, plat::LPARAM lParam) {
    TNotifyUI msg;
    msg.sType = type;
    msg.pSender = sender;
    msg.dwTimestamp = plat::TickCountMs();
    msg.ptMouse = m_ptLastMouse;
    msg.wParam = wParam;
    msg.lParam = lParam;
    DepthGuard guard(m_nEventDepth);
    std::vector<INotifyUI*> notifiers = m_notifiers;
    for (auto* n : notifiers) {
        if (std::find(m_notifiers.begin(), m_notifiers.end(), n) != m_notifiers.end()) n->Notify(msg);
    }
}

bool CPaintManagerUI::AddMessageFilter(IMessageFilterUI* filter) {
    if (!filter || std::find(m_messageFilters.begin(), m_messageFilters.end(), filter) != m_messageFilters.end()) return false;
    m_messageFilters.push_back(filter);
    return true;
}

bool CPaintManagerUI::RemoveMessageFilter(IMessageFilterUI* filter) {
    auto it = std::find(m_messageFilters.begin(), m_messageFilters.end(), filter);
    if (it == m_messageFilters.end()) return false;
    m_messageFilters.erase(it);
    return true;
}

bool CPaintManagerUI::AddPreMessageFilter(IMessageFilterUI* filter) {
    if (!filter || std::find(m_preMessageFilters.begin(), m_preMessageFilters.end(), filter) != m_preMessageFilters.end()) return false;
    m_preMessageFilters.push_back(filter);
    return true;
}

bool CPaintManagerUI::RemovePreMessageFilter(IMessageFilterUI* filter) {
    auto it = std::find(m_preMessageFilters.begin(), m_preMessageFilters.end(), filter);
    if (it == m_preMessageFilters.end()) return false;
    m_preMessageFilters.erase(it);
    return true;
}

void CPaintManagerUI::AddDelayedCleanup(CControlUI* control) {
    if (control) m_garbage.push_back(control);
}

void CPaintManagerUI::CollectGarbage() {
    if (m_nEventDepth > 0) return;
    std::vector<CControlUI*> garbage;
    garbage.swap(m_garbage);
    for (auto* c : garbage) delete c;
}

void CPaintManagerUI::ReapObjects(CControlUI* control) {
    if (IsInside(m_pFocus, control)) m_pFocus = nullptr;
    if (IsInside(m_pEventHover, control)) m_pEventHover = nullptr;
    if (IsInside(m_pEventClick, control)) m_pEventClick = nullptr;
    if (IsInside(m_pToolTipControl, control)) ShowToolTip(false), m_pToolTipControl = nullptr;
    KillTimers(control);
}

// --- input ---------------------------------------------------------------------------------

bool CPaintManagerUI::IsCaptionAt(int x, int y) const {
    RECT client = GetClientArea();
    POINT pt{x, y};
    if (x < client.left + m_rcCaption.left || x >= client.right - m_rcCaption.right || y < client.top + m_rcCaption.top ||
        y >= client.top + m_rcCaption.bottom) {
        return false;
    }
    for (CControlUI* c = FindControl(pt); c; c = c->GetParent()) {
        if (c->GetInterface(u"Button") || c->GetInterface(u"RichEdit") || c->GetInterface(u"Slider") || c->GetInterface(u"ListItem")) {
            return false;
        }
        if (auto* container = static_cast<CContainerUI*>(c->GetInterface(u"Container"))) {
            if (container->IsVScrollBarShown()) return false;
        }
    }
    return true;
}

void CPaintManagerUI::ShowToolTip(bool show) {
    if (!m_sToolTipShown.IsEmpty()) Invalidate(m_rcToolTip);
    m_sToolTipShown.Empty();
    m_rcToolTip = {};
    if (m_hWnd) plat::KillTimer(m_hWnd, kToolTipTimer);
    if (!show || !m_pToolTipControl) return;
    CDuiString tip = m_pToolTipControl->GetToolTip();
    if (tip.IsEmpty()) return;
    m_toolTipBlock.Update(tip.str(), m_fonts.Description(-1), DT_SINGLELINE, -1, -1);
    SIZE ext = m_toolTipBlock.Extent();
    RECT client = GetClientArea();
    int w = ext.cx + 10, h = ext.cy + 6;
    int x = std::clamp(m_ptToolTip.x + 4, client.left, std::max(client.left, client.right - w));
    int y = m_ptToolTip.y + 20;
    if (y + h > client.bottom) y = std::max(client.top, m_ptToolTip.y - h - 4);
    m_rcToolTip = {x, y, x + w, y + h};
    m_sToolTipShown = tip;
    Invalidate(m_rcToolTip);
}

void CPaintManagerUI::UpdateHover(POINT pt) {
    CControlUI* hover = FindControl(pt);
    if (hover == m_pEventHover) return;
    std::vector<CControlUI*> oldChain = Chain(m_pEventHover);
    std::vector<CControlUI*> newChain = Chain(hover);
    m_pEventHover = hover;
    for (CControlUI* c : oldChain) {
        if (std::find(newChain.begin(), newChain.end(), c) != newChain.end()) continue;
        TEventUI e;
        e.Type = UIEVENT_MOUSELEAVE;
        e.pSender = c;
        e.ptMouse = pt;
        c->DoEvent(e);
    }
    for (auto it = newChain.rbegin(); it != newChain.rend(); ++it) {
        if (std::find(oldChain.begin(), oldChain.end(), *it) != oldChain.end()) continue;
        TEventUI e;
        e.Type = UIEVENT_MOUSEENTER;
        e.pSender = *it;
        e.ptMouse = pt;
        (*it)->DoEvent(e);
    }
    ShowToolTip(false);
    m_pToolTipControl = hover;
    if (hover && !hover->GetToolTip().IsEmpty() && m_hWnd) {
        m_ptToolTip = pt;
        plat::SetTimer(m_hWnd, kToolTipTimer, kToolTipDelayMs);
    }
}

void CPaintManagerUI::DispatchMouse(int type, POINT pt, plat::WPARAM wParam) {
    CControlUI* target = nullptr;
    if (type == UIEVENT_BUTTONDOWN || type == UIEVENT_DBLCLICK) {
        target = FindControl(pt);
        if (!target) return;
        ShowToolTip(false);
        target->SetFocus();
        // Focus handlers may have removed the control.
        if (!IsInside(target, m_pRoot)) return;
        m_pEventClick = target;
    } else if (type == UIEVENT_BUTTONUP) {
        target = m_pEventClick;
        m_pEventClick = nullptr;
    } else if (type == UIEVENT_SCROLLWHEEL) {
        target = FindControl(pt);
    } else {
        target = m_pEventClick ? m_pEventClick : m_pEventHover;
    }
    if (!target) return;
    TEventUI e;
    e.Type = type;
    e.pSender = target;
    e.ptMouse = pt;
    e.wKeyState = MouseModifiers(wParam);
    if (type == UIEVENT_SCROLLWHEEL) e.wParam = static_cast<plat::WPARAM>(static_cast<int16_t>((wParam >> 16) & 0xFFFF));
    target->DoEvent(e);
}

bool CPaintManagerUI::PreMessageHandler(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam, plat::LRESULT& result) {
    std::vector<IMessageFilterUI*> filters = m_preMessageFilters;
    for (auto* f : filters) {
        bool handled = false;
        plat::LRESULT r = f->MessageHandler(message, wParam, lParam, handled);
        if (handled) {
            result = r;
            return true;
        }
    }
    return false;
}

bool CPaintManagerUI::MessageHandler(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam, plat::LRESULT& result) {
    if (!m_hWnd) return false;
    result = 0;
    bool handled = false;
    {
        DepthGuard guard(m_nEventDepth);
        std::vector<IMessageFilterUI*> filters = m_messageFilters;
        for (auto* f : filters) {
            bool h = false;
            plat::LRESULT r = f->MessageHandler(message, wParam, lParam, h);
            if (h) {
                result = r;
                return true;
            }
        }
        if (message != plat::WM_PAINT) UpdateLayout();
        POINT pt{plat::PointParamX(lParam), plat::PointParamY(lParam)};
        switch (message) {
            case plat::WM_PAINT:
                Paint();
                handled = true;
                break;
            case plat::WM_SIZE: {
                plat::RECT rc;
                if (plat::GetWindowRect(m_hWnd, &rc)) m_szWindow = {Width(rc), Height(rc)};
                NeedUpdate();
                break;
            }
            case plat::WM_MOUSEMOVE: {
                m_ptLastMouse = pt;
                UpdateHover(pt);
                DispatchMouse(UIEVENT_MOUSEMOVE, pt, wParam);
                CControlUI* over = m_pEventClick ? m_pEventClick : m_pEventHover;
                plat::SetCursorShape(over ? over->GetCursorShape() : plat::CursorShape::Arrow);
                handled = true;
                break;
            }
            case plat::WM_LBUTTONDOWN:
            case plat::WM_LBUTTONDBLCLK:
                m_ptLastMouse = pt;
                UpdateHover(pt);
                DispatchMouse(message == plat::WM_LBUTTONDOWN ? UIEVENT_BUTTONDOWN : UIEVENT_DBLCLICK, pt, wParam);
                handled = true;
                break;
            case plat::WM_LBUTTONUP:
                m_ptLastMouse = pt;
                DispatchMouse(UIEVENT_BUTTONUP, pt, wParam);
                UpdateHover(pt);
                handled = true;
                break;
            case plat::WM_MOUSEWHEEL:
                DispatchMouse(UIEVENT_SCROLLWHEEL, pt, wParam);
                handled = true;
                break;
            case plat::WM_MOUSELEAVE:
                if (!m_pEventClick) UpdateHover(POINT{-1, -1});
                ShowToolTip(false);
                handled = true;
                break;
            case plat::WM_KEYDOWN:
            case plat::WM_KEYUP:
            case plat::WM_CHAR: {
                if (message == plat::WM_KEYDOWN && wParam == plat::VK_TAB) {
                    bool back = (plat::GetKeyState(plat::VK_SHIFT) & 0x8000) != 0;
                    // Tabbing into a field selects its text, as on the original.
                    if (SetNextTabControl(!back) && m_pFocus && m_pFocus->GetInterface(u"RichEdit")) {
                        static_cast<CRichEditUI*>(m_pFocus->GetInterface(u"RichEdit"))->SetSelAll();
                    }
                    handled = true;
                    break;
                }
                if (message == plat::WM_CHAR && wParam == u'\t') {
                    handled = true;
                    break;
                }
                CControlUI* focus = m_pFocus;
                if (!focus || !focus->IsVisible() || !focus->IsEnabled()) break;
                TEventUI e;
                e.Type = message == plat::WM_KEYDOWN ? UIEVENT_KEYDOWN : message == plat::WM_KEYUP ? UIEVENT_KEYUP : UIEVENT_CHAR;
                e.pSender = focus;
                e.chKey = static_cast<char16_t>(wParam);
                e.wKeyState = KeyModifiers();
                e.ptMouse = m_ptLastMouse;
                focus->DoEvent(e);
                handled = true;
                break;
            }
            case plat::WM_TIMER: {
                if (wParam == kToolTipTimer) {
                    ShowToolTip(true);
                    handled = true;
                    break;
                }
                for (const Timer& t : m_timers) {
                    if (t.windowTimer != wParam) continue;
                    CControlUI* control = t.control;
                    TEventUI e;
                    e.Type = UIEVENT_TIMER;
                    e.pSender = control;
                    e.wParam = t.id;
                    control->DoEvent(e);
                    handled = true;
                    break;
                }
                break;
            }
            case plat::WM_KILLFOCUS:
                if (m_pEventClick) {
                    TEventUI e;
                    e.Type = UIEVENT_BUTTONUP;
                    e.pSender = m_pEventClick;
                    e.ptMouse = POINT{-1, -1};
                    CControlUI* c = m_pEventClick;
                    m_pEventClick = nullptr;
                    c->DoEvent(e);
                }
                break;
            default:
                break;
        }
    }
    CollectGarbage();
    return handled;
}

}  // namespace ui
