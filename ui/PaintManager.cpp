/*
 * Runs one window's control tree: layout, painting, lookup by name or point, fonts, shadow and
 * tooltip, plus the message loop and resource settings shared by the process. Init ties a manager
 * to its window and registers it, so that TranslateMessage can route messages to it by handle.
 * Changes mark the layout or an area as stale; Paint then settles the layout, wraps the window's
 * pixels in a cairo surface and draws through PaintInto, which RenderFrame shares for captures.
 * Positions are in layout units, and m_fScale or the paint surface's scale turns them into pixels.
 */
#include "ui/PaintManager.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "platform/native_window.h"
#include "ui/AttributeValues.h"
#include "ui/ResourceArchive.h"
#include "ui/accessibility/Activation.h"
#include "ui/accessibility/Hooks.h"
#include "ui/automation/AutomationServer.h"

namespace ui {
namespace {

// The managers are not owned here: Init adds a pointer and the destructor takes it out.
struct Globals {
    plat::HINSTANCE instance = nullptr;
    plat::HINSTANCE resourceDll = nullptr;
    std::u16string resourcePath;
    std::vector<CPaintManagerUI*> managers;
};

Globals& G() {
    // Built on first use, so it is ready even for a call made while other static objects are being
    // initialised.
    static Globals g;
    return g;
}

// Window timer ids of the toolkit sit far above the ones a product picks.
constexpr plat::UINT_PTR kFirstControlTimer = 0x7E000000;

std::u16string FromInt(int v) {
    std::string s = std::to_string(v);
    // Widening char by char is enough because the digits and the minus sign are ASCII.
    return std::u16string(s.begin(), s.end());
}

}  // namespace

// --- process-wide ---------------------------------------------------------------------

void CPaintManagerUI::SetInstance(plat::HINSTANCE instance) { G().instance = instance; }

plat::HINSTANCE CPaintManagerUI::GetInstance() { return G().instance; }

plat::HINSTANCE CPaintManagerUI::GetResourceDll() { return G().resourceDll ? G().resourceDll : G().instance; }

void CPaintManagerUI::SetResourceDll(plat::HINSTANCE module) { G().resourceDll = module; }

bool CPaintManagerUI::SetResourceZip(const void* data, unsigned size, const char* password) {
    return ResourceArchive::Instance().Open(data, size, password);
}

void CPaintManagerUI::SetResourcePath(const char16_t* path) {
    std::u16string p(path ? path : u"");
    // The stored path ends in a separator unless it is empty, so a file name can be appended
    // directly; either slash counts as one.
    if (!p.empty() && p.back() != u'/' && p.back() != u'\\') p += u'/';
    G().resourcePath = p;
}

CDuiString CPaintManagerUI::GetResourcePath() { return CDuiString(G().resourcePath); }

int CPaintManagerUI::MessageLoop() {
    plat::MSG msg;
    while (plat::GetMessage(&msg)) {
        // A message the window's manager reports as handled is not dispatched. The wParam of the
        // message that ended the loop becomes the exit code.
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
    accessibility::Deactivate();
    ui::AutomationServer::Instance().Stop();
    ClearImageCache();
    ResourceArchive::Instance().Close();
}

CPaintManagerUI* CPaintManagerUI::FromWindow(plat::HWND hwnd) {
    // This guard matters: ReleaseWindow leaves a manager in the list with a null handle, and a
    // null lookup would otherwise match it.
    if (!hwnd) return nullptr;
    for (auto* m : G().managers) {
        if (m->m_hWnd == hwnd) return m;
    }
    return nullptr;
}

// --- per window -------------------------------------------------------------------------

CPaintManagerUI::CPaintManagerUI() : m_nextTimerId(kFirstControlTimer) {}

// Timers are stopped before the controls go, so none is left running for a deleted control. The
// tree and the controls awaiting cleanup are owned here and deleted while this manager is still
// registered.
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
    // Calling Init again, for a new window, must not register the manager twice.
    if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
    plat::RECT rc;
    if (plat::GetWindowRect(hwnd, &rc)) m_szWindow = {Width(rc), Height(rc)};
    m_bComposited = plat::IsWindowComposited(hwnd);
    m_fScale = plat::GetWindowScale(hwnd);
    plat::SetCaptionHitTest(hwnd, [this](int x, int y) { return IsCaptionAt(x, y); });
}

// Lets go of the window but keeps the control tree and the place in the manager list. The surface
// has to go as well, since it wraps pixel memory that belongs to the window.
void CPaintManagerUI::ReleaseWindow() {
    for (auto& t : m_timers) {
        if (plat::IsWindow(m_hWnd)) plat::KillTimer(m_hWnd, t.windowTimer);
    }
    m_timers.clear();
    DropSurface();
    m_hWnd = nullptr;
    accessibility::OnTreeChanged();
}

bool CPaintManagerUI::AttachDialog(CControlUI* root) {
    if (!root) return false;
    // The old tree is handed to delayed cleanup instead of being deleted here, because a call from
    // one of its own controls may still be running. Attaching the same root again must not queue
    // it.
    if (m_pRoot && m_pRoot != root) AddDelayedCleanup(m_pRoot);
    m_pRoot = root;
    root->SetManager(this, nullptr, true);
    NeedUpdate();
    return true;
}

CControlUI* CPaintManagerUI::FindControl(const char16_t* name) const { return FindControlByName(m_pRoot, name, true); }

CControlUI* CPaintManagerUI::FindControl(POINT pt) const {
    // The shadow margin lies outside the client area, so a point there hits no control.
    if (!m_pRoot || !Contains(GetClientArea(), pt)) return nullptr;
    return m_pRoot->HitTest(pt);
}

CControlUI* CPaintManagerUI::FindSubControlByName(CControlUI* parent, const char16_t* name) const {
    return FindControlByName(parent ? parent : m_pRoot, name, false);
}

namespace {

// The shown controls in the order they are painted.
template <typename Visit>
void ForEachShown(const CControlUI* control, const Visit& visit) {
    // A hidden control cuts off its whole subtree.
    if (!control->IsVisible()) return;
    visit(control);
    for (int i = 0; i < control->GetChildCount(); ++i) ForEachShown(control->GetChildAt(i), visit);
}

}  // namespace

void CPaintManagerUI::PrepareShownFonts() {
    std::vector<int> ids;
    if (m_pRoot) ForEachShown(m_pRoot, [&ids](const CControlUI* control) { control->AddShownFonts(ids); });
    // Several controls can share a font, so the same id may come up more than once.
    for (int id : ids) PrepareFont(m_fonts.Description(id));
}

void CPaintManagerUI::PrepareShownImages() {
    std::vector<std::u16string> files;
    if (m_bShowShadow && !m_shadowImage.IsEmpty()) files.push_back(m_shadowImage.File());
    if (m_pRoot) ForEachShown(m_pRoot, [&files](const CControlUI* control) { control->AddShownImages(files); });
    PrepareSkinImages(std::move(files), ImageDensity(GetScale()));
}

void CPaintManagerUI::SetInitSize(int cx, int cy) {
    m_szInitSize = {cx, cy};
    int m = GetShadowMargin();
    // The size asked for is the content's; the shadow is added around it. With a margin of 10, 400
    // by 300 makes a window of 420 by 320.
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
    UpdateRegion();
    Invalidate();
}

// A size of 0 or less turns the shadow off even when show is true. With no image, the
// specification is emptied and PaintShadow draws its own rings. Otherwise the corner goes into the
// attribute text as left, top, right, bottom, for example corner='8,8,8,8'.
void CPaintManagerUI::SetShadow(bool show, const char16_t* image, int size, const RECT& corner) {
    m_bShowShadow = show && size > 0;
    m_nShadowSize = std::max(0, size);
    std::u16string file(image ? image : u"");
    if (file.empty()) {
        m_shadowImage.Set(u"");
    } else {
        std::u16string attribute = u"file='" + file + u"' corner='" + FromInt(corner.left) + u"," +
                                   FromInt(corner.top) + u"," + FromInt(corner.right) + u"," + FromInt(corner.bottom) +
                                   u"' hole='true'";
        m_shadowImage.Set(attribute);
    }
    NeedUpdate();
}

RECT CPaintManagerUI::GetClientArea() const {
    int m = GetShadowMargin();
    return {m, m, m_szWindow.cx - m, m_szWindow.cy - m};
}

void CPaintManagerUI::AddFont(int id, const char16_t* face, int size, bool bold, bool underline, bool italic,
                              bool isDefault) {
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
    // Keys are stored in lower case, and the getter folds its argument the same way, so class
    // names match in any case.
    for (auto& ch : key) ch = ToLowerWide(ch);
    m_defaultAttributes[key] = list ? list : u"";
}

const char16_t* CPaintManagerUI::GetDefaultAttributeList(const char16_t* controlClass) const {
    std::u16string key(controlClass ? controlClass : u"");
    for (auto& ch : key) ch = ToLowerWide(ch);
    auto it = m_defaultAttributes.find(key);
    return it == m_defaultAttributes.end() ? nullptr : it->second.c_str();
}

// Whatever changes on screen is invalidated, so this is where the accessibility tree
// hears of it.
void CPaintManagerUI::Invalidate(const RECT& rc) {
    if (!m_hWnd || IsEmptyRect(rc)) return;
    plat::InvalidateRect(m_hWnd, &rc);
    accessibility::OnTreeChanged();
}

void CPaintManagerUI::Invalidate() {
    if (!m_hWnd) return;
    plat::InvalidateRect(m_hWnd, nullptr);
    accessibility::OnTreeChanged();
}

void CPaintManagerUI::UpdateLayout() {
    if (!m_bUpdateNeeded || !m_pRoot) return;
    // Cleared before SetPos so that a request raised during the layout can be seen afterwards. The
    // second pass clears it again, which keeps a layout that asks for an update each time from
    // looping. Without a root the function returns earlier and the request stays pending.
    m_bUpdateNeeded = false;
    UpdateRegion();
    m_pRoot->SetPos(GetClientArea());
    // A layout that changes sizes (a scroll range appearing) settles in one more pass.
    if (m_bUpdateNeeded) {
        m_bUpdateNeeded = false;
        m_pRoot->SetPos(GetClientArea());
        m_bUpdateNeeded = false;
    }
}

void CPaintManagerUI::RoundClip(cairo_t* cr, const RECT& rc) const {
    // The corner size is a full width and height, as for the window region, so the radii are half:
    // 10 gives 5.
    RoundedRectPath(cr, rc, m_szRoundCorner.cx / 2.0, m_szRoundCorner.cy / 2.0);
    // A window cut to its shape shows its pixels whole or not at all: no half-covered edge.
    if (!m_bComposited) cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_clip(cr);
}

void CPaintManagerUI::UpdateRegion() {
    if (m_bComposited || !m_hWnd) return;
    const RECT client = GetClientArea();
    // The region is set again only when the client area or the corner has changed, or when the
    // last attempt did not succeed.
    if (m_bRegionSet && client == m_rcRegion && m_szRegionCorner.cx == m_szRoundCorner.cx &&
        m_szRegionCorner.cy == m_szRoundCorner.cy) {
        return;
    }
    m_bRegionSet = plat::SetWindowRoundRegion(m_hWnd, client, m_szRoundCorner.cx, m_szRoundCorner.cy);
    m_rcRegion = client;
    m_szRegionCorner = m_szRoundCorner;
}

void CPaintManagerUI::PaintShadow(cairo_t* cr, const RECT& dirty) {
    int m = GetShadowMargin();
    // Without a compositor the shadow would be drawn over black: the window is cut to its
    // content instead.
    if (m <= 0 || !m_bComposited) return;
    RECT full{0, 0, m_szWindow.cx, m_szWindow.cy};
    RECT client = GetClientArea();
    // Nothing to do when the dirty area lies wholly inside the content.
    if (dirty.left >= client.left && dirty.top >= client.top && dirty.right <= client.right &&
        dirty.bottom <= client.bottom)
        return;
    if (m_shadowImage.Draw(cr, full)) return;
    // The rings overlap, so the shadow darkens towards the content. With a margin of 4, the
    // outermost unit gets one layer of 0.035 and the innermost four, about 0.13 in total, while
    // the corner radius shrinks from 6 to 3.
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
    // SOURCE replaces the old pixels, alpha included. Painting transparent with OVER would leave
    // the previous frame in place, and half-transparent parts such as the shadow would grow darker
    // with each repaint.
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
    // Drawn after the rounded clip is restored, so the tip lies over the controls and is not cut
    // by the corners.
    PaintToolTip(cr);
    cairo_restore(cr);
}

void CPaintManagerUI::RenderFrame(cairo_t* cr) {
    UpdateLayout();
    cairo_save(cr);
    cairo_scale(cr, m_fScale, m_fScale);
    PaintInto(cr, RECT{0, 0, m_szWindow.cx, m_szWindow.cy});
    cairo_restore(cr);
}

RECT CPaintManagerUI::LayoutToScreen(const RECT& rc) const {
    plat::RECT window{};
    if (m_hWnd) plat::GetWindowRect(m_hWnd, &window);
    // Rounds outwards so the screen rectangle covers the whole control: at scale 1.5, an edge at 3
    // goes down from 4.5 to 4 and one at 5 goes up from 7.5 to 8.
    auto down = [&](int v) { return static_cast<int>(std::floor(v * m_fScale)); };
    auto up = [&](int v) { return static_cast<int>(std::ceil(v * m_fScale)); };
    return {down(window.left + rc.left), down(window.top + rc.top), up(window.left + rc.right),
            up(window.top + rc.bottom)};
}

SIZE CPaintManagerUI::GetFramePixels() const {
    return {static_cast<int>(std::lround(m_szWindow.cx * m_fScale)),
            static_cast<int>(std::lround(m_szWindow.cy * m_fScale))};
}

void CPaintManagerUI::DropSurface() {
    // Destroying the surface does not free the pixels, which cairo merely borrowed.
    if (m_surface) cairo_surface_destroy(m_surface);
    m_surface = nullptr;
    m_surfacePixels = nullptr;
}

void CPaintManagerUI::Paint() {
    UpdateLayout();
    plat::PaintSurface s;
    if (!plat::BeginPaint(m_hWnd, &s)) return;
    if (s.pixels && !IsEmptyRect(s.dirty)) {
        // The surface is kept between paints and rebuilt when the buffer, its size or its stride
        // differs, since it would then describe the wrong memory.
        if (!m_surface || m_surfacePixels != s.pixels || cairo_image_surface_get_width(m_surface) != s.width ||
            cairo_image_surface_get_height(m_surface) != s.height ||
            cairo_image_surface_get_stride(m_surface) != s.stride) {
            DropSurface();
            m_surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(s.pixels),
                                                            CAIRO_FORMAT_ARGB32, s.width, s.height, s.stride);
            m_surfacePixels = s.pixels;
        }
        const SIZE units{static_cast<int>(std::lround(s.width / s.scale)),
                         static_cast<int>(std::lround(s.height / s.scale))};
        // The window may have been resized since the layout above, so the tree is laid out again
        // before drawing. The comparison is in units: 600 pixels at scale 1.5 count as 400.
        if (units.cx != m_szWindow.cx || units.cy != m_szWindow.cy) {
            m_szWindow = units;
            m_bUpdateNeeded = true;
            UpdateLayout();
        }
        cairo_t* cr = cairo_create(m_surface);
        // Exactly the pixels owed, drawn from the units that cover them.
        cairo_rectangle(cr, s.dirty.left, s.dirty.top, Width(s.dirty), Height(s.dirty));
        cairo_clip(cr);
        cairo_scale(cr, s.scale, s.scale);
        auto down = [&](int v) { return static_cast<int>(std::floor(v / s.scale)); };
        auto up = [&](int v) { return static_cast<int>(std::ceil(v / s.scale)); };
        // Converting back also rounds outwards: at scale 1.5, dirty pixels 3 to 7 become units 2
        // to 5. The pixel clip above trims the excess.
        PaintInto(cr, RECT{down(s.dirty.left), down(s.dirty.top), up(s.dirty.right), up(s.dirty.bottom)});
        cairo_destroy(cr);
        // Cairo must finish any pending drawing before the window's pixels are used outside it.
        cairo_surface_flush(m_surface);
    }
    // Reached even when there was nothing to draw, so that a successful BeginPaint is matched by
    // an EndPaint.
    plat::EndPaint(m_hWnd, s);
    accessibility::OnFramePresented();
}

}  // namespace ui
