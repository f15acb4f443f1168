#pragma once
// For the tests of the obj functions that reach pictures on Mesa's software driver: pictures made
// from 8-bit pixels and read back as floats, and a fixture part with the script service, a scene
// with one object and its render context drawing into a frame, and the script filters made for a test.

#include "core/singleton.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "media/image_buffer.h"
#include "media/render_buffer.h"
#include "media/resource_buffer.h"
#include "render/rendering_object.h"
#include "render/resource_cache.h"
#include "script/script_effect.h"
#include "script/script_service.h"
#include "tests/support/gpu_fixture.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace ScriptTest {

using Pixel = std::array<float, 4>;

// A picture from straight 8-bit pixels (rows top first), premultiplied on upload.
inline std::shared_ptr<Media::ResourceBuffer> makePicture(int width, int height,
                                                          const std::vector<std::array<int, 4>>& rgba) {
    auto image = Media::ImageBuffer::create(28, width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = image->data.data() + size_t(y) * image->pitch + size_t(x) * 4;
            for (int c = 0; c < 4; ++c)
                p[c] = uint8_t(rgba[size_t(y) * width + x][c]);
        }
    }
    const int32_t yuv[2] = {0, 0};
    return std::make_shared<Media::ResourceBuffer>(*image, yuv);
}

// The premultiplied value a straight 8-bit pixel has on the GPU.
inline Pixel premultiplied(const std::array<int, 4>& p) {
    float a = p[3] / 255.0f;
    return {p[0] / 255.0f * a, p[1] / 255.0f * a, p[2] / 255.0f * a, a};
}

// The pixels of a half-float texture, rows top first.
inline std::vector<Pixel> readPixels(Platform::Gpu::Texture2D& texture) {
    std::vector<float> values = ::Test::readHalfTexture(texture);
    std::vector<Pixel> pixels(values.size() / 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = {values[i * 4], values[i * 4 + 1], values[i * 4 + 2], values[i * 4 + 3]};
    return pixels;
}

// The script state of a GPU fixture (Base): the fixture's SetUp calls the parts in the order it
// needs, its TearDown clears prototypes and resets scripts before the GPU goes.
template <typename Base>
class ScriptRenderFixture : public Base {
protected:
    void startScripts(int timeLimit) {
        scripts = std::make_unique<System::Singleton<Plugin::ScriptService>>();
        scripts->instance()->timeLimit = timeLimit;
    }

    void makeFrame(int width, int height) {
        frame = std::make_unique<Media::RenderBuffer>(10, 1, 0);
        frame->createTexture2D(width, height);
    }

    // The context renders the object on layer 0 at frameNumber into the frame, with the cache.
    void placeContext(int64_t frameNumber) {
        context.scene = &scene;
        context.layer = 0;
        context.frame = frameNumber;
        context.time = frameNumber;
        context.setObject(object);
        context.outputView.target = frame.get();
        context.resourceCache = &cache;
    }

    // A script filter named stem and a number, running code from folder on engine; the test keeps
    // it and its prototype.
    std::shared_ptr<Effect::ScriptFilter> makeFilter(const std::wstring& stem, const std::string& code,
                                                     const std::wstring& folder, const char* engine) {
        std::wstring name = stem + std::to_wstring(prototypes.size());
        auto prototype = std::make_shared<Effect::ScriptFilter>(name);
        prototype->setScript({name, code}, folder, nullptr, engine);
        auto effect = std::static_pointer_cast<Effect::ScriptFilter>(prototype->create());
        effect->shareResource(prototype.get());
        prototypes.push_back(prototype);
        prototypes.push_back(effect);
        return effect;
    }

    std::unique_ptr<System::Singleton<Plugin::ScriptService>> scripts;
    Edit::Scene scene{0, 0};
    std::shared_ptr<Edit::Object> object = std::make_shared<Edit::Object>(nullptr, 0, 0, 99);
    Render::RenderingObject context;
    Render::ResourceCache cache{1 << 24};
    std::unique_ptr<Media::RenderBuffer> frame;
    std::vector<std::shared_ptr<Effect::EffectBase>> prototypes;
};

} // namespace ScriptTest
