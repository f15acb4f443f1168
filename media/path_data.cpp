/*
 * Records a path as a list of command objects in its own coordinate box, then replays them into a
 * platform path geometry scaled to a target rectangle. Each builder method appends one command and
 * returns the path for chaining. createPathGeometry lets each command emit into the geometry sink
 * through a shared context that maps points. createBuiltinPaths builds the fixed shape set in this
 * order: circle, square, triangle, pentagon, hexagon, star, heart and diamond.
 */
#include "media/path_data.h"

#include "core/exception.h"

#include <cmath>

namespace Resource {

// Opens a figure at the mapped point; the following commands add to it.
void PathCommandMoveTo::emit(PathEmitContext& c) const {
    c.sink->beginFigure(c.map(x, y));
}
void PathCommandLineTo::emit(PathEmitContext& c) const {
    c.sink->addLine(c.map(x, y));
}

void PathCommandArcTo::emit(PathEmitContext& c) const {
    Platform::ArcSegment arc;
    arc.point = c.map(x, y);
    // The radii are scaled per axis like points, but the rotation angle is passed unchanged.
    arc.size = {static_cast<float>(radiusX * c.scaleX), static_cast<float>(radiusY * c.scaleY)};
    arc.rotationAngle = rotation;
    arc.clockwise = clockwise;
    arc.large = largeArc;
    c.sink->addArc(arc);
}

void PathCommandBezier2To::emit(PathEmitContext& c) const {
    c.sink->addQuadraticBezier(c.map(controlX, controlY), c.map(x, y));
}

// Closes the current figure; a later moveTo starts the next one.
void PathCommandClosePath::emit(PathEmitContext& c) const {
    c.sink->endFigure(true);
}

PathData& PathData::moveTo(float x, float y) {
    commands.push_back(std::make_unique<PathCommandMoveTo>(x, y));
    return *this;
}
PathData& PathData::lineTo(float x, float y) {
    commands.push_back(std::make_unique<PathCommandLineTo>(x, y));
    return *this;
}
PathData& PathData::arcTo(float radiusX, float radiusY, float rotation, bool largeArc, float x, float y) {
    commands.push_back(std::make_unique<PathCommandArcTo>(x, y, radiusX, radiusY, rotation, largeArc));
    return *this;
}
PathData& PathData::bezier2To(float controlX, float controlY, float x, float y) {
    commands.push_back(std::make_unique<PathCommandBezier2To>(x, y, controlX, controlY));
    return *this;
}
PathData& PathData::closePath() {
    commands.push_back(std::make_unique<PathCommandClosePath>());
    return *this;
}

Platform::PathGeometry* PathData::createPathGeometry(float x, float y, float w, float h) const {
    Platform::Ref<Platform::PathGeometry> geometry(Platform::PathGeometry::create());
    // The scale maps the path's width and height onto w and h; a width of 2 drawn at w = 100 gives
    // 50.
    PathEmitContext context{geometry.get(), 0, 0, static_cast<double>(w) / width,
                            static_cast<double>(h) / height};
    // Chosen so that offset + left × scale = x: with left -1, scale 50 and x = 10, offsetX is 60.
    context.offsetX = x - left * context.scaleX;
    context.offsetY = y - top * context.scaleY;
    for (const auto& command : commands)
        command->emit(context);
    // If close fails, this is reported as a draw wrong-state HRESULT.
    if (!geometry->close())
        throw System::makeHresultException("slink->Close", "Resource::PathData::createPathGeometry",
                                           System::Hresult::DrawWrongState);
    // detach hands the geometry to the caller instead of leaving it with the Ref.
    return geometry.detach();
}

namespace {

// The vertex at angle a (degrees) on radius r: (r sin a, -r cos a).
void polygon(PathData& path, std::initializer_list<double> angles) {
    // Angle 0 is the top point (0, -1), and angles grow clockwise in y-down coordinates: 0, 120
    // and 240 give (0, -1), (0.866, 0.5) and (-0.866, 0.5).
    bool first = true;
    for (double a : angles) {
        double rad = a * M_PI / 180.0;
        float x = static_cast<float>(std::sin(rad)), y = static_cast<float>(-std::cos(rad));
        if (first)
            path.moveTo(x, y);
        else
            path.lineTo(x, y);
        first = false;
    }
    path.closePath();
}

} // namespace

std::vector<PathData> createBuiltinPaths() {
    std::vector<PathData> paths;
    PathData circle(0, 0, 1, 1, 1);
    // Two large-arc halves of radius 0.5 go from the right edge to the left and back, because one
    // arc cannot end where it starts.
    circle.moveTo(1, 0.5f)
        .arcTo(0.5f, 0.5f, 0, true, 0, 0.5f)
        .arcTo(0.5f, 0.5f, 0, true, 1, 0.5f)
        .closePath();
    paths.push_back(std::move(circle));

    PathData square(0, 0, 1, 1, 1);
    square.moveTo(0, 0).lineTo(1, 0).lineTo(1, 1).lineTo(0, 1).closePath();
    paths.push_back(std::move(square));

    // The polygons lie on the unit circle, so their box spans -1..1 on both axes.
    PathData triangle(-1, -1, 2, 2, static_cast<float>(std::sin(30 * M_PI / 180)));
    polygon(triangle, {0, 120, 240});
    paths.push_back(std::move(triangle));

    PathData pentagon(-1, -1, 2, 2, static_cast<float>(std::sin(54 * M_PI / 180)));
    polygon(pentagon, {0, 72, 144, 216, 288});
    paths.push_back(std::move(pentagon));

    PathData hexagon(-1, -1, 2, 2, static_cast<float>(std::sin(60 * M_PI / 180)));
    polygon(hexagon, {0, 60, 120, 180, 240, 300});
    paths.push_back(std::move(hexagon));

    PathData star(-1, -1, 2, 2, static_cast<float>(std::sin(18 * M_PI / 180)));
    // k = cos 72° / cos 36°, about 0.382, is the inner radius that puts each inner vertex on the
    // straight line between two outer points.
    const double k = std::cos(72 * M_PI / 180) / std::cos(36 * M_PI / 180);
    for (int i = 0; i < 5; ++i) {
        double a = i * 72.0 * M_PI / 180;
        float ox = static_cast<float>(std::sin(a)), oy = static_cast<float>(-std::cos(a));
        if (i == 0)
            star.moveTo(0, -1);
        else
            star.lineTo(ox, oy);
        // (-k sin b, k cos b) with b = a + 216° equals the point at angle a + 36° on radius k,
        // halfway in angle between outer points i and i + 1.
        double b = a + 216 * M_PI / 180;
        star.lineTo(static_cast<float>(-k * std::sin(b)), static_cast<float>(k * std::cos(b)));
    }
    star.closePath();
    paths.push_back(std::move(star));

    // Two small arcs form the lobes, which meet at (0.5, 0.3), and two quadratic curves run down
    // to the tip at (0.5, 0.9) and back.
    PathData heart(0.09f, 0.09f, 0.82f, 0.82f, 0.6666f);
    heart.moveTo(0.1f, 0.35f)
        .arcTo(0.2f, 0.2f, 0, false, 0.5f, 0.3f)
        .arcTo(0.2f, 0.2f, 0, false, 0.9f, 0.35f)
        .bezier2To(0.9f, 0.5f, 0.5f, 0.9f)
        .bezier2To(0.1f, 0.5f, 0.1f, 0.35f)
        .closePath();
    paths.push_back(std::move(heart));

    PathData diamond(0, 0, 1, 1, 1);
    // The vertices sit at the midpoints of the unit box's edges.
    diamond.moveTo(0.5f, 0).lineTo(1, 0.5f).lineTo(0.5f, 1).lineTo(0, 0.5f).closePath();
    paths.push_back(std::move(diamond));
    return paths;
}

} // namespace Resource
