/*
 * Builds processor references for GPU filters and the suite fixtures that run them. FilterGpu and
 * ResourceGpu create their services after the base GPU setup and destroy them in reverse before
 * the base teardown. boxBlur chains four boxPass calls sized by extentOf; drawOffset, drawCentered
 * and fill go through GpuTest::blendStateResult unless told to replace. pattern and testPicture
 * supply inputs, and agreesWith scores a result against a reference in 8-bit levels.
 */
#include "tests/effects/filter_reference.h"

#include "core/singleton.h"
#include "effect/effect_service.h"
#include "media/direct2d_service.h"
#include "media/resource_service.h"
#include "tests/support/ui_thread.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace EffectsTest {

// Shared by each test of the suite; created after the GPU and reset before the base teardown, so
// it never outlives the device beneath it.
std::unique_ptr<Effect::EffectService> FilterGpu::registry;

void FilterGpu::SetUpTestSuite() {
    GpuSuite::SetUpTestSuite();
    registry = std::make_unique<Effect::EffectService>();
}

void FilterGpu::TearDownTestSuite() {
    registry.reset();
    GpuSuite::TearDownTestSuite();
}

std::unique_ptr<Effect::EffectService> ResourceGpu::registry;

namespace {
std::unique_ptr<Media::Direct2DService> direct2D;
std::unique_ptr<System::Singleton<Resource::ResourceService>> resources;
} // namespace

void ResourceGpu::SetUpTestSuite() {
    GpuSuite::SetUpTestSuite();
    ::Test::ensureUiThread();
    lists.reset(); // the resource service holds the program's lists itself
    // An existing Direct2DService is left alone; direct2D then stays null and its reset at
    // teardown does nothing.
    if (!Media::Direct2DService::exists())
        direct2D = std::make_unique<Media::Direct2DService>();
    resources = std::make_unique<System::Singleton<Resource::ResourceService>>();
    registry = std::make_unique<Effect::EffectService>();
}

void ResourceGpu::TearDownTestSuite() {
    registry.reset();
    resources.reset();
    direct2D.reset();
    GpuSuite::TearDownTestSuite();
}

// A zero radius returns the input without variant 0's growth. Each pixel averages 2r + 1 taps: r =
// 2 in variant 0 widens 100 to 104, pixel 0 averaging input -4 .. 0. Only variant 2 clamps tap
// positions.
Pixels boxPass(const Pixels& in, bool vertical, int r, int variant) {
    if (r == 0)
        return in;
    Pixels out = in;
    if (variant == 0)
        (vertical ? out.height : out.width) += 2 * r;
    out.data.assign(static_cast<size_t>(out.width) * out.height, Rgba{});
    const int first = variant == 0 ? -2 * r : -r, last = variant == 0 ? 0 : r;
    for (int y = 0; y < int(out.height); ++y)
        for (int x = 0; x < int(out.width); ++x) {
            Rgba sum{};
            for (int i = first; i <= last; ++i) {
                int sx = vertical ? x : x + i, sy = vertical ? y + i : y;
                if (variant == 2) {
                    sx = std::clamp(sx, 0, int(in.width) - 1);
                    sy = std::clamp(sy, 0, int(in.height) - 1);
                }
                sum = sum + in.at(sx, sy);
            }
            out.at(x, y) = sum * (1.0f / float(2 * r + 1));
        }
    return out;
}

Extent extentOf(int size, float aspect) {
    Extent e{size, size};
    if (aspect > 0)
        e.vertical = std::max(0, int((1 - aspect) * float(size)));
    if (aspect < 0)
        e.horizontal = std::max(0, int((1 + aspect) * float(size)));
    return e;
}

// Splitting r into r - r/2 then r/2 keeps the total at r: size 5 gives passes of 3 and 2, so
// variant 0 grows each axis by 10, 100 to 110.
Pixels boxBlur(const Pixels& in, int size, float aspect, int variant) {
    if (size == 0)
        return in;
    const Extent e = extentOf(size, aspect);
    Pixels p = boxPass(in, true, e.vertical - e.vertical / 2, variant);
    p = boxPass(p, false, e.horizontal - e.horizontal / 2, variant);
    p = boxPass(p, true, e.vertical / 2, variant);
    return boxPass(p, false, e.horizontal / 2, variant);
}

Pixels mapColour(Pixels p, const std::function<float(float)>& f) {
    for (Rgba& c : p.data)
        c = {f(c.r), f(c.g), f(c.b), c.a};
    return p;
}

Pixels blank(uint32_t w, uint32_t h) { return Pixels{w, h, std::vector<Rgba>(static_cast<size_t>(w) * h)}; }

// Only target pixels are visited; blend -1 copies the source, clear pixels included, otherwise the
// blend state combines it with the target's current colour.
void drawOffset(Pixels& target, const Pixels& source, int ox, int oy, int blend) {
    for (int y = 0; y < int(target.height); ++y)
        for (int x = 0; x < int(target.width); ++x) {
            const Rgba s = source.at(x + ox, y + oy);
            Rgba& d = target.at(x, y);
            d = blend < 0 ? s : GpuTest::blendStateResult(blend, s, s, d, Rgba{});
        }
}

void drawCentered(Pixels& target, const Pixels& source, int blend) {
    drawOffset(target, source, (int(source.width) - int(target.width)) / 2,
               (int(source.height) - int(target.height)) / 2, blend);
}

void fill(Pixels& target, Rgba colour, int blend) {
    for (Rgba& d : target.data)
        d = GpuTest::blendStateResult(blend, colour, colour, d, Rgba{});
}

