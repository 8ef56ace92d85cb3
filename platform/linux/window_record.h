#pragma once
// What the platform keeps about a window. Handles are keys into the registry, never
// pointers: a stale handle finds nothing.

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/native_window.h"
#include "platform/window.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace plat::detail {

struct ThreadQueue;

// Premultiplied ARGB pixels that paint goes into.
struct PixelTarget {
    uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;  // bytes per row
};

// How a native window reaches the screen, settled when it is made.
struct NativeDrawing {
    // Where SDL's window surface cannot be had (Wayland), the window's own pixels go up
    // as a texture of this renderer.
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int textureWidth = 0;
    int textureHeight = 0;
    int swappedWidth = 0;  // the drawable's size at the last swap
    int swappedHeight = 0;
    // Device pixels per window unit: the desktop's scale.
    double scale = 1;
    // SDL's window coordinates per window unit: the scale on X11 and offscreen, where SDL
    // counts device pixels; on Wayland the scale over the output's, as SDL counts the
    // output's logical units there.
    double sdlUnits = 1;
    // The screen blends transparent pixels over what lies beneath (a compositor).
    bool transparent = false;
    bool reported = false;  // that it cannot be drawn, once
};

struct WindowRecord {
    // Fixed at creation.
    HWND hwnd = nullptr;
    std::string className;
    HWND owner = nullptr;
    WindowProcedure* procedure = nullptr;
    std::shared_ptr<ThreadQueue> queue;
    bool native = false;

    // Guarded by the registry lock: read from any thread.
    std::u16string title;
    uint32_t style = 0;
    uint32_t exStyle = 0;
    RECT rect;
    bool enabled = true;
    bool visible = false;
    bool minimized = false;
    bool destroying = false;

    // Guarded by the queue's mutex: posts and sends check it there, so none slips in
    // after the window went.
    bool alive = true;
    RECT invalid;
    RECT paintPending;

    // The window's thread only.
    // Where paint goes: the screen's own buffer where the native side offers one that
    // cairo can draw into, else pixels, the window's own.
    PixelTarget target;
    std::vector<uint32_t> pixels;
    SDL_Window* sdlWindow = nullptr;
    uint32_t sdlWindowId = 0;
    NativeDrawing drawing;
    CaptionHitTest captionHitTest;
    bool modal = false;  // runs modally over its owner, for the window manager

    // The target has been shown at its size: it is then the last presented frame (paint
    // draws only what it presents), so no copy of it is kept.
    bool presented = false;
};

using WindowPtr = std::shared_ptr<WindowRecord>;

// Handle values, z-order and the lock for the attributes above.
HWND RegisterWindow(const WindowPtr& window);
void UnregisterWindow(HWND hwnd);
WindowPtr FindRecord(HWND hwnd);
// Front to back.
std::vector<WindowPtr> WindowsInZOrder();
// Windows the window owns stay in front of it.
void BringToFront(HWND hwnd);
std::unique_lock<std::mutex> LockWindows();

bool IsEmpty(const RECT& r);
RECT Union(const RECT& a, const RECT& b);
RECT Intersect(const RECT& a, const RECT& b);

}  // namespace plat::detail
