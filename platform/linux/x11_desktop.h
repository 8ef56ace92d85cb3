#pragma once
// What the X display tells about the desktop that SDL does not: read once, on a short
// connection of our own, before the first window is made.

namespace plat::detail {

struct X11Desktop {
    double xftDpi = 0;  // the X resources' Xft.dpi; 0 when unset
};

// Of DISPLAY; all unset when it cannot be opened.
const X11Desktop& ProbeX11Desktop();

}  // namespace plat::detail
