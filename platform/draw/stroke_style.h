#pragma once
// Stroke styles: caps, line join, miter limit and dash pattern of outlines. Dash lengths are in
// multiples of the stroke width.

#include "platform/draw/draw_object.h"

#include <QPen>
#include <vector>

namespace Platform {

class StrokeStyle : public DrawObject {
public:
    enum class Cap { Flat, Square, Round, Triangle };
    enum class Join { Miter, Bevel, Round, MiterOrBevel };
    enum class Dash { Solid, Dash, Dot, DashDot, DashDotDot, Custom };

    struct Properties {
        Cap startCap = Cap::Flat, endCap = Cap::Flat, dashCap = Cap::Flat;
        Join lineJoin = Join::Miter;
        float miterLimit = 10.0f;
        Dash dashStyle = Dash::Solid;
        float dashOffset = 0.0f;
    };

    // dashes is read only for the custom dash style.
    static StrokeStyle* create(const Properties& properties, const std::vector<float>& dashes = {});

    const Properties& properties() const { return properties_; }
    const std::vector<float>& dashes() const { return dashes_; }

    // Applies caps, join and dashes to a pen (the pen's width and brush are the caller's).
    void apply(QPen& pen) const;
    // A pen for a stroke without a style: flat caps, miter join with limit 10, solid.
    static void applyDefault(QPen& pen);

private:
    StrokeStyle() = default;
    Properties properties_;
    std::vector<float> dashes_;
};

} // namespace Platform
