// One-off generator of the 32 × 32 icon images in data/icons (<resource id>.png). Not part of the
// build; run it again only to change the pictures:
//   g++ -std=c++20 -fPIC make_icons.cpp -o /tmp/make_icons $(pkg-config --cflags --libs Qt6Gui) &&
//   QT_QPA_PLATFORM=offscreen /tmp/make_icons ../../data/icons [id ...]

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <cmath>
#include <functional>

namespace {

// The shared palette; Black also serves as the outline and keyhole colour.
const QColor White(240, 240, 240), Grey(130, 130, 130), Green(80, 200, 100), Black(20, 20, 20);

// A rounded body with a trapezoid lens on its right; callers pass the colour.
void camera(QPainter& p, QColor c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(3, 9, 18, 14), 3, 3);
    QPainterPath lens;
    lens.moveTo(21, 14);
    lens.lineTo(29, 10);
    lens.lineTo(29, 22);
    lens.lineTo(21, 18);
    lens.closeSubpath();
    p.drawPath(lens);
}

// A dark rounded tile with a white block arrow; the down arrow mirrors the up one in y, with its
// tip at 26 instead of 6.
void arrow(QPainter& p, bool up) {
    p.setPen(Qt::NoPen);
    p.setBrush(Black);
    p.drawRoundedRect(QRectF(2, 2, 28, 28), 4, 4);
    p.setBrush(White);
    QPainterPath path;
    if (up) {
        path.moveTo(16, 6); path.lineTo(26, 17); path.lineTo(20, 17); path.lineTo(20, 26);
        path.lineTo(12, 26); path.lineTo(12, 17); path.lineTo(6, 17);
    } else {
        path.moveTo(16, 26); path.lineTo(26, 15); path.lineTo(20, 15); path.lineTo(20, 6);
        path.lineTo(12, 6); path.lineTo(12, 15); path.lineTo(6, 15);
    }
    path.closeSubpath();
    p.drawPath(path);
}

