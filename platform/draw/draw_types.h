#pragma once
// Plain value types of the 2-D drawing layer: colours (straight alpha, 0..1 floats), points, sizes,
// rectangles given by their four edges.

#include <QColor>
#include <QPointF>
#include <QRectF>

namespace Platform {

struct ColorF {
    float r = 0, g = 0, b = 0, a = 0;
};

struct PointF {
    float x = 0, y = 0;
};

struct SizeF {
    float width = 0, height = 0;
};

struct RectF {
    float left = 0, top = 0, right = 0, bottom = 0;
};

// Straight-alpha colour for QPainter; components are clamped to 0..1.
QColor toQColor(const ColorF& color);
inline QPointF toQPoint(const PointF& p) {
    return QPointF(p.x, p.y);
}
inline QRectF toQRect(const RectF& r) {
    return QRectF(QPointF(r.left, r.top), QPointF(r.right, r.bottom));
}

} // namespace Platform
