// Dialog and utility roles, the modal state, windows that refuse the focus, and the
// focus and stacking without a window manager.

#include "platform/linux/native_window_manager.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "platform/linux/native_sdl.h"

namespace plat::detail {

namespace {

bool IsDialog(const WindowRecord& window) { return window.owner || (window.exStyle & WS_EX_DLGMODALFRAME); }

struct X11Window {
    Display* display = nullptr;
    Window window = 0;

    Atom AtomOf(const char* name) const { return XInternAtom(display, name, False); }
};

std::optional<X11Window> X11Of(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
        return std::nullopt;
    }
    return X11Window{info.info.x11.display, info.info.x11.window};
}

// Requests about other clients' windows may name one that has just gone; Xlib's default
// answer to that error ends the process.
class IgnoredErrors {
public:
    explicit IgnoredErrors(Display* display) : m_display(display) {
        XSync(m_display, False);
        m_previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~IgnoredErrors() {
        XSync(m_display, False);
        XSetErrorHandler(m_previous);
    }
    IgnoredErrors(const IgnoredErrors&) = delete;
    IgnoredErrors& operator=(const IgnoredErrors&) = delete;

private:
    Display* m_display;
    XErrorHandler m_previous;
};

std::optional<Window> WindowProperty(Display* display, Window window, Atom property) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    std::optional<Window> value;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &left, &data) ==
            Success &&
        type == XA_WINDOW && format == 32 && count == 1) {
        value = *reinterpret_cast<Window*>(data);
    }
    if (data) {
        XFree(data);
    }
    return value;
}

// A manager names a window of its own on the root, which names itself again; a manager
// that has ended leaves the root's property naming a window that no longer does.
bool WindowManagerRuns(const X11Window& x) {
    const Atom check = x.AtomOf("_NET_SUPPORTING_WM_CHECK");
    const std::optional<Window> own = WindowProperty(x.display, DefaultRootWindow(x.display), check);
    if (!own) {
        return false;
    }
    IgnoredErrors ignored(x.display);
    return WindowProperty(x.display, *own, check) == own;
}

std::vector<Atom> AtomList(const X11Window& x, Atom property) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    std::vector<Atom> atoms;
    if (XGetWindowProperty(x.display, x.window, property, 0, 64, False, XA_ATOM, &type, &format, &count, &left,
                           &data) == Success &&
        type == XA_ATOM && format == 32) {
        const auto* values = reinterpret_cast<const Atom*>(data);
        atoms.assign(values, values + count);
    }
    if (data) {
        XFree(data);
    }
    return atoms;
}

void SetModal(const X11Window& x, bool modal, bool mapped) {
    const Atom state = x.AtomOf("_NET_WM_STATE");
    const Atom modalAtom = x.AtomOf("_NET_WM_STATE_MODAL");
    if (mapped && WindowManagerRuns(x)) {
        // The manager owns the state of a mapped window; it is asked.
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = x.window;
        e.xclient.message_type = state;
        e.xclient.format = 32;
        e.xclient.data.l[0] = modal ? 1 : 0;  // _NET_WM_STATE_ADD or _REMOVE
        e.xclient.data.l[1] = static_cast<long>(modalAtom);
        e.xclient.data.l[3] = 1;  // from an application
        XSendEvent(x.display, DefaultRootWindow(x.display), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &e);
    } else {
        std::vector<Atom> atoms = AtomList(x, state);
        std::erase(atoms, modalAtom);
        if (modal) {
            atoms.push_back(modalAtom);
        }
        XChangeProperty(x.display, x.window, state, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
    }
    XFlush(x.display);
}

// The "no input" model: the manager neither focuses the window nor asks it to take the
// focus (SDL would answer WM_TAKE_FOCUS by taking it).
void RefuseInputFocus(const X11Window& x) {
    XWMHints* hints = XGetWMHints(x.display, x.window);
    if (!hints) {
        hints = XAllocWMHints();
    }
    if (hints) {
        hints->flags |= InputHint;
        hints->input = False;
        XSetWMHints(x.display, x.window, hints);
        XFree(hints);
    }
    Atom* protocols = nullptr;
    int count = 0;
    if (XGetWMProtocols(x.display, x.window, &protocols, &count)) {
        const Atom takeFocus = x.AtomOf("WM_TAKE_FOCUS");
        std::vector<Atom> kept;
        std::copy_if(protocols, protocols + count, std::back_inserter(kept), [&](Atom a) { return a != takeFocus; });
        XSetWMProtocols(x.display, x.window, kept.data(), static_cast<int>(kept.size()));
        XFree(protocols);
    }
    XFlush(x.display);
}

// Owned windows of hwnd, transitively, that are shown and native; back to front.
std::vector<SDL_Window*> OwnedShownBackToFront(HWND hwnd) {
    std::vector<SDL_Window*> owned;
    const std::vector<WindowPtr> windows = WindowsInZOrder();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        const WindowPtr& w = *it;
        if (!w->sdlWindow || !IsWindowVisible(w->hwnd)) {
            continue;
        }
        for (HWND owner = w->owner; owner; owner = GetWindowOwner(owner)) {
            if (owner == hwnd) {
                owned.push_back(w->sdlWindow);
                break;
            }
        }
    }
    return owned;
}

