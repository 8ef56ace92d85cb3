// The pixel surface of a window, invalidation and the presented frame.

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/linux/native_sdl.h"
#include "platform/linux/window_queue.h"
#include "platform/native_window.h"

namespace plat {

using namespace detail;

namespace {

// The window's size moved to the origin, in window units. The registry lock guards the rectangle
// against a change halfway through the reading.
RECT ClientRect(const WindowPtr& window) {
    auto lock = LockWindows();
    return RECT{0, 0, window->rect.right - window->rect.left, window->rect.bottom - window->rect.top};
}

// A window without an SDL window has scale 1, so its units and pixels are the same.
double Scale(const WindowRecord& window) { return window.sdlWindow ? window.drawing.scale : 1; }

// Window units to the pixels that cover them.
RECT ToPixels(const RECT& r, double scale) {
    if (scale == 1) {
        return r;
    }
    // Both edges round outward so that partly covered pixels count: at scale 1.5, 1 to 3 becomes 1
    // to 5. The 1e-9 absorbs floating-point error; 100 * 1.1 comes out slightly above 110 and
    // would otherwise round up to 111.
    auto down = [scale](int v) { return static_cast<int>(std::floor(v * scale + 1e-9)); };
    auto up = [scale](int v) { return static_cast<int>(std::ceil(v * scale - 1e-9)); };
    return RECT{down(r.left), down(r.top), up(r.right), up(r.bottom)};
}

// Paint goes straight into the screen's buffer where the native side has one; otherwise
// into the window's own pixels, which follow its size (a new size starts transparent).
void FitTarget(WindowRecord& window, const RECT& clientUnits) {
    // Rounded as SDL sizes a window's surface.
    const double scale = Scale(window);
    auto pixels = [scale](int units) { return static_cast<int>(std::lround(units * scale)); };
    const RECT client{0, 0, pixels(clientUnits.right), pixels(clientUnits.bottom)};
    PixelTarget direct;
    if (window.sdlWindow && NativeDirectTarget(window, &direct)) {
        const PixelTarget& t = window.target;
        // A buffer with another address, size or stride does not hold the earlier picture, so the
        // window counts as not presented until the next Present.
        if (direct.pixels != t.pixels || direct.width != t.width || direct.height != t.height ||
            direct.stride != t.stride) {
            window.target = direct;
            window.presented = false;
        }
        // The window's own pixels are not needed beside a direct buffer. Swapping with an empty
        // vector gives the memory back, which clear() would not do.
        std::vector<uint32_t>().swap(window.pixels);
        return;
    }
    const PixelTarget& t = window.target;
    const uint32_t* own = window.pixels.empty() ? nullptr : window.pixels.data();
    // Same buffer and size: the earlier pixels stay, so a partial paint can build on them. A
    // target left over from a direct buffer fails the address test and is replaced.
    if (t.pixels == own && t.width == client.right && t.height == client.bottom) {
        return;
    }
    window.pixels.assign(static_cast<size_t>(client.right) * client.bottom, 0);
    window.target = PixelTarget{window.pixels.empty() ? nullptr : window.pixels.data(), client.right, client.bottom,
                                client.right * 4};
    window.presented = false;
}

// dirty in window units.
void Describe(WindowRecord& window, const RECT& dirty, PaintSurface* surface) {
    // The surface borrows the window's buffer and holds no copy. It is good only until the target
    // is fitted anew, so callers run FitTarget right before this.
    const PixelTarget& t = window.target;
    surface->pixels = t.pixels;
    surface->width = t.width;
    surface->height = t.height;
    surface->stride = t.stride;
    surface->scale = Scale(window);
    // The target size rounds to nearest but dirty rounds outward, so dirty can reach past the
    // edge: 101 units at 1.25 make a target of 126 pixels and a dirty edge of 127. The
    // intersection cuts that off.
    surface->dirty = Intersect(ToPixels(dirty, surface->scale), RECT{0, 0, t.width, t.height});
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
        // A hidden window does not use up the one note; the flag is set only after this test.
        if (!window->visible) {
            return;
        }
    }
    // Set before the variable is looked up, so without it later frames do not search the
    // environment again.
    noted = true;
    const char* path = std::getenv("TESSALY_FIRST_FRAME");
    if (!path || !*path) {
        return;
    }
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    char text[32];
    const int length =
        std::snprintf(text, sizeof text, "%lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // A file that cannot be opened is passed over silently; the frame is shown all the same.
    if (fd < 0) {
        return;
    }
    const ssize_t ignored = write(fd, text, static_cast<size_t>(length));
    (void)ignored;
    close(fd);
}

// Here dirty is in pixels, unlike in Describe, and null means the whole target. The target is
// fitted first, so the area is clipped to its current size.
bool Present(const WindowPtr& window, const RECT* dirty) {
    FitTarget(*window, ClientRect(window));
    const RECT whole{0, 0, window->target.width, window->target.height};
    const RECT area = dirty ? Intersect(*dirty, whole) : whole;
    // Set even when there is no SDL window or nothing to show, since CaptureWindowFrame relies on
    // it to tell a finished frame from a fresh buffer.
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
        // Comes after the alive test, so a dead window is reported even for an empty area.
        if (IsEmpty(area)) {
            return true;
        }
        // A window with a non-empty invalid area is in toPaint, so it is added only when the area
        // was empty. BeginPaint clears the area without touching the list; TakeMessage throws out
        // entries left behind that way.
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
        // paintPending is what the taken WM_PAINT stood for, and invalid is what was added since;
        // one paint covers both. Both are cleared before any drawing, so an area invalidated
        // during the paint brings another WM_PAINT.
        dirty = Intersect(Union(window->paintPending, window->invalid), client);
        window->paintPending = RECT{};
        window->invalid = RECT{};
    }
    FitTarget(*window, client);
    Describe(*window, dirty, surface);
    return true;
}

bool EndPaint(HWND hwnd, const PaintSurface& surface) {
    WindowPtr window = OwnRecord(hwnd);
    // surface.dirty is already in pixels, as Describe left it.
    return window && Present(window, &surface.dirty);
}

// Gives the same surface as BeginPaint but clears neither area, so a WM_PAINT that is due still
// comes.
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
    FitTarget(*window, client);
    Describe(*window, Intersect(dirty, client), surface);
    return true;
}

