#pragma once
// The font face of the text drawing with the metrics its layout needs, and the metrics of one glyph.
// A face and its glyph belong to the thread of their text drawing.

#include "platform/draw/draw_object.h"
#include "platform/text/font_face.h"

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace Resource {

class FontFace {
public:
    // Replaces the face with the font of the family (unknown families fall back as the font
    // manager decides) and recomputes the metrics. Vertical faces measure columns: line advance =
    // size, baseline = size / 2. The faces used are kept for the life of this object: a text that
    // switches between fonts opens each font file once. The thread also keeps the last few faces it
    // opened, so a new drawing of the same font (a text laid out anew each frame) opens no file.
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

private:
    Platform::Ref<Platform::FontFace> faceOf(const std::wstring& family, bool bold, bool italic);

    // The face each request gave, and every distinct face (few: one per font file used).
    std::map<std::tuple<std::wstring, bool, bool>, Platform::Ref<Platform::FontFace>> requests_;
    std::vector<Platform::Ref<Platform::FontFace>> faces_;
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
