/*
 * Reads desktop facts over a short X connection and cuts windows to shapes, looking up the X
 * functions at run time. The probe runs once per process and fills one shared result, which later
 * calls only read. Shaping is separate: it uses the display connection SDL already holds and takes
 * rows such as the rounded-rectangle helper builds.
 */
#include "platform/linux/x11_desktop.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace plat::detail {

namespace {

template <typename Function>
bool Find(void* library, Function& function, const char* name) {
    // dlsym with a null handle would search the libraries already loaded, so a failed dlopen is
    // caught first.
    function = library ? reinterpret_cast<Function>(dlsym(library, name)) : nullptr;
    return function != nullptr;
}

// Loaded only on X11, as SDL loads it: a headless start pays nothing for it.
struct Xlib {
    // decltype takes just the signature from the header, so these members need no link to libX11.
    decltype(&::XOpenDisplay) OpenDisplay = nullptr;
    decltype(&::XCloseDisplay) CloseDisplay = nullptr;
    decltype(&::XResourceManagerString) ResourceManagerString = nullptr;
    decltype(&::XrmInitialize) RmInitialize = nullptr;
    decltype(&::XrmGetStringDatabase) RmGetStringDatabase = nullptr;
    decltype(&::XrmGetResource) RmGetResource = nullptr;
    decltype(&::XrmDestroyDatabase) RmDestroyDatabase = nullptr;
    decltype(&::XMatchVisualInfo) MatchVisualInfo = nullptr;
    decltype(&::XInternAtom) InternAtom = nullptr;
    decltype(&::XGetSelectionOwner) GetSelectionOwner = nullptr;

    bool Load() {
        // Not closed again, as the function pointers need the library to stay loaded.
        void* x = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        return Find(x, OpenDisplay, "XOpenDisplay") && Find(x, CloseDisplay, "XCloseDisplay") &&
               Find(x, ResourceManagerString, "XResourceManagerString") && Find(x, RmInitialize, "XrmInitialize") &&
               Find(x, RmGetStringDatabase, "XrmGetStringDatabase") && Find(x, RmGetResource, "XrmGetResource") &&
               Find(x, RmDestroyDatabase, "XrmDestroyDatabase") && Find(x, MatchVisualInfo, "XMatchVisualInfo") &&
               Find(x, InternAtom, "XInternAtom") && Find(x, GetSelectionOwner, "XGetSelectionOwner");
    }
};

// The resources as xrdb leaves them on the root window, read as Xft itself reads them.
double ReadXftDpi(const Xlib& x, Display* display) {
    const char* resources = x.ResourceManagerString(display);
    if (!resources) {
        return 0;
    }
    XrmDatabase database = x.RmGetStringDatabase(resources);
    double dpi = 0;
    char* type = nullptr;
    XrmValue value{};
    if (x.RmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
        // value.addr points into the database, so it is parsed before the database is destroyed.
        // Text that is no number gives 0, the same as unset.
        dpi = std::strtod(value.addr, nullptr);
    }
    x.RmDestroyDatabase(database);
    return dpi;
}

// A compositing manager owns this selection for the screen it composites.
bool CompositorRuns(const Xlib& x, Display* display) {
    char name[32];
    std::snprintf(name, sizeof name, "_NET_WM_CM_S%d", DefaultScreen(display));
    return x.GetSelectionOwner(display, x.InternAtom(display, name, False)) != None;
}

}  // namespace

const X11Desktop& ProbeX11Desktop() {
    static X11Desktop desktop;
    static std::once_flag probed;
    // A failed load or open also uses up the one run: the fields keep their defaults and no later
    // call tries again.
    std::call_once(probed, [] {
        Xlib x;
        if (!x.Load()) {
            return;
        }
        // Has to come before the other Xrm calls.
        x.RmInitialize();
        Display* display = x.OpenDisplay(nullptr);
        if (!display) {
            return;
        }
        desktop.xftDpi = ReadXftDpi(x, display);
        XVisualInfo visual{};
        if (x.MatchVisualInfo(display, DefaultScreen(display), 32, TrueColor, &visual)) {
            desktop.argbVisual = visual.visualid;
        }
        desktop.compositor = CompositorRuns(x, display);
        x.CloseDisplay(display);
    });
    return desktop;
}

std::vector<RECT> RoundRectRows(const RECT& rect, double ellipseWidth, double ellipseHeight) {
    // Radii, held to half the sides so that opposite corners can meet but not overlap.
    const double rx = std::min(ellipseWidth / 2, (rect.right - rect.left) / 2.0);
    const double ry = std::min(ellipseHeight / 2, (rect.bottom - rect.top) / 2.0);
    std::vector<RECT> rows;
    for (int y = rect.top; y < rect.bottom; ++y) {
        // How far the row's centre lies inside the corner band, as the ellipse cuts it.
        const double fromEdge = std::min(y + 0.5 - rect.top, rect.bottom - (y + 0.5));
        int inset = 0;
        if (rx > 0 && ry > 0 && fromEdge < ry) {
            const double dy = (ry - fromEdge) / ry;
            // The ellipse crosses the row's centre line at rx - rx * sqrt(1 - dy * dy); less 0.5
            // and rounded up, that is the first pixel whose centre lies inside. In a 10x10
            // rectangle with an 8x8 ellipse, row 0 has dy 0.875 and crosses at 2.06, so the inset
            // is 2.
            inset = static_cast<int>(std::ceil(rx - rx * std::sqrt(1 - dy * dy) - 0.5));
        }
        const RECT row{rect.left + inset, y, rect.right - inset, y + 1};
        // Equal neighbours merge: the 10x10 example ends as five rectangles, rows 2 to 7 being
        // one.
        if (!rows.empty() && rows.back().left == row.left && rows.back().right == row.right &&
            rows.back().bottom == y) {
            rows.back().bottom = y + 1;
        } else {
            rows.push_back(row);
        }
    }
    return rows;
}

bool ShapeX11Window(SDL_Window* window, const std::vector<RECT>& rectangles) {
    static decltype(&::XShapeCombineRectangles) combine = [] {
        decltype(&::XShapeCombineRectangles) function = nullptr;
        Find(dlopen("libXext.so.6", RTLD_NOW | RTLD_LOCAL), function, "XShapeCombineRectangles");
        return function;
    }();
    SDL_SysWMinfo info;
    // SDL reads the version to know the struct's layout, so it is set before the query.
    SDL_VERSION(&info.version);
    if (!combine || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
        return false;
    }
    std::vector<XRectangle> shape;
    for (const RECT& r : rectangles) {
        // XRectangle has 16-bit fields, so the pixel coordinates have to fit them.
        shape.push_back(XRectangle{static_cast<short>(r.left), static_cast<short>(r.top),
                                   static_cast<unsigned short>(r.right - r.left),
                                   static_cast<unsigned short>(r.bottom - r.top)});
    }
    // YXBanded promises rectangles sorted by top, then left, in bands of equal height;
    // RoundRectRows keeps to that, and other callers must too. ShapeSet replaces any earlier
    // shape. The request is only queued, so true does not mean the server has applied it.
    combine(info.info.x11.display, info.info.x11.window, ShapeBounding, 0, 0, shape.data(),
            static_cast<int>(shape.size()), ShapeSet, YXBanded);
    return true;
}

}  // namespace plat::detail
