/*
 * Builds QFont formats and layouts, then measures, hit-tests and paints them with QFontMetricsF
 * and QPainter alone. Text is split at line feeds, and each line is measured by the advance of its
 * prefixes. Lines are stacked one font height apart, with no wrapping. With trimming on,
 * displayedText elides each line on its right, and metrics and draw work on that elided text. The
 * hit tests work on the untrimmed text_, so their positions always index the original string, and
 * a line feed there takes the width of a space.
 */
#include "platform/text/text_layout.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace Platform {

namespace {

QString toQString(const std::wstring& text) {
    return QString::fromStdWString(text);
}

// The dots per inch Qt turns a font's points into pixels with, for measuring and for painting on
// images alike: the primary screen's logical DPI, rounded as Qt rounds it.
qreal fontDpi() {
    // AA_Use96Dpi fixes the resolution at 96 whatever the screen reports, so points convert here
    // exactly as Qt itself converts them.
    if (QCoreApplication::testAttribute(Qt::AA_Use96Dpi))
        return 96;
    // A plain QCoreApplication, or none at all, has no screen to ask, so the fallback of 96 is
    // used; qobject_cast of a null instance gives null.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            return std::max(1, qRound(screen->logicalDotsPerInchY()));
    return 96;
}

} // namespace

TextFormat* TextFormat::create(const std::wstring& family, float size, bool bold, bool italic) {
    auto* format = new TextFormat;
    format->family_ = family;
    format->size_ = size;
    format->font_.setFamilies({toQString(family)});
    // Sizes are pixels at any DPI (the style's sizes are scaled by the program itself); QFont takes a
    // float size only in points.
    format->font_.setPointSizeF(std::max(0.01f, size) * 72.0 / fontDpi());
    format->font_.setStyleStrategy(QFont::PreferAntialias);
    format->font_.setBold(bold);
    format->font_.setItalic(italic);
    return format;
}

TextLayout* TextLayout::create(const TextFormat& format, const std::wstring& text, float maxWidth,
                               float maxHeight) {
    auto* layout = new TextLayout;
    // The layout holds its own QFont value, so it stays usable after the format is gone. create
    // stores maxWidth as given, without the clamp in setMaxWidth.
    layout->font_ = format.font();
    layout->text_ = text;
    layout->maxWidth_ = maxWidth;
    layout->maxHeight_ = maxHeight;
    return layout;
}

void TextLayout::setMaxWidth(float width) {
    maxWidth_ = std::max(0.0f, width);
}
void TextLayout::setTrimming(bool on) {
    trimming_ = on;
}

std::wstring TextLayout::displayedText() const {
    QFontMetricsF fm(font_);
    QStringList lines = toQString(text_).split(QChar('\n'));
    // Each line is elided on its own at maxWidth_ and the line feeds are kept, so the line count
    // does not change. maxHeight_ plays no part here.
    if (trimming_)
        for (auto& line : lines)
            line = fm.elidedText(line, Qt::ElideRight, maxWidth_);
    return lines.join(QChar('\n')).toStdWString();
}

TextMetrics TextLayout::metrics() const {
    QFontMetricsF fm(font_);
    TextMetrics m;
    m.layoutWidth = maxWidth_;
    m.layoutHeight = maxHeight_;
    // Measuring the displayed text means that trimmed lines report their elided width.
    QStringList lines = toQString(displayedText()).split(QChar('\n'));
    for (const QString& line : lines) {
        QString trimmed = line;
        // Only trailing whitespace is dropped, and leading spaces still count. Example: for "ab
        // ", width is the advance of "ab" and widthIncludingTrailingWhitespace is the advance of
        // "ab  ".
        while (!trimmed.isEmpty() && trimmed.back().isSpace())
            trimmed.chop(1);
        m.width = std::max<float>(m.width, fm.horizontalAdvance(trimmed));
        m.widthIncludingTrailingWhitespace =
            std::max<float>(m.widthIncludingTrailingWhitespace, fm.horizontalAdvance(line));
    }
    // An empty text still splits into one empty line, so lineCount is at least 1 and height is at
    // least one font height.
    m.lineCount = static_cast<uint32_t>(lines.size());
    m.height = static_cast<float>(fm.height() * lines.size());
    return m;
}

