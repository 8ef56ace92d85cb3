// SDL windows, presenting, and the wait that also wakes for posts from other threads.

#include "platform/linux/native_sdl.h"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "platform/linux/native_window_manager.h"
#include "platform/linux/window_input.h"
#include "platform/linux/window_queue.h"
#include "platform/utf8.h"

namespace plat::detail {

namespace {

std::mutex g_initMutex;
std::atomic<bool> g_ready{false};
bool g_failed = false;
std::thread::id g_owner;
bool g_waitsInSdl = false;
uint32_t g_wakeEvent = 0;
std::atomic<bool> g_wakePending{false};
struct NativeId {
    HWND hwnd = nullptr;
    double sdlUnits = 1;
};
std::unordered_map<uint32_t, NativeId> g_byId;  // SDL thread only
double g_screenUnits = 1;                       // of the latest window, for the screen's own size

// Docks match a window to its desktop entry by its class (X11) or app id (Wayland), which
// SDL takes from the environment when video starts. Each program names its windows after
// its own file, never after a parent that passed its setting on. Set before main, while
// no thread reads the environment yet.
struct WindowClassFromProgram {
    WindowClassFromProgram() {
        char path[4096];
        ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
        if (n <= 0) return;
        path[n] = '\0';
        const char* slash = std::strrchr(path, '/');
        const char* name = slash ? slash + 1 : path;
        setenv("SDL_VIDEO_X11_WMCLASS", name, 1);
        setenv("SDL_VIDEO_WAYLAND_WMCLASS", name, 1);
    }
} const g_windowClassFromProgram;

bool OpenVideo() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // Where SDL has a window surface of its own we paint straight into it; a GL texture
    // behind it would only cost threads.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Wayland: the shadow needs a transparent buffer; borderless windows need no
    // decorations library.
    SDL_SetHint(SDL_HINT_VIDEO_EGL_ALLOW_TRANSPARENCY, "1");
    SDL_SetHint(SDL_HINT_VIDEO_WAYLAND_ALLOW_LIBDECOR, "0");
    const bool chosen = std::getenv("SDL_VIDEODRIVER") != nullptr;
    // SDL would take a Wayland session's X server first, where the compositor scales our
    // pixels instead of letting us draw at the output's scale.
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!chosen && wayland && *wayland) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
            return true;
        }
        std::fprintf(stderr, "the Wayland display %s cannot be opened: %s\n", wayland, SDL_GetError());
        std::fflush(stderr);
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
        return true;
    }
    // No display and no driver chosen: run headless rather than not at all, but say so.
    if (chosen) {
        return false;
    }
    std::fprintf(stderr, "no display can be opened (%s): windows are not shown\n", SDL_GetError());
    std::fflush(stderr);
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

// What an opened video driver needs of us: a wake-up event, and whether to wait in it.
void NoteDriver() {
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);  // the renderer's buffer, where there is one
    g_wakeEvent = SDL_RegisterEvents(1);
    const std::string_view driver = SDL_GetCurrentVideoDriver();
    g_waitsInSdl = driver != "offscreen" && driver != "dummy";
    // Wayland windows draw through GL, which SDL would unload with the last window and
    // load again, with its driver, for the next dialog: it stays for the process.
    if (driver == "wayland") {
        SDL_GL_LoadLibrary(nullptr);
    }
    if (driver == "x11") {
        ReportXErrorsAndGoOn();
    }
}

// A Wayland session whose compositor gives us nothing to draw with usually has an X
// server beside it (Xwayland). Only before the first window: SDL runs one driver at a time.
bool ReopenOnX11() {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display || !g_byId.empty()) {
        return false;
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_OVERRIDE);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "the X display %s cannot be opened either: %s\n", display, SDL_GetError());
        std::fflush(stderr);
        return false;
    }
    NoteDriver();
    std::fprintf(stderr, "windows are drawn on the X display %s instead\n", display);
    std::fflush(stderr);
    return true;
}

HWND ById(uint32_t id) {
    auto it = g_byId.find(id);
    return it == g_byId.end() ? nullptr : it->second.hwnd;
}

// SDL's window coordinates to window units: a point inside a unit is in that unit.
int ToWindowUnits(uint32_t id, int value) {
    auto it = g_byId.find(id);
    const double units = it == g_byId.end() ? 1 : it->second.sdlUnits;
    return static_cast<int>(std::floor(value / units));
}

