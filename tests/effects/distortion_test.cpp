// The distortion filters ("ラスター", "波紋", "極座標変換") against processor references written
// from their formulas.

#include "edit/object.h"
#include "edit/scene.h"
#include "effect/builtin_names.h"
#include "effects/filter/distortion_filter.h"
#include "media/noise_texture.h"
#include "tests/effects/filter_reference.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

using namespace EffectsTest;

// Round-trips the pixels through an image and reads them back, so the filter and the reference
// both start from the values the texture actually holds.
Pixels asStored(const Pixels& p) { return readImage(*makeImage(p)); }

// Smooth colours and alpha, so that sampled positions a hair apart give near values.
Pixels smooth(uint32_t w, uint32_t h) {
    Pixels p = blank(w, h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const float fx = float(x) / float(w), fy = float(y) / float(h);
            // The alpha runs from 0.2 to 1, and the colour is multiplied by it, so the stored
            // pixels are premultiplied.
            const float a = 0.6f + 0.4f * std::sin(fx * 3.0f + fy * 2.0f);
            p.at(int(x), int(y)) = Rgba{0.5f + 0.5f * std::sin(fx * 6.0f), fy, 1.0f - fx * fy, 1} * a;
        }
    return asStored(p);
}

// A scene at 30 frames per second and a context at frame of an object starting at 0.
struct Clock {
    // The time is kept in frames, equal to the frame; at 30 frames per second and scale 1, seconds
    // are time / 30.
    explicit Clock(int frame) {
        scene.rate = 30;
        scene.scale = 1;
        context.scene = &scene;
        context.frame = frame;
        context.time = frame;
    }
    Edit::Scene scene{0, 0};
    Render::RenderingObject context;
};

// Fails at once on a null result; otherwise it dumps the frame under name and compares it, with
// extra widening the tolerance.
void expectPicture(const Effect::EffectBase::Image& out, const Pixels& expected, const std::string& name,
                   float extra = 0) {
    ASSERT_TRUE(out) << name;
    const Pixels actual = readImage(*out);
    dumpFrame(actual, name);
    EXPECT_TRUE(framesNear(actual, expected, extra)) << name;
}

// ---- ラスター ----

struct RasterCase {
    int amplitude, waveLength;
    double cycle, seconds;
    bool vertical, random, filterObject;
};

// Each output pixel averages the input between the wave shifts of the two neighbouring lines
// across, so a line's footprint covers the wave's slope there.
Pixels rasterReference(const Pixels& in, const RasterCase& c, const std::vector<float>& noise) {
    const int A = c.amplitude, L = c.waveLength;
    const int w = int(in.width), h = int(in.height);
    const uint32_t C = uint32_t(c.vertical ? w : h);
    // The added L × (C / L + 1) is a whole number of wavelengths, so the plain sine ignores it.
    // Example: 17 rows, L 9, 0.5 s and cycle 1 give 4.5 + 18 − 8.5 = 14.
    const float cycle = float(c.seconds * (c.cycle * L) + double(L) * (C / uint32_t(L) + 1) - C * 0.5);
    const float pi2 = float(2.0 * std::numbers::pi / L), inv = float(1.0 / L);
    // Reads the 256 × 256 noise table and returns 0 outside it.
    auto noiseAt = [&](int x, int y) {
        return x < 0 || y < 0 || x >= 256 || y >= 256 ? 0.0f : noise[size_t(y) * 256 + size_t(x)];
    };
    auto shift = [&](int q) {
        if (!c.random)
            return std::sin((float(q) + cycle) * pi2);
        // Three phases travel at full, half and quarter speed; three octaves k = 1, 2, 4 each
        // weight a sine by a noise value chosen from the wave count n.
        const float phases[3] = {float(q) + cycle, float(q) + 0.5f * cycle, float(q) + 0.25f * cycle};
        const int origins[3][3] = {{1, 7, 13}, {2, 8, 14}, {3, 9, 15}};
        // The nine weights sum to 49, so dividing each by 49 makes the sum a weighted average of
        // the sine-times-noise terms.
        const float weights[3][3] = {{16, 8, 4}, {8, 4, 2}, {4, 2, 1}};
        float sum = 0;
        for (int ki = 0; ki < 3; ++ki) {
            const int k = 1 << ki, row = ki + 1;
            for (int j = 0; j < 3; ++j) {
                const int n = int(float(k) * phases[j] * inv) + origins[ki][j];
                // A negative n gives a negative cc, which noiseAt reads as 0.
                const int cc = n % 256;
                // j picks the lookup: along row ki + 1, down column 6 + row, or on the diagonal.
                const float a = j == 0 ? noiseAt(cc, row) : (j == 1 ? noiseAt(6 + row, cc) : noiseAt(cc, cc));
                sum += std::sin(float(k) * phases[j] * pi2) * a * (weights[ki][j] / 49.0f);
            }
        }
        return sum;
    };
    // Without the filter object the picture grows by A at both ends along the shift axis.
    // Amplitude 100 on the 23 × 17 source gives 23 + 200 = 223, as the end of the test checks.
    // With it the size is kept, and offset A moves the reads instead.
    const int grow = c.filterObject ? 0 : A;
    Pixels out = c.vertical ? blank(w, h + 2 * grow) : blank(w + 2 * grow, h);
    const int offset = c.filterObject ? A : 0;
    for (int y = 0; y < int(out.height); ++y)
        for (int x = 0; x < int(out.width); ++x) {
            const int along = c.vertical ? y : x, across = c.vertical ? x : y;
            // Maps output back to input: with the picture grown by A, output position A at zero
            // shift reads input 0.
            const int start = along + offset - A;
            const float s0 = shift(across - 1), s1 = shift(across + 1);
            // Adding 0.5 before the truncating cast rounds non-negative products to the nearest
            // line.
            const int from = start + int(std::min(s0, s1) * float(A) + 0.5f);
            const int to = start + int(std::max(s0, s1) * float(A) + 0.5f);
            Rgba sum{};
            for (int i = from; i <= to; ++i)
                sum = sum + (c.vertical ? in.at(across, i) : in.at(i, across));
            // Because from ≤ to, the divisor is at least 1.
            out.at(x, y) = sum * (1.0f / float(to - from + 1));
        }
    return out;
}