namespace {

// The lines of a text: start index (in wide characters) and text of each.
struct LineSpan {
    uint32_t start;
    std::wstring text;
};

// Always returns at least one span, and a trailing line feed yields a final empty span. Example:
// L"ab\nc" gives {0,"ab"} and {3,"c"}, and L"ab\n" gives {0,"ab"} and {3,""}.
std::vector<LineSpan> splitLines(const std::wstring& text) {
    std::vector<LineSpan> lines;
    uint32_t start = 0;
    for (;;) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos) {
            lines.push_back({start, text.substr(start)});
            return lines;
        }
        lines.push_back({start, text.substr(start, end - start)});
        start = static_cast<uint32_t>(end + 1);
    }
}

// x of the boundary before the character at index (a wide-character index of the line).
float boundaryX(const QFont& font, const std::wstring& line, size_t index) {
    // Takes the advance of the whole prefix, so kerning between earlier characters counts. An
    // index past the end is cut to the line's length. Each call re-measures the prefix from its
    // start.
    QFontMetricsF fm(font);
    return static_cast<float>(fm.horizontalAdvance(QString::fromStdWString(line.substr(0, std::min(index, line.size())))));
}

// A line feed has no glyph; hit testing gives it the width of a space, so it can be hit and
// selected.
float newlineWidth(const QFont& font) { return static_cast<float>(QFontMetricsF(font).horizontalAdvance(QChar(' '))); }

} // namespace

float TextLayout::lineHeight() const { return static_cast<float>(QFontMetricsF(font_).height()); }

TextLayout::HitTestMetrics TextLayout::hitTestTextPosition(uint32_t position, bool trailing, float* x, float* y) const {
    std::vector<LineSpan> lines = splitLines(text_);
    float h = lineHeight();
    // A position past the end is cut to the text's length, which gives the zero-width box at the
    // end.
    position = std::min<uint32_t>(position, static_cast<uint32_t>(text_.size()));
    size_t index = lines.size() - 1;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (position <= lines[i].start + lines[i].text.size()) {
            index = i;
            break;
        }
    }
    const LineSpan& line = lines[index];
    size_t inLine = position - line.start;
    float left = boundaryX(font_, line.text, inLine);
    float width = 0;
    // The width is the next boundary minus this one for a character, a space's width for a line
    // feed, and 0 at the end of the text.
    if (inLine < line.text.size())
        width = boundaryX(font_, line.text, inLine + 1) - left;
    else if (position < text_.size())
        width = newlineWidth(font_); // the line feed
    HitTestMetrics m{position, left, h * index, width, h};
    if (x)
        *x = trailing ? left + width : left;
    if (y)
        *y = m.top;
    return m;
}