uint32_t Modifiers(uint16_t mod) {
    uint32_t m = 0;
    if (mod & KMOD_SHIFT) {
        m |= MOD_SHIFT;
    }
    if (mod & KMOD_CTRL) {
        m |= MOD_CONTROL;
    }
    if (mod & KMOD_ALT) {
        m |= MOD_ALT;
    }
    return m;
}

WPARAM VirtualKey(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) {
        return static_cast<WPARAM>('A' + (key - SDLK_a));
    }
    if (key >= SDLK_0 && key <= SDLK_9) {
        return static_cast<WPARAM>(key);
    }
    if (key >= SDLK_F1 && key <= SDLK_F12) {
        return VK_F1 + (key - SDLK_F1);
    }
    switch (key) {
        case SDLK_BACKSPACE: return VK_BACK;
        case SDLK_TAB: return VK_TAB;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return VK_RETURN;
        case SDLK_ESCAPE: return VK_ESCAPE;
        case SDLK_SPACE: return VK_SPACE;
        case SDLK_PAGEUP: return VK_PRIOR;
        case SDLK_PAGEDOWN: return VK_NEXT;
        case SDLK_END: return VK_END;
        case SDLK_HOME: return VK_HOME;
        case SDLK_LEFT: return VK_LEFT;
        case SDLK_UP: return VK_UP;
        case SDLK_RIGHT: return VK_RIGHT;
        case SDLK_DOWN: return VK_DOWN;
        case SDLK_INSERT: return VK_INSERT;
        case SDLK_DELETE: return VK_DELETE;
        case SDLK_LSHIFT:
        case SDLK_RSHIFT: return VK_SHIFT;
        case SDLK_LCTRL:
        case SDLK_RCTRL: return VK_CONTROL;
        case SDLK_LALT:
        case SDLK_RALT: return VK_MENU;
        default: return 0;
    }
}

// The system moved or resized the window: adopt it and tell the procedure.
void AdoptGeometry(HWND hwnd, const SDL_WindowEvent& event) {
    WindowPtr window = FindRecord(hwnd);
    if (!window) {
        return;
    }
    SDL_WindowEvent e = event;
    if (e.event == SDL_WINDOWEVENT_MOVED) {
        DisplayPosition(*window, &e.data1, &e.data2);
    }
    e.data1 = static_cast<int>(std::lround(e.data1 / window->drawing.sdlUnits));
    e.data2 = static_cast<int>(std::lround(e.data2 / window->drawing.sdlUnits));
    const int x = e.data1, y = e.data2;
    RECT r;
    {
        auto lock = LockWindows();
        r = window->rect;
        if (e.event == SDL_WINDOWEVENT_MOVED) {
            if (r.left == x && r.top == y) {
                return;
            }
            window->rect = RECT{x, y, x + (r.right - r.left), y + (r.bottom - r.top)};
        } else {
            if (r.right - r.left == e.data1 && r.bottom - r.top == e.data2) {
                return;
            }
            window->rect = RECT{r.left, r.top, r.left + e.data1, r.top + e.data2};
        }
        r = window->rect;
    }
    if (e.event == SDL_WINDOWEVENT_MOVED) {
        SendMessage(hwnd, WM_MOVE, 0, MakePointParam(r.left, r.top));
    } else {
        SendMessage(hwnd, WM_SIZE, 0, MakePointParam(r.right - r.left, r.bottom - r.top));
        InvalidateRect(hwnd, nullptr);
    }
}

void SetMinimized(HWND hwnd, bool minimized) {
    if (WindowPtr window = FindRecord(hwnd)) {
        auto lock = LockWindows();
        window->minimized = minimized;
    }
}

