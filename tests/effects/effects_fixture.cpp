/*
 * Builds the GPU side of the object-effect tests. A suite fixture creates the Direct3D service and
 * shader lists once and installs the effect-chain hook, while free helpers move float pixels into
 * and out of half-float textures. makeImage packs premultiplied floats through floatToHalf and
 * uploads them; readImage and readFrame go back through the shared half-texture reader and
 * toPixels. framesNear compares two Pixels within half-float tolerance, and Stage builds a
 * one-object scene whose context() renders into a chosen frame.
 */
#include "tests/effects/effects_fixture.h"

#include "effect/effect_host.h"
#include "tests/support/gpu_fixture.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace EffectsTest {

std::unique_ptr<Media::Direct3DService> GpuSuite::service;
std::unique_ptr<Resource::ShaderLists> GpuSuite::lists;

// The service is made before the shader lists, and TearDownTestSuite releases them in the reverse
// order.
void GpuSuite::SetUpTestSuite() {
    service = std::make_unique<Media::Direct3DService>(::Test::gpuTestConfig());
    lists = std::make_unique<Resource::ShaderLists>();
    // The matrices find the camera and group controls on top of their objects through the edit
    // model's hook.
    Effect::hostHooks().getEffectChain = [](const Edit::Object& object) { return object.effects; };
}

void GpuSuite::TearDownTestSuite() {
    // Cleared so the hook set by this suite does not stay installed for later suites.
    Effect::hostHooks().getEffectChain = nullptr;
    lists.reset();
    service.reset();
}

namespace {

// Rebiases the exponent from 127 to 15 and keeps the top ten mantissa bits. For 1.0f (0x3F800000)
// the exponent field 127 becomes 15, giving 15 << 10 = 0x3C00.
uint16_t floatToHalf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    const uint32_t sign = (bits >> 16) & 0x8000u;
    const int exponent = static_cast<int>((bits >> 23) & 0xFF) - 127 + 15;
    uint32_t mantissa = bits & 0x7FFFFFu;
    // Too small for a normal half: exponents down to -10 become subnormals, and anything smaller
    // becomes a zero that keeps the sign.
    if (exponent <= 0) {
        if (exponent < -10)
            return static_cast<uint16_t>(sign);
        // Restores the implicit leading one so it shifts into the subnormal mantissa; for 2^-15
        // the exponent is 0, the shift is 14, and 0x800000 >> 14 = 0x200.
        mantissa |= 0x800000u;
        const int shift = 14 - exponent;
        uint32_t half = mantissa >> shift;
        if ((mantissa >> (shift - 1)) & 1)
            ++half;
        return static_cast<uint16_t>(sign | half);
    }
    // Exponents past the half range saturate to infinity, keeping the sign.
    if (exponent >= 31)
        return static_cast<uint16_t>(sign | 0x7C00u);
    uint32_t half = (static_cast<uint32_t>(exponent) << 10) | (mantissa >> 13);
    // 0x1000 is the highest of the 13 dropped bits. A carry out of the ten kept bits moves into
    // the exponent, which still gives the next larger half.
    if (mantissa & 0x1000u)
        ++half;  // round half up (ties away); enough for test inputs
    return static_cast<uint16_t>(sign | half);
}

// values holds four floats per pixel, rows in order, and needs at least width × height × 4
// entries.
Pixels toPixels(const std::vector<float>& values, uint32_t width, uint32_t height) {
    Pixels out{width, height, std::vector<Rgba>(static_cast<size_t>(width) * height)};
    for (size_t i = 0; i < out.data.size(); ++i)
        out.data[i] = {values[i * 4], values[i * 4 + 1], values[i * 4 + 2], values[i * 4 + 3]};
    return out;
}

} // namespace

std::shared_ptr<Media::ResourceBuffer> makeImage(const Pixels& pixels) {
    auto image = std::make_shared<Media::ResourceBuffer>(pixels.width, pixels.height);
    std::vector<uint16_t> halves(pixels.data.size() * 4);
    for (size_t i = 0; i < pixels.data.size(); ++i)
        for (int c = 0; c < 4; ++c)
            halves[i * 4 + c] = floatToHalf(pixels.data[i][c]);
    // The row pitch is width × 8 bytes (four channels of two bytes each), so a 64-pixel row is 512
    // bytes; readHalves reads with the same pitch.
    Media::Direct3DService::Get().context()->updateSubresource(*image->texture, halves.data(), pixels.width * 8);
    return image;
}

std::unique_ptr<Media::RenderBuffer> makeFrame(uint32_t width, uint32_t height, Rgba colour) {
    auto frame = std::make_unique<Media::RenderBuffer>(Media::Direct3DService::Get().pixelFormat, 1, 0);
    frame->createTexture2D(static_cast<int32_t>(width), static_cast<int32_t>(height));
    const float c[4] = {colour.r, colour.g, colour.b, colour.a};
    frame->clear(c);
    return frame;
}

