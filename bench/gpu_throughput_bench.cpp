// Throughput of the GPU picture paths for one 1920x1080 frame, on whatever driver EGL gives (Mesa's
// software driver on a machine without a GPU), next to raw anchors measured in the same run.
//
// Anchors (bare driver calls on textures made once):
//   Memcpy/rgba8, Memcpy/half  memcpy of the frame's RGBA8 (8.3 MB) and half-float (16.6 MB) bytes
//   RawUpload                  glTextureSubImage2D of RGBA8 rows into an RGBA8 texture
//   RawCopy                    glCopyImageSubData of a half-float frame
//   RawReadBack                glReadPixels of an RGBA8 render target
//   Pass/premultiply           the premultiply pass alone, RGBA8 texture -> half-float target
//   Pass/unpremultiply         the un-premultiply pass alone, half-float frame -> RGBA8 target
//   CpuPremultiply             premultiply and widen RGBA8 rows to half floats on one core (F16C),
//                              then upload them: the processor's alternative to the upload pass
//   BandRead/framebuffer:0     the half-float frame read as it is in bands of 32 rows by the caller
//                              and the row helpers at once, each on its own context, through the
//                              texture (readTextureRows: on the software driver these ran one at a time)
//   BandRead/framebuffer:1     the same through each context's framebuffer (readTargetRows); the
//                              floor of the converted read-backs, which read so
// Product paths (what the program calls):
//   Upload            ResourceConvert::convert of an RGBA8 image into a picture
//   PlainCopy         ResourceBuffer::clone (a new picture from the pool, copyResource)
//   ConversionCopy    RenderBuffer::createResourceBuffer without exact copy (the opaque pass)
//   ReadBack          RenderBuffer::convertToImageBuffer of an RGBA8 target in its own format
//   ReadBackConverted RenderBuffer::convertToImageBuffer of a frame to straight RGBA8
//   ReadBackFrame     RenderBuffer::convertToImageBuffer of a frame of varied values as the export
//                     (opaque BGRX, 88) and the player (RGBA8 clamped to alpha, 28) read it; its goal
//                     is the way it went before, in the same run: the driver converting on the read
//                     (DriverReadAs) for the export, the clamping pass and a plain read for the player
//                     (ClampPassRead)
//
// Columns: Time is wall time, CPU the process's CPU time (all threads, the driver's included). The
// counters: MB/s of the frame's bytes (RGBA8 bytes for uploads and read-backs, half-float bytes for
// copies); vs_memcpy, that rate over memcpy's rate of the same bytes; vs_goal, the wall time over
// the goal's time: the raw anchor for PlainCopy and ReadBack, one pass plus one memcpy for Upload
// and ReadBackConverted, where the goal is at most 2; allocs, textures and buffers the pool made
// after the first iteration (the goal is 0).
//
// Run with LIBGL_ALWAYS_SOFTWARE=1 for the software driver; the anchors run first.

#include "bench/gpu.h"
#include "media/direct3d_service.h"
#include "media/image_buffer.h"
#include "media/render_buffer.h"
#include "media/resource_buffer.h"
#include "media/row_workers.h"
#include "media/shader.h"
#include "media/shaders/quad_position_vs.spv.h"
#include "media/shaders/quad_texcoord_vs.spv.h"
#include "media/shaders/screen_02_copy_ps.spv.h"
#include "media/shaders/screen_12_premultiply_ps.spv.h"
#include "media/shaders/screen_13_unpremultiply_ps.spv.h"
#include "media/shaders/screen_14_opaque_ps.spv.h"
#include "media/shaders/screen_15_clamp_to_alpha_ps.spv.h"
#include "media/vertex_buffer.h"
#include "platform/gpu/device.h"
#include "platform/gpu/resource_pool.h"
#include "platform/gpu/texture_read.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <immintrin.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr size_t kRgbaBytes = size_t{kWidth} * kHeight * 4;
constexpr size_t kHalfBytes = size_t{kWidth} * kHeight * 8;

using namespace Platform::Gpu;

struct Gpu {
    std::unique_ptr<Media::Direct3DService> service;
    std::unique_ptr<Media::VertexShader> positionShader, texturedShader;
    Media::VertexBufferCommon positionQuad, texturedQuad;
    std::shared_ptr<RasterizerState> rasterizer;
    std::shared_ptr<BlendState> blendOff;
    std::map<int, std::unique_ptr<Media::PixelShader>> passes;

