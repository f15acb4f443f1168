#include "platform/text/text_layout.h"

#include <QFontMetricsF>
#include <QStringList>

namespace Platform {

namespace {

QString toQString(const std::wstring& text) {
    return QString::fromStdWString(text);
}

} // namespace

TextFormat* TextFormat::create(const std::wstring& family, float size) {
    auto* format = new TextFormat;
    format->family_ = family;
    format->size_ = size;
    format->font_.setFamilies({toQString(family)});
    // Sizes are pixels; QFont takes a float size only in points (at 96 dots per inch here).
    format->font_.setPointSizeF(std::max(0.01f, size) * 72.0 / 96.0);
    format->font_.setStyleStrategy(QFont::PreferAntialias);
    return format;
}

TextLayout* TextLayout::create(const TextFormat& format, const std::wstring& text, float maxWidth,
                               float maxHeight) {
    auto* layout = new TextLayout;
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
    QStringList lines = toQString(displayedText()).split(QChar('\n'));
    for (const QString& line : lines) {
        QString trimmed = line;
        while (!trimmed.isEmpty() && trimmed.back().isSpace())
            trimmed.chop(1);
        m.width = std::max<float>(m.width, fm.horizontalAdvance(trimmed));
        m.widthIncludingTrailingWhitespace =
            std::max<float>(m.widthIncludingTrailingWhitespace, fm.horizontalAdvance(line));
    }
    m.lineCount = static_cast<uint32_t>(lines.size());
    m.height = static_cast<float>(fm.height() * lines.size());
    return m;
}

void TextLayout::draw(QPainter& painter, QPointF origin, const QBrush& brush) const {
    QFontMetricsF fm(font_);
    painter.save();
    painter.setFont(font_);
    painter.setPen(QPen(brush, 1));
    QStringList lines = toQString(displayedText()).split(QChar('\n'));
    qreal y = origin.y() + fm.ascent();
    for (const QString& line : lines) {
        painter.drawText(QPointF(origin.x(), y), line);
        y += fm.height();
    }
    painter.restore();
}

} // namespace Platform
