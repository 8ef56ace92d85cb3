// Whether a compositing manager has taken an X screen, as the client itself tells.

#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "e2e/x_display.h"

namespace test_support {

bool WaitForCompositor(const std::string& display, int timeoutMs) {
    Display* connection = XOpenDisplay(display.c_str());
    if (!connection) return false;
    char name[32];
    std::snprintf(name, sizeof name, "_NET_WM_CM_S%d", DefaultScreen(connection));
    const Atom selection = XInternAtom(connection, name, False);
    bool owned = false;
    for (int waited = 0; waited <= timeoutMs && !owned; waited += 20) {
        owned = XGetSelectionOwner(connection, selection) != None;
        if (!owned) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    XCloseDisplay(connection);
    return owned;
}

}  // namespace test_support
