/*
 * Turns the layer's brushes into QBrush values: a solid brush holds one colour in both slots, a
 * gradient two, and toQBrush fades the colours by the brush opacity and builds a padded linear
 * gradient between the set end points.
 */
#include "platform/draw/brush.h"

#include <QLinearGradient>
#include <algorithm>

namespace Platform {

QColor toQColor(const ColorF& c) {
    // Out-of-range components are pinned, so a red of 1.3 paints as 1.0 and a negative alpha as
    // fully transparent.
    auto clamp = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
    return QColor::fromRgbF(clamp(c.r), clamp(c.g), clamp(c.b), clamp(c.a));
}

Brush* Brush::createSolid(const ColorF& color) {
    auto* brush = new Brush;
    brush->color0_ = color;
    brush->color1_ = color;
    return brush;
}

Brush* Brush::createLinearGradient(const ColorF& color0, const ColorF& color1) {
    auto* brush = new Brush;
    brush->kind_ = Kind::LinearGradient;
    brush->color0_ = color0;
    brush->color1_ = color1;
    return brush;
}

QBrush Brush::toQBrush() const {
    auto faded = [this](ColorF c) {
        c.a *= opacity_;
        return toQColor(c);
    };
    if (kind_ == Kind::Solid)
        return QBrush(faded(color0_));
    // Coincident end points, including the default (0, 0) to (0, 0) before any are set, paint
    // colour 1 alone.
    if (start_.x == end_.x && start_.y == end_.y)
        return QBrush(faded(color1_));
    QLinearGradient gradient(toQPoint(start_), toQPoint(end_));
    gradient.setSpread(QGradient::PadSpread);
    gradient.setColorAt(0.0, faded(color0_));
    gradient.setColorAt(1.0, faded(color1_));
    return QBrush(gradient);
}

} // namespace Platform