// Luma 0.8, threshold 0.5 and ratio 2 give k = 0.6: colours scaled by 0.6 and capped at limit,
// alpha 0.6; luma at or below the threshold yields transparent black.
Pixels brightPass(const Pixels& in, float threshold, float ratio, float limit) {
    Pixels out = in;
    for (Rgba& c : out.data) {
        const float k = std::max(0.0f, GpuTest::luma(c) - threshold) * ratio;
        c = {std::min(c.r * k, limit), std::min(c.g * k, limit), std::min(c.b * k, limit), std::min(k, 1.0f)};
    }
    return out;
}

Radial radialReference(const Pixels& src, float range, float x, float y, bool fixed) {
    const float w = float(src.width), h = float(src.height);
    // The canvas reaches the farthest point whose samples, moving range% of the way to the centre,
    // still touch the source: w 100, x 0, range 50 gives bx 50, k 2, left int(-50.5) = -50, right
    // 150, no shift.
    const float bx = w * 0.5f + x, by = h * 0.5f + y, k = 100.0f / (100.0f - range);
    int left = std::min(0, int(bx - k * bx - 0.5f)), top = std::min(0, int(by - k * by - 0.5f));
    int right = std::max(int(w), int(bx - (bx - w) * k + 0.5f)), bottom = std::max(int(h), int(by - (by - h) * k + 0.5f));
    const int gx = std::max(-left, right - int(w)), gy = std::max(-top, bottom - int(h));
    // Taps follow the growth diagonal, at least 10: gx = gy = 50 gives int(hypot(50, 50)) = 70
    // taps.
    const int n = std::max(10, int(std::hypot(double(std::min(gx, int(w))), double(std::min(gy, int(h))))));
    const float step = range * 0.01f / float(n);
    Radial out{};
    if (fixed) {
        left = top = 0;
        right = int(w);
        bottom = int(h);
    } else {
        out.cxShift = -float(left + right - int(w)) * 0.5f;
        out.cyShift = -float(top + bottom - int(h)) * 0.5f;
    }
    out.picture = Pixels{uint32_t(right - left), uint32_t(bottom - top), {}};
    out.picture.data.resize(size_t(out.picture.width) * out.picture.height);
    for (int py = 0; py < int(out.picture.height); ++py)
        for (int px = 0; px < int(out.picture.width); ++px) {
            const float qx = float(px) + 0.5f + float(left), qy = float(py) + 0.5f + float(top);
            const float dx = bx - qx, dy = by - qy;
            Rgba sum{};
            for (int i = 0; i < n; ++i)
                sum = sum + src.at(int(qx + dx * (step * float(i))), int(qy + dy * (step * float(i))));
            out.picture.at(px, py) = sum * (1.0f / float(n));
        }
    return out;
}

// Alpha is 0 where (7x + 3y) mod 5 is 0, else 0.5 where x + y is a multiple of 3, else 1, with
// colours multiplied by it: (0, 0) is clear, (1, 0) opaque with red 0.2.
Pixels pattern(uint32_t w, uint32_t h) {
    Pixels p = blank(w, h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const float a = (x * 7 + y * 3) % 5 == 0 ? 0.0f : ((x + y) % 3 == 0 ? 0.5f : 1.0f);
            const float r = float((x * 13 + y * 5) % 11) / 10.0f, g = float(y) / float(h), b = float(x) / float(w);
            p.at(int(x), int(y)) = {r * a, g * a, b * a, a};
        }
    return p;
}

// Empty when the pipe fails, ffmpeg exits non-zero or fewer than w x h x 4 bytes arrive; each
// fourth byte is ignored and alpha set to 1.
Pixels testPicture(uint32_t w, uint32_t h) {
    const std::string command = "ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=" + std::to_string(w) + "x" +
                                std::to_string(h) + ":rate=1 -frames:v 1 -f rawvideo -pix_fmt rgba pipe:1";
    std::vector<uint8_t> bytes(static_cast<size_t>(w) * h * 4);
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return {};
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), pipe);
    if (pclose(pipe) != 0 || got != bytes.size())
        return {};
    Pixels p = blank(w, h);
    for (size_t i = 0; i < p.data.size(); ++i)
        p.data[i] = {bytes[i * 4] / 255.0f, bytes[i * 4 + 1] / 255.0f, bytes[i * 4 + 2] / 255.0f, 1.0f};
    return p;
}

::testing::AssertionResult agreesWith(const Pixels& actual, const Pixels& reference, double share, double psnrFloor) {
    if (actual.width != reference.width || actual.height != reference.height)
        return ::testing::AssertionFailure() << "size " << actual.width << "x" << actual.height << " != "
                                             << reference.width << "x" << reference.height;
    auto byte = [](float v) { return std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f); };
    size_t close = 0, count = 0;
    double squares = 0;
    for (size_t i = 0; i < actual.data.size(); ++i)
        for (int c = 0; c < 4; ++c) {
            const long d = byte(actual.data[i][c]) - byte(reference.data[i][c]);
            close += std::labs(d) <= 1;
            squares += double(d) * double(d);
            ++count;
        }
    // Empty pictures give a share of 0; identical ones an infinite PSNR. A mean squared difference
    // of 2 levels scores 10 log10(65025 / 2), about 45.1 dB.
    const double within = count ? double(close) / double(count) : 0;
    const double psnr = squares > 0 ? 10 * std::log10(255.0 * 255.0 * double(count) / squares)
                                    : std::numeric_limits<double>::infinity();
    if (within < share || psnr < psnrFloor)
        return ::testing::AssertionFailure() << within << " of the values within one level, PSNR " << psnr << " dB";
    return ::testing::AssertionSuccess() << within << " within one level, PSNR " << psnr << " dB";
}

} // namespace EffectsTest
