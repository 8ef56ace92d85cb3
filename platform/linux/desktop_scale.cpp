/*
 * Picks the desktop scale from several sources in order of precedence. Each candidate goes through
 * Rounded, where 0 means "no answer" and lets ChooseDesktopScale move on to the next.
 */
#include "platform/linux/desktop_scale.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace plat::detail {

namespace {

constexpr double kLeast = 1;
constexpr double kMost = 4;

// 0 for a value that names no scale.
double Rounded(double value) {
    if (!std::isfinite(value) || value <= 0) {
        return 0;
    }
    // A value of 1.3 becomes round(5.2) / 4 = 1.25, and 0.5 is raised to 1.
    return std::clamp(std::round(value * 4) / 4, kLeast, kMost);
}

// 0 when unset or no number (blanks may follow it).
double FromSetting(const char* name) {
    const char* text = std::getenv(name);
    if (!text || !*text) {
        return 0;
    }
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    while (end && (*end == ' ' || *end == '\t')) {
        ++end;
    }
    // Trailing text such as "2x" rejects the whole setting instead of using its leading number.
    return end == text || (end && *end) ? 0 : Rounded(value);
}

}  // namespace

double ChooseDesktopScale(double xftDpi, double outputScale) {
    for (const char* setting : {"TESSALY_SCALE", "GDK_SCALE"}) {
        if (const double scale = FromSetting(setting)) {
            return scale;
        }
    }
    if (const double scale = Rounded(xftDpi / 96)) {
        return scale;
    }
    if (const double scale = Rounded(outputScale)) {
        return scale;
    }
    return 1;
}

}  // namespace plat::detail