std::vector<uint16_t> readHalves(Platform::Gpu::Texture2D& texture) {
    const uint32_t w = texture.desc().width, h = texture.desc().height;
    std::vector<uint16_t> halves(static_cast<size_t>(w) * h * 4);
    Media::Direct3DService::Get().context()->readTexture(texture, halves.data(), w * 8);
    return halves;
}

Pixels readImage(Media::ResourceBuffer& image) {
    return toPixels(::Test::readHalfTexture(*image.texture), image.width, image.height);
}

Pixels readFrame(Media::RenderBuffer& frame) {
    return toPixels(::Test::readHalfTexture(*frame.texture), static_cast<uint32_t>(frame.width),
                    static_cast<uint32_t>(frame.height));
}

void dumpFrame(const Pixels& pixels, const std::string& name) {
    // An unset or empty variable writes nothing, so ordinary runs leave no files.
    const char* folder = std::getenv("KORVEL_TEST_FRAMES");
    if (!folder || !*folder)
        return;
    QImage out(static_cast<int>(pixels.width), static_cast<int>(pixels.height), QImage::Format_RGBA8888);
    for (uint32_t y = 0; y < pixels.height; ++y) {
        for (uint32_t x = 0; x < pixels.width; ++x) {
            const Rgba c = pixels.at(int(x), int(y));
            auto byte = [&](float v) {
                // Pixels are premultiplied, so colour is divided by alpha first, and a fully
                // transparent pixel writes black. Red 0.25 at alpha 0.5 gives 0.5, and
                // lround(127.5) stores 128.
                const float straight = c.a > 0 ? v / c.a : 0;
                return static_cast<int>(std::lround(std::clamp(straight, 0.0f, 1.0f) * 255));
            };
            out.setPixel(int(x), int(y),
                         qRgba(byte(c.r), byte(c.g), byte(c.b), static_cast<int>(std::lround(std::clamp(c.a, 0.0f, 1.0f) * 255))));
        }
    }
    // Creates the folder and its parents, so the variable may name a path that does not exist yet.
    std::filesystem::create_directories(folder);
    out.save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
}

::testing::AssertionResult framesNear(const Pixels& actual, const Pixels& expected, float extra,
                                      const std::function<bool(int, int)>& only) {
    // A size mismatch fails at once, before any pixel is compared.
    if (actual.width != expected.width || actual.height != expected.height)
        return ::testing::AssertionFailure() << "size " << actual.width << "x" << actual.height << " != "
                                             << expected.width << "x" << expected.height;
    std::ostringstream report;
    int bad = 0;
    for (uint32_t y = 0; y < actual.height; ++y) {
        for (uint32_t x = 0; x < actual.width; ++x) {
            if (only && !only(int(x), int(y)))
                continue;
            const Rgba a = actual.at(int(x), int(y)), e = expected.at(int(x), int(y));
            if (!GpuTest::nearHalf(e, a, extra)) {
                // Every differing pixel is counted, but only the first five in row order are named
                // in the message.
                if (++bad <= 5)
                    report << " (" << x << "," << y << ") got " << a << " expected " << e << ";";
            }
        }
    }
    if (bad)
        return ::testing::AssertionFailure() << bad << " pixels differ:" << report.str();
    return ::testing::AssertionSuccess();
}

Stage::Stage(uint32_t width, uint32_t height, std::shared_ptr<Effect::EffectBase> output) {
    scene.width = static_cast<int32_t>(width);
    scene.height = static_cast<int32_t>(height);
    scene.rate = 30;
    scene.scale = 1;
    input = std::make_shared<PictureInput>();
    // The object that context() renders; its effect list holds the picture input first and the
    // output second.
    object = std::make_shared<Edit::Object>(nullptr, 0, 0, 99);
    object->effects = {input, std::move(output)};
    scene.insertObject(object, 0);
    scene.updateLayers();
}

std::shared_ptr<Edit::Object> Stage::add(int layer, std::shared_ptr<Effect::EffectBase> output,
                                         std::vector<std::shared_ptr<Effect::EffectBase>> filters) {
    auto o = std::make_shared<Edit::Object>(nullptr, layer, 0, 99);
    o->effects = {std::make_shared<PictureInput>(), std::move(output)};
    // Filters are appended after the output, in the order given.
    for (auto& f : filters)
        o->effects.push_back(std::move(f));
    scene.insertObject(o, layer);
    scene.updateLayers();
    return o;
}

Render::RenderingObject Stage::context(Media::RenderBuffer& target, int32_t frame) {
    Render::RenderingObject c;
    c.scene = &scene;
    c.layer = object->layer;
    c.frame = frame;
    // time is given the frame number itself.
    c.time = frame;
    c.setObject(object);
    // The chain holds only the stage's first object, even when add has placed others on other
    // layers.
    c.chain = std::make_shared<Render::RenderingObject::Chain>(Render::RenderingObject::Chain{object});
    c.outputView.target = &target;
    c.outputView.targetWidth = target.width;
    c.outputView.targetHeight = target.height;
    return c;
}

} // namespace EffectsTest
