#pragma once
// The GPU as the benchmarks open it: the Direct3D service over whatever driver EGL gives and the
// common shaders; the anchor most of them measure against, one full-screen copy pass; and the timed
// loop that hands back the seconds of one round.

#include "media/direct3d_service.h"
#include "media/resource_buffer.h"
#include "media/shader_resource.h"

#include <chrono>
#include <cstddef>
#include <memory>

namespace Bench {

// The program's colour tables and a small shadow buffer; with renderFormats, also the pixel and mask
// formats the render engine draws in.
inline Media::Direct3DConfig direct3DConfig(bool renderFormats = false) {
    Media::Direct3DConfig config;
    config.config = {{"ShadowBufferSize", "64"}};
    if (renderFormats) {
        config.config["PixelFormat"] = "10";
        config.config["MaskFormat"] = "65";
    }
    config.yuv2rgb = {{"0", "BT.601,0,1,0,1.402,1,-0.344136,-0.714136,1,1.772,0"}};
    config.rgb2yuv = {{"0", "BT.601,0,0.299,0.587,0.114,-0.168736,-0.331264,0.5,0.5,-0.418688,-0.081312"}};
    return config;
}

struct Gpu {
    std::unique_ptr<Media::Direct3DService> service;
    std::unique_ptr<Resource::ShaderLists> lists;

    explicit Gpu(bool renderFormats = false)
        : service(std::make_unique<Media::Direct3DService>(direct3DConfig(renderFormats))),
          lists(std::make_unique<Resource::ShaderLists>()) {}
};

// One for the whole process, made at the first call and never released.
inline Gpu& gpu() {
    static Gpu* instance = new Gpu();
    return *instance;
}

using Clock = std::chrono::steady_clock;

// Seconds of one copy pass (common shader entry 2) between two 1920 x 1080 pictures, measured once
// for at least half a second.
inline double copyPassSeconds() {
    static double seconds = [] {
        constexpr int width = 1920, height = 1080;
        Gpu& g = gpu();
        Media::ResourceBuffer source(width, height), target(width, height);
        const float grey[4] = {0.5f, 0.5f, 0.5f, 1};
        source.clear(grey);
        auto& copy = g.lists->shaders.pixelShaders[2];
        copy.draw(target, source, nullptr);
        g.service->context()->finish();
        size_t rounds = 0;
        const auto start = Clock::now();
        double elapsed = 0;
        do {
            copy.draw(target, source, nullptr);
            g.service->context()->finish();
            ++rounds;
            elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        } while (elapsed < 0.5);
        return elapsed / static_cast<double>(rounds);
    }();
    return seconds;
}

// Runs round once for each iteration of state (a benchmark::State), timing each run; the mean seconds
// of one round.
template <typename State, typename Round>
double secondsPerRound(State& state, const Round& round) {
    double seconds = 0;
    size_t rounds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        round();
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        ++rounds;
    }
    return seconds / static_cast<double>(rounds);
}

} // namespace Bench
