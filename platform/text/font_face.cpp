/*
 * Opens one face of a font file twice, with FreeType for outlines and glyph boxes and with
 * HarfBuzz for character mapping, vertical layout and colour tables, and reads the font-wide
 * metrics once in create. The HarfBuzz font is scaled to units per em, so values from either
 * library stay in design units until glyphOutline or colorGlyph scales them to an em size.
 * FreeType faces share one process-wide library, so creating and destroying them is serialised by
 * libraryMutex.
 */
#include "platform/text/font_face.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ot.h>
#include <hb.h>

#include <mutex>

namespace Platform {

namespace {

// One FreeType library for the process; creating and destroying faces goes through its lock.
std::mutex libraryMutex;
FT_Library library() {
    // Initialised once on first call; if FreeType fails to start, instance stays null and create
    // returns null.
    static FT_Library instance = [] {
        FT_Library lib = nullptr;
        FT_Init_FreeType(&lib);
        return lib;
    }();
    return instance;
}

struct OutlineWriter {
    QPainterPath* path;
    double scale;
    bool open = false;
    QPointF map(const FT_Vector* v) const { return QPointF(v->x * scale, -v->y * scale); }
};

int moveTo(const FT_Vector* to, void* user) {
    auto* w = static_cast<OutlineWriter*>(user);
    if (w->open)
        w->path->closeSubpath();
    w->path->moveTo(w->map(to));
    w->open = true;
    return 0;
}
int lineTo(const FT_Vector* to, void* user) {
    auto* w = static_cast<OutlineWriter*>(user);
    w->path->lineTo(w->map(to));
    return 0;
}
int conicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    auto* w = static_cast<OutlineWriter*>(user);
    w->path->quadTo(w->map(control), w->map(to));
    return 0;
}
int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto* w = static_cast<OutlineWriter*>(user);
    w->path->cubicTo(w->map(c1), w->map(c2), w->map(to));
    return 0;
}

} // namespace

FontFace* FontFace::create(const std::string& file, int index) {
    FT_Face face = nullptr;
    {
        std::lock_guard lock(libraryMutex);
        // Face creation uses the shared library, so it runs under the same lock as FT_Done_Face.
        if (!library() || FT_New_Face(library(), file.c_str(), index, &face) != 0)
            return nullptr;
    }
    auto* result = new FontFace;
    result->file_ = file;
    result->index_ = index;
    result->face_ = face;
    // HarfBuzz reads the same file through its own OpenType functions, in design units.
    hb_blob_t* blob = hb_blob_create_from_file(file.c_str());
    hb_face_t* hbFace = hb_face_create(blob, static_cast<unsigned>(index));
    hb_blob_destroy(blob);
    result->font_ = hb_font_create(hbFace);
    hb_face_destroy(hbFace);
    // A scale equal to units per em makes HarfBuzz positions and extents come back in design
    // units, matching FreeType's unscaled loads.
    hb_font_set_scale(result->font_, face->units_per_EM, face->units_per_EM);

    FontMetrics& m = result->metrics_;
    m.designUnitsPerEm = face->units_per_EM;
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    // A version of 0xFFFF is treated as no usable OS/2 table and falls back to FreeType's values
    // below. Bit 7 of fsSelection asks for the typographic metrics.
    if (os2 && os2->version != 0xFFFF) {
        bool useTypo = (os2->fsSelection & (1 << 7)) != 0;
        if (useTypo) {
            m.ascent = static_cast<uint16_t>(os2->sTypoAscender);
            m.descent = static_cast<uint16_t>(-os2->sTypoDescender);
            m.lineGap = os2->sTypoLineGap;
        } else {
            m.ascent = os2->usWinAscent;
            m.descent = os2->usWinDescent;
            // Extra gap beyond the Windows extent: win ascent 900 and descent 300 span 1200, hhea
            // 800 and -200 span 1000 with line gap 300, so 300 - 200 leaves 100; never below 0.
            m.lineGap =
                hhea ? static_cast<int16_t>(std::max<int>(
                           0, hhea->Line_Gap - (m.ascent + m.descent - hhea->Ascender + hhea->Descender)))
                     : 0;
        }
        m.strikethroughPosition = os2->yStrikeoutPosition;
        m.strikethroughThickness = static_cast<uint16_t>(os2->yStrikeoutSize);
        // Cap and x height exist from OS/2 version 2 on; older tables give 0.
        m.capHeight = static_cast<uint16_t>(os2->version >= 2 ? os2->sCapHeight : 0);
        m.xHeight = static_cast<uint16_t>(os2->version >= 2 ? os2->sxHeight : 0);
    } else {
        m.ascent = static_cast<uint16_t>(face->ascender);
        m.descent = static_cast<uint16_t>(-face->descender);
        // Example: height 1200, ascender 900 and descender -250 give a gap of 50.
        m.lineGap = static_cast<int16_t>(face->height - face->ascender + face->descender);
    }
    // Example: 1000 units per em gives thickness 50 and position 300; max keeps the thickness at
    // least 1 for very small ems.
    if (m.strikethroughThickness == 0) {
        m.strikethroughThickness = static_cast<uint16_t>(std::max<int>(1, face->units_per_EM / 20));
        m.strikethroughPosition = static_cast<int16_t>(face->units_per_EM * 3 / 10);
    }
    m.underlinePosition = face->underline_position;
    m.underlineThickness = static_cast<uint16_t>(face->underline_thickness);
    return result;
}

