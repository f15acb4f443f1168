#pragma once
// Processor versions of what the common shaders and the fixed blend states compute, written from
// their formulas (not from the state descriptions or the HLSL), for comparing GPU results.

#include <array>
#include <cmath>
#include <ostream>

namespace GpuTest {

struct Rgba {
    float r = 0, g = 0, b = 0, a = 0;

    float& operator[](int i) { return (&r)[i]; }
    float operator[](int i) const { return (&r)[i]; }
};

inline Rgba operator+(Rgba x, Rgba y) { return {x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a}; }
inline Rgba operator-(Rgba x, Rgba y) { return {x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a}; }
inline Rgba operator*(Rgba x, Rgba y) { return {x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a}; }
inline Rgba operator*(Rgba x, float k) { return {x.r * k, x.g * k, x.b * k, x.a * k}; }
inline Rgba operator*(float k, Rgba x) { return x * k; }
inline bool operator==(Rgba x, Rgba y) { return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a; }

inline std::ostream& operator<<(std::ostream& out, const Rgba& c) {
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

// Colour channels from one pixel, alpha from another.
inline Rgba withAlpha(Rgba rgb, float a) { return {rgb.r, rgb.g, rgb.b, a}; }

// Per-channel closeness within the precision of a half float (about 3 decimal digits).
inline bool nearHalf(float expected, float actual, float extra = 0.0f) {
    if (std::isnan(expected) || std::isnan(actual))
        return false;
    return std::fabs(expected - actual) <= 2e-3f + std::fabs(expected) * 2e-3f + extra;
}
inline bool nearHalf(Rgba expected, Rgba actual, float extra = 0.0f) {
    for (int i = 0; i < 4; ++i)
        if (!nearHalf(expected[i], actual[i], extra))
            return false;
    return true;
}

inline float luma(Rgba c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b; }

// The result each of the 22 blend states gives for source s, second source s1, target d and
// blend factor f.
Rgba blendStateResult(int index, Rgba s, Rgba s1, Rgba d, Rgba f);

// The picture blend modes (0 to 12, 20 to 23) for premultiplied s and d with opacity k.
Rgba blendPicture(int mode, Rgba s, Rgba d, float k);

// The single-pixel write blends: colour c onto the pixel d.
Rgba blendPixel(int mode, Rgba c, Rgba d);

} // namespace GpuTest
