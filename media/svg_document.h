#pragma once
// An SVG figure: the file's XML, whether all its colour fills share one colour (then the figure takes
// the object's colour), and its rendering at any size. Edits (recolouring, size) change the XML before
// it is handed to the renderer. A document belongs to one thread; rendering into a GPU picture holds
// the 2-D service's lock.

#include "platform/draw/draw_types.h"

#include <QImage>
#include <cstdint>
#include <memory>
#include <string>

class QDomElement;

namespace Media {

class ResourceBuffer;

class SvgDocument {
public:
    // Loads and checks the file; throws when it cannot be read or is no SVG document.
    explicit SvgDocument(const std::wstring& path);
    ~SvgDocument();
    SvgDocument(const SvgDocument&) = delete;
    SvgDocument& operator=(const SvgDocument&) = delete;

    bool monochrome() const { return monochrome_; }
    bool hasSize() const { return hasSize_; }

    // Depth first: false at the first plain colour fill whose red, green or blue differs from the
    // remembered one when a colour is remembered already; black fills never count.
    bool checkMonochrome(const QDomElement& element, Platform::ColorF& remembered);
    // Every plain colour fill of the tree takes the colour's red, green and blue with its own alpha.
    void setColor(QDomElement element, const Platform::ColorF& color);
    void setColorAll(const Platform::ColorF& color);
    // The root's width and height attributes.
    void setSize(float width, float height);

    // The document fitted to width × height pixels (premultiplied RGBA8888).
    QImage render(int width, int height) const;

    static bool isSvgFile(const std::wstring& path);
    static bool canLoadFile(const std::wstring& path);
    // A transparent image with the document drawn at the size, recoloured when monochrome; a null
    // image when the file cannot be drawn.
    static QImage renderFile(const std::wstring& path, int width, int height, const Platform::ColorF& color);
    // The same drawn into a new GPU picture of the format (0: the pipeline's pixel format), cleared
    // to transparent first; null when the document cannot be drawn. Buffer failures throw.
    static std::unique_ptr<ResourceBuffer> createResourceBuffer(const std::wstring& path, int width,
                                                                int height, const Platform::ColorF& color,
                                                                int32_t format);

private:
    struct Dom;
    std::unique_ptr<Dom> dom_;
    std::string path_;
    bool monochrome_ = false;
    bool hasSize_ = false;
};

} // namespace Media
