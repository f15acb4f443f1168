/*
 * Starts the Direct3D service with the configuration that config() returns, then the shader lists,
 * and tears both down in reverse order. Half-float read-backs are turned into floats and compared
 * against a tolerance that grows with the expected value.
 */
#include "tests/support/gpu_fixture.h"

#include <cmath>
#include <cstring>
#include <sstream>

namespace Test {

using namespace Platform::Gpu;

GpuFixture::GpuFixture() = default;
GpuFixture::~GpuFixture() = default;

Media::Direct3DConfig gpuTestConfig() {
    Media::Direct3DConfig config;
    config.config = {{"PixelFormat", "10"}, {"MaskFormat", "65"}, {"ShadowBufferSize", "64"}};
    config.yuv2rgb = {{"0", "BT.601,0,1,0,1.402,1,-0.344136,-0.714136,1,1.772,0"},
                      {"1", "BT.709,720,1,0,1.5748,1,-0.187324,-0.468124,1,1.8556,0"}};
    config.rgb2yuv = {{"0", "BT.601,0,0.299,0.587,0.114,-0.168736,-0.331264,0.5,0.5,-0.418688,-0.081312"},
                      {"1", "BT.709,720,0.2126,0.7152,0.0722,-0.114572,-0.385428,0.5,0.5,-0.454153,-0.045847"}};
    return config;
}

void GpuFixture::SetUp() {
    service = std::make_unique<Media::Direct3DService>(config());
    lists = std::make_unique<Resource::ShaderLists>();
}

void GpuFixture::TearDown() {
    // Released in the reverse order of SetUp: the lists first, then the service.
    lists.reset();
    service.reset();
}

float halfToFloat(uint16_t h) {
    const int sign = (h >> 15) & 1, exponent = (h >> 10) & 31, mantissa = h & 1023;
    float value;
    // Exponent 0 holds zero and subnormals, mantissa × 2^-24, and exponent 31 holds infinity or
    // NaN. Example: 0x3C00 has exponent 15 and mantissa 0, so (0 + 1024) × 2^(15 − 25) = 1.0.
    if (exponent == 0)
        value = std::ldexp(static_cast<float>(mantissa), -24);
    else if (exponent == 31)
        value = mantissa ? NAN : INFINITY;
    else
        value = std::ldexp(static_cast<float>(mantissa + 1024), exponent - 25);
    return sign ? -value : value;
}

std::vector<float> readHalfTexture(Texture2D& texture) {
    const uint32_t w = texture.desc().width, h = texture.desc().height;
    std::vector<uint16_t> halves(static_cast<size_t>(w) * h * 4);
    // The row pitch is width × 8 bytes, four channels of two bytes each, so rows are read packed.
    Device::get().context().readTexture(texture, halves.data(), w * 8);
    std::vector<float> out(halves.size());
    for (size_t i = 0; i < halves.size(); ++i)
        out[i] = halfToFloat(halves[i]);
    return out;
}

// Example: an expected 1.0 gives 1/1024; 0.001 gives 0.001/1024, which is below the floor, so
// 1/16384.
double halfTolerance(double expected) { return std::max(std::fabs(expected) / 1024.0, 1.0 / 16384.0); }

::testing::AssertionResult pixelsNear(const std::vector<float>& actual, const std::vector<float>& expected,
                                      double extraTolerance) {
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure() << "size " << actual.size() << " != " << expected.size();
    std::ostringstream errors;
    int count = 0;
    for (size_t i = 0; i < actual.size(); ++i) {
        const double tolerance = halfTolerance(expected[i]) + extraTolerance;
        // The negated comparison also counts NaN as a difference. count keeps rising past eight,
        // but only the first eight values are written out.
        if (!(std::fabs(actual[i] - expected[i]) <= tolerance) && count++ < 8)
            errors << "[pixel " << i / 4 << " channel " << i % 4 << "] " << actual[i] << " != " << expected[i] << "; ";
    }
    if (count)
        return ::testing::AssertionFailure() << count << " values differ: " << errors.str();
    return ::testing::AssertionSuccess();
}

} // namespace Test