TextLayout::HitTestMetrics TextLayout::hitTestPoint(float px, float py, bool* isTrailingHit, bool* isInside) const {
    std::vector<LineSpan> lines = splitLines(text_);
    float h = lineHeight();
    int index = h > 0 ? static_cast<int>(std::floor(py / h)) : 0;
    bool inside = index >= 0 && index < static_cast<int>(lines.size());
    // splitLines never returns an empty vector, so the clamp range is valid.
    index = std::clamp(index, 0, static_cast<int>(lines.size()) - 1);
    const LineSpan& line = lines[index];
    bool lastLine = index + 1 == static_cast<int>(lines.size());
    HitTestMetrics m{line.start, 0, h * index, 0, h};
    bool trailing = false;
    // On an empty line, textPosition stays at line.start (its line feed, or the end of the text)
    // and trailing stays false.
    if (line.text.empty()) {
        // An empty line: its line feed (or the end of the text).
        inside = inside && px >= 0 && !lastLine && px < newlineWidth(font_);
    } else {
        size_t count = line.text.size();
        size_t hit = count;
        // A linear scan finds the first character whose right boundary lies beyond px, so a point
        // left of 0 hits character 0. Each step re-measures a prefix, so the cost grows with the
        // square of the line's length.
        for (size_t k = 0; k < count; ++k) {
            float right = boundaryX(font_, line.text, k + 1);
            if (px < right) {
                hit = k;
                break;
            }
        }
        if (px < 0)
            inside = false;
        // A hit equal to count means that the point lies beyond the last character.
        if (hit == count) {
            inside = false;
            if (!lastLine) {
                // Past the end: the line feed, on its leading side.
                m.textPosition = line.start + static_cast<uint32_t>(count);
                m.left = boundaryX(font_, line.text, count);
                m.width = newlineWidth(font_);
            } else {
                // On the last line, which has no line feed, the last character is hit on its
                // trailing side, so a caret goes after it.
                hit = count - 1;
                trailing = true;
            }
        }
        // When the line feed was hit, hit is still count and its box set above is kept.
        if (hit < count) {
            float left = boundaryX(font_, line.text, hit);
            float right = boundaryX(font_, line.text, hit + 1);
            m.textPosition = line.start + static_cast<uint32_t>(hit);
            m.left = left;
            m.width = right - left;
            if (!trailing)
                trailing = px >= (left + right) * 0.5f;
        }
    }
    if (isTrailingHit)
        *isTrailingHit = trailing;
    if (isInside)
        *isInside = inside;
    return m;
}

std::vector<TextLayout::HitTestMetrics> TextLayout::hitTestTextRange(uint32_t position, uint32_t length) const {
    std::vector<HitTestMetrics> boxes;
    std::vector<LineSpan> lines = splitLines(text_);
    float h = lineHeight();
    uint32_t end = std::min<uint32_t>(position + length, static_cast<uint32_t>(text_.size()));
    for (size_t i = 0; i < lines.size(); ++i) {
        const LineSpan& line = lines[i];
        uint32_t lineEnd = line.start + static_cast<uint32_t>(line.text.size()); // the line feed's index
        bool hasFeed = i + 1 < lines.size();
        // A line's range includes its line feed, except on the last line.
        uint32_t last = hasFeed ? lineEnd + 1 : lineEnd;
        // Intersects [position, end) with the line's range and skips empty intersections, so a
        // length of 0 gives no boxes.
        uint32_t a = std::max(position, line.start), b = std::min(end, last);
        if (a >= b)
            continue;
        float left = boundaryX(font_, line.text, a - line.start);
        float right = boundaryX(font_, line.text, std::min(b, lineEnd) - line.start);
        if (hasFeed && b > lineEnd)
            right += newlineWidth(font_);
        boxes.push_back({a, left, h * i, right - left, h});
    }
    return boxes;
}

void TextLayout::draw(QPainter& painter, QPointF origin, const QBrush& brush) const {
    QFontMetricsF fm(font_);
    // save and restore keep the font and pen set here from leaking into the caller's painter.
    painter.save();
    painter.setFont(font_);
    // drawText colours glyphs with the pen, so the brush goes in as a pen.
    painter.setPen(QPen(brush, 1));
    QStringList lines = toQString(displayedText()).split(QChar('\n'));
    // drawText takes a baseline point, so the first baseline lies one ascent below the origin.
    // Each next line is one font height lower, the same pitch the hit tests use. Nothing is
    // clipped to maxHeight_.
    qreal y = origin.y() + fm.ascent();
    for (const QString& line : lines) {
        painter.drawText(QPointF(origin.x(), y), line);
        y += fm.height();
    }
    painter.restore();
}

} // namespace Platform
