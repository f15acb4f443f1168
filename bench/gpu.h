#pragma once
// The GPU as the benchmarks open it: the Direct3D service over whatever driver EGL gives and the
// common shaders; the anchor most of them measure against, one full-screen copy pass; and the timed
// loop that hands back the seconds of one round.

#include "media/direct3d_service.h"
#include "media/resource_buffer.h"
#include "media/shader_resource.h"

#include <chrono>
#include <ctime>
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

// Seconds of processor time the whole process (the driver's threads included) has used so far.
inline double processSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// One pass's time: wall seconds, and processor seconds of every thread of the process.
struct PassTime {
    double wall = 0;
    double cpu = 0;
};

// One copy pass (common shader entry 2) between two 1920 x 1080 pictures, measured now for at
// least minSeconds. On a shared machine the wall time of a pass moves with the load within a run
// (the more so the fewer the pieces the driver cuts it into), so a ratio is steadier against a
// copy measured right before the row it divides, and steadier still in processor time.
inline PassTime measureCopyPass(double minSeconds) {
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
    const double cpuStart = processSeconds();
    double elapsed = 0;
    do {
        copy.draw(target, source, nullptr);
        g.service->context()->finish();
        ++rounds;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < minSeconds);
    const double n = static_cast<double>(rounds);
    return {elapsed / n, (processSeconds() - cpuStart) / n};
}

// Wall seconds of the copy pass, measured once for at least half a second.
inline double copyPassSeconds() {
    static const double seconds = measureCopyPass(0.5).wall;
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

// The same, with the processor seconds of the whole process per round.
template <typename State, typename Round>
PassTime timePerRound(State& state, const Round& round) {
    const double cpuStart = processSeconds();
    size_t rounds = 0;
    const double wall = secondsPerRound(state, [&] {
        round();
        ++rounds;
    });
    return {wall, (processSeconds() - cpuStart) / static_cast<double>(rounds)};
}

// Sets the counters of a row against copy passes measured right before and after it: "vs_copy" in
// wall time, "cpu_vs_copy" in processor time, and its frames per second.
template <typename State, typename Round>
void countAgainstCopy(State& state, const Round& round) {
    const PassTime before = measureCopyPass(0.25);
    const PassTime row = timePerRound(state, round);
    const PassTime after = measureCopyPass(0.25);
    state.counters["frames/s"] = 1.0 / row.wall;
    state.counters["vs_copy"] = row.wall / (0.5 * (before.wall + after.wall));
    state.counters["cpu_vs_copy"] = row.cpu / (0.5 * (before.cpu + after.cpu));
}

} // namespace Bench
