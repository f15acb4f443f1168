/*
 * Generates the two shared 256 × 256 float tables from one fixed seed and uploads each into a
 * resource buffer slot. The random table shuffles evenly spaced values. The noise table blurs
 * random values over a wrapping grid and rescales the result to -0.5..0.5.
 */
#include "media/noise_texture.h"

#include "media/image_buffer.h"
#include "media/resource_buffer.h"

#include <algorithm>
#include <cstring>

namespace Media {
namespace Noise {

constexpr uint64_t kSeed = 0xE6664C4F32C445C6ull;

// The result depends only on x, so the sequence starting from kSeed is the same on every run.
uint64_t step(uint64_t x) {
    const uint64_t t = x * 97555ull - (x / 135829ull) * 135829ull;
    const uint64_t u = t ^ (t << 17) ^ 0x137BD137BD137BD1ull;
    const uint64_t v = u ^ (u >> 19) ^ 0x37BD137BD137BD13ull;
    const uint64_t w = v ^ (v << 41) ^ 0x7BD137BD137BD137ull;
    return w ^ (w >> 47) ^ 0xBD137BD137BD137Bull;
}

std::vector<float> randomTable() {
    std::vector<float> a(65536);
    // Value i is the centre of step i out of 65536 equal steps over 0..1; i = 0 gives 0.5 / 65536.
    for (uint32_t i = 0; i < 65536; ++i)
        a[i] = (static_cast<float>(i) + 0.5f) * (1.0f / 65536.0f);
    uint64_t x = kSeed;
    // Each slot gets four swaps with generated positions. Swapping only reorders the values, so
    // each value still appears exactly once.
    for (uint32_t i = 0; i < 65536; ++i)
        for (int k = 0; k < 4; ++k) {
            x = step(x);
            std::swap(a[i], a[x % 65536]);
        }
    return a;
}

std::vector<float> noiseTable() {
    std::vector<float> r(65536), s(65536);
    uint64_t x = kSeed;
    for (uint32_t i = 0; i < 65536; ++i) {
        x = step(x);
        // x % 4294967297 lies in 0..2^32, so the scaled value lies in 0..1 inclusive.
        r[i] = static_cast<float>(x % 4294967297ull) * (1.0f / 4294967296.0f);
    }
    // Coordinates wrap with & 255, so the edges blend with the opposite side and the table tiles
    // seamlessly.
    const auto at = [&](int cx, int cy) { return r[static_cast<size_t>((cy & 255) * 256 + (cx & 255))]; };
    // Applies a 3×3 blur that weights the centre 4, each edge neighbour 2 and each corner 1; the
    // weights sum to 16.
    for (int y = 0; y < 256; ++y)
        for (int cx = 0; cx < 256; ++cx)
            s[static_cast<size_t>(y * 256 + cx)] =
                4 * at(cx, y) + 2 * (at(cx - 1, y) + at(cx + 1, y) + at(cx, y - 1) + at(cx, y + 1)) + at(cx - 1, y - 1) +
                at(cx + 1, y - 1) + at(cx - 1, y + 1) + at(cx + 1, y + 1);
    const auto [low, high] = std::minmax_element(s.begin(), s.end());
    const float minimum = *low, range = *high - *low;
    // Rescales so that the smallest sum becomes -0.5 and the largest 0.5.
    for (float& v : s)
        v = (v - minimum) / range - 0.5f;
    return s;
}

} // namespace Noise

namespace {

void upload(std::shared_ptr<ResourceBuffer>& slot, const std::vector<float>& values) {
    ImageBuffer image;
    image.format = 41;
    image.resize(256, 256, 1024);
    // Copies all 65536 floats into the image data in row order.
    std::memcpy(image.data.data(), values.data(), values.size() * sizeof(float));
    auto buffer = std::make_shared<ResourceBuffer>(0, 0, 41);
    buffer->createFromImage(image);
    // The slot is assigned only after createFromImage returns, so if that call throws the slot
    // keeps its old value.
    slot = std::move(buffer);
}

} // namespace

void createRandomBuffer(std::shared_ptr<ResourceBuffer>& slot) { upload(slot, Noise::randomTable()); }
void createNoiseBuffer(std::shared_ptr<ResourceBuffer>& slot) { upload(slot, Noise::noiseTable()); }

} // namespace Media
