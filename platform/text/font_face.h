#pragma once
// One face of a font file, read through FreeType (outlines, design metrics, tables) and HarfBuzz
// (vertical forms, vertical metrics, colour layers). Lengths are in font design units unless a method
// takes an em size. A face belongs to one thread at a time.

#include "platform/draw/draw_object.h"
#include "platform/draw/draw_types.h"

#include <QImage>
#include <QPainterPath>
#include <cstdint>
#include <string>
#include <vector>

typedef struct FT_FaceRec_* FT_Face;
typedef struct hb_font_t hb_font_t;

namespace Platform {

struct FontMetrics {
    uint16_t designUnitsPerEm = 0;
    uint16_t ascent = 0;
    uint16_t descent = 0;
    int16_t lineGap = 0;
    uint16_t capHeight = 0;
    uint16_t xHeight = 0;
    int16_t underlinePosition = 0;
    uint16_t underlineThickness = 0;
    int16_t strikethroughPosition = 0; // top of the line above the baseline
    uint16_t strikethroughThickness = 0;
};

struct GlyphMetrics {
    int32_t leftSideBearing = 0;
    uint32_t advanceWidth = 0;
    int32_t rightSideBearing = 0;
    int32_t topSideBearing = 0;
    uint32_t advanceHeight = 0;
    int32_t bottomSideBearing = 0;
    int32_t verticalOriginY = 0; // distance of the vertical origin above the baseline
};

// One piece of a colour glyph: a layer outline in one colour, or a bitmap placed at the origin.
struct ColorGlyphRun {
    enum class Kind { Layer, Image };
    Kind kind = Kind::Layer;
    uint16_t glyphIndex = 0;
    ColorF color;
    bool useTextColor = false; // the layer takes the text colour (palette entry 0xFFFF)
    QImage image;              // premultiplied; for Image runs
    QRectF imageBox;           // where the image goes, relative to the baseline origin, in pixels
};

class FontFace : public DrawObject {
public:
    // Null when the file cannot be opened as a font.
    static FontFace* create(const std::string& file, int index);
    ~FontFace() override;

    const std::string& file() const { return file_; }
    int index() const { return index_; }
    const FontMetrics& metrics() const { return metrics_; }
    uint16_t glyphCount() const;

    // Nominal glyph of a code point; 0 (the missing-glyph shape) when the font lacks it.
    uint16_t glyphIndex(uint32_t codePoint) const;
    // The glyph of a code point in vertical text: its vert/vrt2 substitute where the font has one.
    uint16_t verticalGlyphIndex(uint32_t codePoint) const;
    GlyphMetrics designGlyphMetrics(uint16_t glyph) const;
    // Outline of one glyph at the em size, baseline origin at (0, 0), y growing downwards.
    QPainterPath glyphOutline(uint16_t glyph, float emSize) const;
    // Colour data of a glyph (COLR layers or an embedded PNG); empty when it has none.
    std::vector<ColorGlyphRun> colorGlyph(uint16_t glyph, float emSize) const;

private:
    FontFace() = default;
    std::string file_;
    int index_ = 0;
    FT_Face face_ = nullptr;
    hb_font_t* font_ = nullptr;
    FontMetrics metrics_;
};

} // namespace Platform
