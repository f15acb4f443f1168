#pragma once
// Shared set-up of the drawing tests: an offscreen Qt application and the 2-D service, plus pixel
// helpers on premultiplied RGBA8888 images.

#include "media/direct2d_service.h"

#include <QApplication>
#include <QImage>
#include <gtest/gtest.h>
#include <memory>

namespace Test {

// The process's offscreen application, made on first use.
QApplication* application();

class DrawTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::unique_ptr<Media::Direct2DService> service;
};

// Pixels whose alpha exceeds the threshold.
int coveredPixels(const QImage& image, int alphaThreshold = 127);
int coveredPixels(const QImage& image, const QRect& area, int alphaThreshold = 127);
// Pixels of the area whose straight colour is near the given one (each channel within 40) and alpha above
// 127.
int pixelsNear(const QImage& image, const QRect& area, QColor colour);
// The bounding box of pixels with alpha above the threshold; empty when none.
QRect inkBox(const QImage& image, int alphaThreshold = 127);

} // namespace Test
