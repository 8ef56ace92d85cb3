/*
 * Gives the toolkit tests a headless setup, one shared skin, a bounded message pump, off-screen
 * rendering and a window driven by injected input. TestWindow loads the skin in its constructor,
 * Open creates and shows the window, and the input helpers inject events and then call Pump, so
 * that waiting messages are handled before a helper returns. What the window is told collects in
 * notes and chars, which tests read afterwards, for example through CountNotes.
 */
#include "ui_test_support.h"

#include <cairo.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/time.h"
#include "ui/Fonts.h"
#include "ui/PaintManager.h"

namespace uitest {
namespace {

// Before SDL starts: every test runs without a display, at scale 1 unless it sets another
// (whatever the desktop of the one running them has).
const bool g_headless = [] {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("TESSALY_SCALE", "1", 1);
    return true;
}();

}  // namespace

void UseTestSkin() {
    // Static storage keeps the bytes at the address given to SetResourceZip after this call
    // returns. A filled archive also marks the skin as installed, so later windows leave the
    // manager's setup alone.
    static std::string archive;
    if (!archive.empty()) return;
    std::ifstream in(TESSALY_UI_TEST_SKIN, std::ios::binary);
    archive.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    ui::CPaintManagerUI::SetInstance(nullptr);
    ui::InstallFontAliases();
    ui::CPaintManagerUI::SetResourceZip(archive.data(), static_cast<unsigned>(archive.size()));
}

void Pump() {
    plat::MSG msg;
    // The bound lets the call return even when handlers keep queuing new messages.
    for (int guard = 0; guard < 10000 && plat::PeekMessage(&msg, true); ++guard) {
        if (!ui::CPaintManagerUI::TranslateMessage(&msg)) plat::DispatchMessage(msg);
    }
}

// done() is tested before the clock, so a condition met by the last Pump still counts after the
// deadline, and one that already holds returns true without pumping.
bool PumpUntil(const std::function<bool()>& done) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        Pump();
        plat::Sleep(5);
    }
    return true;
}

Frame RenderWindow(plat::HWND hwnd) {
    Frame frame;
    auto* manager = ui::CPaintManagerUI::FromWindow(hwnd);
    // A handle without a manager gives a 0 by 0 frame with no pixels, on which At must not be
    // called.
    if (!manager) return frame;
    const ui::SIZE size = manager->GetFramePixels();
    frame.width = size.cx;
    frame.height = size.cy;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, frame.width, frame.height);
    cairo_t* cr = cairo_create(surface);
    manager->RenderFrame(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    frame.pixels.resize(static_cast<size_t>(frame.width) * frame.height);
    for (int y = 0; y < frame.height; ++y) {
        // The stride counts bytes, the frame's index pixels: in a 900 wide frame row 2 starts 2 *
        // stride bytes into the surface but at element 1800 of pixels.
        const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        std::copy(row, row + frame.width, frame.pixels.begin() + static_cast<size_t>(y) * frame.width);
    }
    cairo_surface_destroy(surface);
    return frame;
}

TestWindow::TestWindow(std::u16string skin, std::u16string className)
    : m_skin(std::move(skin)), m_className(std::move(className)) {
    UseTestSkin();
}

TestWindow::~TestWindow() = default;

plat::HWND TestWindow::Open(plat::HWND owner) {
    plat::HWND hwnd = Create(owner, u"UI test", plat::WS_POPUP | plat::WS_CLIPCHILDREN, 0, 0, 0, 900, 600);
    if (!hwnd) return nullptr;
    ShowWindow(true, true);
    Pump();
    return hwnd;
}

void TestWindow::ClickAt(int x, int y, uint32_t modifiers) {
    plat::HWND hwnd = m_hWnd;
    plat::InjectMouseMove(hwnd, x, y, modifiers);
    plat::InjectMouseButton(hwnd, x, y, plat::MouseButton::Left, true, 1, modifiers);
    plat::InjectMouseButton(hwnd, x, y, plat::MouseButton::Left, false, 1, modifiers);
    Pump();
}

void TestWindow::Click(const char16_t* name, uint32_t modifiers) {
    // Layout is brought up to date first, since the click point comes from the control's position:
    // left 10 and right 50 give x = 30.
    m_PaintManager.UpdateLayout();
    ui::CControlUI* control = Find(name);
    if (!control) return;
    const plat::RECT& rc = control->GetPos();
    ClickAt((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2, modifiers);
}

void TestWindow::Type(const std::u16string& text) {
    plat::InjectText(m_hWnd, text);
    Pump();
}

void TestWindow::Key(plat::WPARAM vk, uint32_t modifiers) {
    plat::HWND hwnd = m_hWnd;
    plat::InjectKey(hwnd, vk, true, modifiers);
    plat::InjectKey(hwnd, vk, false, modifiers);
    Pump();
}

void TestWindow::Notify(ui::TNotifyUI& msg) {
    // Recorded before the callback runs, so onNotify already finds the current message in notes.
    notes.emplace_back(msg.sType.str(), msg.pSender ? msg.pSender->GetName().str() : std::u16string());
    if (onNotify) onNotify(msg);
    ui::WindowImplBase::Notify(msg);
}

plat::LRESULT TestWindow::OnChar(plat::UINT uMsg, plat::WPARAM wParam, plat::LPARAM lParam, bool& bHandled) {
    chars += static_cast<char16_t>(wParam);
    return ui::WindowImplBase::OnChar(uMsg, wParam, lParam, bHandled);
}

plat::LRESULT TestWindow::HandleCustomMessage(plat::UINT uMsg, plat::WPARAM wParam, plat::LPARAM lParam,
                                              bool& bHandled) {
    if (onCustom) return onCustom(uMsg, wParam, lParam, bHandled);
    bHandled = false;
    return 0;
}

void TestWindow::OnFinalMessage(plat::HWND hwnd) {
    ui::WindowImplBase::OnFinalMessage(hwnd);
    // Copied out first, because the member is gone once delete this has run. With deleteOnFinal
    // the window must have been created with new.
    bool* seen = finalSeen;
    if (deleteOnFinal) delete this;
    if (seen) *seen = true;
}

plat::RECT TestWindowControlPos(plat::HWND hwnd, const char16_t* name) {
    ui::CPaintManagerUI* manager = ui::CPaintManagerUI::FromWindow(hwnd);
    if (!manager) return {};
    manager->UpdateLayout();
    ui::CControlUI* control = manager->FindControl(name);
    return control ? control->GetPos() : plat::RECT{};
}

int CountNotes(const TestWindow& w, const std::u16string& type, const std::u16string& sender) {
    int n = 0;
    for (const auto& [t, s] : w.notes) n += (t == type && s == sender) ? 1 : 0;
    return n;
}

}  // namespace uitest
