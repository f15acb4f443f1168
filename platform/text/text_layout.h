#pragma once
// Text formats and layouts of the user interface, on QFont and QTextLayout. Sizes are pixels. A
// layout is one string in one format, laid out on a single line per line feed (no word wrap) inside
// a maximum box; with trimming on, lines wider than the maximum width end in an ellipsis. Formats
// are immutable after creation; a layout belongs to one thread (the UI thread).

#include "platform/draw/draw_object.h"

#include <QBrush>
#include <QFont>
#include <QPainter>
#include <string>
#include <vector>

namespace Platform {

class TextFormat : public DrawObject {
public:
    // An unknown family falls back to what fontconfig substitutes for it. A family without a bold or
    // italic face is emboldened or slanted.
    static TextFormat* create(const std::wstring& family, float size, bool bold = false, bool italic = false);

    const std::wstring& familyName() const { return family_; }
    float fontSize() const { return size_; }
    const QFont& font() const { return font_; }

private:
    TextFormat() = default;
    std::wstring family_;
    float size_ = 0;
    QFont font_;
};

struct TextMetrics {
    float left = 0, top = 0;
    float width = 0; // widest line without trailing spaces
    float widthIncludingTrailingWhitespace = 0;
    float height = 0;                        // all lines
    float layoutWidth = 0, layoutHeight = 0; // the maximum box
    uint32_t lineCount = 0;
};

class TextLayout : public DrawObject {
public:
    static TextLayout* create(const TextFormat& format, const std::wstring& text, float maxWidth,
                              float maxHeight);

    float maxWidth() const { return maxWidth_; }
    float maxHeight() const { return maxHeight_; }
    void setMaxWidth(float width);
    // Character trimming with an ellipsis at the maximum width.
    void setTrimming(bool on);
    bool trimming() const { return trimming_; }

    TextMetrics metrics() const;

    // Hit testing in the layout's coordinates; positions are indexes of the text's characters
    // (wide characters), lines are split at line feeds and placed one line height apart.
    struct HitTestMetrics {
        uint32_t textPosition = 0;
        float left = 0, top = 0, width = 0, height = 0;
    };
    // The box of the character at position and the point of its leading (or trailing) edge; the
    // position after the last character gives a box of width 0 at the end.
    HitTestMetrics hitTestTextPosition(uint32_t position, bool trailing, float* x, float* y) const;
    // The character under a point (the nearest on its line, the nearest line): isTrailingHit when the
    // point lies on its trailing half. Past the end of a line ending in a line feed, the line feed is
    // hit on its leading side.
    HitTestMetrics hitTestPoint(float x, float y, bool* isTrailingHit, bool* isInside) const;
    // One box per line covering the characters of the range (a line feed counts as a narrow blank).
    std::vector<HitTestMetrics> hitTestTextRange(uint32_t position, uint32_t length) const;
    float lineHeight() const;
    // The text as drawn: trimmed lines end in an ellipsis.
    std::wstring displayedText() const;
    // Draws the text with its box's top-left corner at the point.
    void draw(QPainter& painter, QPointF origin, const QBrush& brush) const;

private:
    TextLayout() = default;
    QFont font_;
    std::wstring text_;
    float maxWidth_ = 0, maxHeight_ = 0;
    bool trimming_ = false;
};

} // namespace Platform