    Gpu() {
        service = std::make_unique<Media::Direct3DService>(Bench::direct3DConfig());
    }
    // The product's own quad shaders and common passes.
    void load() {
        positionShader = std::make_unique<Media::VertexShader>();
        positionShader->loadFromMemory(Shader::Code::quad_position_vs);
        texturedShader = std::make_unique<Media::VertexShader>();
        texturedShader->loadFromMemory(Shader::Code::quad_texcoord_vs);
        const float position[] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
        Media::VertexBufferCommon::create(positionQuad, position, 4, 12);
        const float textured[] = {-1, -1, 0, 0, 1, 1, 0, 1, -1, 0, 1, 1, 1, 0, -1, 1, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0};
        Media::VertexBufferCommon::create(texturedQuad, textured, 4, 28);
        RasterizerDesc rd;
        rd.cullMode = CullMode::None;
        RasterizerState::create(rd, rasterizer);
        BlendState::create(BlendDesc{}, blendOff);
        service->setQuadDrawResources({positionShader.get(), &positionQuad, texturedShader.get(), &texturedQuad,
                                       [this] { return rasterizer.get(); }, [this] { return blendOff.get(); }});
        const std::pair<int, const Bytecode*> codes[] = {{2, &Shader::Code::screen_02_copy_ps},
                                                        {12, &Shader::Code::screen_12_premultiply_ps},
                                                        {13, &Shader::Code::screen_13_unpremultiply_ps},
                                                        {14, &Shader::Code::screen_14_opaque_ps},
                                                        {15, &Shader::Code::screen_15_clamp_to_alpha_ps}};
        for (const auto& [entry, code] : codes) {
            auto shader = std::make_unique<Media::PixelShader>();
            shader->loadFromMemory(*code);
            passes[entry] = std::move(shader);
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

Context& context() { return *gpu().service->context(); }

// Mean wall seconds of one iteration of every benchmark run so far, by name.
std::map<std::string, double>& seconds() {
    static std::map<std::string, double> table;
    return table;
}

// Runs `body` once per iteration, timing the wall clock; `prepare` runs before the first timed
// iteration (warm-up: shader links, first pool allocations). Reports the counters in the header.
template <typename Prepare, typename Body>
void measure(benchmark::State& state, const char* name, size_t bytes, double memcpySeconds, double goalSeconds,
             Prepare prepare, Body body) {
    prepare();
    auto& pool = ResourcePool::current();
    const uint64_t created = pool.counters().created;
    const double each = Bench::secondsPerRound(state, body);
    seconds()[name] = each;
    state.counters["MB/s"] = static_cast<double>(bytes) / each / 1e6;
    if (memcpySeconds > 0)
        state.counters["vs_memcpy"] = memcpySeconds / each;
    if (goalSeconds > 0)
        state.counters["vs_goal"] = each / goalSeconds;
    state.counters["allocs"] = static_cast<double>(pool.counters().created - created);
}

double anchor(const char* name) {
    auto it = seconds().find(name);
    return it == seconds().end() ? 0.0 : it->second;
}

std::shared_ptr<Media::ImageBuffer> rgbaFrame() {
    auto image = Media::ImageBuffer::create(28, kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth * 4; ++x)
            image->row(y)[x] = static_cast<uint8_t>(x * 7 + y);
    return image;
}

std::shared_ptr<Texture2D> texture(Format format, uint32_t bind) {
    TextureDesc desc;
    desc.width = kWidth;
    desc.height = kHeight;
    desc.format = format;
    desc.bindFlags = bind;
    std::shared_ptr<Texture2D> out;
    Texture2D::create(desc, nullptr, out);
    return out;
}

// ---- anchors ----

void Memcpy(benchmark::State& state) {
    const size_t bytes = state.range(0) ? kHalfBytes : kRgbaBytes;
    std::vector<uint8_t> a(bytes, 1), b(bytes, 2);
    measure(state, state.range(0) ? "memcpy_half" : "memcpy_rgba8", bytes, 0, 0,
            [&] { std::memcpy(b.data(), a.data(), bytes); },
            [&] {
                std::memcpy(b.data(), a.data(), bytes);
                benchmark::DoNotOptimize(b.data());
            });
}

void RawUpload(benchmark::State& state) {
    gpu();
    const auto image = rgbaFrame();
    const auto target = texture(Dxgi::R8G8B8A8_UNORM, BindShaderResource);
    const auto upload = [&] {
        context().updateSubresource(*target, image->data.data(), static_cast<uint32_t>(image->pitch));
        context().finish();
    };
    measure(state, "raw_upload", kRgbaBytes, anchor("memcpy_rgba8"), 0, upload, upload);
}

void RawCopy(benchmark::State& state) {
    gpu();
    const auto source = texture(Dxgi::R16G16B16A16_FLOAT, BindShaderResource | BindRenderTarget);
    const auto target = texture(Dxgi::R16G16B16A16_FLOAT, BindShaderResource | BindRenderTarget);
    const auto copy = [&] {
        glCopyImageSubData(source->name(), GL_TEXTURE_2D, 0, 0, 0, 0, target->name(), GL_TEXTURE_2D, 0, 0, 0, 0, kWidth,
                           kHeight, 1);
        context().finish();
    };
    measure(state, "raw_copy", kHalfBytes, anchor("memcpy_half"), 0, copy, copy);
}

void RawReadBack(benchmark::State& state) {
    gpu();
    const auto source = texture(Dxgi::R8G8B8A8_UNORM, BindShaderResource | BindRenderTarget);
    GLuint framebuffer = 0;
    glCreateFramebuffers(1, &framebuffer);
    glNamedFramebufferTexture(framebuffer, GL_COLOR_ATTACHMENT0, source->name(), 0);
    glNamedFramebufferReadBuffer(framebuffer, GL_COLOR_ATTACHMENT0);
    std::vector<uint8_t> rows(kRgbaBytes);
    const auto read = [&] {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
        benchmark::DoNotOptimize(rows.data());
    };
    measure(state, "raw_readback", kRgbaBytes, anchor("memcpy_rgba8"), 0, read, read);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
}

void Pass(benchmark::State& state) {
    Gpu& g = gpu();
    const bool premultiply = state.range(0) == 0;
    Media::ResourceBuffer rgba(kWidth, kHeight, Dxgi::R8G8B8A8_UNORM);
    Media::ResourceBuffer half(kWidth, kHeight);
    Media::RenderBuffer frame(Dxgi::R16G16B16A16_FLOAT, 1, 0), rgbaTarget(Dxgi::R8G8B8A8_UNORM, 1, 0);
    frame.createTexture2D(kWidth, kHeight);
    rgbaTarget.createTexture2D(kWidth, kHeight);
    const auto pass = [&] {
        if (premultiply)
            g.service->commonPixelShader(12).draw(half, rgba, nullptr);
        else
            g.service->commonPixelShader(13).draw(rgbaTarget, frame.createShaderResourceView(), nullptr);
        context().finish();
    };
    measure(state, premultiply ? "pass_premultiply" : "pass_unpremultiply", kRgbaBytes, anchor("memcpy_rgba8"), 0, pass,
            pass);
}

// Straight RGBA8 to premultiplied half floats, eight channels (two pixels) at a time.
__attribute__((target("avx2,f16c"))) void premultiplyRows(const Media::ImageBuffer& image, uint16_t* out) {
    const __m256 scale = _mm256_set1_ps(1.0f / 255.0f);
    for (int y = 0; y < image.height; ++y) {
        const uint8_t* row = image.row(y);
        uint16_t* dst = out + static_cast<size_t>(y) * image.width * 4;
        for (int x = 0; x + 1 < image.width; x += 2) {
            const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + x * 4));
            const __m256 c = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(bytes)), scale);
            __m256 a = _mm256_permutevar8x32_ps(c, _mm256_setr_epi32(3, 3, 3, 3, 7, 7, 7, 7));
            a = _mm256_blend_ps(a, _mm256_set1_ps(1.0f), 0x88);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x * 4),
                             _mm256_cvtps_ph(_mm256_mul_ps(c, a), _MM_FROUND_TO_NEAREST_INT));
        }
    }
}

