// Enabled state, visibility, position, names, search and broadcasts.

#include <algorithm>

#include "platform/linux/native_sdl.h"
#include "platform/linux/window_queue.h"
#include "platform/native_window.h"

namespace plat {

using namespace detail;

namespace {

// The common entry check: a handle must have a record and also pass IsWindow. It sets the last
// error itself, so callers just return their failure value.
WindowPtr Record(HWND hwnd) {
    WindowPtr window = FindRecord(hwnd);
    if (!window || !IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return window;
}

// Tells whether the caller runs on the thread that owns the window's queue; native calls and focus
// changes here are made only when it does.
bool OnOwnThread(const WindowPtr& window) { return window->queue->thread == std::this_thread::get_id(); }

template <typename Char>
bool EqualsNoCase(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
    auto lower = [](Char c) { return (c >= 'A' && c <= 'Z') ? static_cast<Char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](Char x, Char y) { return lower(x) == lower(y); });
}

}  // namespace

// Returns whether the window was disabled before, so false means either that it was enabled or
// that the handle is invalid.
bool EnableWindow(HWND hwnd, bool enable) {
    WindowPtr window = Record(hwnd);
    if (!window) {
        return false;
    }
    bool wasDisabled;
    {
        auto lock = LockWindows();
        wasDisabled = !window->enabled;
        window->enabled = enable;
    }
    // Equal values mean a change: disabled before and enabled now, or enabled before and disabled
    // now. The message goes out after the lock's scope has closed, so its handler can call
    // functions here that lock again.
    if (wasDisabled == enable) {
        // A window being disabled gives up the focus before it hears WM_ENABLE.
        if (!enable && OnOwnThread(window) && window->queue->focus == hwnd) {
            SetFocus(nullptr);
        }
        SendMessage(hwnd, WM_ENABLE, enable ? 1 : 0, 0);
    }
    return wasDisabled;
}

bool IsWindowEnabled(HWND hwnd) {
    WindowPtr window = Record(hwnd);
    if (!window) {
        return false;
    }
    auto lock = LockWindows();
    return window->enabled;
}

// Works only on the window's own thread. The result is the earlier visibility, so false can mean
// hidden before as well as a refused call.
bool ShowWindow(HWND hwnd, int command) {
    WindowPtr window = Record(hwnd);
    if (!window || !OnOwnThread(window)) {
        return false;
    }
    bool wasVisible;
    // Each command but SW_HIDE counts as showing, SW_MINIMIZE included: a minimized window is
    // still visible by this flag.
    const bool show = command != SW_HIDE;
    {
        // State is stored before the native call and the messages, so a handler that asks
        // IsWindowVisible or IsIconic gets the new answer. SW_SHOW leaves the minimized flag as it
        // was.
        auto lock = LockWindows();
        wasVisible = window->visible;
        window->visible = show;
        if (command == SW_MINIMIZE) {
            window->minimized = true;
        } else if (command == SW_SHOWNORMAL || command == SW_HIDE) {
            window->minimized = false;
        }
    }
    if (window->sdlWindow) {
        NativeShow(*window, command);
    }
    // Sent only when visibility really changes; showing a visible window again stays silent.
    if (wasVisible != show) {
        SendMessage(hwnd, WM_SHOWWINDOW, show ? 1 : 0, 0);
    }
    if (show && !wasVisible) {
        InvalidateRect(hwnd, nullptr);
        BringToFront(hwnd);
    }
    // These two commands raise the window even if it was visible already, but a disabled window
    // does not get the focus. Hiding the focused window clears the focus.
    if (command == SW_SHOW || command == SW_SHOWNORMAL) {
        BringToFront(hwnd);
        if (IsWindowEnabled(hwnd)) {
            SetFocus(hwnd);
        }
    } else if (!show && window->queue->focus == hwnd) {
        SetFocus(nullptr);
    }
    return wasVisible;
}

bool IsWindowVisible(HWND hwnd) {
    WindowPtr window = Record(hwnd);
    if (!window) {
        return false;
    }
    auto lock = LockWindows();
    return window->visible;
}

bool IsIconic(HWND hwnd) {
    WindowPtr window = Record(hwnd);
    if (!window) {
        return false;
    }
    auto lock = LockWindows();
    return window->minimized;
}

bool MoveWindow(HWND hwnd, int x, int y, int width, int height, bool repaint) {
    WindowPtr window = Record(hwnd);
    if (!window || !OnOwnThread(window)) {
        return false;
    }
    // Negative sizes count as 0, so right and bottom never lie before left and top: x 10 with
    // width -5 gives right 10.
    const RECT next{x, y, x + std::max(0, width), y + std::max(0, height)};
    RECT previous;
    {
        auto lock = LockWindows();
        previous = window->rect;
        window->rect = next;
    }
    if (window->sdlWindow) {
        NativeMove(*window, next);
    }
    // Position and size are compared apart. Shifting a window 100 wide from x 0 to 20 changes left
    // and right but not the width, so WM_MOVE is sent and WM_SIZE is not.
    const bool moved = previous.left != next.left || previous.top != next.top;
    const bool resized = previous.right - previous.left != next.right - next.left ||
                         previous.bottom - previous.top != next.bottom - next.top;
    if (moved) {
        SendMessage(hwnd, WM_MOVE, 0, MakePointParam(next.left, next.top));
    }
    if (resized) {
        SendMessage(hwnd, WM_SIZE, 0, MakePointParam(next.right - next.left, next.bottom - next.top));
    }
    // A new size always needs repainting; a mere move repaints only if the caller asks.
    if (resized || repaint) {
        InvalidateRect(hwnd, nullptr);
    }
    return true;
}

bool GetWindowRect(HWND hwnd, RECT* rect) {
    WindowPtr window = Record(hwnd);
    if (!window || !rect) {
        return false;
    }
    auto lock = LockWindows();
    *rect = window->rect;
    return true;
}

std::string GetClassName(HWND hwnd) {
    WindowPtr window = Record(hwnd);
    return window ? window->className : std::string();
}

std::u16string GetWindowText(HWND hwnd) {
    WindowPtr window = Record(hwnd);
    if (!window) {
        return {};
    }
    // The title is copied while the lock is held, so a SetWindowText on another thread cannot
    // change it halfway.
    auto lock = LockWindows();
    return window->title;
}

bool SetWindowText(HWND hwnd, const std::u16string& text) {
    WindowPtr window = Record(hwnd);
    if (!window) {
        return false;
    }
    {
        auto lock = LockWindows();
        window->title = text;
    }
    // The stored title, which GetWindowText and FindWindow read, can be set from any thread; the
    // native one is touched only on the window's own.
    if (window->sdlWindow && OnOwnThread(window)) {
        NativeSetTitle(*window, text);
    }
    return true;
}

HWND GetWindowOwner(HWND hwnd) {
    WindowPtr window = Record(hwnd);
    return window ? window->owner : nullptr;
}

// Returns handles and not records, in the order of WindowsInZOrder. A window may be gone by the
// time its handle is used.
std::vector<HWND> EnumTopLevelWindows() {
    std::vector<HWND> result;
    for (const WindowPtr& window : WindowsInZOrder()) {
        if (IsWindow(window->hwnd)) {
            result.push_back(window->hwnd);
        }
    }
    return result;
}

// Names compare without regard to ASCII case, as the original's search does.
HWND FindWindow(const char* className, const char16_t* title) {
    for (const WindowPtr& window : WindowsInZOrder()) {
        if (!IsWindow(window->hwnd)) {
            continue;
        }
        // A null class name or title matches anything, and the first match in z-order wins; with
        // both null that is the first live window.
        if (className && !EqualsNoCase<char>(window->className, className)) {
            continue;
        }
        if (title) {
            std::u16string text;
            {
                // The lock is held just for the copy, and the comparison runs on the private text.
                auto lock = LockWindows();
                text = window->title;
            }
            if (!EqualsNoCase<char16_t>(text, title)) {
                continue;
            }
        }
        return window->hwnd;
    }
    return nullptr;
}

void BroadcastDeviceChange(WPARAM event) {
    for (HWND hwnd : EnumTopLevelWindows()) {
        // Posted and not sent, so a slow window cannot hold up the broadcast.
        PostMessage(hwnd, WM_DEVICECHANGE, event, 0);
    }
}

}  // namespace plat
