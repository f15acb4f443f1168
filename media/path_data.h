#pragma once
// Figure outlines stored as path commands in their own coordinate box and turned into a path
// geometry of any size on demand. Read-only after construction; any thread may create geometries.

#include "platform/draw/path_geometry.h"

#include <array>
#include <memory>
#include <vector>

// Qt defines emit as an empty macro, which would swallow the method name below; files that include
// this header write Q_EMIT for signals.
#ifdef emit
#undef emit
#endif

namespace Resource {

struct PathEmitContext {
    Platform::PathGeometry* sink;
    double offsetX, offsetY, scaleX, scaleY;
    Platform::PointF map(float x, float y) const {
        return {static_cast<float>(x * scaleX + offsetX), static_cast<float>(y * scaleY + offsetY)};
    }
};

class PathCommand {
public:
    virtual ~PathCommand() = default;
    virtual void emit(PathEmitContext& context) const = 0;
};

class PathCommandMoveTo : public PathCommand {
public:
    PathCommandMoveTo(float x, float y) : x(x), y(y) {}
    void emit(PathEmitContext& context) const override;
    float x, y;
};

class PathCommandLineTo : public PathCommand {
public:
    PathCommandLineTo(float x, float y) : x(x), y(y) {}
    void emit(PathEmitContext& context) const override;
    float x, y;
};

class PathCommandArcTo : public PathCommand {
public:
    PathCommandArcTo(float x, float y, float radiusX, float radiusY, float rotation, bool largeArc)
        : x(x), y(y), radiusX(radiusX), radiusY(radiusY), rotation(rotation), largeArc(largeArc) {}
    void emit(PathEmitContext& context) const override;
    float x, y, radiusX, radiusY, rotation;
    bool largeArc;
    bool clockwise = true;
};

class PathCommandBezier2To : public PathCommand {
public:
    PathCommandBezier2To(float x, float y, float controlX, float controlY)
        : x(x), y(y), controlX(controlX), controlY(controlY) {}
    void emit(PathEmitContext& context) const override;
    float x, y, controlX, controlY;
};

class PathCommandClosePath : public PathCommand {
public:
    void emit(PathEmitContext& context) const override;
};

class PathData {
public:
    PathData(float left, float top, float width, float height, float innerRatio)
        : left(left), top(top), width(width), height(height), innerRatio(innerRatio) {}
    PathData(PathData&&) = default;

    PathData& moveTo(float x, float y);
    PathData& lineTo(float x, float y);
    PathData& arcTo(float radiusX, float radiusY, float rotation, bool largeArc, float x, float y);
    PathData& bezier2To(float controlX, float controlY, float x, float y);
    PathData& closePath();

    // The outline with its box mapped onto the rectangle at (x, y); the caller owns the reference.
    Platform::PathGeometry* createPathGeometry(float x, float y, float width, float height) const;

    float left, top, width, height;
    float innerRatio;
    std::vector<std::unique_ptr<PathCommand>> commands;
};

// The eight built-in outlines: circle, square, triangle, pentagon, hexagon, star, heart, diamond.
enum BuiltinPath {
    PathCircle,
    PathSquare,
    PathTriangle,
    PathPentagon,
    PathHexagon,
    PathStar,
    PathHeart,
    PathDiamond
};
std::vector<PathData> createBuiltinPaths();

} // namespace Resource