void HandleWindowEvent(const SDL_WindowEvent& e) {
    HWND hwnd = ById(e.windowID);
    if (!hwnd) {
        return;
    }
    InputEvent input;
    switch (e.event) {
        case SDL_WINDOWEVENT_EXPOSED: InvalidateRect(hwnd, nullptr); break;
        case SDL_WINDOWEVENT_MOVED:
        case SDL_WINDOWEVENT_SIZE_CHANGED: AdoptGeometry(hwnd, e); break;
        case SDL_WINDOWEVENT_MINIMIZED: SetMinimized(hwnd, true); break;
        case SDL_WINDOWEVENT_RESTORED:
            SetMinimized(hwnd, false);
            InvalidateRect(hwnd, nullptr);
            break;
        case SDL_WINDOWEVENT_LEAVE:
            input.kind = InputEvent::Kind::MouseLeave;
            DeliverInput(hwnd, input);
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: ActivateWindow(hwnd, true); break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            if (CurrentQueue()->focus == hwnd) {
                ChangeFocus(nullptr, false);
            }
            break;
        case SDL_WINDOWEVENT_CLOSE:
            input.kind = InputEvent::Kind::Close;
            DeliverInput(hwnd, input);
            break;
        default: break;
    }
}

void HandleEvent(const SDL_Event& e) {
    if (e.type == g_wakeEvent) {
        g_wakePending = false;
        return;
    }
    InputEvent input;
    HWND hwnd = nullptr;
    switch (e.type) {
        case SDL_WINDOWEVENT: HandleWindowEvent(e.window); return;
        case SDL_MOUSEMOTION:
            hwnd = ById(e.motion.windowID);
            input.kind = InputEvent::Kind::MouseMove;
            input.x = ToWindowUnits(e.motion.windowID, e.motion.x);
            input.y = ToWindowUnits(e.motion.windowID, e.motion.y);
            input.modifiers = Modifiers(SDL_GetModState());
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (e.button.button != SDL_BUTTON_LEFT && e.button.button != SDL_BUTTON_RIGHT) {
                return;
            }
            hwnd = ById(e.button.windowID);
            input.kind = InputEvent::Kind::MouseButton;
            input.x = ToWindowUnits(e.button.windowID, e.button.x);
            input.y = ToWindowUnits(e.button.windowID, e.button.y);
            input.button = e.button.button == SDL_BUTTON_LEFT ? MouseButton::Left : MouseButton::Right;
            input.down = e.type == SDL_MOUSEBUTTONDOWN;
            input.clicks = e.button.clicks;
            input.modifiers = Modifiers(SDL_GetModState());
            break;
        case SDL_MOUSEWHEEL:
            hwnd = ById(e.wheel.windowID);
            input.kind = InputEvent::Kind::MouseWheel;
            input.x = ToWindowUnits(e.wheel.windowID, e.wheel.mouseX);
            input.y = ToWindowUnits(e.wheel.windowID, e.wheel.mouseY);
            input.wheelNotches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
            input.modifiers = Modifiers(SDL_GetModState());
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            hwnd = ById(e.key.windowID);
            input.kind = InputEvent::Kind::Key;
            input.vk = VirtualKey(e.key.keysym.sym);
            input.down = e.type == SDL_KEYDOWN;
            input.repeat = e.key.repeat != 0;
            input.modifiers = Modifiers(e.key.keysym.mod);
            break;
        case SDL_TEXTINPUT:
            hwnd = ById(e.text.windowID);
            input.kind = InputEvent::Kind::Text;
            input.text = FromUtf8Replacing(e.text.text);
            input.modifiers = Modifiers(SDL_GetModState());
            break;
        default: return;
    }
    if (hwnd) {
        DeliverInput(hwnd, input);
    }
}

SDL_HitTestResult HitTest(SDL_Window*, const SDL_Point* point, void* data) {
    WindowPtr window = FindRecord(static_cast<HWND>(data));
    if (!window || !window->captionHitTest || !IsWindowEnabled(window->hwnd)) {
        return SDL_HITTEST_NORMAL;
    }
    const int x = ToWindowUnits(window->sdlWindowId, point->x), y = ToWindowUnits(window->sdlWindowId, point->y);
    return window->captionHitTest(x, y) ? SDL_HITTEST_DRAGGABLE : SDL_HITTEST_NORMAL;
}

}  // namespace

bool NativeEnsureVideo() {
    std::lock_guard lock(g_initMutex);
    if (g_ready) {
        return g_owner == std::this_thread::get_id();
    }
    if (g_failed || !OpenVideo()) {
        g_failed = true;
        return false;
    }
    NoteDriver();
    g_owner = std::this_thread::get_id();
    g_ready = true;
    return true;
}

bool NativeVideoReady() { return g_ready; }

bool IsNativeThread() { return g_ready && g_owner == std::this_thread::get_id(); }

