// fonts_exit_program: starts the font thread with fonts to prepare and ends by exit before
// any text was needed, as a client ends after a notice shown early; reports the threads
// left at exit.

#include <pango/pango.h>

#include <cstdlib>
#include <string>

#include "ui/Fonts.h"
#include "unit/startup/threads_at_exit.h"

int main() {
    test_support::ReportThreadsLeftAtExit();
    ui::InstallFontAliases();
    for (int size = 8; size < 40; ++size) {
        for (const char* face : {"Sans", "Serif", "Monospace"}) {
            PangoFontDescription* font =
                pango_font_description_from_string((std::string(face) + " " + std::to_string(size)).c_str());
            ui::PrepareFont(font);
            pango_font_description_free(font);
        }
    }
    std::exit(0);
}