// Qt arc angles are in sixteenths of a degree, so 30 * 16 starts at 30° and each arc spans 150°.
// That leaves two 30° gaps where the arrowheads are drawn.
void loop(QPainter& p) {
    p.setPen(QPen(White, 3, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(6, 6, 20, 20), 30 * 16, 150 * 16);
    p.drawArc(QRectF(6, 6, 20, 20), 210 * 16, 150 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(White);
    QPolygonF a{{3, 14}, {10, 14}, {6.5, 19}};
    QPolygonF b{{29, 18}, {22, 18}, {25.5, 13}};
    p.drawPolygon(a);
    p.drawPolygon(b);
}

// The arcs span -50° to +50°, so both sound waves open to the right of the cone.
void speaker(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(White);
    QPolygonF body{{4, 12}, {10, 12}, {17, 6}, {17, 26}, {10, 20}, {4, 20}};
    p.drawPolygon(body);
    p.setPen(QPen(White, 2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(13, 10, 10, 12), -50 * 16, 100 * 16);
    p.drawArc(QRectF(13, 6, 16, 20), -50 * 16, 100 * 16);
}

// The lens is 17 wide from x 4, so its centre is at 12.5; the plus is centred there with arms of 4
// either way.
void magnifier(QPainter& p, bool plus) {
    p.setPen(QPen(White, 3, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(4, 4, 17, 17));
    p.drawLine(QPointF(19, 19), QPointF(28, 28));
    if (plus) {
        p.setPen(QPen(White, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(12.5, 8.5), QPointF(12.5, 16.5));
        p.drawLine(QPointF(8.5, 12.5), QPointF(16.5, 12.5));
    }
}

// Closed, the shackle runs from x 10 to 22 into the body. Open, it moves right to x 21 to 31 and
// its right end stops at y 10, above the body.
void padlock(QPainter& p, QColor c, bool open) {
    p.setPen(QPen(c, 3, Qt::SolidLine, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    QPainterPath shackle;
    if (open) {
        shackle.moveTo(21, 14);
        shackle.lineTo(21, 9);
        shackle.arcTo(QRectF(21, 3, 10, 12), 180, -180);
        shackle.lineTo(31, 10);
    } else {
        shackle.moveTo(10, 14);
        shackle.lineTo(10, 10);
        shackle.arcTo(QRectF(10, 4, 12, 12), 180, -180);
        shackle.lineTo(22, 14);
    }
    p.drawPath(shackle);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(6, 14, 20, 15), 2, 2);
    p.setBrush(Black);
    p.drawEllipse(QRectF(14, 18, 4, 4));
    p.drawRect(QRectF(15, 21, 2, 4));
}

// frame adds a dotted square border around the blades.
void scissors(QPainter& p, QColor c, bool frame) {
    if (frame) {
        p.setPen(QPen(c, 1.5, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(2, 2, 28, 28));
    }
    p.setPen(QPen(c, 2.5, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(10, 7), QPointF(21, 22));
    p.drawLine(QPointF(22, 7), QPointF(11, 22));
    p.drawEllipse(QRectF(6, 21, 7, 7));
    p.drawEllipse(QRectF(19, 21, 7, 7));
}

// save and restore keep the -45° rotation around the centre from leaking into later drawing. The
// two links overlap between x -2 and 2 before rotating.
void chain(QPainter& p, QColor c) {
    p.setPen(QPen(c, 3));
    p.setBrush(Qt::NoBrush);
    p.save();
    p.translate(16, 16);
    p.rotate(-45);
    p.drawRoundedRect(QRectF(-13, -5, 15, 10), 5, 5);
    p.drawRoundedRect(QRectF(-2, -5, 15, 10), 5, 5);
    p.restore();
}

void film(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(White);
    p.drawRect(QRectF(4, 3, 24, 26));
    p.setBrush(Black);
    // Five sprocket holes per side at y 5, 10, 15, 20 and 25.
    for (int i = 0; i < 5; ++i) {
        p.drawRect(QRectF(6, 5 + i * 5, 3, 3));
        p.drawRect(QRectF(23, 5 + i * 5, 3, 3));
    }
    p.drawRect(QRectF(11, 5, 10, 10));
    p.drawRect(QRectF(11, 17, 10, 10));
}

void picture(QPainter& p) {
    p.setPen(QPen(White, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(3, 5, 26, 22));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(250, 210, 70));
    p.drawEllipse(QRectF(20, 8, 6, 6));
    p.setBrush(QColor(90, 170, 110));
    p.drawPolygon(QPolygonF{{4, 26}, {12, 13}, {18, 21}, {21, 17}, {28, 26}});
}

// 16 segments of π/8 (22.5°) each, alternating radius 14 for a tooth and 10.5 for a gap, give 8
// teeth.
void gear(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(White);
    QPainterPath path;
    const int teeth = 8;
    for (int i = 0; i < teeth * 2; ++i) {
        double a0 = (i - 0.5) * M_PI / teeth, a1 = (i + 0.5) * M_PI / teeth;
        double r = i % 2 == 0 ? 14 : 10.5;
        QPointF q0(16 + r * std::cos(a0), 16 + r * std::sin(a0)), q1(16 + r * std::cos(a1), 16 + r * std::sin(a1));
        if (i == 0)
            path.moveTo(q0);
        else
            path.lineTo(q0);
        path.lineTo(q1);
    }
    path.closeSubpath();
    path.addEllipse(QPointF(16, 16), 4.5, 4.5);
    // The odd-even rule turns the added centre circle into a hole.
    path.setFillRule(Qt::OddEvenFill);
    p.drawPath(path);
}

// Each quadratic curve uses the centre as its control point, so the sides bend inward into a
// four-pointed star whose tips sit at distance r.
void sparkle(QPainter& p, QPointF c, double r) {
    QPainterPath s;
    s.moveTo(c.x(), c.y() - r);
    s.quadTo(c, QPointF(c.x() + r, c.y()));
    s.quadTo(c, QPointF(c.x(), c.y() + r));
    s.quadTo(c, QPointF(c.x() - r, c.y()));
    s.quadTo(c, QPointF(c.x(), c.y() - r));
    p.drawPath(s);
}

void sparkles(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(250, 220, 90));
    sparkle(p, QPointF(13, 17), 11);
    sparkle(p, QPointF(25, 7), 5);
    sparkle(p, QPointF(25, 25), 4);
}

// The stem is 5 wide from x 13.5, so it is centred at 16 under the 22-wide bar.
void letterT(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(White);
    p.drawRect(QRectF(5, 5, 22, 5));
    p.drawRect(QRectF(13.5, 5, 5, 23));
}

// Drawn upright around the origin, then turned 45° about the image centre.
void eyedropper(QPainter& p) {
    p.save();
    p.translate(16, 16);
    p.rotate(45);
    p.setPen(Qt::NoPen);
    p.setBrush(White);
    p.drawRoundedRect(QRectF(-4, -15, 8, 8), 2, 2);
    p.drawRect(QRectF(-5.5, -8, 11, 3));
    p.drawRect(QRectF(-2.5, -5, 5, 14));
    QPolygonF tip{{-2.5, 9}, {2.5, 9}, {0, 15}};
    p.drawPolygon(tip);
    p.restore();
}

void clockFace(QPainter& p) {
    p.setPen(QPen(White, 2.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(3, 3, 26, 26));
    p.setPen(QPen(White, 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(16, 16), QPointF(16, 8));
    p.drawLine(QPointF(16, 16), QPointF(22, 19));
}

// Plus composition adds the colours where the discs overlap, so the overlaps get brighter.
void rgb(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    p.setBrush(QColor(230, 40, 40, 220));
    p.drawEllipse(QPointF(16, 11), 9, 9);
    p.setBrush(QColor(40, 200, 60, 220));
    p.drawEllipse(QPointF(11, 20), 9, 9);
    p.setBrush(QColor(50, 90, 240, 220));
    p.drawEllipse(QPointF(21, 20), 9, 9);
}

void layers(QPainter& p) {
    p.setPen(QPen(Black, 1.5));
    // Drawn from the back: i = 2 is grey 160 at offset 14, and i = 0 is the lightest, 240, at
    // offset 4 on top.
    for (int i = 2; i >= 0; --i) {
        p.setBrush(QColor(240 - i * 40, 240 - i * 40, 240 - i * 40));
        p.drawRect(QRectF(4 + i * 5, 4 + i * 5, 16, 16));
    }
}

// Cursors: white arrows with a dark outline, the hot spot in the centre.
void outlinedPath(QPainter& p, const QPainterPath& path) {
    p.setPen(QPen(Black, 1.5));
    p.setBrush(White);
    p.drawPath(path);
}

// The points are also used transposed, swapping x and y, to give the vertical arrow.
QPainterPath doubleArrow(bool horizontal) {
    // Along x: tips at 3 and 29, shaft 4 pixels thick; rotated for the vertical one.
    QPolygonF shape{{3, 16}, {10, 9}, {10, 14}, {22, 14}, {22, 9}, {29, 16}, {22, 23}, {22, 18}, {10, 18}, {10, 23}};
    QPainterPath path;
    if (!horizontal)
        for (QPointF& point : shape)
            point = QPointF(point.y(), point.x());
    path.addPolygon(shape);
    path.closeSubpath();
    return path;
}

void leftRightCursor(QPainter& p) { outlinedPath(p, doubleArrow(true)); }
void upDownCursor(QPainter& p) { outlinedPath(p, doubleArrow(false)); }

void crossCursor(QPainter& p) {
    // The union is outlined as one shape, so no stroke crosses the middle where the arrows meet.
    QPainterPath path = doubleArrow(true).united(doubleArrow(false));
    outlinedPath(p, path);
}

void programIcon(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 90, 160));
    p.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
    p.setBrush(White);
    for (int i = 0; i < 3; ++i)
        p.drawRect(QRectF(6 + i * 8, 7, 4, 4));
    p.drawRoundedRect(QRectF(6, 14, 20, 11), 2, 2);
    p.setBrush(QColor(230, 120, 40));
    QPolygonF play{{13, 16}, {13, 23}, {20, 19.5}};
    p.drawPolygon(play);
}

} // namespace

// Arguments: the folder, then (optionally) the ids to write; without ids every picture is written.
int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    // Without arguments the files go to the current directory.
    QString folder = argc > 1 ? argv[1] : ".";
    const std::pair<int, std::function<void(QPainter&)>> icons[] = {
        {136, [](QPainter& p) { camera(p, Green); }},   {138, [](QPainter& p) { camera(p, White); }},
        {137, [](QPainter& p) { camera(p, Grey); }},    {133, [](QPainter& p) { arrow(p, true); }},
        {134, [](QPainter& p) { arrow(p, false); }},    {141, loop},
        {142, speaker},                                 {149, [](QPainter& p) { magnifier(p, true); }},
        {144, [](QPainter& p) { padlock(p, White, false); }}, {145, [](QPainter& p) { padlock(p, Grey, true); }},
        {147, [](QPainter& p) { scissors(p, White, true); }}, {148, [](QPainter& p) { scissors(p, Grey, false); }},
        {152, [](QPainter& p) { chain(p, White); }},    {153, [](QPainter& p) { chain(p, Grey); }},
        {150, film},                                    {151, picture},
        {154, gear},                                    {155, sparkles},
        {156, letterT},                                 {157, eyedropper},
        {159, clockFace},                                   {160, rgb},
        {162, layers},                                  {163, [](QPainter& p) { magnifier(p, false); }},
        {107, programIcon},                             {129, leftRightCursor},
        {130, crossCursor},                             {143, upDownCursor},
    };
    QSet<int> only;
    // toInt gives 0 for anything that is not a number. 0 matches no id in the table, so such an
    // argument makes the set non-empty while matching nothing.
    for (int i = 2; i < argc; ++i)
        only.insert(QString(argv[i]).toInt());
    for (const auto& [id, draw] : icons) {
        if (!only.isEmpty() && !only.contains(id))
            continue;
        // Each icon starts from a fully transparent 32 × 32 image.
        QImage image(32, 32, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        draw(painter);
        // Painting is ended before saving, so the image holds every stroke.
        painter.end();
        // For example, folder "../../data/icons" and id 136 give "../../data/icons/136.png". The
        // first failed save ends the run with 1, and later icons are not written.
        if (!image.save(QString("%1/%2.png").arg(folder).arg(id), "PNG"))
            return 1;
    }
    return 0;
}
