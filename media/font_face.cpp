#include "media/font_face.h"

#include "core/exception.h"
#include "media/direct2d_service.h"

#include <algorithm>
#include <vector>

namespace Resource {

namespace {

// The faces this thread opened last, most recent at the back. A text is laid out by a new drawing
// each frame; opening its font file (a large collection's tables, read by FreeType and HarfBuzz)
// cost more than drawing its glyphs, so the file stays open for the next drawing on the thread.
constexpr size_t KeptFaces = 8;

Platform::Ref<Platform::FontFace> threadFace(const Platform::Font& font) {
    thread_local std::vector<Platform::Ref<Platform::FontFace>> kept;
    const auto& description = font.description();
    for (auto it = kept.begin(); it != kept.end(); ++it) {
        if ((*it)->file() == description.file && (*it)->index() == description.index) {
            Platform::Ref<Platform::FontFace> face = *it;
            kept.erase(it);
            kept.push_back(face);
            return face;
        }
    }
    Platform::Ref<Platform::FontFace> face(font.createFontFace());
    if (!face)
        return face;
    if (kept.size() >= KeptFaces)
        kept.erase(kept.begin());
    kept.push_back(face);
    return face;
}

} // namespace

Platform::Ref<Platform::FontFace> FontFace::faceOf(const std::wstring& family, bool bold, bool italic) {
    auto key = std::make_tuple(family, bold, italic);
    if (auto kept = requests_.find(key); kept != requests_.end())
        return kept->second;
    Platform::Ref<Platform::Font> font(Media::Direct2DService::Get().getFont(family, bold, italic));
    const auto& description = font->description();
    Platform::Ref<Platform::FontFace> found;
    for (const auto& known : faces_) {
        if (known->file() == description.file && known->index() == description.index) {
            found = known;
            break;
        }
    }
    if (!found) {
        found = threadFace(*font);
        if (!found)
            throw System::makeHresultException("font->CreateFontFace", "Resource::FontFace::setFont",
                                               System::Hresult::Fail);
        faces_.push_back(found);
    }
    requests_.emplace(std::move(key), found);
    return found;
}

void FontFace::setFont(const std::wstring& family, float newSize, bool bold, bool italic, bool strikethrough,
                       bool isVertical) {
    // Tags switch fonts often back and forth: each request is answered once.
    face = faceOf(family, bold, italic);
    size = newSize;
    vertical = isVertical ? 1 : 0;
    const Platform::FontMetrics& m = face->metrics();
    scale = size / m.designUnitsPerEm;
    if (vertical) {
        lineAdvance = size;
        baseline = size * 0.5f;
    } else {
        baseline = m.ascent * scale;
        lineAdvance = (m.ascent + m.lineGap + m.descent) * scale;
    }
    strikethroughPosition = m.strikethroughPosition * scale;
    strikethroughThickness = strikethrough ? m.strikethroughThickness * scale : 0.0f;
}

void FontGlyph::applyMetrics(const FontFace& face, bool overhangs) {
    designMetrics = face.face->designGlyphMetrics(glyphIndex);
    const auto& d = designMetrics;
    advance = d.advanceWidth * face.scale;
    advanceHeight = d.advanceHeight * face.scale;
    leftBearing = d.leftSideBearing * face.scale;
    rightBearing = d.rightSideBearing * face.scale;
    topBearing = d.topSideBearing * face.scale;
    bottomBearing = d.bottomSideBearing * face.scale;
    if (overhangs) {
        leftOverhang = std::max(-leftBearing, 0.0f);
        rightOverhang = std::max(-rightBearing, 0.0f);
        topOverhang = std::max(-topBearing, 0.0f);
        bottomOverhang = std::max(-bottomBearing, 0.0f);
    }
}

void FontGlyph::setGlyph(uint32_t cp, const FontFace& face) {
    codePoint = cp;
    glyphIndex = face.face->glyphIndex(cp);
    applyMetrics(face, true);
    offsetX = 0;
    offsetY = 0;
}

void FontGlyph::setGlyphVertical(uint32_t cp, const FontFace& face) {
    codePoint = cp;
    glyphIndex = face.face->verticalGlyphIndex(cp);
    // Vertical glyphs get their overhangs too, so split cells hold their ink in both orientations.
    applyMetrics(face, true);
    offsetX = -advance * 0.5f - face.baseline;
    offsetY = designMetrics.verticalOriginY * face.scale;
}

} // namespace Resource
