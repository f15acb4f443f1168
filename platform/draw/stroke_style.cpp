/*
 * Maps a stroke style's caps, join, miter limit and dash pattern onto a QPen. create copies the
 * properties and keeps the dash list only for the custom style. apply then overwrites the pen's
 * cap, join, limit and dash settings, and applyDefault resets the same fields to flat, miter with
 * limit 10, solid.
 */
#include "platform/draw/stroke_style.h"

namespace Platform {

StrokeStyle* StrokeStyle::create(const Properties& properties, const std::vector<float>& dashes) {
    auto* style = new StrokeStyle;
    style->properties_ = properties;
    if (properties.dashStyle == Dash::Custom)
        style->dashes_ = dashes;
    return style;
}

void StrokeStyle::applyDefault(QPen& pen) {
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setMiterLimit(10.0);
    pen.setStyle(Qt::SolidLine);
}

void StrokeStyle::apply(QPen& pen) const {
    // QPainter has one cap for a whole stroke; the start cap stands for all three.
    switch (properties_.startCap) {
    case Cap::Flat:
        pen.setCapStyle(Qt::FlatCap);
        break;
    case Cap::Square:
        pen.setCapStyle(Qt::SquareCap);
        break;
    case Cap::Round:
    // QPainter has no triangle cap, so the nearest round cap stands in for it.
    case Cap::Triangle:
        pen.setCapStyle(Qt::RoundCap);
        break;
    }
    switch (properties_.lineJoin) {
    case Join::Miter:
        pen.setJoinStyle(Qt::MiterJoin);
        break; // clipped at the limit
    case Join::Bevel:
        pen.setJoinStyle(Qt::BevelJoin);
        break;
    case Join::Round:
        pen.setJoinStyle(Qt::RoundJoin);
        break;
    case Join::MiterOrBevel:
        pen.setJoinStyle(Qt::SvgMiterJoin);
        break; // bevelled beyond it
    }
    pen.setMiterLimit(properties_.miterLimit);
    // Preset patterns are in stroke widths, as QPen reads its dash pattern. Dash, for example,
    // draws 2 widths on and leaves 2 off.
    QList<qreal> pattern;
    switch (properties_.dashStyle) {
    case Dash::Solid:
        pen.setStyle(Qt::SolidLine);
        return;
    case Dash::Dash:
        pattern = {2, 2};
        break;
    case Dash::Dot:
        pattern = {0, 2};
        break;
    case Dash::DashDot:
        pattern = {2, 2, 0, 2};
        break;
    case Dash::DashDotDot:
        pattern = {2, 2, 0, 2, 0, 2};
        break;
    case Dash::Custom:
        for (float d : dashes_)
            pattern.push_back(d);
        // QPen needs dash and gap pairs, so an odd list repeats its last entry: {3, 1, 2} becomes
        // {3, 1, 2, 2}.
        if (pattern.size() % 2)
            pattern.push_back(pattern.back());
        break;
    }
    // Only a custom style with an empty dash list arrives here empty, and it draws solid.
    if (pattern.isEmpty()) {
        pen.setStyle(Qt::SolidLine);
        return;
    }
    // A zero-length dot is drawn by its caps only; QPainter needs a tiny positive length.
    for (auto& d : pattern)
        if (d <= 0)
            d = 0.001;
    pen.setDashPattern(pattern);
    // The offset is in stroke widths as well, like the pattern.
    pen.setDashOffset(properties_.dashOffset);
}

} // namespace Platform
