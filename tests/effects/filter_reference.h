#pragma once
// Processor references of the filters' building blocks, written from their formulas: the box
// passes of the blur, centred and offset draws through a blend state, colour fills, the bright
// pass; and a test picture with opaque, half-transparent and clear pixels.

#include "tests/effects/effects_fixture.h"

#include <functional>
#include <memory>

namespace Effect {
class EffectService;
}

namespace EffectsTest {

// One box pass along an axis. variant 0: output grown by 2r, pixel x reads x - 2r .. x; 1: x - r ..
// x + r, transparent outside; 2: the same with the edge pixels repeated.
Pixels boxPass(const Pixels& in, bool vertical, int r, int variant);

struct Extent {
    int horizontal, vertical;
};
Extent extentOf(int size, float aspect);
// Two passes per axis: r - r/2 then r/2, vertical first.
Pixels boxBlur(const Pixels& in, int size, float aspect, int variant);

Pixels mapColour(Pixels p, const std::function<float(float)>& f);
// A w x h transparent picture.
Pixels blank(uint32_t w, uint32_t h);
// Target pixel (x, y) blended (state index; -1 replaces) with source (x + ox, y + oy), transparent
// outside.
void drawOffset(Pixels& target, const Pixels& source, int ox, int oy, int blend);
// Centre on centre: offsets (source - target) / 2 towards zero.
void drawCentered(Pixels& target, const Pixels& source, int blend);
void fill(Pixels& target, Rgba colour, int blend);
// Y = luma; k = max(0, Y - threshold) ratio; colour min(k c, limit), alpha min(k, 1).
Pixels brightPass(const Pixels& in, float threshold, float ratio, float limit);

// The suite's GPU and an effect registry, whose prototypes run the shared cores.
class FilterGpu : public GpuSuite {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    static std::unique_ptr<Effect::EffectService> registry;
};

// The suite's GPU with the render resource service (its shader lists, figure list and noise tables)
// and the 2-D service that draws figures, then a registry.
class ResourceGpu : public GpuSuite {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    static std::unique_ptr<Effect::EffectService> registry;
};

// The radial blur of a picture and the centre shift its canvas causes.
struct Radial {
    Pixels picture;
    float cxShift, cyShift;
};
Radial radialReference(const Pixels& src, float range, float x, float y, bool fixed);

// Opaque, half-transparent and clear pixels with varied colours.
Pixels pattern(uint32_t w, uint32_t h);

// A w x h frame of ffmpeg's testsrc2 (colour bars, gradients, text, moving shapes; even sides), opaque: a
// picture with the edges and flat areas of a real one. Empty when ffmpeg fails.
Pixels testPicture(uint32_t w, uint32_t h);

// Whether a picture agrees with the one a changed sampling replaced: the same size, and as 8-bit
// premultiplied channels within one level of it on at least `share` of the values, with a PSNR
// of `psnrFloor` (45 dB unless a case is held to more) or more over all of them.
::testing::AssertionResult agreesWith(const Pixels& actual, const Pixels& reference, double share,
                                      double psnrFloor = 45.0);

} // namespace EffectsTest
