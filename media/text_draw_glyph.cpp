// Glyph drawing of TextDraw: outlines with edge and shadow, colour glyphs, the strikethrough line and
// the split-mode cells.

#include "media/text_draw.h"

#include "media/resource_buffer.h"
#include "media/text_resources.h"

#include <QPainter>

namespace Media {

void TextDraw::drawGlyph(float x, float y) {
    float ox = x + glyph_.offsetX;
    float oy = y + glyph_.offsetY;
    if (drawColorGlyph(ox, oy))
        return; // colour glyphs get no edge, shadow or strikethrough
    QPainterPath outline = face_.get()->glyphOutline(glyph_.glyphIndex, size_);
    if (shadowOffset_ > 0)
        target_->drawGeometry(outline, brush2_.get(), ox + shadowOffset_, oy + shadowOffset_, brush2_.get(),
                              edgeWidth_, edgeStyle_.get());
    // The fill covers the inner half of the edge, so the edge shows as an outline around the glyph.
    target_->drawGeometry(outline, brush1_.get(), ox, oy, shadowOffset_ > 0 ? brush1_.get() : brush2_.get(),
                          edgeWidth_, edgeStyle_.get());

    float t = face_.strikethroughThickness;
    if (t <= 0 || splitMode_)
        return;
    StrikeSegment segment;
    segment.thickness = t;
    if (!vertical_) {
        segment.fixed = oy - face_.strikethroughPosition;
        segment.start = ox;
        segment.end = ox + glyph_.advance;
    } else {
        segment.fixed = ox - glyph_.offsetX - lineAdvance_ * 0.5f;
        segment.start = oy - glyph_.offsetY;
        segment.end = segment.start + glyph_.advanceHeight;
    }
    if (strike_.pending && (strike_.fixed != segment.fixed || strike_.thickness != segment.thickness))
        flushStrikeLine();
    if (!strike_.pending) {
        strike_ = segment;
        strike_.pending = true;
    } else {
        strike_.start = std::min(strike_.start, segment.start);
        strike_.end = std::max(strike_.end, segment.end);
    }
}

bool TextDraw::drawColorGlyph(float x, float y) {
    std::vector<Platform::ColorGlyphRun> runs = face_.get()->colorGlyph(glyph_.glyphIndex, size_);
    if (runs.empty())
        return false;
    Platform::DrawTarget& target = target_->target();
    for (const auto& run : runs) {
        if (run.kind == Platform::ColorGlyphRun::Kind::Layer) {
            Platform::Ref<Platform::Brush> brush(
                Resource::ColorBrush::create(&target, run.useTextColor ? color1_ : run.color));
            target.fillPath(face_.get()->glyphOutline(run.glyphIndex, size_).translated(x, y), *brush);
        } else {
            QPainter& painter = target.painter();
            painter.drawImage(run.imageBox.translated(x, y), run.image);
        }
    }
    return true;
}

void TextDraw::flushStrikeLine() {
    if (!strike_.pending || !target_)
        return;
    const float e = edgeWidth_;
    const float t = strike_.thickness;
    Platform::PointF from, to;
    if (!vertical_) {
        float y = strike_.fixed + t * 0.5f;
        from = {strike_.start + e * 0.5f, y};
        to = {strike_.end - e * 0.5f, y};
    } else {
        from = {strike_.fixed, strike_.start + e * 0.5f};
        to = {strike_.fixed, strike_.end - e * 0.5f};
    }
    Platform::DrawTarget& target = target_->target();
    if (shadowOffset_ > 0)
        target.drawLine({from.x + shadowOffset_, from.y + shadowOffset_},
                        {to.x + shadowOffset_, to.y + shadowOffset_}, *brush2_, e + t, edgeStyle_.get());
    if (e > 0)
        target.drawLine(from, to, *brush2_, e + t, edgeStyle_.get());
    target.drawLine(from, to, *brush1_, t, edgeStyle_.get());
    strike_.pending = false;
}

void TextDraw::splitGlyphImages(
    const QImage& image, const std::function<void(QImage, int, float, float, float, float)>& callback) {
    for (const GlyphRecord& r : glyphRecords_) {
        if (r.cellX + r.cellWidth > image.width() || r.cellY + r.cellHeight > image.height())
            continue;
        callback(image.copy(r.cellX, r.cellY, r.cellWidth, r.cellHeight), r.glyphIndex, r.revealTime,
                 r.x + marginLeft_, r.y + marginTop_, r.z);
    }
}

void TextDraw::splitGlyphImages(ResourceBuffer& image, GlyphCallback callback) {
    for (const GlyphRecord& r : glyphRecords_) {
        auto cell = std::make_unique<ResourceBuffer>(static_cast<uint32_t>(r.cellWidth),
                                                     static_cast<uint32_t>(r.cellHeight), image.format);
        if (r.cellX + r.cellWidth > static_cast<int>(image.width) ||
            r.cellY + r.cellHeight > static_cast<int>(image.height))
            continue;
        cell->copyRegion(image, static_cast<uint32_t>(r.cellX), static_cast<uint32_t>(r.cellY),
                         static_cast<uint32_t>(r.cellWidth), static_cast<uint32_t>(r.cellHeight));
        callback(std::move(cell), r.glyphIndex, r.revealTime, r.x + marginLeft_, r.y + marginTop_, r.z);
    }
    callback = nullptr;
}

} // namespace Media
