/*
 * Implements the drawing-test fixture and the pixel counters that the tests share. application()
 * makes sure the UI thread exists before it returns the QApplication instance. Each DrawTest's
 * SetUp calls it before creating a fresh Direct2DService, and TearDown destroys that service, so
 * no service outlives its test. The counters scan only the part of the requested area that lies
 * inside the image, so an area that is partly or wholly outside the image gives a smaller count or
 * zero.
 */
#include "tests/draw/draw_fixture.h"

#include "tests/support/ui_thread.h"

namespace Test {

QApplication* application() {
    ensureUiThread();
    return qobject_cast<QApplication*>(QCoreApplication::instance());
}

void DrawTest::SetUp() {
    application();
    service = std::make_unique<Media::Direct2DService>();
}

void DrawTest::TearDown() {
    service.reset();
}

int coveredPixels(const QImage& image, int threshold) {
    return coveredPixels(image, image.rect(), threshold);
}

int coveredPixels(const QImage& image, const QRect& area, int threshold) {
    int count = 0;
    QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qAlpha(image.pixel(x, y)) > threshold)
                ++count;
    return count;
}

int pixelsNear(const QImage& image, const QRect& area, QColor colour) {
    int count = 0;
    QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            QColor c = image.pixelColor(x, y).toRgb();
            if (c.alpha() <= 127)
                continue;
            // pixelColor gives straight colour for premultiplied formats
            if (std::abs(c.red() - colour.red()) <= 40 && std::abs(c.green() - colour.green()) <= 40 &&
                std::abs(c.blue() - colour.blue()) <= 40)
                ++count;
        }
    return count;
}

QRect inkBox(const QImage& image, int threshold) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > threshold)
                box |= QRect(x, y, 1, 1);
    return box;
}

} // namespace Test
