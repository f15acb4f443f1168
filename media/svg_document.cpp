/*
 * Loads an SVG file into an editable DOM, decides whether every plain colour fill shares one
 * colour, and hands the serialised XML to the platform renderer. The constructor refuses deeply
 * nested or non-SVG files, runs checkMonochrome over the tree and gives the root a white fill when
 * no colour was remembered. renderFile is the usual path: load, recolour through setColor when
 * monochrome, set the root size when the file had one, then render. Every edit changes the DOM,
 * and render serialises it again on each call.
 */
#include "media/svg_document.h"

#include "core/exception.h"
#include "core/file_name.h"
#include "core/text.h"
#include "platform/draw/svg_renderer.h"

#include <QColor>
#include <QDomDocument>
#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <cmath>

namespace Media {

// The parsed tree, kept behind the header's forward declaration; every edit changes it and render
// serialises it again.
struct SvgDocument::Dom {
    QDomDocument document;
};

namespace {

// A plain colour of a paint ("red", "#f00", "#ff0000", "rgb(255,0,0)", "rgba(...)"); false for none,
// currentColor, references and gradients.
bool parseColor(QString text, QColor& out) {
    text = text.trimmed();
    if (text.isEmpty() || text == "none" || text.startsWith("url(") || text == "currentColor" ||
        text == "inherit")
        return false;
    // Accepts "rgb(r,g,b)" or "rgba(r,g,b,a)" where each channel may end in '%'; for example
    // "rgb(50%,0,0)" gives red 50 × 2.55 = 127.5, then 127.5 / 255 = 0.5.
    static const QRegularExpression rgb(
        R"(^rgba?\(\s*([\d.]+)(%?)\s*,\s*([\d.]+)(%?)\s*,\s*([\d.]+)(%?)\s*(?:,\s*([\d.]+)\s*)?\)$)");
    auto match = rgb.match(text);
    if (match.hasMatch()) {
        auto channel = [&](int i) {
            double v = match.captured(i).toDouble();
            // The capture after each number is the optional '%', so percentages are scaled onto
            // the 0 to 255 range before the shared clamp.
            return match.captured(i + 1) == "%" ? v * 2.55 : v;
        };
        out = QColor::fromRgbF(
            std::clamp(channel(1), 0.0, 255.0) / 255, std::clamp(channel(3), 0.0, 255.0) / 255,
            std::clamp(channel(5), 0.0, 255.0) / 255,
            match.captured(7).isEmpty() ? 1.0 : std::clamp(match.captured(7).toDouble(), 0.0, 1.0));
        return true;
    }
    // Anything else, such as names and hex forms, goes to Qt's own colour parser; an invalid
    // result counts as no plain colour.
    QColor color = QColor::fromString(text);
    if (!color.isValid())
        return false;
    out = color;
    return true;
}

// The fill an element specifies itself: the fill declaration of its style attribute wins over the
// attribute. Empty when it specifies none.
QString fillOf(const QDomElement& element, bool* fromStyle = nullptr) {
    const QString style = element.attribute("style");
    // Only the first fill declaration of the style is read, whether it begins the attribute or
    // follows a ';'.
    static const QRegularExpression declaration(R"((?:^|;)\s*fill\s*:\s*([^;]+))");
    auto match = declaration.match(style);
    if (match.hasMatch()) {
        if (fromStyle)
            *fromStyle = true;
        return match.captured(1).trimmed();
    }
    if (fromStyle)
        *fromStyle = false;
    return element.attribute("fill");
}

void setFill(QDomElement& element, const QString& value, bool fromStyle) {
    if (!fromStyle) {
        element.setAttribute("fill", value);
        return;
    }
    QString style = element.attribute("style");
    static const QRegularExpression declaration(R"(((?:^|;)\s*fill\s*:\s*)([^;]+))");
    // Group 1 keeps "fill:" and its spacing while the value is swapped; QString::replace rewrites
    // every matching declaration, not only the first one that fillOf read.
    style.replace(declaration, "\\1" + value);
    element.setAttribute("style", style);
}

QString colorText(const QColor& color) {
    // Opaque colours are written as "#rrggbb"; any other alpha needs rgba() with four decimals,
    // because the hex form written here carries no alpha.
    if (color.alphaF() >= 1.0)
        return color.name(QColor::HexRgb);
    return QString("rgba(%1,%2,%3,%4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(QString::number(color.alphaF(), 'f', 4));
}

// Nesting far beyond any drawing: the DOM reader takes quadratic time over it and the element walks
// below recurse per level, so such a file is refused before either runs.
constexpr int MaxNesting = 1000;

bool nestingWithinLimit(const QByteArray& xml) {
    QXmlStreamReader reader(xml);
    int depth = 0;
    // The depth goes up at each start tag and down at each end tag, so it measures open elements,
    // not the total element count.
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (++depth > MaxNesting)
                return false;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    return true; // a malformed file is left to the DOM reader, which reports it
}

} // namespace

SvgDocument::SvgDocument(const std::wstring& path)
    : dom_(std::make_unique<Dom>()), path_(System::toUtf8(path)) {
    const char* place = "Media::SvgDocument::SvgDocument";
    QFile file(QString::fromStdString(path_));
    if (!file.open(QIODevice::ReadOnly))
        throw System::makeHresultException("SHCreateStreamOnFileEx", place, System::hresultFromWin32(2));
    QByteArray xml = file.readAll();
    std::string error;
    // The nesting check runs first and short-circuits, so the DOM parser never sees an over-deep
    // file.
    bool parsed = nestingWithinLimit(xml) && bool(dom_->document.setContent(xml));
    // All three checks throw the same bad-image error: a parse failure, a root element other than
    // svg, or a file the renderer refuses.
    if (!parsed || dom_->document.documentElement().tagName() != "svg" ||
        !Platform::SvgRenderer::isValid(xml, path_, &error))
        throw System::makeHresultException("Direct3DService::Get().d2dContext->CreateSvgDocument", place,
                                           System::Hresult::ImageBadImage);
    QDomElement root = dom_->document.documentElement();
    Platform::ColorF remembered{0, 0, 0, 0};
    // Only the fills met before the first mismatch are seen; when the tree is not monochrome, the
    // walk stops there.
    monochrome_ = checkMonochrome(root, remembered);
    // Alpha stays zero when no remembered colour has alpha above zero, for example when every fill
    // is black or absent. The white root fill is itself a plain colour, so setColorAll later
    // recolours it.
    if (remembered.a == 0)
        root.setAttribute("fill", "#ffffff"); // unfilled shapes render white, ready to take a colour
    // Read before any edit, so it reflects only the file; renderFile then replaces both attributes
    // with the target size.
    hasSize_ = root.hasAttribute("width") || root.hasAttribute("height");
}

SvgDocument::~SvgDocument() = default;

bool SvgDocument::checkMonochrome(const QDomElement& element, Platform::ColorF& remembered) {
    QString fill = fillOf(element);
    QColor color;
    if (!fill.isEmpty() && parseColor(fill, color)) {
        float r = color.redF(), g = color.greenF(), b = color.blueF();
        // The remembered colour starts as black with alpha 0, so black fills match it and are
        // never stored; the first colour that differs is adopted, and any later difference returns
        // false.
        if (r != remembered.r || g != remembered.g || b != remembered.b) {
            if (remembered.a > 0)
                return false;
            remembered = {r, g, b, static_cast<float>(color.alphaF())};
        }
    }
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        if (!checkMonochrome(child, remembered))
            return false;
    return true;
}

void SvgDocument::setColor(QDomElement element, const Platform::ColorF& c) {
    bool fromStyle = false;
    QString fill = fillOf(element, &fromStyle);
    QColor color;
    if (!fill.isEmpty() && parseColor(fill, color)) {
        // Only red, green and blue are taken from the colour, each clamped to 0 to 1; the fill
        // keeps its own alpha, so translucent parts stay translucent.
        QColor recoloured = QColor::fromRgbF(std::clamp(c.r, 0.0f, 1.0f), std::clamp(c.g, 0.0f, 1.0f),
                                             std::clamp(c.b, 0.0f, 1.0f), color.alphaF());
        setFill(element, colorText(recoloured), fromStyle);
    }
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        setColor(child, c);
}

void SvgDocument::setColorAll(const Platform::ColorF& color) {
    setColor(dom_->document.documentElement(), color);
}

void SvgDocument::setSize(float width, float height) {
    QDomElement root = dom_->document.documentElement();
    root.setAttribute("width", QString::number(width, 'g', 9));
    root.setAttribute("height", QString::number(height, 'g', 9));
}

QImage SvgDocument::render(int width, int height) const {
    // An indent of -1 serialises with no added whitespace; the file's path goes along with the XML
    // to the renderer.
    return Platform::SvgRenderer::render(dom_->document.toByteArray(-1), path_, width, height);
}

bool SvgDocument::isSvgFile(const std::wstring& path) {
    return System::FileName::getExtension(path.c_str()) == L"svg";
}

bool SvgDocument::canLoadFile(const std::wstring& path) {
    try {
        // A full load with all of the constructor's checks; any std::exception it raises means the
        // file cannot be loaded.
        SvgDocument document(path);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

QImage SvgDocument::renderFile(const std::wstring& path, int width, int height,
                               const Platform::ColorF& color) {
    try {
        SvgDocument document(path);
        // Recolouring happens before sizing and rendering, so the serialised XML already carries
        // the new fills.
        if (document.monochrome())
            document.setColorAll(color);
        if (document.hasSize())
            document.setSize(static_cast<float>(width), static_cast<float>(height));
        return document.render(width, height);
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace Media
