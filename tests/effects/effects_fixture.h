#pragma once
// GPU and scene helpers of the object-effect tests: the program's Direct3D service and shader lists
// for a whole suite (Mesa's software driver), pictures made from float pixels, frame read-backs, a
// scene with one object whose input hands out a given picture, and PNG dumps of frames for looking
// at them (written when KORVEL_TEST_FRAMES names a folder).

#include "edit/object.h"
#include "edit/scene.h"
#include "effect/builtin_names.h"
#include "effect/effect_base.h"
#include "media/direct3d_service.h"
#include "media/render_buffer.h"
#include "media/resource_buffer.h"
#include "media/shader_resource.h"
#include "render/rendering_object.h"
#include "tests/media/shader_reference.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace EffectsTest {

using GpuTest::Rgba;

// A picture as float pixels, rows top first.
struct Pixels {
    uint32_t width = 0, height = 0;
    std::vector<Rgba> data;

    Rgba& at(int x, int y) { return data[static_cast<size_t>(y) * width + x]; }
    Rgba at(int x, int y) const {
        if (x < 0 || y < 0 || x >= int(width) || y >= int(height))
            return {};
        return data[static_cast<size_t>(y) * width + x];
    }
};

// The suite's GPU: made before the first test and released after the last.
class GpuSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    static std::unique_ptr<Media::Direct3DService> service;
    static std::unique_ptr<Resource::ShaderLists> lists;
};

// A picture in the pipeline's format from premultiplied float pixels (stored as half floats).
std::shared_ptr<Media::ResourceBuffer> makeImage(const Pixels& pixels);
// A frame target of w × h, one sample, cleared to colour.
std::unique_ptr<Media::RenderBuffer> makeFrame(uint32_t width, uint32_t height, Rgba colour);
Pixels readImage(Media::ResourceBuffer& image);
Pixels readFrame(Media::RenderBuffer& frame);
// Raw half-float words (bit-exact comparisons).
std::vector<uint16_t> readHalves(Platform::Gpu::Texture2D& texture);
// Writes a frame as PNG (straight colour, 8 bits) into $KORVEL_TEST_FRAMES/name.png when set.
void dumpFrame(const Pixels& pixels, const std::string& name);

// A linear-filtered sample at texture coordinates (u, v) with a transparent border.
Rgba bilinear(const Pixels& image, float u, float v);

// How many pixels differ from the reference by more than half-float tolerance (+extra), with the
// first few reported.
::testing::AssertionResult framesNear(const Pixels& actual, const Pixels& expected, float extra = 0.0f,
                                      const std::function<bool(int, int)>& only = nullptr);

// An input effect that hands out a fixed picture.
class PictureInput : public Effect::EffectBase {
public:
    static constexpr wchar_t Name[] = L"テスト絵";
    PictureInput() : EffectBase(Name, Effect::KindInput, Effect::MediaVideo) {}
    Image inputVideo(Render::RenderingObject&) override { return picture; }
    std::shared_ptr<EffectBase> create() override { return std::make_shared<PictureInput>(); }
    Image picture;
};

// An input that makes its picture on the thread that draws (the object worker) at its first call:
// for renders through the engine, whose workers have their own contexts.
class MadePicture : public Effect::EffectBase {
public:
    explicit MadePicture(Pixels pixels)
        : EffectBase(PictureInput::Name, Effect::KindInput, Effect::MediaVideo), pixels(std::move(pixels)) {}
    Image inputVideo(Render::RenderingObject&) override {
        if (!image)
            image = makeImage(pixels);
        return image;
    }
    std::shared_ptr<EffectBase> create() override { return std::make_shared<MadePicture>(pixels); }
    Pixels pixels;
    Image image;
};

// A scene of w × h with one object on layer 0 (frames 0 .. 99): the picture input, then output.
struct Stage {
    Stage(uint32_t width, uint32_t height, std::shared_ptr<Effect::EffectBase> output);
    // A render context of the object at frame, drawing into frame target.
    Render::RenderingObject context(Media::RenderBuffer& target, int32_t frame = 0);
    // Adds an object on layer with the picture input and the output; its filters follow.
    std::shared_ptr<Edit::Object> add(int layer, std::shared_ptr<Effect::EffectBase> output,
                                      std::vector<std::shared_ptr<Effect::EffectBase>> filters = {});

    Edit::Scene scene{0, 0};
    std::shared_ptr<Edit::Object> object;
    std::shared_ptr<PictureInput> input;
};

} // namespace EffectsTest
