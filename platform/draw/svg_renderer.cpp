// GLib headers name struct members "signals", which Qt defines as a macro: they come first.
#include <gio/gio.h>
#include <librsvg/rsvg.h>

#include "platform/draw/svg_renderer.h"
#include "platform/picture_limits.h"
#include "platform/system/runtime_libraries.h"

namespace Platform::SvgRenderer {

namespace {

// Indices of the libraries, in the same order as the file names handed to RuntimeLibraries below.
// The function list names each function's library by these indices.
enum LibraryIndex { Rsvg, Cairo, Gio, GObject, GLib };

// Each entry pairs a library index with a function it exports. The list is expanded once to
// declare the table's pointers and once to resolve them, so the two cannot fall out of step.
#define KORVEL_SVG_FUNCTIONS(F)                                                                                      \
    F(Rsvg, rsvg_handle_new_from_stream_sync)                                                                        \
    F(Rsvg, rsvg_handle_set_dpi)                                                                                     \
    F(Rsvg, rsvg_handle_render_document)                                                                             \
    F(Cairo, cairo_image_surface_create)                                                                             \
    F(Cairo, cairo_create)                                                                                           \
    F(Cairo, cairo_destroy)                                                                                          \
    F(Cairo, cairo_surface_flush)                                                                                    \
    F(Cairo, cairo_image_surface_get_data)                                                                           \
    F(Cairo, cairo_image_surface_get_stride)                                                                         \
    F(Cairo, cairo_surface_destroy)                                                                                  \
    F(Gio, g_memory_input_stream_new_from_data)                                                                      \
    F(Gio, g_file_new_for_path)                                                                                      \
    F(GObject, g_object_unref)                                                                                       \
    F(GLib, g_error_free)

struct Library {
// Each pointer has the exact type of the header's declaration, so every call through g_table is
// checked against the real signature.
#define KORVEL_SVG_POINTER(library, name) decltype(&::name) name = nullptr;
    KORVEL_SVG_FUNCTIONS(KORVEL_SVG_POINTER)
#undef KORVEL_SVG_POINTER
};

// Filled in when the libraries load. It is read only after libraries().load() has succeeded.
Library g_table;

RuntimeLibraries& libraries() {
    // Built once, on first use. The resolver starts with ok true, and the set's success is
    // whatever the resolver returns for the handles in the order listed.
    static RuntimeLibraries set(
        {"librsvg-2.so.2", "libcairo.so.2", "libgio-2.0.so.0", "libgobject-2.0.so.0", "libglib-2.0.so.0"},
        [](void* const* handles) {
            bool ok = true;
#define KORVEL_SVG_RESOLVE(library, name) KORVEL_RUNTIME_RESOLVE(g_table, handles, ok, library, name)
            KORVEL_SVG_FUNCTIONS(KORVEL_SVG_RESOLVE)
#undef KORVEL_SVG_RESOLVE
            return ok;
        });
    return set;
}

RsvgHandle* load(const QByteArray& xml, const std::string& baseFile, std::string* error) {
    // isValid and render both pass through here before touching g_table, so no null function
    // pointer is called when loading fails.
    if (!libraries().load()) {
        if (error)
            *error = "the SVG libraries cannot be loaded";
        return nullptr;
    }
    // With no destroy function the stream borrows xml's bytes without freeing them. The stream is
    // released below, once the synchronous load has read them.
    GInputStream* stream = g_table.g_memory_input_stream_new_from_data(xml.constData(), xml.size(), nullptr);
    // An empty baseFile passes no base file at all.
    GFile* base = baseFile.empty() ? nullptr : g_table.g_file_new_for_path(baseFile.c_str());
    GError* failure = nullptr;
    RsvgHandle* handle =
        g_table.rsvg_handle_new_from_stream_sync(stream, base, RSVG_HANDLE_FLAGS_NONE, nullptr, &failure);
    if (base)
        g_table.g_object_unref(base);
    g_table.g_object_unref(stream);
    if (!handle && error)
        *error = failure ? failure->message : "unknown error";
    if (failure)
        g_table.g_error_free(failure);
    return handle;
}

} // namespace

bool isValid(const QByteArray& xml, const std::string& baseFile, std::string* error) {
    RsvgHandle* handle = load(xml, baseFile, error);
    if (!handle)
        return false;
    // The handle only proves that the document loads, so it is released at once.
    g_table.g_object_unref(handle);
    return true;
}

QImage render(const QByteArray& xml, const std::string& baseFile, int width, int height, std::string* error) {
    // A zero or negative size returns a null image without setting error.
    if (width <= 0 || height <= 0)
        return {};
    // The size limit is checked before the libraries are loaded or any surface is allocated.
    if (!pictureFits(uint64_t(width), uint64_t(height))) {
        if (error)
            *error = "picture too large";
        return {};
    }
    RsvgHandle* handle = load(xml, baseFile, error);
    if (!handle)
        return {};
    // Fixes the resolution at 96 dots per inch for the document's physical units.
    g_table.rsvg_handle_set_dpi(handle, 96.0);
    cairo_surface_t* surface = g_table.cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = g_table.cairo_create(surface);
    RsvgRectangle viewport{0, 0, static_cast<double>(width), static_cast<double>(height)};
    GError* failure = nullptr;
    // Renders the whole document into the width × height viewport.
    bool ok = g_table.rsvg_handle_render_document(handle, cr, &viewport, &failure);
    if (!ok && error)
        *error = failure ? failure->message : "render failed";
    if (failure)
        g_table.g_error_free(failure);
    // The Cairo context goes before the surface is read, while the surface stays alive until the
    // end.
    g_table.cairo_destroy(cr);
    QImage image;
    if (ok) {
        // Cairo requires a flush before its pixel data is touched directly.
        g_table.cairo_surface_flush(surface);
        // Cairo's ARGB32 is premultiplied, native-endian 32-bit pixels: Qt's ARGB32_Premultiplied.
        QImage view(g_table.cairo_image_surface_get_data(surface), width, height,
                    g_table.cairo_image_surface_get_stride(surface), QImage::Format_ARGB32_Premultiplied);
        // The view only borrows Cairo's memory. Converting it makes an independent image before
        // the surface is destroyed below.
        image = view.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    }
    // Surface and handle are released on the success path and the failure path alike.
    g_table.cairo_surface_destroy(surface);
    g_table.g_object_unref(handle);
    return image;
}

void preload() { libraries().preload(); }

bool mapped() { return libraries().mapped(); }

} // namespace Platform::SvgRenderer
