// fonts_exit_program [after-text]: starts the font thread with fonts to prepare and ends by
// exit before any text was needed, as a client ends after a notice shown early, or right
// after the first text, while the thread prepares the rest on a font map of its own;
// reports the threads left at exit.

#include <pango/pango.h>

#include <cstdlib>
#include <string>

#include "ui/Fonts.h"
#include "unit/startup/threads_at_exit.h"

int main(int argc, char** argv) {
    test_support::ReportThreadsLeftAtExit();
    ui::InstallFontAliases();
    PangoFontDescription* first = pango_font_description_from_string("Sans 7");
    ui::PrepareFont(first);
    for (int size = 8; size < 40; ++size) {
        for (const char* face : {"Sans", "Serif", "Monospace"}) {
            PangoFontDescription* font =
                pango_font_description_from_string((std::string(face) + " " + std::to_string(size)).c_str());
            ui::PrepareFont(font);
            pango_font_description_free(font);
        }
    }
    if (argc > 1 && std::string(argv[1]) == "after-text") {
        PangoLayout* layout = pango_layout_new(ui::ScaledPangoContext(1, first));
        pango_layout_set_font_description(layout, first);
        pango_layout_set_text(layout, "Password Authentication", -1);
        int width = 0, height = 0;
        pango_layout_get_pixel_size(layout, &width, &height);
        if (width <= 0) return 1;
    }
    std::exit(0);
}
