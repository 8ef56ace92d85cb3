// The "frame" request: the window as last shown on screen, as PNG.

#include <cairo.h>
#include <glib.h>

#include <memory>

#include "platform/native_window.h"
#include "ui/automation/AutomationRequests.h"

namespace ui::automation {

namespace {

cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// Paint still owed is done now, as the next loop turn would, so the frame shows the
// state the previous requests left rather than the one before them.
void PaintPending(plat::HWND hwnd) {
    plat::PaintSurface surface;
    if (plat::GetWindowPixels(hwnd, &surface) && surface.dirty.right > surface.dirty.left &&
        surface.dirty.bottom > surface.dirty.top) {
        plat::CallWindowProcedure(hwnd, plat::WM_PAINT, 0, 0);
    }
}

}  // namespace

json CaptureFrame(const json& request) {
    plat::HWND hwnd;
    std::string path, error;
    if (!ResolveWindow(request, &hwnd, &error) || !ReadString(request, "path", false, &path, &error)) {
        return Failure(error);
    }
    PaintPending(hwnd);
    plat::WindowFrame frame;
    if (!plat::CaptureWindowFrame(hwnd, &frame) || frame.width <= 0 || frame.height <= 0) {
        return Failure("window " + std::to_string(HandleValue(hwnd)) + " has shown no frame yet");
    }
    // The frame is cairo's own pixel format, so it is wrapped rather than converted.
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> image(
        cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(frame.pixels.data()), CAIRO_FORMAT_ARGB32,
                                            frame.width, frame.height, frame.width * 4),
        &cairo_surface_destroy);
    json response = Success();
    response["width"] = frame.width;
    response["height"] = frame.height;
    if (!path.empty()) {
        const cairo_status_t status = cairo_surface_write_to_png(image.get(), path.c_str());
        if (status != CAIRO_STATUS_SUCCESS) {
            return Failure("cannot write \"" + path + "\": " + cairo_status_to_string(status));
        }
        response["path"] = path;
        return response;
    }
    std::string png;
    const cairo_status_t status = cairo_surface_write_to_png_stream(image.get(), &AppendBytes, &png);
    if (status != CAIRO_STATUS_SUCCESS) {
        return Failure(std::string("cannot encode the frame: ") + cairo_status_to_string(status));
    }
    std::unique_ptr<gchar, decltype(&g_free)> encoded(
        g_base64_encode(reinterpret_cast<const guchar*>(png.data()), png.size()), &g_free);
    response["png"] = encoded.get();
    return response;
}

}  // namespace ui::automation
