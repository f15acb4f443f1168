// GLib headers name struct members "signals", which Qt defines as a macro: they come first.
#include <gio/gio.h>
#include <librsvg/rsvg.h>

#include "platform/draw/svg_renderer.h"
#include "platform/picture_limits.h"

namespace Platform::SvgRenderer {

namespace {

RsvgHandle* load(const QByteArray& xml, const std::string& baseFile, std::string* error) {
    GInputStream* stream = g_memory_input_stream_new_from_data(xml.constData(), xml.size(), nullptr);
    GFile* base = baseFile.empty() ? nullptr : g_file_new_for_path(baseFile.c_str());
    GError* failure = nullptr;
    RsvgHandle* handle =
        rsvg_handle_new_from_stream_sync(stream, base, RSVG_HANDLE_FLAGS_NONE, nullptr, &failure);
    if (base)
        g_object_unref(base);
    g_object_unref(stream);
    if (!handle && error)
        *error = failure ? failure->message : "unknown error";
    if (failure)
        g_error_free(failure);
    return handle;
}

} // namespace

bool isValid(const QByteArray& xml, const std::string& baseFile, std::string* error) {
    RsvgHandle* handle = load(xml, baseFile, error);
    if (!handle)
        return false;
    g_object_unref(handle);
    return true;
}

QImage render(const QByteArray& xml, const std::string& baseFile, int width, int height, std::string* error) {
    if (width <= 0 || height <= 0)
        return {};
    if (!pictureFits(uint64_t(width), uint64_t(height))) {
        if (error)
            *error = "picture too large";
        return {};
    }
    RsvgHandle* handle = load(xml, baseFile, error);
    if (!handle)
        return {};
    rsvg_handle_set_dpi(handle, 96.0);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    RsvgRectangle viewport{0, 0, static_cast<double>(width), static_cast<double>(height)};
    GError* failure = nullptr;
    bool ok = rsvg_handle_render_document(handle, cr, &viewport, &failure);
    if (!ok && error)
        *error = failure ? failure->message : "render failed";
    if (failure)
        g_error_free(failure);
    cairo_destroy(cr);
    QImage image;
    if (ok) {
        cairo_surface_flush(surface);
        // Cairo's ARGB32 is premultiplied, native-endian 32-bit pixels: Qt's ARGB32_Premultiplied.
        QImage view(cairo_image_surface_get_data(surface), width, height,
                    cairo_image_surface_get_stride(surface), QImage::Format_ARGB32_Premultiplied);
        image = view.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    }
    cairo_surface_destroy(surface);
    g_object_unref(handle);
    return image;
}

} // namespace Platform::SvgRenderer
