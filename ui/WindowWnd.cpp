/*
 * Ties a C++ object to one native window and runs it modally on request. Create passes the
 * embedded Procedure to the platform, which calls it for each message; it forwards to the virtual
 * HandleMessage and, after WM_NCDESTROY, clears the handle and calls OnFinalMessage. Close posts
 * WM_CLOSE with the result in wParam, Procedure stores that in the ModalState, and ShowModal
 * returns it once the window is gone. An object may delete itself in OnFinalMessage, so code that
 * runs later relies on locals.
 */
#include "ui/WindowWnd.h"

#include <cstdio>

#include "platform/native_window.h"
#include "platform/resource.h"
#include "platform/utf8.h"
#include "ui/PaintManager.h"

namespace ui {

struct CWindowWnd::ModalState {
    plat::HWND owner = nullptr;
    bool ownerWasEnabled = false;
    bool ownerRestored = false;
    unsigned result = 0;

    // Called on WM_DESTROY and again after the modal loop; the flag makes the second call do
    // nothing. An owner that was already disabled, say by another modal window, stays disabled.
    void RestoreOwner() {
        if (ownerRestored) return;
        ownerRestored = true;
        if (owner && ownerWasEnabled && plat::IsWindow(owner)) plat::EnableWindow(owner, true);
    }
};

CWindowWnd::CWindowWnd() { m_procedure.window = this; }

// Virtual calls made during this destruction reach only CWindowWnd's own versions, so an override
// of OnFinalMessage that deletes the object is not run a second time.
CWindowWnd::~CWindowWnd() {
    // A window must not outlive the object that answers its messages.
    if (m_hWnd && plat::IsWindow(m_hWnd)) plat::DestroyWindow(m_hWnd);
}

plat::HWND CWindowWnd::Create(plat::HWND parent, const char16_t* title, uint32_t style, uint32_t exStyle, int x, int y,
                              int cx, int cy) {
    plat::CreateParams params;
    params.className = plat::ToUtf8Replacing(GetWindowClassName() ? GetWindowClassName() : u"");
    params.title = title ? title : u"";
    params.style = style;
    params.exStyle = exStyle;
    params.owner = parent;
    // Default positions become 0 and default sizes 400 x 300, so the platform layer never sees
    // CW_USEDEFAULT.
    params.x = x == CW_USEDEFAULT ? 0 : x;
    params.y = y == CW_USEDEFAULT ? 0 : y;
    params.width = cx == CW_USEDEFAULT ? 400 : cx;
    params.height = cy == CW_USEDEFAULT ? 300 : cy;
    params.native = true;
    plat::HWND hwnd = plat::CreateWindowEx(params, &m_procedure);
    if (hwnd) m_hWnd = hwnd;
    return hwnd;
}

plat::LRESULT CWindowWnd::Procedure::HandleMessage(plat::HWND hwnd, plat::UINT message, plat::WPARAM wParam,
                                                   plat::LPARAM lParam) {
    CWindowWnd* self = window;
    // Messages arrive while CreateWindowEx is still running, before Create can store the handle,
    // and WM_CREATE handlers already need it.
    if (!self->m_hWnd) self->m_hWnd = hwnd;
    if (self->m_pModal) {
        if (message == plat::WM_CLOSE) self->m_pModal->result = static_cast<unsigned>(wParam);
        // The owner comes back before this window goes, so it can take the focus.
        if (message == plat::WM_DESTROY) self->m_pModal->RestoreOwner();
    }
    if (message != plat::WM_NCDESTROY) return self->HandleMessage(message, wParam, lParam);
    plat::LRESULT result = self->HandleMessage(message, wParam, lParam);
    // Cleared before OnFinalMessage so that a destructor run from there does not try to destroy
    // the window again.
    self->m_hWnd = nullptr;
    self->m_pModal = nullptr;
    // Last: the object may delete itself, and nothing here may touch it afterwards.
    self->OnFinalMessage(hwnd);
    return result;
}

plat::LRESULT CWindowWnd::HandleMessage(plat::UINT message, plat::WPARAM wParam, plat::LPARAM) {
    switch (message) {
        case plat::WM_CLOSE: plat::DestroyWindow(m_hWnd); return 0;
        case plat::WM_SYSCOMMAND:
            // The low four bits are masked off, so a command that carries extra bits there still
            // matches.
            if ((wParam & 0xFFF0) == plat::SC_CLOSE) {
                // Sent as WM_CLOSE rather than destroying the window directly, so that OnClose
                // overrides get their say and a modal result of 0 is recorded.
                plat::SendMessage(m_hWnd, plat::WM_CLOSE, 0, 0);
                return 0;
            }
            if ((wParam & 0xFFF0) == plat::SC_MINIMIZE) {
                plat::ShowWindow(m_hWnd, plat::SW_MINIMIZE);
                return 0;
            }
            return 0;
        default: return 0;
    }
}

void CWindowWnd::OnFinalMessage(plat::HWND) {}

// Runs a nested message loop until the window is gone and returns the wParam of its last WM_CLOSE,
// or 0 if there is no window or the loop was ended by WM_QUIT.
unsigned CWindowWnd::ShowModal() {
    plat::HWND hwnd = m_hWnd;
    if (!plat::IsWindow(hwnd)) return 0;
    // The state lives on this stack frame: the window object may be deleted before the
    // loop below sees that the window is gone.
    ModalState state;
    state.owner = plat::GetWindowOwner(hwnd);
    state.ownerWasEnabled = state.owner && plat::IsWindowEnabled(state.owner);
    m_pModal = &state;
    plat::SetWindowModalState(hwnd, true);
    // The window is shown and focused before the owner is disabled, so the focus has somewhere to
    // go.
    ShowWindow(true, true);
    if (state.owner) plat::EnableWindow(state.owner, false);
    bool quit = false;
    plat::MSG msg;
    while (plat::IsWindow(hwnd)) {
        if (!plat::GetMessage(&msg)) {
            quit = true;
            break;
        }
        // The toolkit sees each message first; one that it consumes is not dispatched.
        if (!CPaintManagerUI::TranslateMessage(&msg)) plat::DispatchMessage(msg);
    }
    state.RestoreOwner();
    if (plat::IsWindow(hwnd)) {  // left by WM_QUIT: the window stays
        // The state is about to leave the stack, so the surviving window must not keep a pointer
        // to it. When the window is gone, this object may be too, and no member is touched.
        m_pModal = nullptr;
        plat::SetWindowModalState(hwnd, false);
    }
    // A hidden owner (a window still initialising) must not be raised by taking the focus.
    if (state.owner && plat::IsWindowVisible(state.owner) && plat::IsWindowEnabled(state.owner))
        plat::SetFocus(state.owner);
    // This loop swallowed the quit message, so it is posted again with its exit code for the loop
    // outside.
    if (quit) plat::PostQuitMessage(static_cast<int>(msg.wParam));
    return quit ? 0 : state.result;
}

// Posted, not sent: the caller returns before the window is destroyed, so a handler may call this
// on its own window.
void CWindowWnd::Close(unsigned result) {
    if (plat::IsWindow(m_hWnd)) plat::PostMessage(m_hWnd, plat::WM_CLOSE, result, 0);
}

void CWindowWnd::ShowWindow(bool show, bool takeFocus) {
    if (!plat::IsWindow(m_hWnd)) return;
    plat::ShowWindow(m_hWnd, show ? (takeFocus ? plat::SW_SHOWNORMAL : plat::SW_SHOWNOACTIVATE) : plat::SW_HIDE);
    if (show && takeFocus) plat::SetFocus(m_hWnd);
}

void CWindowWnd::CenterWindow() {
    if (plat::IsWindow(m_hWnd)) plat::CenterWindow(m_hWnd);
}

void CWindowWnd::SetIcon(unsigned resourceId) {
    plat::IconImage image;
    if (!plat::LoadIconImage(CPaintManagerUI::GetResourceDll(), static_cast<int>(resourceId), &image)) {
        std::fprintf(stderr, "ui: icon %u not found\n", resourceId);
        return;
    }
    std::vector<uint32_t> premultiplied(image.pixels.size());
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        uint32_t p = image.pixels[i], a = p >> 24;
        // Multiplies by alpha with rounding: 201 at alpha 128 gives (25728 + 127) / 255 = 101,
        // where plain division would give 100.
        auto mul = [a](uint32_t c) { return (c * a + 127) / 255; };
        premultiplied[i] = (a << 24) | (mul((p >> 16) & 0xFF) << 16) | (mul((p >> 8) & 0xFF) << 8) | mul(p & 0xFF);
    }
    plat::SetWindowIcon(m_hWnd, image.width, image.height, premultiplied.data());
}

// Keeps the top left corner in place and sets the size of the whole window; without a window
// rectangle nothing changes.
void CWindowWnd::ResizeClient(int cx, int cy) {
    plat::RECT rc;
    if (!plat::GetWindowRect(m_hWnd, &rc)) return;
    plat::MoveWindow(m_hWnd, rc.left, rc.top, cx, cy, true);
}

plat::LRESULT CWindowWnd::SendMessage(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) {
    return plat::SendMessage(m_hWnd, message, wParam, lParam);
}

bool CWindowWnd::PostMessage(plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) {
    return plat::PostMessage(m_hWnd, message, wParam, lParam);
}

}  // namespace ui