using DistortionGpu = FilterGpu;

TEST_F(DistortionGpu, RasterShiftsRowsAlongATravellingWave) {
    const std::vector<float> noise = Media::Noise::noiseTable();
    struct Row {
        const char* name;
        RasterCase c;
    } rows[] = {
        {"rows, amplitude 6, wavelength 9", {6, 9, 1, 0.5, false, false, false}},
        {"columns, standing wave (cycle 0)", {4, 7, 0, 2, true, false, false}},
        {"negative cycle moves the other way", {5, 12, -2.5, 1.3, false, false, false}},
        {"random amplitude, rows", {7, 10, 1.5, 0.7, false, true, false}},
        {"random amplitude, columns", {3, 6, -1, 4.2, true, true, false}},
        {"filter object keeps the size", {5, 8, 1, 0.2, false, false, true}},
    };
    const Pixels source = asStored(pattern(23, 17));
    for (const Row& row : rows) {
        // The clock holds the seconds rounded to whole frames (1.3 s is frame 39), and the case is
        // rebuilt from the clock's time, so the reference uses the same quantised seconds.
        Clock clock(int(std::lround(row.c.seconds * 30)));
        const RasterCase c{row.c.amplitude, row.c.waveLength, row.c.cycle, clock.context.time / 30.0,
                           row.c.vertical, row.c.random, row.c.filterObject};
        Effect::RasterFilter raster;
        raster.width.setValue(c.amplitude, 0);
        raster.height.setValue(c.waveLength, 0);
        raster.cycle.setValue(c.cycle, 0);
        raster.vertical.value = c.vertical;
        raster.randomAmplitude.value = c.random;
        std::shared_ptr<Edit::Object> holder;
        // The context's object carries the built-in filter-object name as its first effect; for
        // this case the reference keeps the size.
        if (c.filterObject) {
            struct Top : Effect::EffectBase {
                Top() : EffectBase(Effect::BuiltinName::FilterObject, Effect::KindFilter, Effect::MediaVideo) {}
                std::shared_ptr<EffectBase> create() override { return std::make_shared<Top>(); }
            };
            holder = std::make_shared<Edit::Object>(nullptr, 0, 0, 99);
            holder->effects = {std::make_shared<Top>()};
            clock.context.setObject(holder);
            clock.context.frame = clock.context.frame;
        }
        auto out = raster.filterVideo(clock.context, makeImage(source));
        expectPicture(out, rasterReference(source, c, noise), std::string("raster_") + row.name);
        // In every case the filter is expected to leave the context's centre X at zero.
        EXPECT_EQ(clock.context.cx(), 0.0f);
    }
    Clock clock(0);
    Effect::RasterFilter raster;
    auto image = makeImage(source);
    // A zero amplitude, and then a zero wavelength, must return the very same image pointer.
    raster.width.setValue(0, 0);
    EXPECT_EQ(raster.filterVideo(clock.context, image), image);
    raster.width.setValue(100, 0);
    raster.height.setValue(0, 0);
    EXPECT_EQ(raster.filterVideo(clock.context, image), image);
    raster.height.setValue(50, 0);
    auto grown = raster.filterVideo(clock.context, image);
    EXPECT_EQ(grown->width, 223u);
    EXPECT_EQ(grown->height, 17u);
}

// ---- 波紋 ----

