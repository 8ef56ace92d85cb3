// How native windows draw: straight into SDL's window surface where the driver has one
// (X11, offscreen), else the window's own pixels uploaded as a texture (Wayland, whose
// SDL driver has no window surface of its own).

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "platform/linux/desktop_scale.h"
#include "platform/linux/native_sdl.h"
#include "platform/utf8.h"
#include "platform/linux/x11_desktop.h"

namespace plat::detail {

namespace {

bool DriverIs(std::string_view name) {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && name == driver;
}

// Once per window: a window that cannot be drawn would otherwise run unseen.
void ReportUndrawable(WindowRecord& window, const char* what) {
    if (window.drawing.reported) {
        return;
    }
    window.drawing.reported = true;
    std::fprintf(stderr, "window \"%s\" cannot be drawn on %s: %s: %s\n", ToUtf8Replacing(window.title).c_str(),
                 SDL_GetCurrentVideoDriver(), what, SDL_GetError());
    std::fflush(stderr);
}

bool CairoCanDrawInto(Uint32 format) {
    // Cairo's ARGB32; with X in the high byte the screen ignores the alpha cairo leaves there.
    return format == SDL_PIXELFORMAT_ARGB8888 || format == SDL_PIXELFORMAT_RGB888;
}

void PresentTexture(WindowRecord& window, const RECT& area) {
    NativeDrawing& d = window.drawing;
    const PixelTarget& t = window.target;
    RECT part = area;
    if (!d.texture || d.textureWidth != t.width || d.textureHeight != t.height) {
        if (d.texture) {
            SDL_DestroyTexture(d.texture);
        }
        d.texture =
            SDL_CreateTexture(d.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, t.width, t.height);
        if (!d.texture) {
            ReportUndrawable(window, "no texture");
            return;
        }
        // The pixels are premultiplied already: they go to the screen as they are.
        SDL_SetTextureBlendMode(d.texture, SDL_BLENDMODE_NONE);
        d.textureWidth = t.width;
        d.textureHeight = t.height;
        part = RECT{0, 0, t.width, t.height};
    }
    const SDL_Rect rect{part.left, part.top, part.right - part.left, part.bottom - part.top};
    const auto* first = reinterpret_cast<const uint8_t*>(t.pixels) + static_cast<size_t>(part.top) * t.stride +
                        static_cast<size_t>(part.left) * 4;
    SDL_UpdateTexture(d.texture, &rect, first, t.stride);
    if (SDL_GetWindowFlags(window.sdlWindow) & SDL_WINDOW_HIDDEN) {
        return;  // SDL skips the swap: the texture waits for the show
    }
    SDL_SetRenderDrawColor(d.renderer, 0, 0, 0, 0);
    int drawableWidth = 0, drawableHeight = 0;
    SDL_GetWindowSizeInPixels(window.sdlWindow, &drawableWidth, &drawableHeight);
    if (drawableWidth != d.swappedWidth || drawableHeight != d.swappedHeight) {
        // SDL resizes a Wayland buffer only after the next swap, which would show this
        // frame at the old size: that swap goes out clear.
        SDL_RenderClear(d.renderer);
        SDL_RenderPresent(d.renderer);
        d.swappedWidth = drawableWidth;
        d.swappedHeight = drawableHeight;
    }
    // One to one: a drawable that rounds up to whole units has a transparent edge rather
    // than a stretched frame.
    SDL_RenderClear(d.renderer);
    const SDL_Rect whole{0, 0, t.width, t.height};
    SDL_RenderCopy(d.renderer, d.texture, nullptr, &whole);
    SDL_RenderPresent(d.renderer);
}

// An X window can show its alpha only where a compositing manager blends it, and only
// with a visual that has alpha; every other X window gets the default visual.
bool ComposedOnX11() {
    if (!DriverIs("x11")) {
        return false;
    }
    const X11Desktop& desktop = ProbeX11Desktop();
    return desktop.compositor && desktop.argbVisual;
}

}  // namespace

uint32_t NativePrepareCreation() {
    if (DriverIs("x11")) {
        char visual[32] = "";
        if (ComposedOnX11()) {
            std::snprintf(visual, sizeof visual, "0x%lx", ProbeX11Desktop().argbVisual);
        }
        SDL_SetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID, visual);
    }
    // Wayland gives the window a transparent buffer and, with high DPI allowed, one of
    // the output's pixels.
    return DriverIs("wayland") ? SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI : 0;
}

