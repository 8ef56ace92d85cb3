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

namespace plat::detail {

struct ThreadQueue;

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
    std::vector<uint32_t> pixels;
    int pixelWidth = 0;
    int pixelHeight = 0;
    SDL_Window* sdlWindow = nullptr;
    uint32_t sdlWindowId = 0;
    CaptionHitTest captionHitTest;
    bool modal = false;  // runs modally over its owner, for the window manager

    // The pixels have been shown at their size: they are then the last presented frame
    // (paint draws only what it presents), so no copy of it is kept.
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
