// The pixel surface of a window, invalidation and the presented frame.

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/linux/native_sdl.h"
#include "platform/linux/window_queue.h"
#include "platform/native_window.h"

namespace plat {

using namespace detail;

namespace {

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
    window.presented = false;
}

void Describe(WindowRecord& window, const RECT& dirty, PaintSurface* surface) {
    surface->pixels = window.pixels.empty() ? nullptr : window.pixels.data();
    surface->width = window.pixelWidth;
    surface->height = window.pixelHeight;
    surface->stride = window.pixelWidth * 4;
    surface->dirty = dirty;
}

// TESSALY_FIRST_FRAME: a file that gets, once per process, the CLOCK_MONOTONIC time in
// nanoseconds at which a visible window first put pixels on screen; start-up benchmarks
// time the client by it. After the first frame this costs one test of a flag.
void NoteFirstFrame(const WindowPtr& window) {
    static bool noted = false;
    if (noted) {
        return;
    }
    {
        auto lock = LockWindows();
        if (!window->visible) {
            return;
        }
    }
    noted = true;
    const char* path = std::getenv("TESSALY_FIRST_FRAME");
    if (!path || !*path) {
        return;
    }
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    char text[32];
    const int length = std::snprintf(text, sizeof text, "%lld\n",
                                     static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return;
    }
    const ssize_t ignored = write(fd, text, static_cast<size_t>(length));
    (void)ignored;
    close(fd);
}

bool Present(const WindowPtr& window, const RECT* dirty) {
    FitSurface(*window, ClientRect(window));
    const RECT whole{0, 0, window->pixelWidth, window->pixelHeight};
    const RECT area = dirty ? Intersect(*dirty, whole) : whole;
    window->presented = true;
    if (window->sdlWindow && !IsEmpty(area)) {
        NativePresent(*window, area);
        NoteFirstFrame(window);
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
    // Read on the window's own thread, between two of its messages: never mid-paint.
    LRESULT ignored = 0;
    return RunOnWindowThread(hwnd, [&] {
        *frame = WindowFrame{};
        if (window->presented) {
            frame->width = window->pixelWidth;
            frame->height = window->pixelHeight;
            frame->pixels = window->pixels;
        }
        return LRESULT{0};
    }, &ignored);
}

}  // namespace plat
