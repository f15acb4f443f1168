#pragma once
// The font face of the text drawing with the metrics its layout needs, and the metrics of one glyph.
// A face and its glyph belong to the thread of their text drawing.

#include "platform/draw/draw_object.h"
#include "platform/text/font_face.h"

#include <cstdint>
#include <string>

namespace Resource {

class FontFace {
public:
    // Replaces the face with the font of the family (unknown families fall back as the font
    // manager decides) and recomputes the metrics. Vertical faces measure columns: line advance =
    // size, baseline = size / 2.
    void setFont(const std::wstring& family, float size, bool bold, bool italic, bool strikethrough,
                 bool vertical);

    Platform::FontFace* get() const { return face.get(); }

    Platform::Ref<Platform::FontFace> face;
    float size = 0;
    int32_t vertical = 0;
    float lineAdvance = 0;
    float baseline = 0;
    float strikethroughThickness = 0;
    float strikethroughPosition = 0;
    float scale = 0;
};

class FontGlyph {
public:
    // The glyph of a code point in horizontal text (index 0 when the font lacks it).
    void setGlyph(uint32_t codePoint, const FontFace& face);
    // The vertical form of the glyph where the font has one; offsets centre it in its column.
    void setGlyphVertical(uint32_t codePoint, const FontFace& face);

    float advance = 0;
    float advanceHeight = 0;
    float offsetX = 0, offsetY = 0;
    float leftBearing = 0, rightBearing = 0, topBearing = 0, bottomBearing = 0;
    float leftOverhang = 0, rightOverhang = 0, topOverhang = 0, bottomOverhang = 0;
    uint32_t codePoint = 0;
    uint16_t glyphIndex = 0;
    Platform::GlyphMetrics designMetrics;

private:
    void applyMetrics(const FontFace& face, bool overhangs);
};

} // namespace Resource