void CpuPremultiply(benchmark::State& state) {
    gpu();
    const auto image = rgbaFrame();
    const auto target = texture(Dxgi::R16G16B16A16_FLOAT, BindShaderResource | BindRenderTarget);
    std::vector<uint16_t> halves(kHalfBytes / 2);
    const auto upload = [&] {
        premultiplyRows(*image, halves.data());
        context().updateSubresource(*target, halves.data(), kWidth * 8);
        context().finish();
    };
    measure(state, "cpu_premultiply", kRgbaBytes, anchor("memcpy_rgba8"), 0, upload, upload);
}

void BandRead(benchmark::State& state) {
    gpu();
    const bool framebuffer = state.range(0) == 1;
    Media::RenderBuffer frame(Dxgi::R16G16B16A16_FLOAT, 1, 0);
    frame.createTexture2D(kWidth, kHeight);
    constexpr uint32_t band = 32;
    const auto read = [&] {
        context().finish();
        Media::RowWorkers::shared().run((kHeight + band - 1) / band, [&](unsigned i) {
            thread_local std::vector<uint16_t> rows;
            rows.resize(size_t(band) * kWidth * 4);
            const uint32_t y = i * band, count = std::min<uint32_t>(band, kHeight - y);
            Device::get().context(); // a helper's context, made on its first band
            if (framebuffer)
                readTargetRows(*frame.texture, y, count, rows.data(), kWidth * 8);
            else
                readTextureRows(*frame.texture, y, count, rows.data(), kWidth * 8);
            benchmark::DoNotOptimize(rows.data());
        });
    };
    measure(state, framebuffer ? "band_read_framebuffer" : "band_read_texture", kHalfBytes, anchor("memcpy_half"), 0, read,
            read);
}

