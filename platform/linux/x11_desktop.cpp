#include "platform/linux/x11_desktop.h"

#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <dlfcn.h>

#include <cstdlib>
#include <mutex>

namespace plat::detail {

namespace {

// Loaded only on X11, as SDL loads it: a headless start pays nothing for it.
struct Xlib {
    void* library = nullptr;
    decltype(&::XOpenDisplay) OpenDisplay = nullptr;
    decltype(&::XCloseDisplay) CloseDisplay = nullptr;
    decltype(&::XResourceManagerString) ResourceManagerString = nullptr;
    decltype(&::XrmInitialize) RmInitialize = nullptr;
    decltype(&::XrmGetStringDatabase) RmGetStringDatabase = nullptr;
    decltype(&::XrmGetResource) RmGetResource = nullptr;
    decltype(&::XrmDestroyDatabase) RmDestroyDatabase = nullptr;

    bool Load() {
        library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        return library && Find(OpenDisplay, "XOpenDisplay") && Find(CloseDisplay, "XCloseDisplay") &&
               Find(ResourceManagerString, "XResourceManagerString") && Find(RmInitialize, "XrmInitialize") &&
               Find(RmGetStringDatabase, "XrmGetStringDatabase") && Find(RmGetResource, "XrmGetResource") &&
               Find(RmDestroyDatabase, "XrmDestroyDatabase");
    }

    template <typename Function>
    bool Find(Function& function, const char* name) {
        function = reinterpret_cast<Function>(dlsym(library, name));
        return function != nullptr;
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
        dpi = std::strtod(value.addr, nullptr);
    }
    x.RmDestroyDatabase(database);
    return dpi;
}

}  // namespace

const X11Desktop& ProbeX11Desktop() {
    static X11Desktop desktop;
    static std::once_flag probed;
    std::call_once(probed, [] {
        Xlib x;
        if (!x.Load()) {
            return;
        }
        x.RmInitialize();
        if (Display* display = x.OpenDisplay(nullptr)) {
            desktop.xftDpi = ReadXftDpi(x, display);
            x.CloseDisplay(display);
        }
    });
    return desktop;
}

}  // namespace plat::detail
