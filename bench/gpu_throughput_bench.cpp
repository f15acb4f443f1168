// Throughput of the GPU picture paths for one 1920x1080 frame, on whatever driver EGL gives (Mesa's
// software driver on a machine without a GPU):
//   Upload    an RGBA8 image into the pixel format (premultiplied half floats), upload pass included;
//   CopyPass  one full-screen copy pass between two pixel-format pictures;
//   ReadBack  a frame read back into an RGBA8 image (un-premultiply pass and read).
// Each reports MB/s of the frame's bytes (RGBA8 bytes for Upload and ReadBack, half-float bytes for
// CopyPass) and "vs_memcpy": that rate divided by the rate of memcpy of the same number of bytes,
// measured in the same run. Run with LIBGL_ALWAYS_SOFTWARE=1 EGL_PLATFORM=surfaceless for the
// software driver.

#include "media/direct3d_service.h"
#include "media/image_buffer.h"
#include "media/render_buffer.h"
#include "media/resource_buffer.h"
#include "media/shader.h"
#include "media/vertex_buffer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

// The passes the paths use, compiled at start (the common shader list's own live elsewhere).
const char* kPasses[][2] = {
    {"2", "float4 main(float4 p : SV_Position) : SV_Target { return texture0.Load(int3(int2(p.xy), 0)); }"},
    {"12", "float4 main(float4 p : SV_Position) : SV_Target { float4 t = texture0.Load(int3(int2(p.xy), 0)); return float4(t.rgb * t.a, t.a); }"},
    {"13", "float4 main(float4 p : SV_Position) : SV_Target { float4 t = texture0.Load(int3(int2(p.xy), 0)); return t.a > 0 ? float4(t.rgb / t.a, t.a) : 0; }"},
};

struct Gpu {
    std::unique_ptr<Media::Direct3DService> service;
    std::unique_ptr<Media::VertexShader> positionShader;  // made once the service exists
    Media::VertexBufferCommon quad;
    std::shared_ptr<Platform::Gpu::RasterizerState> rasterizer;
    std::shared_ptr<Platform::Gpu::BlendState> blendOff;
    std::map<int, std::unique_ptr<Media::PixelShader>> passes;

    Gpu() {
        Media::Direct3DConfig config;
        config.config = {{"ShadowBufferSize", "64"}};
        config.yuv2rgb = {{"0", "BT.601,0,1,0,1.402,1,-0.344136,-0.714136,1,1.772,0"}};
        config.rgb2yuv = {{"0", "BT.601,0,0.299,0.587,0.114,-0.168736,-0.331264,0.5,0.5,-0.418688,-0.081312"}};
        service = std::make_unique<Media::Direct3DService>(config);
    }
    void load() {
        const auto vs = Media::ShaderCompile::compileFromMemory(
            "quad.hlsl", "float4 main(float4 p : POSITION) : SV_Position { return p; }", "main", "vs_5_0");
        positionShader = std::make_unique<Media::VertexShader>();
        positionShader->loadFromMemory(vs.data(), vs.size() * 4);
        const float positions[] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
        Media::VertexBufferCommon::create(quad, positions, 4, 12);
        Platform::Gpu::RasterizerDesc rd;
        rd.cullMode = Platform::Gpu::CullMode::None;
        Platform::Gpu::RasterizerState::create(rd, rasterizer);
        Platform::Gpu::BlendState::create(Platform::Gpu::BlendDesc{}, blendOff);
        service->setQuadDrawResources({positionShader.get(), &quad, nullptr, nullptr, [this] { return rasterizer.get(); },
                                       [this] { return blendOff.get(); }});
        for (const auto& pass : kPasses) {
            const std::string source = std::string("Texture2D<float4> texture0 : register(t0);\n") + pass[1];
            auto shader = std::make_unique<Media::PixelShader>();
            shader->loadFromSource("pass.hlsl", source.c_str(), "main");
            passes[std::stoi(pass[0])] = std::move(shader);
        }
        service->setCommonPixelShaders([this](int entry) -> Media::PixelShader* {
            auto it = passes.find(entry);
            return it == passes.end() ? nullptr : it->second.get();
        });
    }
};

