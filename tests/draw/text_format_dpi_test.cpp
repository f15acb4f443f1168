// Sizes of the interface's text formats are pixels at any DPI: the program scales the style's sizes
// itself, so a desktop whose fonts are not at 96 dpi must not scale them a second time. The check
// runs in a child process whose Qt starts at 144 dpi without its own scaling (the fixed-size mode).

#include "platform/draw/draw_object.h"
#include "platform/text/text_layout.h"
#include "tests/support/child_run.h"
#include "tests/support/ui_thread.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

// The rows of the picture holding ink.
int inkHeight(const QImage& image) {
    int top = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) > 128) {
                if (top < 0)
                    top = y;
                bottom = y;
                break;
            }
    return top < 0 ? 0 : bottom - top + 1;
}

TEST(TextFormatDpi, DISABLED_PixelsAt144Dpi) {
    if (!std::getenv("KORVEL_FONT_DPI_CHILD"))
        GTEST_SKIP() << "run by PixelSizesHoldAtAnyDpi";
    qputenv("QT_FONT_DPI", "144");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    ::Test::ensureUiThread();
    ASSERT_EQ(qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchY()), 144);
    const Platform::Ref<Platform::TextFormat> format(Platform::TextFormat::create(L"Noto Sans CJK JP", 20));
    EXPECT_EQ(QFontInfo(format->font()).pixelSize(), 20);
    EXPECT_LT(QFontMetricsF(format->font()).height(), 20 * 1.6);
    // Drawn on an image, a full-height ideograph is no taller than the size.
    const Platform::Ref<Platform::TextLayout> layout(Platform::TextLayout::create(*format, L"国", 100, 100));
    QImage image(60, 60, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        layout->draw(painter, QPointF(4, 4), QBrush(Qt::white));
    }
    const int ink = inkHeight(image);
    EXPECT_GE(ink, 14);
    EXPECT_LE(ink, 20);
}

TEST(TextFormatDpi, PixelSizesHoldAtAnyDpi) {
    ::Test::expectChildRunPasses("KORVEL_FONT_DPI_CHILD", "TextFormatDpi.DISABLED_PixelsAt144Dpi");
}

} // namespace
