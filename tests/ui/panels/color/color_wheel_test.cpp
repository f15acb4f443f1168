// The colour wheel's picture and measures, checked against the wheel's formulas written out here:
// the ring's hue rises clockwise with the base angle's hue at the top, the square runs from white
// (left) to the full hue (right) and from the top down to black.

#include "tests/ui/panels/color/color_fixture.h"

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

using namespace TimelineTest;
using namespace ColorTest;

struct Measures {
    int diameter, ring, side, offset, x0, y0;
};

Measures measuresOf(int w, int h) {
    Measures m{};
    m.diameter = std::max(0, std::min(w, h) - 2);
    m.ring = m.diameter / 8;
    m.side = std::max(0, static_cast<int>((m.diameter - 2 * m.ring) * 0.70710677) - 4);
    m.offset = (m.diameter - m.side) / 2;
    if (m.side < 2)
        m.diameter = 0;
    m.x0 = (w - m.diameter) / 2;
    m.y0 = (h - m.diameter) / 2;
    return m;
}

// Premultiplied RGBA rows of the wheel, tightly packed.
std::vector<uint8_t> expectedPicture(const Measures& m, float hue, int angle) {
    const int n = m.diameter;
    std::vector<uint8_t> out(static_cast<size_t>(n) * n * 4, 0);
    const double c = n / 2.0, rin = c - m.ring;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const double x = j - c, y = i - c, d = std::hypot(x, y);
            if (d > c || d < rin || (x == 0 && y == 0))
                continue;
            const double p = (std::atan2(x, y) + std::numbers::pi) * 3 / std::numbers::pi + (6 - angle / 60.0);
            const int k = static_cast<int>(std::floor(p)) % 6;
            const int t = static_cast<int>(std::round((p - std::floor(p)) * 255));
            const int table[6][3] = {{255, 0, t}, {255 - t, 0, 255}, {0, t, 255},
                                     {0, 255, 255 - t}, {t, 255, 0}, {255, 255 - t, 0}};
            int rgba[4] = {table[k][0], table[k][1], table[k][2], 255};
            const int e = static_cast<int>(std::round(std::min(d - rin, c - d) * 255));
            if (e < 255) {
                for (int ch = 0; ch < 3; ++ch)
                    rgba[ch] = rgba[ch] * e / 255;
                rgba[3] = e;
            }
            for (int ch = 0; ch < 4; ++ch)
                out[(static_cast<size_t>(i) * n + j) * 4 + ch] = static_cast<uint8_t>(rgba[ch]);
        }
    const auto base = System::Color::hsvToRgb(hue, 1, 1);
    const float channels[3] = {base.r, base.g, base.b};
    for (int col = 0; col < m.side; ++col)
        for (int row = 0; row < m.side; ++row) {
            const double s = col / double(m.side - 1);
            const double t = (m.side - row - 1) / double(m.side - 1) * 255;
            uint8_t* px = &out[(static_cast<size_t>(m.offset + row) * n + m.offset + col) * 4];
            for (int ch = 0; ch < 3; ++ch)
                px[ch] = static_cast<uint8_t>(std::round(t * (1 + (channels[ch] - 1) * s)));
            px[3] = 255;
        }
    return out;
}

std::vector<uint8_t> packed(const Media::ImageBuffer& picture) {
    std::vector<uint8_t> out;
    for (int y = 0; y < picture.height; ++y)
        out.insert(out.end(), picture.row(y), picture.row(y) + static_cast<size_t>(picture.width) * 4);
    return out;
}

TEST(ColourWheelMeasures, FollowTheControlSize) {
    // Wide and tall controls, odd sides, and the sizes where the square shrinks below 2 pixels.
    const int sizes[][2] = {{200, 171}, {163, 240}, {57, 57}, {13, 40}, {12, 12}, {10, 30}, {2, 2}, {0, 5}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(::testing::PrintToString(size));
        const auto g = Component::ColorCircleGeometry::measure(size[0], size[1]);
        const Measures m = measuresOf(size[0], size[1]);
        EXPECT_EQ(g.diameter, m.diameter);
        if (m.diameter == 0)
            continue;
        EXPECT_EQ(g.ringWidth, m.ring);
        EXPECT_EQ(g.squareSide, m.side);
        EXPECT_EQ(g.squareOffset, m.offset);
        EXPECT_EQ(g.x0, m.x0);
        EXPECT_EQ(g.y0, m.y0);
    }
}

// The shown window's wheel: its picture at base angles 60 and 0 for a hue off the primaries.
TEST(ColourWheelPicture, BytesFollowTheFormulaAtBothBaseAngles) {
    runInProgram([] {
        widenMainWindow();
        const KeyScene scene = keyScene(false);
        clickColourIcon(scene.row());
        auto& window = colorWindow();
        ASSERT_FALSE(window.isHidden());
        auto& circle = window.circle;
        const Measures m = measuresOf(circle.fullRect.w, circle.fullRect.h);
        ASSERT_GT(m.diameter, 40);
        window.setHsv(0.37f, 1, 1);
        const struct {
            int angle;
            std::array<uint8_t, 3> top; // the ring's colour straight above the centre
        } cases[] = {{60, {255, 255, 0}}, {0, {255, 0, 0}}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.angle);
            window.colorCircleAngle = c.angle;
            circle.invalidatePicture();
            circle.procPaint();
            ASSERT_EQ(circle.picture.width, m.diameter);
            ASSERT_EQ(circle.picture.height, m.diameter);
            const auto expected = expectedPicture(m, 0.37f, c.angle);
            const auto actual = packed(circle.picture);
            size_t differing = 0;
            for (size_t i = 0; i < expected.size(); ++i)
                differing += expected[i] != actual[i];
            EXPECT_EQ(differing, 0u) << "of " << expected.size() << " bytes";
            // The middle of the ring's band straight above the centre.
            const int x = m.diameter / 2, y = m.ring / 2;
            const uint8_t* px = circle.picture.row(y) + static_cast<size_t>(x) * 4;
            for (int ch = 0; ch < 3; ++ch)
                EXPECT_NEAR(px[ch], c.top[static_cast<size_t>(ch)], 4) << ch; // half a pixel off the axis
            EXPECT_EQ(px[3], 255);
        }
        window.colorCircleAngle = 60;
        circle.invalidatePicture();
    });
}

} // namespace