// A request that names a window gone a moment before (ours being destroyed, or another
// client's) fails later, whatever call is running then: no reason to end the client, as
// desktop toolkits agree.
int ReportXError(Display* display, XErrorEvent* error) {
    char text[256] = "";
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "X error: %s (request %d.%d, resource 0x%lx)\n", text, error->request_code, error->minor_code,
                 error->resourceid);
    std::fflush(stderr);
    return 0;
}

}  // namespace

void ReportXErrorsAndGoOn() { XSetErrorHandler(ReportXError); }

uint32_t RoleFlags(const WindowRecord& window) {
    uint32_t flags = 0;
    if (window.exStyle & WS_EX_TOOLWINDOW) {
        flags |= SDL_WINDOW_SKIP_TASKBAR;
        if (!IsDialog(window)) {
            flags |= SDL_WINDOW_UTILITY;
        }
    }
    return flags;
}

WindowTypeHint::WindowTypeHint(const WindowRecord& window) {
    if (IsDialog(window)) {
        m_set = SDL_SetHintWithPriority(SDL_HINT_X11_WINDOW_TYPE, "_NET_WM_WINDOW_TYPE_DIALOG", SDL_HINT_OVERRIDE);
    }
}

WindowTypeHint::~WindowTypeHint() {
    if (m_set) {
        SDL_ResetHint(SDL_HINT_X11_WINDOW_TYPE);
    }
}

void ApplyWindowRole(WindowRecord& window) {
    if (window.owner) {
        WindowPtr owner = FindRecord(window.owner);
        if (owner && owner->sdlWindow) {
            SDL_SetWindowModalFor(window.sdlWindow, owner->sdlWindow);  // unsupported offscreen: fine
        }
    }
    if (window.exStyle & WS_EX_NOACTIVATE) {
        if (std::optional<X11Window> x = X11Of(window.sdlWindow)) {
            RefuseInputFocus(*x);
        }
    }
}

void ApplyModalState(WindowRecord& window) {
    if (std::optional<X11Window> x = X11Of(window.sdlWindow)) {
        SetModal(*x, window.modal, (SDL_GetWindowFlags(window.sdlWindow) & SDL_WINDOW_SHOWN) != 0);
    }
}

void ShowWithoutFocus(WindowRecord& window) {
    std::optional<X11Window> x = X11Of(window.sdlWindow);
    if (!x) {
        SDL_ShowWindow(window.sdlWindow);
        return;
    }
    if (WindowManagerRuns(*x)) {
        // A user time of 0 asks the manager not to focus the window as it maps it.
        const long never = 0;
        XChangeProperty(x->display, x->window, x->AtomOf("_NET_WM_USER_TIME"), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&never), 1);
        SDL_ShowWindow(window.sdlWindow);
        return;
    }
    Window focus = 0;
    int revert = RevertToNone;
    XGetInputFocus(x->display, &focus, &revert);
    SDL_ShowWindow(window.sdlWindow);
    IgnoredErrors ignored(x->display);  // the focus may lie in another client's window
    XSetInputFocus(x->display, focus, revert, CurrentTime);
}

bool HasDisplayFocus(const WindowRecord& window) {
    return window.sdlWindow && SDL_GetKeyboardFocus() == window.sdlWindow;
}

bool DisplayPosition(const WindowRecord& window, int* x, int* y) {
    std::optional<X11Window> xw = X11Of(window.sdlWindow);
    Window child = 0;
    return xw && XTranslateCoordinates(xw->display, xw->window, DefaultRootWindow(xw->display), 0, 0, x, y, &child);
}

void NativeRaise(WindowRecord& window) {
    SDL_RaiseWindow(window.sdlWindow);
    std::optional<X11Window> x = X11Of(window.sdlWindow);
    if (!x || WindowManagerRuns(*x)) {
        return;
    }
    // Nothing else moves the keyboard focus here, nor keeps owned windows above their owner.
    SDL_SetWindowInputFocus(window.sdlWindow);
    for (SDL_Window* owned : OwnedShownBackToFront(window.hwnd)) {
        if (std::optional<X11Window> ox = X11Of(owned)) {
            XRaiseWindow(ox->display, ox->window);
        }
    }
    XFlush(x->display);
}

}  // namespace plat::detail
