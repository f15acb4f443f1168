#pragma once
// Rendering of SVG text through librsvg into a Cairo image surface, returned as a premultiplied
// RGBA8888 image. Stateless; any thread.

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

} // namespace Platform::SvgRenderer
