#pragma once
// What the X display tells about the desktop that SDL does not: read once, on a short
// connection of our own, before the first window is made; and the window shape, which
// SDL cannot set on a window of its own.

#include <vector>

#include "platform/window.h"

struct SDL_Window;

namespace plat::detail {

struct X11Desktop {
    double xftDpi = 0;             // the X resources' Xft.dpi; 0 when unset
    unsigned long argbVisual = 0;  // a visual with alpha; 0 when none
    bool compositor = false;       // a compositing manager runs
};

// Of DISPLAY; all unset when it cannot be opened.
const X11Desktop& ProbeX11Desktop();

// Rows of a rectangle with rounded corners (ellipse as CreateRoundRectRgn takes it), in
// pixels: the ones whose centres lie inside.
std::vector<RECT> RoundRectRows(const RECT& rect, double ellipseWidth, double ellipseHeight);

// Cuts the window to those rectangles: the rest shows what lies beneath and takes no input.
bool ShapeX11Window(SDL_Window* window, const std::vector<RECT>& rectangles);

}  // namespace plat::detail