FontFace::~FontFace() {
    if (font_)
        hb_font_destroy(font_);
    if (face_) {
        std::lock_guard lock(libraryMutex);
        FT_Done_Face(face_);
    }
}

uint16_t FontFace::glyphCount() const {
    return static_cast<uint16_t>(face_->num_glyphs);
}

uint16_t FontFace::glyphIndex(uint32_t codePoint) const {
    hb_codepoint_t glyph = 0;
    // Character map only, no shaping; 0, the .notdef glyph, when the code point is unmapped.
    if (!hb_font_get_nominal_glyph(font_, codePoint, &glyph))
        return 0;
    return static_cast<uint16_t>(glyph);
}

uint16_t FontFace::verticalGlyphIndex(uint32_t codePoint) const {
    hb_buffer_t* buffer = hb_buffer_create();
    // Shapes the single code point top-to-bottom with vert and vrt2 on, so a vertical alternate
    // replaces the nominal glyph where the font has one; the first output glyph is taken, the
    // nominal one only when shaping yields none.
    hb_buffer_add_codepoints(buffer, &codePoint, 1, 0, 1);
    hb_buffer_set_direction(buffer, HB_DIRECTION_TTB);
    hb_buffer_guess_segment_properties(buffer);
    hb_feature_t features[2];
    hb_feature_from_string("vert", -1, &features[0]);
    hb_feature_from_string("vrt2", -1, &features[1]);
    hb_shape(font_, buffer, features, 2);
    unsigned count = 0;
    hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    uint16_t glyph = count > 0 ? static_cast<uint16_t>(info[0].codepoint) : glyphIndex(codePoint);
    hb_buffer_destroy(buffer);
    return glyph;
}

