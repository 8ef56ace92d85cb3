// The pixel surface of a window, invalidation and the presented frame.

#include <algorithm>
#include <cstring>

#include "platform/linux/native_sdl.h"
#include "platform/linux/window_queue.h"
#include "platform/native_window.h"

namespace plat {

using namespace detail;

namespace {

WindowPtr OwnRecord(HWND hwnd) {
    WindowPtr window = FindRecord(hwnd);
    if (!window || !IsWindow(hwnd) || window->queue->thread != std::this_thread::get_id()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return window;
}

RECT ClientRect(const WindowPtr& window) {
    auto lock = LockWindows();
    return RECT{0, 0, window->rect.right - window->rect.left, window->rect.bottom - window->rect.top};
}

// The buffer follows the window's size; a new size starts transparent.
void FitSurface(WindowRecord& window, const RECT& client) {
    if (window.pixelWidth == client.right && window.pixelHeight == client.bottom) {
        return;
    }
    window.pixelWidth = client.right;
    window.pixelHeight = client.bottom;
    window.pixels.assign(static_cast<size_t>(client.right) * client.bottom, 0);
}

void Describe(WindowRecord& window, const RECT& dirty, PaintSurface* surface) {
    surface->pixels = window.pixels.empty() ? nullptr : window.pixels.data();
    surface->width = window.pixelWidth;
    surface->height = window.pixelHeight;
    surface->stride = window.pixelWidth * 4;
    surface->dirty = dirty;
}

bool Present(const WindowPtr& window, const RECT* dirty) {
    FitSurface(*window, ClientRect(window));
    const RECT whole{0, 0, window->pixelWidth, window->pixelHeight};
    const RECT area = dirty ? Intersect(*dirty, whole) : whole;
    {
        std::lock_guard lock(window->frameMutex);
        WindowFrame& frame = window->frame;
        if (frame.width != window->pixelWidth || frame.height != window->pixelHeight) {
            frame.width = window->pixelWidth;
            frame.height = window->pixelHeight;
            frame.pixels.assign(window->pixels.size(), 0);
        }
        for (int y = area.top; y < area.bottom; ++y) {
            const size_t offset = static_cast<size_t>(y) * frame.width + area.left;
            std::memcpy(frame.pixels.data() + offset, window->pixels.data() + offset,
                        static_cast<size_t>(area.right - area.left) * 4);
        }
    }
    if (window->sdlWindow && !IsEmpty(area)) {
        NativePresent(*window, area);
    }
    return true;
}

}  // namespace

bool InvalidateRect(HWND hwnd, const RECT* rect) {
    WindowPtr window = FindRecord(hwnd);
    if (!window) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    const RECT client = ClientRect(window);
    const RECT area = rect ? Intersect(*rect, client) : client;
    ThreadQueue& q = *window->queue;
    {
        std::lock_guard lock(q.mutex);
        if (!window->alive) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return false;
        }
        if (IsEmpty(area)) {
            return true;
        }
        if (IsEmpty(window->invalid)) {
            q.toPaint.push_back(hwnd);
        }
        window->invalid = Union(window->invalid, area);
    }
    q.Wake();
    return true;
}

bool BeginPaint(HWND hwnd, PaintSurface* surface) {
    WindowPtr window = OwnRecord(hwnd);
    if (!window || !surface) {
        return false;
    }
    const RECT client = ClientRect(window);
    RECT dirty;
    {
        std::lock_guard lock(window->queue->mutex);
        dirty = Intersect(Union(window->paintPending, window->invalid), client);
        window->paintPending = RECT{};
        window->invalid = RECT{};
    }
    FitSurface(*window, client);
    Describe(*window, dirty, surface);
    return true;
}

bool EndPaint(HWND hwnd, const PaintSurface& surface) {
    WindowPtr window = OwnRecord(hwnd);
    return window && Present(window, &surface.dirty);
}

bool GetWindowPixels(HWND hwnd, PaintSurface* surface) {
    WindowPtr window = OwnRecord(hwnd);
    if (!window || !surface) {
        return false;
    }
    RECT dirty;
    {
        std::lock_guard lock(window->queue->mutex);
        dirty = Union(window->paintPending, window->invalid);
    }
    const RECT client = ClientRect(window);
    FitSurface(*window, client);
    Describe(*window, Intersect(dirty, client), surface);
    return true;
}

bool PresentWindow(HWND hwnd, const RECT* dirty) {
    WindowPtr window = OwnRecord(hwnd);
    return window && Present(window, dirty);
}

bool CaptureWindowFrame(HWND hwnd, WindowFrame* frame) {
    WindowPtr window = FindRecord(hwnd);
    if (!window || !frame || !IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    std::lock_guard lock(window->frameMutex);
    *frame = window->frame;
    return true;
}

}  // namespace plat