Gpu& gpu() {
    static Gpu* instance = [] {
        auto* g = new Gpu();
        g->load();
        return g;
    }();
    return *instance;
}

using Clock = std::chrono::steady_clock;

// memcpy rate (bytes per second) of `bytes`, measured for at least a quarter second.
double memcpyRate(size_t bytes) {
    static std::map<size_t, double> rates;
    if (auto it = rates.find(bytes); it != rates.end())
        return it->second;
    std::vector<uint8_t> a(bytes, 1), b(bytes, 2);
    std::memcpy(b.data(), a.data(), bytes);  // warm the pages
    size_t rounds = 0;
    const auto start = Clock::now();
    double seconds = 0;
    do {
        std::memcpy(b.data(), a.data(), bytes);
        benchmark::DoNotOptimize(b.data());
        ++rounds;
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
    } while (seconds < 0.25);
    return rates[bytes] = static_cast<double>(bytes) * rounds / seconds;
}

void report(benchmark::State& state, size_t bytes, double seconds, size_t rounds) {
    const double rate = static_cast<double>(bytes) * rounds / seconds;
    state.counters["MB/s"] = rate / 1e6;
    state.counters["vs_memcpy"] = rate / memcpyRate(bytes);
}

std::shared_ptr<Media::ImageBuffer> rgbaFrame() {
    auto image = Media::ImageBuffer::create(28, kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth * 4; ++x)
            image->row(y)[x] = static_cast<uint8_t>(x * 7 + y);
    return image;
}

void Upload(benchmark::State& state) {
    Gpu& g = gpu();
    const auto image = rgbaFrame();
    const int32_t yuv[2] = {0, 0};
    Media::ResourceBuffer target(kWidth, kHeight);
    Media::ResourceConvert::convert(*image, target, yuv);  // warm-up: shader compile at first draw
    g.service->context()->finish();
    double seconds = 0;
    size_t rounds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        Media::ResourceConvert::convert(*image, target, yuv);
        g.service->context()->finish();
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        ++rounds;
    }
    report(state, static_cast<size_t>(kWidth) * kHeight * 4, seconds, rounds);
}

void CopyPass(benchmark::State& state) {
    Gpu& g = gpu();
    Media::ResourceBuffer source(kWidth, kHeight), target(kWidth, kHeight);
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1};
    source.clear(grey);
    g.service->commonPixelShader(2).draw(target, source, nullptr);
    g.service->context()->finish();
    double seconds = 0;
    size_t rounds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        g.service->commonPixelShader(2).draw(target, source, nullptr);
        g.service->context()->finish();
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        ++rounds;
    }
    report(state, static_cast<size_t>(kWidth) * kHeight * 8, seconds, rounds);
}

void ReadBack(benchmark::State& state) {
    gpu();
    Media::RenderBuffer frame(10, 1, 0);
    frame.createTexture2D(kWidth, kHeight);
    const float grey[4] = {0.25f, 0.5f, 0.75f, 0.5f};
    frame.clear(grey);
    std::shared_ptr<Media::ImageBuffer> out;
    frame.convertToImageBuffer(out, 28, true);
    double seconds = 0;
    size_t rounds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        frame.convertToImageBuffer(out, 28, true);
        benchmark::DoNotOptimize(out->data.data());
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        ++rounds;
    }
    report(state, static_cast<size_t>(kWidth) * kHeight * 4, seconds, rounds);
}

} // namespace

BENCHMARK(Upload)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(CopyPass)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(ReadBack)->Unit(benchmark::kMillisecond)->MinTime(1.0);

BENCHMARK_MAIN();
