#pragma once
// Brushes: a solid colour, or a linear gradient between two colours whose end points the user sets
// before drawing. Colours are straight alpha; the brush's opacity multiplies them when painted.

#include "platform/draw/draw_object.h"
#include "platform/draw/draw_types.h"

#include <QBrush>

namespace Platform {

class Brush : public DrawObject {
public:
    enum class Kind { Solid, LinearGradient };

    static Brush* createSolid(const ColorF& color);
    // Stops: colour 0 at position 0, colour 1 at position 1, clamped beyond both ends. Start and end
    // points are (0, 0) until set.
    static Brush* createLinearGradient(const ColorF& color0, const ColorF& color1);

    Kind kind() const { return kind_; }
    const ColorF& color() const { return color0_; }
    void setColor(const ColorF& color) { color0_ = color; }
    const ColorF& stopColor(int index) const { return index == 0 ? color0_ : color1_; }
    PointF startPoint() const { return start_; }
    PointF endPoint() const { return end_; }
    void setStartPoint(PointF p) { start_ = p; }
    void setEndPoint(PointF p) { end_ = p; }
    float opacity() const { return opacity_; }
    void setOpacity(float opacity) { opacity_ = opacity; }

    // The brush for QPainter in target coordinates. A gradient whose end points coincide paints its
    // last stop colour, as an empty gradient axis has no interior.
    QBrush toQBrush() const;

private:
    Brush() = default;
    Kind kind_ = Kind::Solid;
    ColorF color0_, color1_;
    PointF start_, end_;
    float opacity_ = 1.0f;
};

} // namespace Platform
