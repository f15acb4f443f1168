/*
 * Builds a QPainterPath from figures written through a sink. beginFigure moves to a start point,
 * and each add call appends a line, a quadratic or cubic Bezier or an elliptic arc, updating
 * current_ to the segment's end so that the next arc knows where it starts. endFigure may close
 * the subpath. close() ends the writing only when no figure is open. The factory copies come back
 * already closed. appendArc turns an end-point arc into cubic segments of at most a quarter turn
 * each, drawn around a computed centre.
 */
#include "platform/draw/path_geometry.h"

#include <cmath>

namespace Platform {

PathGeometry* PathGeometry::create() {
    return new PathGeometry;
}

PathGeometry* PathGeometry::createTranslated(const PathGeometry& source, float dx, float dy) {
    auto* geometry = new PathGeometry;
    geometry->path_ = source.path_.translated(dx, dy);
    // A copy needs no further writing, so it starts closed, and close() on it returns false.
    geometry->closed_ = true;
    return geometry;
}

PathGeometry* PathGeometry::fromPath(const QPainterPath& path) {
    auto* geometry = new PathGeometry;
    geometry->path_ = path;
    geometry->closed_ = true;
    return geometry;
}

void PathGeometry::setFillMode(FillMode mode) {
    // Any mode other than Winding maps to odd-even, which matches the alternate default an
    // untouched path already has.
    path_.setFillRule(mode == FillMode::Winding ? Qt::WindingFill : Qt::OddEvenFill);
}

void PathGeometry::beginFigure(PointF start) {
    path_.moveTo(toQPoint(start));
    current_ = start;
    inFigure_ = true;
}

void PathGeometry::addLine(PointF point) {
    path_.lineTo(toQPoint(point));
    current_ = point;
}

void PathGeometry::addArc(const ArcSegment& arc) {
    // The arc starts from current_ rather than from the path's own position, so every sink call
    // must keep current_ at its segment's end point.
    appendArc(path_, toQPoint(current_), arc);
    current_ = arc.point;
}

void PathGeometry::addQuadraticBezier(PointF control, PointF end) {
    path_.quadTo(toQPoint(control), toQPoint(end));
    current_ = end;
}

void PathGeometry::addBezier(PointF control1, PointF control2, PointF end) {
    path_.cubicTo(toQPoint(control1), toQPoint(control2), toQPoint(end));
    current_ = end;
}

void PathGeometry::endFigure(bool closed) {
    if (closed)
        path_.closeSubpath();
    inFigure_ = false;
}

bool PathGeometry::close() {
    // Refused in two cases: a second close, or a close while a figure is still between beginFigure
    // and endFigure.
    if (closed_ || inFigure_)
        return false;
    closed_ = true;
    return true;
}

void appendArc(QPainterPath& path, QPointF from, const ArcSegment& arc) {
    const double x1 = from.x(), y1 = from.y();
    const double x2 = arc.point.x, y2 = arc.point.y;
    double rx = std::fabs(arc.size.width), ry = std::fabs(arc.size.height);
    // An arc whose end point equals its start point draws nothing at all, not even a line.
    if (x1 == x2 && y1 == y2)
        return;
    if (rx == 0 || ry == 0) {
        path.lineTo(x2, y2);
        return;
    }
    const double phi = arc.rotationAngle * M_PI / 180.0;
    const double cosPhi = std::cos(phi), sinPhi = std::sin(phi);
    // End-point to centre parameterisation.
    const double dx = (x1 - x2) / 2, dy = (y1 - y2) / 2;
    // Rotates the half-chord by -phi, so (x1p, y1p) is the start point relative to the chord's
    // midpoint, in the ellipse's own axes.
    const double x1p = cosPhi * dx + sinPhi * dy;
    const double y1p = -sinPhi * dx + cosPhi * dy;
    const double lambda = (x1p * x1p) / (rx * rx) + (y1p * y1p) / (ry * ry);
    // lambda > 1 means the radii are too small to span the chord, and scaling them by sqrt(lambda)
    // brings lambda to exactly 1. Example: radii 1 and 1 from (0,0) to (4,0) give x1p = -2 and
    // lambda 4, so the radii become 2 and the centre lands on the midpoint (2,0).
    if (lambda > 1) {
        const double s = std::sqrt(lambda);
        rx *= s;
        ry *= s;
    }
    double num = rx * rx * ry * ry - rx * rx * y1p * y1p - ry * ry * x1p * x1p;
    double den = rx * rx * y1p * y1p + ry * ry * x1p * x1p;
    // After the scaling above, num is zero in exact arithmetic; rounding can push it slightly
    // negative, hence the clamp at 0.
    double coef = den == 0 ? 0 : std::sqrt(std::max(0.0, num / den));
    // Two centres fit the chord. Equal large and clockwise flags take the negative root, unequal
    // flags take the positive one.
    if (arc.large == arc.clockwise)
        coef = -coef;
    const double cxp = coef * rx * y1p / ry;
    const double cyp = -coef * ry * x1p / rx;
    const double cx = cosPhi * cxp - sinPhi * cyp + (x1 + x2) / 2;
    const double cy = sinPhi * cxp + cosPhi * cyp + (y1 + y2) / 2;
    auto angle = [](double ux, double uy, double vx, double vy) {
        return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    };
    const double theta1 = angle(1, 0, (x1p - cxp) / rx, (y1p - cyp) / ry);
    // theta1 is the start angle on the unit circle. delta is the signed sweep from the start to
    // the end point, which sits at (-x1p, -y1p) relative to the midpoint.
    double delta = angle((x1p - cxp) / rx, (y1p - cyp) / ry, (-x1p - cxp) / rx, (-y1p - cyp) / ry);
    // Shifts delta by a full turn where its sign disagrees with the requested direction. A
    // clockwise arc in y-down coordinates sweeps positive angles.
    if (arc.clockwise && delta < 0)
        delta += 2 * M_PI;
    else if (!arc.clockwise && delta > 0)
        delta -= 2 * M_PI;
    // Cubic segments of at most a quarter turn each.
    const int segments = std::max(1, static_cast<int>(std::ceil(std::fabs(delta) / (M_PI / 2) - 1e-9)));
    // Example: a sweep of 3π/2 gives 3 segments of π/2 each. The 1e-9 above stops an exact quarter
    // turn from rounding up to 2 segments.
    const double step = delta / segments;
    // This is the handle length of a cubic approximating a circular arc of angle step on the unit
    // circle, about 0.5523 for a quarter turn.
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    // Points on the unit circle mapped onto the rotated ellipse.
    auto map = [&](double ux, double uy) {
        double ex = rx * ux, ey = ry * uy;
        return QPointF(cosPhi * ex - sinPhi * ey + cx, sinPhi * ex + cosPhi * ey + cy);
    };
    double t = theta1;
    for (int i = 0; i < segments; ++i) {
        const double t2 = t + step;
        const double c1x = std::cos(t) - k * std::sin(t), c1y = std::sin(t) + k * std::cos(t);
        const double c2x = std::cos(t2) + k * std::sin(t2), c2y = std::sin(t2) - k * std::cos(t2);
        // The last segment ends exactly on the requested point rather than on the mapped angle, so
        // rounding leaves no gap before the next segment.
        QPointF end = i + 1 == segments ? QPointF(x2, y2) : map(std::cos(t2), std::sin(t2));
        path.cubicTo(map(c1x, c1y), map(c2x, c2y), end);
        t = t2;
    }
}

} // namespace Platform
