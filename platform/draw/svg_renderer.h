#pragma once
// Rendering of SVG text through librsvg into a Cairo image surface, returned as a premultiplied
// RGBA8888 image. Stateless; any thread. librsvg and Cairo are opened at run time
// (platform/system/runtime_libraries.h): with their dependencies they are over twenty shared objects
// that no start-up needs. Without them every document is refused.

#include <QByteArray>
#include <QImage>
#include <string>

namespace Platform::SvgRenderer {

// Whether librsvg accepts the document (parses and has a root <svg> element).
bool isValid(const QByteArray& xml, const std::string& baseFile, std::string* error = nullptr);
// The document fitted to a viewport of width × height pixels (its viewBox and aspect ratio rules
// apply); a null image when it cannot be rendered or passes the largest picture (pictureFits), which
// is refused before anything is allocated.
QImage render(const QByteArray& xml, const std::string& baseFile, int width, int height,
              std::string* error = nullptr);

// Starts loading the libraries on a thread of their own and returns at once.
void preload();
// Whether the libraries are mapped into the process already.
bool mapped();

} // namespace Platform::SvgRenderer
