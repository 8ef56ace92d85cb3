// The floor of our stack for start-up and memory: an SDL2 window of the client's size
// with one pango line in the layouts' face, drawn with the client's own font
// configuration and with the drive library loaded, marked like the client's first frame
// (TESSALY_FIRST_FRAME), then idle until killed. All of it in turn on one thread: the
// client may overlap its steps, the floor shows what they cost.
//
//   tessaly-bench-floor WIDTH HEIGHT

#include <SDL.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "bench/MonotonicMark.h"
#include "device/ovFPDll.h"
#include "ui/FontConfiguration.h"

namespace {

// Referenced, so that the linker keeps the library and the loader maps it.
[[maybe_unused]] volatile auto g_driveLibrary = &vsIsFingerOnSensor;

void DrawLine(SDL_Surface* surface) {
    cairo_surface_t* target = cairo_image_surface_create_for_data(
        static_cast<unsigned char*>(surface->pixels), CAIRO_FORMAT_ARGB32, surface->w, surface->h, surface->pitch);
    cairo_t* cr = cairo_create(target);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, "微软雅黑");
    pango_font_description_set_absolute_size(font, 14 * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_layout_set_text(layout, "Please enter the administrator password", -1);
    cairo_set_source_rgb(cr, 0.23, 0.27, 0.28);
    cairo_move_to(cr, 20, 20);
    pango_cairo_show_layout(cr, layout);
    pango_font_description_free(font);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_flush(target);
    cairo_surface_destroy(target);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s WIDTH HEIGHT\n", argv[0]);
        return 2;
    }
    int width = std::atoi(argv[1]), height = std::atoi(argv[2]);
    FcConfig* fonts = ui::LoadFontConfiguration();
    if (!fonts || !FcConfigSetCurrent(fonts)) {
        std::fprintf(stderr, "no font configuration\n");
        return 1;
    }
    // The client's own choice: a plain memory surface.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "no video: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window =
        SDL_CreateWindow("floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, SDL_WINDOW_BORDERLESS);
    SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : nullptr;
    if (!surface || surface->format->BytesPerPixel != 4) {
        std::fprintf(stderr, "no 32-bit window surface: %s\n", SDL_GetError());
        return 1;
    }
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    DrawLine(surface);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    SDL_UpdateWindowSurface(window);
    bench::WriteMonotonicMark(std::getenv("TESSALY_FIRST_FRAME"));
    // The benchmark kills it; SDL's own wait would poll on this driver.
    for (;;) pause();
}
