// Focus, the caption band, centring, the screen, icon, cursor and clipboard.

#include "platform/native_window.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/linux/native_sdl.h"
#include "platform/linux/native_window_manager.h"
#include "platform/linux/window_input.h"
#include "platform/linux/window_queue.h"
#include "platform/utf8.h"

namespace plat {

using namespace detail;

namespace {

// Guards g_clipboard, which every thread other than the native one reads and writes; the SDL
// branch of the clipboard functions does not take it.
std::mutex g_clipboardMutex;
std::u16string g_clipboard;  // used while no native window exists

}  // namespace

namespace detail {

namespace {

bool RefusesFocus(const WindowPtr& window) {
    auto lock = LockWindows();
    return window->exStyle & WS_EX_NOACTIVATE;
}

// The frontmost shown, enabled window that owner owns, directly or through others.
HWND EnabledPopupOf(HWND owner) {
    // The list runs front to back, so the first match is the frontmost one.
    for (const WindowPtr& window : WindowsInZOrder()) {
        if (!IsWindowVisible(window->hwnd) || !IsWindowEnabled(window->hwnd)) {
            continue;
        }
        // Climbs the chain of owners: if C is owned by B and B by A, asking for A finds C on the
        // second step, even when B itself is disabled or hidden.
        for (HWND up = window->owner; up; up = GetWindowOwner(up)) {
            if (up == owner) {
                return window->hwnd;
            }
        }
    }
    return nullptr;
}

}  // namespace

// Moves the queue's focus and returns the previous holder. Null hwnd just clears the focus. A null
// result can mean a refusal (not this thread's window, disabled, or WS_EX_NOACTIVATE) or that
// nothing had the focus before.
HWND ChangeFocus(HWND hwnd, bool raise) {
    QueuePtr queue = CurrentQueue();
    WindowPtr target;
    if (hwnd) {
        target = OwnRecord(hwnd);
        if (!target || !IsWindowEnabled(hwnd) || RefusesFocus(target)) {
            return nullptr;
        }
    }
    const HWND previous = queue->focus;
    if (previous == hwnd) {
        return previous;
    }
    // Stored before either message goes out, so a handler that calls GetFocus sees the new window,
    // and one that sets the same focus again returns early instead of sending the messages twice.
    queue->focus = hwnd;
    // The queue may still hold the handle of a window destroyed since.
    if (previous && IsWindow(previous)) {
        SendMessage(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    }
    if (target) {
        BringToFront(hwnd);
        if (raise && target->sdlWindow) {
            NativeRaise(*target);
        }
        SendMessage(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
    }
    return previous;
}

// A disabled window, such as the owner of a modal dialog, hands the activation to its frontmost
// enabled popup; with no such popup nothing happens.
void ActivateWindow(HWND hwnd, bool displayHasIt) {
    const bool enabled = IsWindowEnabled(hwnd);
    const HWND target = enabled ? hwnd : EnabledPopupOf(hwnd);
    WindowPtr window = target ? OwnRecord(target) : nullptr;
    if (!window || RefusesFocus(window)) {
        return;
    }
    // displayHasIt speaks of hwnd itself, so it spares the raise only when hwnd is the target; a
    // popup chosen in its place still has to be raised.
    if (enabled && displayHasIt) {
        ChangeFocus(target, false);
    } else if (CurrentQueue()->focus != target) {
        ChangeFocus(target, true);
    } else if (window->sdlWindow && !HasDisplayFocus(*window)) {
        // The platform's focus is right; the display lost it (a window that went).
        NativeRaise(*window);
    }
}

}  // namespace detail

HWND SetFocus(HWND hwnd) { return ChangeFocus(hwnd, true); }

HWND GetFocus() {
    const HWND focus = CurrentQueue()->focus;
    return IsWindow(focus) ? focus : nullptr;
}

bool SetWindowModalState(HWND hwnd, bool modal) {
    WindowPtr window = OwnRecord(hwnd);
    if (!window) {
        return false;
    }
    // The flag is kept even without an SDL window; the window manager hears only of changes.
    if (window->modal != modal) {
        window->modal = modal;
        if (window->sdlWindow) {
            ApplyModalState(*window);
        }
    }
    return true;
}

bool SetCaptionHitTest(HWND hwnd, CaptionHitTest isCaption) {
    WindowPtr window = OwnRecord(hwnd);
    if (!window) {
        return false;
    }
    window->captionHitTest = std::move(isCaption);
    return true;
}

RECT GetScreenWorkArea() {
    SDL_Rect bounds;
    if (NativeVideoReady() && SDL_GetDisplayUsableBounds(0, &bounds) == 0) {
        const double units = NativeScreenUnits();
        // Edges are converted rather than sizes, and floor rounds the same way on both sides of
        // zero: with 1.5 units, 1920 becomes 1280 and -100 becomes -67.
        auto unit = [units](int value) { return static_cast<int>(std::floor(value / units)); };
        return RECT{unit(bounds.x), unit(bounds.y), unit(bounds.x + bounds.w), unit(bounds.y + bounds.h)};
    }
    return RECT{0, 0, 1024, 768};
}

bool CenterWindow(HWND hwnd) {
    RECT rect;
    if (!OwnRecord(hwnd) || !GetWindowRect(hwnd, &rect)) {
        return false;
    }
    const RECT screen = GetScreenWorkArea();
    RECT around = screen;
    const HWND owner = GetWindowOwner(hwnd);
    if (owner && IsWindowVisible(owner) && !IsIconic(owner)) {
        GetWindowRect(owner, &around);
    }
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    // An owner spanning 100 to 500 and a window 200 wide give 100 + (400 - 200) / 2 = 200.
    int x = around.left + ((around.right - around.left) - width) / 2;
    int y = around.top + ((around.bottom - around.top) - height) / 2;
    // The max comes last so that an oversized window keeps its left and top edges on screen: 1200
    // wide on a 0 to 1024 area, min gives -176 and max brings it back to 0.
    x = std::max(screen.left, std::min(x, screen.right - width));
    y = std::max(screen.top, std::min(y, screen.bottom - height));
    return MoveWindow(hwnd, x, y, width, height, false);
}

// Takes premultiplied ARGB pixels, rows packed without padding.
bool SetWindowIcon(HWND hwnd, int width, int height, const uint32_t* pixels) {
    WindowPtr window = OwnRecord(hwnd);
    if (!window || width <= 0 || height <= 0 || !pixels) {
        return false;
    }
    if (!window->sdlWindow) {
        return true;  // nothing shows an icon
    }
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!icon) {
        return false;
    }
    // SDL wants straight alpha.
    for (int y = 0; y < height; ++y) {
        // SDL may pad its rows, hence pitch here and plain width for the source.
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(icon->pixels) + y * icon->pitch);
        for (int x = 0; x < width; ++x) {
            const uint32_t p = pixels[static_cast<size_t>(y) * width + x];
            const uint32_t a = p >> 24;
            auto straight = [&](int shift) {
                const uint32_t c = (p >> shift) & 0xFF;
                // Undoes the premultiplication with rounding: alpha 128 and channel 64 give (16320
                // + 64) / 128 = 128. Zero alpha would divide by zero, and the cap keeps a channel
                // larger than its alpha from spilling into the next one.
                return (a == 0 ? 0 : std::min<uint32_t>(255, (c * 255 + a / 2) / a)) << shift;
            };
            row[x] = (a << 24) | straight(16) | straight(8) | straight(0);
        }
    }
    SDL_SetWindowIcon(window->sdlWindow, icon);
    // SDL keeps its own copy of the icon.
    SDL_FreeSurface(icon);
    return true;
}

bool SetCursorShape(CursorShape shape) {
    if (!IsNativeThread()) {
        return false;
    }
    // Made on first use and kept from then on; no lock is needed, as only the native thread gets
    // this far. A failed creation leaves the slot null and is tried again next time.
    static SDL_Cursor* cursors[3] = {};
    const int index = static_cast<int>(shape);
    if (!cursors[index]) {
        // Indexed by the value of CursorShape, so the two orders must match.
        static constexpr SDL_SystemCursor kSystem[] = {SDL_SYSTEM_CURSOR_ARROW, SDL_SYSTEM_CURSOR_HAND,
                                                       SDL_SYSTEM_CURSOR_IBEAM};
        cursors[index] = SDL_CreateSystemCursor(kSystem[index]);
    }
    if (!cursors[index]) {
        return false;
    }
    SDL_SetCursor(cursors[index]);
    return true;
}

bool SetClipboardText(const std::u16string& text) {
    if (IsNativeThread()) {
        return SDL_SetClipboardText(ToUtf8Replacing(text).c_str()) == 0;
    }
    std::lock_guard lock(g_clipboardMutex);
    g_clipboard = text;
    return true;
}

std::u16string GetClipboardText() {
    if (IsNativeThread()) {
        char* text = SDL_GetClipboardText();
        std::u16string result = text ? FromUtf8Replacing(text) : std::u16string();
        // The string from SDL belongs to the caller and must go back through SDL_free.
        SDL_free(text);
        return result;
    }
    std::lock_guard lock(g_clipboardMutex);
    return g_clipboard;
}

}  // namespace plat