// A half-float frame of values between 0 and 1 that vary along rows and columns.
void fillVaried(Media::RenderBuffer& frame) {
    frame.createTexture2D(kWidth, kHeight);
    std::vector<uint16_t> halves(kHalfBytes / 2);
    for (size_t i = 0; i < halves.size(); ++i)
        halves[i] = static_cast<uint16_t>((i * 7 + i / (size_t(kWidth) * 4)) % 0x3C01);
    context().updateSubresource(*frame.texture, halves.data(), kWidth * 8);
}

void DriverReadAs(benchmark::State& state) {
    gpu();
    Media::RenderBuffer frame(Dxgi::R16G16B16A16_FLOAT, 1, 0);
    fillVaried(frame);
    std::vector<uint8_t> rows(kRgbaBytes);
    const auto read = [&] {
        Platform::Gpu::readTextureAs(*frame.texture, Dxgi::B8G8R8X8_UNORM, rows.data(), kWidth * 4);
        benchmark::DoNotOptimize(rows.data());
    };
    measure(state, "driver_read_as", kRgbaBytes, anchor("memcpy_rgba8"), 0, read, read);
}

void ClampPassRead(benchmark::State& state) {
    Gpu& g = gpu();
    Media::RenderBuffer frame(Dxgi::R16G16B16A16_FLOAT, 1, 0), target(Dxgi::R8G8B8A8_UNORM, 1, 0);
    fillVaried(frame);
    target.createTexture2D(kWidth, kHeight);
    std::shared_ptr<Media::ImageBuffer> out;
    const auto read = [&] {
        g.service->commonPixelShader(15).draw(target, frame.createShaderResourceView(), nullptr);
        target.readImageBuffer(Media::reuseImage(out));
        benchmark::DoNotOptimize(out->data.data());
    };
    measure(state, "clamp_pass_read", kRgbaBytes, anchor("memcpy_rgba8"), 0, read, read);
}

// ---- product paths ----

void Upload(benchmark::State& state) {
    gpu();
    const auto image = rgbaFrame();
    const int32_t yuv[2] = {0, 0};
    Media::ResourceBuffer target(kWidth, kHeight);
    const auto upload = [&] {
        Media::ResourceConvert::convert(*image, target, yuv);
        context().finish();
    };
    measure(state, "upload", kRgbaBytes, anchor("memcpy_rgba8"), anchor("pass_premultiply") + anchor("memcpy_rgba8"),
            upload, upload);
}