GlyphMetrics FontFace::designGlyphMetrics(uint16_t glyph) const {
    GlyphMetrics g;
    // Unscaled and unhinted, so all values are design units; a failed load returns default
    // GlyphMetrics.
    if (FT_Load_Glyph(face_, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
        return g;
    const FT_Glyph_Metrics& fm = face_->glyph->metrics;
    FT_BBox box{};
    if (face_->glyph->format == FT_GLYPH_FORMAT_OUTLINE)
        FT_Outline_Get_CBox(&face_->glyph->outline, &box);
    bool empty = box.xMin == 0 && box.xMax == 0 && box.yMin == 0 && box.yMax == 0;
    g.advanceWidth = static_cast<uint32_t>(fm.horiAdvance);
    g.leftSideBearing = empty ? 0 : static_cast<int32_t>(box.xMin);
    g.rightSideBearing =
        empty ? static_cast<int32_t>(fm.horiAdvance) : static_cast<int32_t>(fm.horiAdvance - box.xMax);
    hb_position_t originX = 0, originY = 0;
    hb_font_get_glyph_v_origin(font_, glyph, &originX, &originY);
    g.verticalOriginY = originY;
    // HarfBuzz gives top-to-bottom advances as negative numbers, hence the negation.
    g.advanceHeight = static_cast<uint32_t>(-hb_font_get_glyph_v_advance(font_, glyph));
    // Example: origin y 880, box from -100 to 800 and advance 1000 give top 80 and bottom 1000 -
    // 980 = 20.
    g.topSideBearing = empty ? 0 : static_cast<int32_t>(originY - box.yMax);
    g.bottomSideBearing =
        empty ? static_cast<int32_t>(g.advanceHeight)
              : static_cast<int32_t>(static_cast<int32_t>(g.advanceHeight) - (originY - box.yMin));
    return g;
}

QPainterPath FontFace::glyphOutline(uint16_t glyph, float emSize) const {
    QPainterPath path;
    // Nonzero winding, so overlapping contours of one glyph fill instead of cancelling.
    path.setFillRule(Qt::WindingFill);
    if (FT_Load_Glyph(face_, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
        face_->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return path;
    // Example: emSize 16 at 2048 units per em gives scale 0.0078125, so point (1024, 1536) lands
    // at (8, -12), y negated for y-down drawing.
    OutlineWriter writer{&path, static_cast<double>(emSize) / face_->units_per_EM};
    // Shift and delta 0 pass coordinates through unchanged.
    FT_Outline_Funcs funcs{moveTo, lineTo, conicTo, cubicTo, 0, 0};
    FT_Outline_Decompose(&face_->glyph->outline, &funcs, &writer);
    // moveTo only closes the contour before it, so the last one is closed here.
    if (writer.open)
        path.closeSubpath();
    return path;
}

std::vector<ColorGlyphRun> FontFace::colorGlyph(uint16_t glyph, float emSize) const {
    std::vector<ColorGlyphRun> runs;
    hb_face_t* face = hb_font_get_face(font_);
    // COLR layers come first: each layer is a glyph with a palette colour, drawn in order.
    if (hb_ot_color_has_layers(face)) {
        // The first call only counts the layers; the second fills them.
        unsigned count = hb_ot_color_glyph_get_layers(face, glyph, 0, nullptr, nullptr);
        if (count > 0) {
            std::vector<hb_ot_color_layer_t> layers(count);
            hb_ot_color_glyph_get_layers(face, glyph, 0, &count, layers.data());
            unsigned colours = hb_ot_color_palette_get_colors(face, 0, 0, nullptr, nullptr);
            std::vector<hb_color_t> palette(colours);
            if (colours)
                hb_ot_color_palette_get_colors(face, 0, 0, &colours, palette.data());
            for (const auto& layer : layers) {
                ColorGlyphRun run;
                run.glyphIndex = static_cast<uint16_t>(layer.glyph);
                // Index 0xFFFF stands for the text colour; an index past the end of palette 0 is
                // drawn the same way.
                if (layer.color_index == 0xFFFF || layer.color_index >= palette.size()) {
                    run.useTextColor = true;
                } else {
                    hb_color_t c = palette[layer.color_index];
                    run.color = {hb_color_get_red(c) / 255.0f, hb_color_get_green(c) / 255.0f,
                                 hb_color_get_blue(c) / 255.0f, hb_color_get_alpha(c) / 255.0f};
                }
                runs.push_back(std::move(run));
            }
            return runs;
        }
    }
    if (hb_ot_color_has_png(face)) {
        hb_font_t* sized = hb_font_create_sub_font(font_);
        // The bitmap is requested at emSize rounded to whole pixels, at least 1.
        int pixels = std::max(1, static_cast<int>(emSize + 0.5f));
        hb_font_set_ppem(sized, pixels, pixels);
        hb_blob_t* blob = hb_ot_color_glyph_reference_png(sized, glyph);
        unsigned length = 0;
        const char* data = hb_blob_get_data(blob, &length);
        if (length > 0) {
            QImage image =
                QImage::fromData(reinterpret_cast<const uchar*>(data), static_cast<int>(length), "PNG");
            hb_glyph_extents_t extents{};
            // Extents come from the unscaled font in design units; y bearing points up and height
            // is negative, so both are negated for a y-down box.
            if (!image.isNull() && hb_font_get_glyph_extents(font_, glyph, &extents)) {
                double scale = static_cast<double>(emSize) / face_->units_per_EM;
                ColorGlyphRun run;
                run.kind = ColorGlyphRun::Kind::Image;
                run.glyphIndex = glyph;
                run.image = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
                run.imageBox = QRectF(extents.x_bearing * scale, -extents.y_bearing * scale,
                                      extents.width * scale, -extents.height * scale);
                runs.push_back(std::move(run));
            }
        }
        // Blob and sub-font are freed even when no image came out; an empty result means no colour
        // form was found for the glyph.
        hb_blob_destroy(blob);
        hb_font_destroy(sized);
    }
    return runs;
}

} // namespace Platform
