// The layout builder over arbitrary XML, read from a small skin archive in memory beside
// a layout to include and an image; the tree it builds is laid out, painted and deleted.

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/memory_zip.h"
#include "ui/DialogBuilder.h"
#include "ui/PaintManager.h"

namespace {

constexpr char kIncluded[] =
    "<HorizontalLayout name=\"included\" height=\"20\"><Label text=\"row\" bkimage=\"file='image.png' "
    "corner='1,1,1,1'\"/><Button width=\"10\"/></HorizontalLayout>";

std::string TinyPng() {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 4);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgba(cr, 0.2, 0.4, 0.6, 0.8);
    cairo_paint(cr);
    cairo_destroy(cr);
    std::string png;
    cairo_surface_write_to_png_stream(
        surface,
        [](void* closure, const unsigned char* data, unsigned int length) {
            static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
            return CAIRO_STATUS_SUCCESS;
        },
        &png);
    cairo_surface_destroy(surface);
    return png;
}

// Elements the toolkit does not know become plain controls when their name says so, as
// a window's own controls would.
class Callback : public ui::IDialogBuilderCallback {
public:
    ui::CControlUI* CreateControl(const char16_t* name) override {
        return std::u16string_view(name).starts_with(u"Custom") ? new ui::CControlUI : nullptr;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string png = TinyPng();
    std::string zip = fuzz::MemoryZip({{"fuzz.xml", std::string(reinterpret_cast<const char*>(data), size)},
                                       {"include.xml", kIncluded},
                                       {"image.png", png}},
                                      false);
    if (!ui::CPaintManagerUI::SetResourceZip(zip.data(), static_cast<unsigned>(zip.size()))) return 0;
    {
        ui::CPaintManagerUI manager;
        ui::CDialogBuilder builder;
        Callback callback;
        ui::CControlUI* root = builder.Create(u"fuzz.xml", nullptr, &callback, &manager);
        if (root) {
            root->SetPos({0, 0, 320, 240});
            cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 320, 240);
            cairo_t* cr = cairo_create(surface);
            root->DoPaint(cr, {0, 0, 320, 240});
            cairo_destroy(cr);
            cairo_surface_destroy(surface);
            delete root;
        }
    }
    // The archive reads the bytes in place; they go now.
    ui::CPaintManagerUI::SetResourceZip(nullptr, 0);
    return 0;
}