bool NativeAttachDrawing(WindowRecord& window) {
    NativeDrawing& d = window.drawing;
    double outputScale = 0;
    if (DriverIs("wayland")) {
        d.renderer = SDL_CreateRenderer(window.sdlWindow, -1, SDL_RENDERER_ACCELERATED);
        if (!d.renderer) {
            ReportUndrawable(window, "no renderer");
            return false;
        }
        int units = 0, pixels = 0, unused = 0;
        SDL_GetWindowSize(window.sdlWindow, &units, &unused);
        SDL_GetWindowSizeInPixels(window.sdlWindow, &pixels, &unused);
        outputScale = units > 0 ? static_cast<double>(pixels) / units : 1;
        d.transparent = true;
    } else {
        // Nothing composites the offscreen driver's frames; they keep their alpha as a
        // compositor would take it.
        d.transparent = DriverIs("offscreen") || ComposedOnX11();
    }
    d.scale = ChooseDesktopScale(DriverIs("x11") ? ProbeX11Desktop().xftDpi : 0, outputScale);
    d.sdlUnits = outputScale > 0 ? d.scale / outputScale : d.scale;
    return true;
}

void NativeDetachDrawing(WindowRecord& window) {
    NativeDrawing& d = window.drawing;
    if (d.texture) {
        SDL_DestroyTexture(d.texture);
    }
    if (d.renderer) {
        SDL_DestroyRenderer(d.renderer);
    }
    d.texture = nullptr;
    d.renderer = nullptr;
}

bool NativeShape(WindowRecord& window, const RECT& rect, double ellipseWidth, double ellipseHeight) {
    return DriverIs("x11") && ShapeX11Window(window.sdlWindow, RoundRectRows(rect, ellipseWidth, ellipseHeight));
}

bool NativeDirectTarget(WindowRecord& window, PixelTarget* target) {
    if (window.drawing.renderer) {
        return false;
    }
    SDL_Surface* surface = SDL_GetWindowSurface(window.sdlWindow);
    if (!surface) {
        ReportUndrawable(window, "no window surface");
        return false;
    }
    if (!CairoCanDrawInto(surface->format->format)) {
        return false;
    }
    *target = PixelTarget{static_cast<uint32_t*>(surface->pixels), surface->w, surface->h, surface->pitch};
    return true;
}

void NativePresent(WindowRecord& window, const RECT& dirty) {
    const PixelTarget& t = window.target;
    if (!t.pixels) {
        return;
    }
    if (window.drawing.renderer) {
        const RECT area = Intersect(dirty, RECT{0, 0, t.width, t.height});
        if (!IsEmpty(area)) {
            PresentTexture(window, area);
        }
        return;
    }
    SDL_Surface* surface = SDL_GetWindowSurface(window.sdlWindow);
    if (!surface) {
        ReportUndrawable(window, "no window surface");
        return;
    }
    const RECT area = Intersect(dirty, RECT{0, 0, std::min(surface->w, t.width), std::min(surface->h, t.height)});
    if (IsEmpty(area)) {
        return;
    }
    const int width = area.right - area.left, height = area.bottom - area.top;
    if (t.pixels != surface->pixels) {
        // A surface of a format cairo cannot draw into: the window's own pixels are
        // converted into it, the part that changed only.
        const int bytes = surface->format->BytesPerPixel;
        const auto* src = reinterpret_cast<const uint8_t*>(t.pixels) + static_cast<size_t>(area.top) * t.stride +
                          static_cast<size_t>(area.left) * 4;
        auto* dst = static_cast<uint8_t*>(surface->pixels) + static_cast<size_t>(area.top) * surface->pitch +
                    static_cast<size_t>(area.left) * bytes;
        SDL_ConvertPixels(width, height, SDL_PIXELFORMAT_ARGB8888, src, t.stride, surface->format->format, dst,
                          surface->pitch);
    }
    const SDL_Rect rect{area.left, area.top, width, height};
    SDL_UpdateWindowSurfaceRects(window.sdlWindow, &rect, 1);
}

}  // namespace plat::detail
