#pragma once
// Whole frames through the video render worker: the GPU fixture, the edit services and a worker over
// the current scene, with the effect registry for fixtures that make effects by name. A fixture
// calls GpuFixture::SetUp(), makes what the worker must find (the registry, hooks), then
// startWorker(); stopWorker() releases the worker before the registry.

#include "edit/object.h"
#include "edit/scene.h"
#include "effect/effect_base.h"
#include "effect/effect_service.h"
#include "render/render_video_worker.h"
#include "tests/edit/edit_fixture.h"
#include "tests/support/gpu_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace Test {

class FrameRenderFixture : public GpuFixture, public EditServices {
protected:
    // The scene set to width × height on background; the worker's buffer cache holds cachePixels.
    void startWorker(int32_t width, int32_t height, std::array<float, 4> background, int32_t cachePixels) {
        Render::RenderVideoWorker::Config config;
        config.temporaryImageCacheSize = cachePixels;
        worker = std::make_unique<Render::RenderVideoWorker>(&edit(), config);
        Edit::Scene& s = scene();
        s.width = width;
        s.height = height;
        s.background = background;
    }
    void stopWorker() {
        worker.reset();
        registry.reset();
    }
    void TearDown() override {
        stopWorker();
        GpuFixture::TearDown();
    }

    // A registered effect by name (the registry must be made).
    template <class T = Effect::EffectBase> std::shared_ptr<T> make(const wchar_t* name) {
        auto effect = std::dynamic_pointer_cast<T>(registry->createEffect(name));
        EXPECT_TRUE(effect) << "no registered class for the name";
        return effect;
    }

    // An object on layer over frames start .. end with the effects, in the scene's layers at once.
    std::shared_ptr<Edit::Object> place(int layer, int start, int end,
                                        std::vector<std::shared_ptr<Effect::EffectBase>> effects) {
        auto o = std::make_shared<Edit::Object>(nullptr, layer, start, end);
        o->effects = std::move(effects);
        scene().insertObject(o, layer);
        scene().updateLayers();
        return o;
    }
    // The same over frames 0 .. 99.
    std::shared_ptr<Edit::Object> place(int layer, std::vector<std::shared_ptr<Effect::EffectBase>> effects) {
        return place(layer, 0, 99, std::move(effects));
    }

    // Requests frame and waits until its request task has finished; read sees the frame.
    void renderFrame(Render::RenderTaskType type, int frame, Render::RenderVideoWorker::FrameCallback read) {
        worker->requestRenderingFrame(type, frame, std::move(read));
        worker->requestWorker().waitTask();
    }

    // Frame 0 rendered for the file output: its half-float values as the render leaves them.
    std::vector<float> renderHalfFrame() {
        auto values = std::make_shared<std::vector<float>>();
        renderFrame(Render::RenderTaskType::FileOutput, 0,
                    [values](int, Media::RenderBuffer& buffer, Anchor::AnchorList&) {
                        *values = readHalfTexture(*buffer.texture);
                    });
        return *values;
    }

    std::unique_ptr<Effect::EffectService> registry;
    std::unique_ptr<Render::RenderVideoWorker> worker;
};

} // namespace Test