void PlainCopy(benchmark::State& state) {
    gpu();
    Media::ResourceBuffer source(kWidth, kHeight);
    const auto copy = [&] {
        auto clone = source.clone();
        context().finish();
        benchmark::DoNotOptimize(clone.get());
    };
    measure(state, "plain_copy", kHalfBytes, anchor("memcpy_half"), anchor("raw_copy"), copy, copy);
}

void ConversionCopy(benchmark::State& state) {
    gpu();
    Media::RenderBuffer frame(Dxgi::R16G16B16A16_FLOAT, 1, 0);
    frame.createTexture2D(kWidth, kHeight);
    const auto copy = [&] {
        std::unique_ptr<Media::ResourceBuffer> opaque;
        frame.createResourceBuffer(opaque, false);
        context().finish();
    };
    measure(state, "conversion_copy", kHalfBytes, anchor("memcpy_half"), 0, copy, copy);
}

void ReadBack(benchmark::State& state) {
    gpu();
    Media::RenderBuffer target(Dxgi::R8G8B8A8_UNORM, 1, 0);
    target.createTexture2D(kWidth, kHeight);
    std::shared_ptr<Media::ImageBuffer> out;
    // An RGBA8 target in its own format (convertToImageBuffer to 28 would un-premultiply it).
    const auto plain = [&] {
        target.readImageBuffer(Media::reuseImage(out));
        benchmark::DoNotOptimize(out->data.data());
    };
    measure(state, "readback", kRgbaBytes, anchor("memcpy_rgba8"), anchor("raw_readback"), plain, plain);
}

void ReadBackConverted(benchmark::State& state) {
    gpu();
    Media::RenderBuffer frame(Dxgi::R16G16B16A16_FLOAT, 1, 0);
    frame.createTexture2D(kWidth, kHeight);
    const float grey[4] = {0.25f, 0.5f, 0.75f, 0.5f};
    frame.clear(grey);
    std::shared_ptr<Media::ImageBuffer> out;
    const auto read = [&] {
        frame.convertToImageBuffer(out, Dxgi::R8G8B8A8_UNORM, true);
        benchmark::DoNotOptimize(out->data.data());
    };
    measure(state, "readback_converted", kRgbaBytes, anchor("memcpy_rgba8"),
            anchor("pass_unpremultiply") + anchor("memcpy_rgba8"), read, read);
}

void ReadBackFrame(benchmark::State& state) {
    gpu();
    const bool player = state.range(0) == 1;
    Media::RenderBuffer frame(Dxgi::R16G16B16A16_FLOAT, 1, 0);
    fillVaried(frame);
    std::shared_ptr<Media::ImageBuffer> out;
    const auto read = [&] {
        frame.convertToImageBuffer(out, player ? Dxgi::R8G8B8A8_UNORM : Dxgi::B8G8R8X8_UNORM, !player);
        benchmark::DoNotOptimize(out->data.data());
    };
    measure(state, player ? "readback_player" : "readback_export", kRgbaBytes, anchor("memcpy_rgba8"),
            anchor(player ? "clamp_pass_read" : "driver_read_as"), read, read);
}

} // namespace

#define KORVEL_GPU_BENCH(name) BENCHMARK(name)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->MinTime(1.0)

KORVEL_GPU_BENCH(Memcpy)->ArgName("half")->Arg(0)->Arg(1);
KORVEL_GPU_BENCH(RawUpload);
KORVEL_GPU_BENCH(RawCopy);
KORVEL_GPU_BENCH(RawReadBack);
KORVEL_GPU_BENCH(Pass)->ArgName("unpremultiply")->Arg(0)->Arg(1);
KORVEL_GPU_BENCH(CpuPremultiply);
KORVEL_GPU_BENCH(BandRead)->ArgName("framebuffer")->Arg(0)->Arg(1);
KORVEL_GPU_BENCH(DriverReadAs);
KORVEL_GPU_BENCH(ClampPassRead);
KORVEL_GPU_BENCH(Upload);
KORVEL_GPU_BENCH(PlainCopy);
KORVEL_GPU_BENCH(ConversionCopy);
KORVEL_GPU_BENCH(ReadBack);
KORVEL_GPU_BENCH(ReadBackConverted);
KORVEL_GPU_BENCH(ReadBackFrame)->ArgName("player")->Arg(0)->Arg(1);

BENCHMARK_MAIN();
