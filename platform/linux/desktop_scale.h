#pragma once
// The desktop's scale: how many device pixels a window unit takes.

namespace plat::detail {

// TESSALY_SCALE when it names a scale, else GDK_SCALE, else the X resources' Xft.dpi
// over 96 (xftDpi, 0 when unset), else the Wayland output's (outputScale, 0 when none);
// rounded to a quarter within 1 to 4. 1 on a plain display.
double ChooseDesktopScale(double xftDpi, double outputScale);

}  // namespace plat::detail