struct RippleCase {
    double cx, cy, width, height, speed;
    int count, interval, ramp;
    double seconds;
};

// Waves travel out from the picture centre shifted by (cx, cy). Wave k = floor((seconds × speed −
// r) / (2 × width)) decides whether a pixel at distance r is displaced.
Pixels rippleReference(const Pixels& in, const RippleCase& c) {
    const float centerX = float(in.width * 0.5 + c.cx), centerY = float(in.height * 0.5 + c.cy);
    const float mx = float(1.0 / (c.width * 2.0)), my = float(c.height * 0.5);
    const float offset = float(c.seconds * c.speed);
    // Only waves with k a multiple of interval + 1 are drawn: interval 1 flattens every odd wave.
    // A count above 0 keeps k in [0, (interval + 1) × count).
    const int interval = c.interval + 1, rippleNum = interval * c.count, amplifier = interval * c.ramp;
    Pixels out = blank(in.width, in.height);
    for (int y = 0; y < int(in.height); ++y)
        for (int x = 0; x < int(in.width); ++x) {
            // Distances are measured from pixel centres.
            const float vx = float(x) + 0.5f, vy = float(y) + 0.5f, dx = vx - centerX, dy = vy - centerY;
            const float r = std::hypot(dx, dy);
            Rgba& o = out.at(x, y);
            o = in.at(x, y);
            // The pixel exactly at the centre is copied, which avoids the division by r.
            if (r <= 0)
                continue;
            const float q = offset - r;
            const int k = int(std::floor(q * mx));
            if (rippleNum > 0 && (k < 0 || k >= rippleNum))
                continue;
            if (k % interval != 0)
                continue;
            // cos − 1 lies in [−2, 0], so the sample is pulled toward the centre by at most height
            // pixels of radius.
            float disp = (std::cos(6.283185307f * (q * mx - float(k))) - 1) * my / r;
            // Ramp 3 scales waves 0, 1, 2 by 0, 1/3 and 2/3. Ramp −3 reverses waves 0, 1, 2 with
            // weights 1, 2/3 and 1/3 and flattens every later wave.
            if (amplifier > 0 && k < amplifier)
                disp *= float(k) / float(amplifier);
            else if (amplifier < 0)
                disp = k < -amplifier ? -disp * (1 - float(k) / float(-amplifier)) : 0;
            // The sample point is given to bilinear in normalised coordinates.
            o = bilinear(in, (vx + dx * disp) / float(in.width), (vy + dy * disp) / float(in.height));
        }
    return out;
}

TEST_F(DistortionGpu, RippleDisplacesAlongCircularWaves) {
    struct Row {
        const char* name;
        RippleCase c;
    } rows[] = {
        {"defaults after one second", {0, 0, 30, 15, 150, 0, 0, 0, 1.0 / 3.0}},
        {"three waves, moved centre", {-4.5, 3, 4, 6, 40, 3, 0, 0, 1}},
        {"every other wave flat", {0, 0, 3, 8, 60, 0, 1, 0, 1}},
        {"ramp 3 grows the first waves", {2, -1, 3, 10, 50, 0, 0, 3, 1}},
        {"ramp -3 reverses and fades them", {2, -1, 3, 10, 50, 0, 0, -3, 1}},
    };
    const Pixels source = smooth(41, 33);
    for (const Row& row : rows) {
        Clock clock(int(std::lround(row.c.seconds * 30)));
        Effect::RippleFilter ripple;
        ripple.centerX.setValue(row.c.cx, 0);
        ripple.centerY.setValue(row.c.cy, 0);
        ripple.width.setValue(row.c.width, 0);
        ripple.height.setValue(row.c.height, 0);
        ripple.speed.setValue(row.c.speed, 0);
        ripple.count.value = row.c.count;
        ripple.interval.value = row.c.interval;
        ripple.ramp.value = row.c.ramp;
        auto out = ripple.filterVideo(clock.context, makeImage(source));
        expectPicture(out, rippleReference(source, row.c), std::string("ripple_") + row.name, 0.01f);
    }
}

// ---- 極座標変換 ----

// Linear filtering with mirrored columns and a transparent border above and below.
Rgba sampleMirrorX(const Pixels& image, float u, float v) {
    const int w = int(image.width);
    auto column = [w](int i) {
        // Reflects any column into 0 .. w − 1, repeating the edge: for w 4, −1 maps to 0, 4 to 3
        // and 5 to 2.
        i = ((i % (2 * w)) + 2 * w) % (2 * w);
        return i < w ? i : 2 * w - 1 - i;
    };
    // The −0.5 moves from normalised coordinates to texel-centre space.
    const float x = u * float(w) - 0.5f, y = v * float(image.height) - 0.5f;
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const float fx = x - float(x0), fy = y - float(y0);
    return image.at(column(x0), y0) * ((1 - fx) * (1 - fy)) + image.at(column(x0 + 1), y0) * (fx * (1 - fy)) +
           image.at(column(x0), y0 + 1) * ((1 - fx) * fy) + image.at(column(x0 + 1), y0 + 1) * (fx * fy);
}