bool PresentWindow(HWND hwnd, const RECT* dirty) {
    WindowPtr window = OwnRecord(hwnd);
    return window && Present(window, dirty);
}

double GetWindowScale(HWND hwnd) {
    WindowPtr window = OwnRecord(hwnd);
    return window ? Scale(*window) : 1;
}

bool IsWindowComposited(HWND hwnd) {
    WindowPtr window = OwnRecord(hwnd);
    // A window without an SDL window counts as composited as well.
    return window && (!window->sdlWindow || window->drawing.transparent);
}

bool SetWindowRoundRegion(HWND hwnd, const RECT& rect, int ellipseWidth, int ellipseHeight) {
    WindowPtr window = OwnRecord(hwnd);
    // Only an opaque window with an SDL window takes a shape; the others get false. The rectangle
    // and the corner sizes come in window units.
    if (!window || !window->sdlWindow || window->drawing.transparent) {
        return false;
    }
    const double scale = Scale(*window);
    return NativeShape(*window, ToPixels(rect, scale), ellipseWidth * scale, ellipseHeight * scale);
}

bool CaptureWindowFrame(HWND hwnd, WindowFrame* frame) {
    WindowPtr window = FindRecord(hwnd);
    if (!window || !frame || !IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    // Read on the window's own thread, between two of its messages: never mid-paint.
    LRESULT ignored = 0;
    // The errand captures by reference, which works because this call does not return before the
    // errand has run or failed.
    return RunOnWindowThread(
        hwnd,
        [&] {
            *frame = WindowFrame{};
            const PixelTarget& t = window->target;
            // A window not yet presented, or presented with no pixels, gives an empty frame and
            // still succeeds.
            if (window->presented && t.pixels) {
                frame->width = t.width;
                frame->height = t.height;
                frame->pixels.resize(static_cast<size_t>(t.width) * t.height);
                // Copied row by row, as a direct buffer may have padding after each row and the
                // frame has none. With width 100 and stride 512, row 2 is read from byte 1024 and
                // written at pixel 200.
                for (int y = 0; y < t.height; ++y) {
                    std::memcpy(frame->pixels.data() + static_cast<size_t>(y) * t.width,
                                reinterpret_cast<const uint8_t*>(t.pixels) + static_cast<size_t>(y) * t.stride,
                                static_cast<size_t>(t.width) * 4);
                }
            }
            return LRESULT{0};
        },
        &ignored);
}

}  // namespace plat
