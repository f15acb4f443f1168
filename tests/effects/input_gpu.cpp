/*
 * Reads GPU pictures back as float pixels, optionally writes them out as PNG files for a look, and
 * extends the GPU fixture with a 2-D service that is made after the base setup and released before
 * the base teardown.
 */
#include "tests/effects/input_gpu.h"

#include "tests/support/ui_thread.h"

#include <QImage>
#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace InputTest {

int Pixels::covered(float threshold) const {
    // Counts by alpha alone; the colour channels play no part.
    return static_cast<int>(std::count_if(data.begin(), data.end(), [&](const auto& p) { return p[3] > threshold; }));
}

Pixels readPicture(Media::ResourceBuffer& picture) {
    Pixels pixels;
    pixels.width = picture.width;
    pixels.height = picture.height;
    // The readback holds four floats per pixel, copied in the same order into one array per pixel.
    const std::vector<float> halves = ::Test::readHalfTexture(*picture.texture);
    pixels.data.resize(size_t(pixels.width) * pixels.height);
    for (size_t i = 0; i < pixels.data.size(); ++i)
        for (int c = 0; c < 4; ++c)
            pixels.data[i][c] = halves[i * 4 + c];
    return pixels;
}

void dumpPicture(const Pixels& pixels, const std::string& name) {
    const char* folder = std::getenv("KORVEL_TEST_FRAMES");
    // Nothing is written when the variable is unset or empty, or when the picture has no area.
    if (!folder || !*folder || pixels.width == 0 || pixels.height == 0)
        return;
    QImage image(int(pixels.width), int(pixels.height), QImage::Format_RGBA8888);
    for (uint32_t y = 0; y < pixels.height; ++y)
        for (uint32_t x = 0; x < pixels.width; ++x) {
            const auto& p = pixels.at(x, y);
            const float a = std::clamp(p[3], 0.0f, 1.0f);
            // Colour is un-premultiplied before 8-bit rounding: a red of 0.25 at alpha 0.5 becomes
            // 0.5, then int(0.5 × 255 + 0.5) = 128; a clear pixel gets black.
            auto channel = [&](float v) { return int(std::clamp(a > 0 ? v / a : 0.0f, 0.0f, 1.0f) * 255 + 0.5f); };
            image.setPixel(int(x), int(y), qRgba(channel(p[0]), channel(p[1]), channel(p[2]), int(a * 255 + 0.5f)));
        }
    std::filesystem::create_directories(folder);
    image.save(QString::fromStdString((std::filesystem::path(folder) / (name + ".png")).string()));
}

void GpuInputTest::SetUp() {
    GpuFixture::SetUp();
    ::Test::ensureUiThread();
    direct2D = std::make_unique<Media::Direct2DService>();
}

void GpuInputTest::TearDown() {
    direct2D.reset();
    GpuFixture::TearDown();
}

} // namespace InputTest