Pixels polarReference(const Pixels& in, double r0, double zoom, double rotation, double twist) {
    constexpr double Pi = std::numbers::pi;
    const double w = in.width, h = in.height;
    // 100 × 100 at zoom 100 and r0 0 gives R = 200 / π ≈ 63.66, so the side is 128. 30 × 20 with
    // r0 10 at zoom 150 gives 33.87, so the side is 68.
    const double R = zoom / 100.0 * (w + h) / Pi + r0;
    // Whole turns are added until the rotation is non-negative, so −720 draws as 0.
    while (rotation < 0)
        rotation += 360;
    // pia is the twist in radians for each pixel of radius across the ring width R − r0.
    const float pix = float(rotation * 2 * Pi / 360 + 10.995574287564276), pia = float(twist * 2 * Pi / (R - r0));
    const float pio = float(std::min(std::abs(double(pia) * w * 2.8284271247461903 / (2 * Pi)), w));
    // A full turn spans w source columns. With rho = R, sy is h, the source's bottom edge.
    const float kx = float(w / (2 * Pi)), ky = float((h + r0) / R), rsize = float(R), offset = float(r0);
    const auto side = uint32_t(std::ceil(2 * R));
    Pixels out = blank(side, side);
    const float fw = float(w), fh = float(h);
    for (int y = 0; y < int(side); ++y)
        for (int x = 0; x < int(side); ++x) {
            const float dx = float(x) + 0.5f - rsize, dy = float(y) + 0.5f - rsize;
            const float rho = std::hypot(dx, dy), theta = std::atan2(dy, dx);
            // fmod keeps the sign of its argument, so negative columns are wrapped back into [0,
            // w).
            float sx = std::fmod((pix + pia * (rsize - rho) - theta) * kx, fw);
            if (sx < 0)
                sx += fw;
            const float sy = rho * ky - offset;
            // An estimate of the footprint's width in source columns, from the arc length at rho
            // plus the twist spread. rho is floored at 1 so the centre does not divide by zero.
            const float s = std::abs(kx / std::max(rho, 1.0f) * 1.41421356f + pio);
            if (s < 1.05f) {
                out.at(x, y) = sampleMirrorX(in, sx / fw, sy / fh);
                continue;
            }
            // Up to 16 columns of samples in two rows, a quarter texel above and below sy,
            // averaged over 2n.
            const int n = int(std::min(s * 0.5f + 1.5f, 16.0f));
            Rgba sum{};
            for (int j = 0; j < 2; ++j)
                for (int i = 0; i < n; ++i)
                    sum = sum + sampleMirrorX(in, sx / fw + ((float(i) + 0.5f) / float(n) - 0.5f) * s / fw,
                                              sy / fh + ((float(j) + 0.5f) * 0.5f - 0.5f) / fh);
            out.at(x, y) = sum * (1.0f / float(2 * n));
        }
    return out;
}

TEST_F(DistortionGpu, PolarWrapsThePictureAroundItsCentre) {
    struct Row {
        const char* name;
        uint32_t w, h;
        double r0, zoom, rotation, twist;
        uint32_t side;
    } rows[] = {
        {"100 x 100 with defaults gives 128 x 128", 100, 100, 0, 100, 0, 0, 128},
        {"centre width 10, zoom 150", 30, 20, 10, 150, 0, 0, 68},
        {"rotation 45, twist 1.5", 31, 19, 0, 100, 45, 1.5, 32},
        {"rotation -720 is 0", 100, 100, 0, 100, -720, 0, 128},
    };
    for (const Row& row : rows) {
        const Pixels source = smooth(row.w, row.h);
        Effect::PolarFilter polar;
        polar.centerWidth.setValue(row.r0, 0);
        polar.zoom.setValue(row.zoom, 0);
        polar.rotation.setValue(row.rotation, 0);
        polar.twist.setValue(row.twist, 0);
        Clock clock(0);
        // The centre offsets start non-zero, so the later checks show the filter resets them.
        clock.context.cx() = 5;
        clock.context.cy() = -3;
        auto out = polar.filterVideo(clock.context, makeImage(source));
        ASSERT_TRUE(out);
        EXPECT_EQ(out->width, row.side) << row.name;
        EXPECT_EQ(out->height, row.side) << row.name;
        EXPECT_EQ(clock.context.cx(), 0.0f);
        EXPECT_EQ(clock.context.cy(), 0.0f);
        expectPicture(out, polarReference(source, row.r0, row.zoom, row.rotation, row.twist),
                      std::string("polar_") + row.name, 0.02f);
    }
}

} // namespace