namespace {

bool CreateSdlWindow(WindowRecord& window) {
    const Uint32 flags = SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN | RoleFlags(window) | NativePrepareCreation();
    const RECT r = window.rect;
    {
        WindowTypeHint type(window);
        window.sdlWindow = SDL_CreateWindow(ToUtf8Replacing(window.title).c_str(), r.left, r.top,
                                            std::max(1, r.right - r.left), std::max(1, r.bottom - r.top), flags);
    }
    if (!window.sdlWindow) {
        std::fprintf(stderr, "window \"%s\" cannot be made on %s: %s\n", ToUtf8Replacing(window.title).c_str(),
                     SDL_GetCurrentVideoDriver(), SDL_GetError());
        std::fflush(stderr);
        return false;
    }
    if (!NativeAttachDrawing(window)) {
        SDL_DestroyWindow(window.sdlWindow);
        window.sdlWindow = nullptr;
        return false;
    }
    return true;
}

}  // namespace

bool NativeCreate(WindowRecord& window) {
    if (!CreateSdlWindow(window)) {
        const bool onWayland = std::string_view(SDL_GetCurrentVideoDriver()) == "wayland";
        if (!onWayland || !ReopenOnX11() || !CreateSdlWindow(window)) {
            return false;
        }
    }
    window.sdlWindowId = SDL_GetWindowID(window.sdlWindow);
    g_byId[window.sdlWindowId] = NativeId{window.hwnd, window.drawing.sdlUnits};
    g_screenUnits = window.drawing.sdlUnits;
    if (window.drawing.sdlUnits != 1) {
        NativeMove(window, window.rect);  // made at its size in units, before the scale was known
    }
    SDL_SetWindowHitTest(window.sdlWindow, HitTest, window.hwnd);  // unsupported offscreen: fine
    ApplyWindowRole(window);
    return true;
}

void NativeDestroy(WindowRecord& window) {
    g_byId.erase(window.sdlWindowId);
    NativeDetachDrawing(window);
    SDL_DestroyWindow(window.sdlWindow);
    window.sdlWindow = nullptr;
}

void NativeShow(WindowRecord& window, int command) {
    // The manager drops a window's state when it is hidden.
    if (command != SW_HIDE && window.modal) {
        ApplyModalState(window);
    }
    switch (command) {
        case SW_HIDE: SDL_HideWindow(window.sdlWindow); break;
        case SW_MINIMIZE:
            SDL_ShowWindow(window.sdlWindow);
            SDL_MinimizeWindow(window.sdlWindow);
            break;
        case SW_SHOWNORMAL:
            SDL_ShowWindow(window.sdlWindow);
            SDL_RestoreWindow(window.sdlWindow);
            break;
        case SW_SHOWNOACTIVATE: ShowWithoutFocus(window); break;
        default: SDL_ShowWindow(window.sdlWindow); break;
    }
    // Its surface is made now, while the first frame is drawn, not on the way to the screen.
    if (command != SW_HIDE && !window.drawing.renderer) {
        SDL_GetWindowSurface(window.sdlWindow);
    }
}

void NativeMove(WindowRecord& window, const RECT& r) {
    const double units = window.drawing.sdlUnits;
    auto sdl = [units](int value) { return static_cast<int>(std::lround(value * units)); };
    SDL_SetWindowPosition(window.sdlWindow, sdl(r.left), sdl(r.top));
    SDL_SetWindowSize(window.sdlWindow, std::max(1, sdl(r.right - r.left)), std::max(1, sdl(r.bottom - r.top)));
}

double NativeScreenUnits() { return g_screenUnits; }

void NativeSetTitle(WindowRecord& window, const std::u16string& title) {
    SDL_SetWindowTitle(window.sdlWindow, ToUtf8Replacing(title).c_str());
}

void NativePump() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        HandleEvent(e);
    }
}

bool NativeWaitsForEvents() { return g_waitsInSdl; }

void NativeWait(int timeoutMs) {
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, timeoutMs)) {
        HandleEvent(e);
    }
}

void NativeWake() {
    if (!g_ready || !g_waitsInSdl || g_wakePending.exchange(true)) {
        return;
    }
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = g_wakeEvent;
    if (SDL_PushEvent(&e) != 1) {
        g_wakePending = false;
    }
}

}  // namespace plat::detail
