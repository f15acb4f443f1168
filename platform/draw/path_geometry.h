#pragma once
// Path geometry: figures of lines, elliptic arcs and Bezier curves, written once through a sink and
// read-only afterwards (then safe to share between threads). The fill mode is alternate (even-odd)
// unless set to winding before the sink is closed.

#include "platform/draw/draw_object.h"
#include "platform/draw/draw_types.h"

#include <QPainterPath>

namespace Platform {

struct ArcSegment {
    PointF point;            // end point
    SizeF size;              // radii; enlarged as needed so that the arc reaches its end point
    float rotationAngle = 0; // degrees
    bool clockwise = true;   // in y-down coordinates
    bool large = false;
};

class PathGeometry : public DrawObject {
public:
    enum class FillMode { Alternate, Winding };

    static PathGeometry* create();
    // A copy moved by (dx, dy).
    static PathGeometry* createTranslated(const PathGeometry& source, float dx, float dy);
    static PathGeometry* fromPath(const QPainterPath& path);

    // Sink operations, valid until close(). A figure begins at a point and ends open or closed.
    void setFillMode(FillMode mode);
    void beginFigure(PointF start);
    void addLine(PointF point);
    void addArc(const ArcSegment& arc);
    void addQuadraticBezier(PointF control, PointF end);
    void addBezier(PointF control1, PointF control2, PointF end);
    void endFigure(bool closed);
    // Ends the writing; false when a figure was left open or the sink was closed before.
    bool close();
    bool isClosed() const { return closed_; }

    const QPainterPath& path() const { return path_; }

private:
    PathGeometry() = default;
    QPainterPath path_;
    PointF current_;
    bool inFigure_ = false;
    bool closed_ = false;
};

// Appends an elliptic arc from the path's current point as cubic Beziers, with SVG's end-point rules
// (zero radii give a line; radii too small for the chord are scaled up).
void appendArc(QPainterPath& path, QPointF from, const ArcSegment& arc);

} // namespace Platform
