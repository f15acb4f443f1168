/*
 * Computes on the processor what each fixed blend state, picture blend mode and single-pixel write
 * blend produces, so GPU tests can compare pixels against it with nearHalf. Colours are
 * premultiplied Rgba values. blendStateResult switches on a state index. blendPicture applies a
 * function to r, g and b, then sets alpha and opacity. blendPixel covers the pixel writes. Unknown
 * indices throw in blendStateResult but fall back to a plain result in the other two.
 */
#include "tests/media/shader_reference.h"

#include <algorithm>
#include <stdexcept>

namespace GpuTest {

namespace {

Rgba rgbOf(Rgba rgb, float a) { return withAlpha(rgb, a); }

Rgba perChannel(Rgba x, Rgba y, float (*op)(float, float)) {
    return {op(x.r, y.r), op(x.g, y.g), op(x.b, y.b), op(x.a, y.a)};
}

float maxOf(float x, float y) { return std::max(x, y); }

// Divides a colour by an alpha, giving transparent black for an alpha of 0.
Rgba coverage(float c, Rgba x, float a) { return a > 0 ? x * (c / a) : Rgba{}; }

// Rebuilds RGB from luma and two chroma values; alpha is left at 0 because blendPicture replaces
// it with s.a afterwards.
Rgba fromYcc(float y, float cb, float cr) {
    return {y + 1.402f * cr, y - 0.344f * cb - 0.714f * cr, y + 1.772f * cb, 0};
}
// Each set of chroma weights sums to zero (-0.169 - 0.331 + 0.5 and 0.5 - 0.419 - 0.081), so any
// grey has zero chroma.
float cbOf(Rgba c) { return -0.169f * c.r - 0.331f * c.g + 0.5f * c.b; }
float crOf(Rgba c) { return 0.5f * c.r - 0.419f * c.g - 0.081f * c.b; }

} // namespace

Rgba blendStateResult(int index, Rgba s, Rgba s1, Rgba d, Rgba f) {
    switch (index) {
    // Premultiplied source over destination; for example, s = (0.5, 0, 0, 0.5) over opaque blue d
    // gives (0.5, 0, 0.5, 1).
    case 0: return s + d * (1 - s.a);
    case 1: return s * (1 - d.a) + d;
    case 2: return rgbOf(s * s.a + d * (1 - s.a), s.a + d.a * (1 - s.a));
    case 3: return rgbOf(s * d.a + d * (1 - s.a), d.a);
    case 4: return s;
    // Cases 5 to 7 weight by the second source's alpha instead of the first source's.
    case 5: return s * (1 - s1.a) + d * s1.a;
    case 6: return s * s1.a + d * (1 - s1.a);
    case 7: return s * (1 - s1.a);
    case 8: return d * s.a;
    case 9: return d * (1 - s.a);
    case 10: return rgbOf(d * s.a, s.a);
    case 11: return rgbOf(d * s, d.a);
    case 12: return rgbOf(s + d, s.a + d.a * (1 - s.a));
    case 13: return rgbOf(s + d, s.a * (1 - d.a) + d.a);
    case 14: return rgbOf(s * f + d, s.a * f.a + d.a * (1 - s.a));
    case 15: return s * d.a;
    case 16: return perChannel(s, d, maxOf);
    case 17: return rgbOf(d * s.a, d.a);
    case 18: return s + d;
    case 19: return rgbOf(d + s * d.a, d.a);
    case 20: return s * f + d * (Rgba{1, 1, 1, 1} - f);
    case 21: return s * (Rgba{1, 1, 1, 1} - f) + d * f;
    // Only indices 0 to 21 exist; any other index throws.
    default: throw std::out_of_range("blend state index");
    }
}

Rgba blendPicture(int mode, Rgba s, Rgba d, float k) {
    Rgba r;
    // each writes only r, g and b; alpha is taken from s.a at the shared exit.
    auto each = [&](auto fn) {
        for (int i = 0; i < 3; ++i)
            r[i] = fn(s[i], d[i]);
    };
    switch (mode) {
    case 1: each([&](float x, float y) { return x + y * s.a; }); break;
    case 2: each([&](float x, float y) { return y * s.a - x; }); break;
    case 3: each([&](float x, float y) { return x * y; }); break;
    case 4: each([&](float x, float y) { return x + y * (s.a - x); }); break;
    case 5:
        each([&](float x, float y) { return y < 0.5f ? 2 * y * x : 2 * (x + y * (s.a - x)) - s.a; });
        break;
    case 6: each([&](float x, float y) { return std::max(x, s.a * y); }); break;
    case 7: each([&](float x, float y) { return std::min(x, s.a * y); }); break;
    case 8: {
        Rgba D = d * s.a;
        // Mode 8 keeps the luma of s and takes chroma from d scaled by s.a; mode 9 swaps these
        // roles.
        r = fromYcc(luma(s), cbOf(D), crOf(D));
        break;
    }
    case 9: {
        Rgba D = d * s.a;
        r = fromYcc(luma(D), cbOf(s), crOf(s));
        break;
    }
    case 10: each([&](float x, float y) { return std::min(s.a, std::max(0.0f, x + y * s.a - s.a)); }); break;
    case 11: each([&](float x, float y) { return std::min(s.a, std::max(0.0f, 2 * x + y * s.a - s.a)); }); break;
    case 12: each([&](float x, float y) { return std::fabs(y * s.a - x); }); break;
    case 20: {
        Rgba S = s * k;
        // Adds the colours, then rescales so alpha becomes min(1, S.a + d.a); for example, S.a =
        // 0.5 and d.a = 1 give a factor of 1 / 1.5 and an alpha of 1.
        return coverage(std::min(1.0f, S.a + d.a), S + d, S.a + d.a);
    }
    case 21: {
        Rgba S = s * k;
        Rgba c = S + d * (1 - S.a);
        return coverage(std::min(1.0f, S.a + d.a), c, c.a);
    }
    case 22: {
        Rgba S = s * k;
        return coverage(std::max(d.a, S.a), S + d, S.a + d.a);
    }
    case 23: {
        Rgba S = s * k;
        return coverage(std::max(0.0f, d.a - S.a), d, d.a);
    }
    // Mode 0 and any unlisted mode give the source scaled by opacity.
    default: return s * k;
    }
    // Shared exit for modes 1 to 12: alpha comes from s, then all four channels are scaled by k.
    return withAlpha(r, s.a) * k;
}

Rgba blendPixel(int mode, Rgba c, Rgba d) {
    // A negative mode writes the colour unchanged.
    if (mode < 0)
        return c;
    // Source-over alpha, used by modes 1 to 3; for example, d.a = 1 and c.a = 0.5 give 1.
    float a = d.a * (1 - c.a) + c.a;
    switch (mode) {
    case 0: return d * (1 - c.a) + c;
    case 1: return withAlpha(d + c, a);
    case 2: return withAlpha(d - c, a);
    case 3: return withAlpha(d * (1 - c.a) + d * c, a);
    default: return c;
    }
}

} // namespace GpuTest
