/*
 * Checks the GPU layer, a Direct3D-style device and context API over GL. Topics: the device and
 * its per-thread contexts sharing objects, texture upload and readback at any row pitch and span,
 * size limits, shader reflection and HLSL compilation, draws with constants, samplers, blending
 * and culling, compute writes, ordered per-pixel buffers, program and binding lifetimes, clears
 * left for later, and staging storage. `Device::get()` gives the one device, and `context()` the
 * calling thread's context, made on first use. `makeTexture`, `numberedRows`, `drawTintStrip` and
 * `drawLine` build the inputs that several tests share. Contexts keep bound state between calls,
 * so tests unbind targets and reset states they would otherwise leave behind.
 */
#include "platform/gpu/context.h"
#include "platform/gpu/device.h"
#include "platform/gpu/resources.h"
#include "platform/gpu/shader.h"
#include "tests/support/memory_mapping.h"

#include "tests/platform/shaders/test_count_ps.spv.h"
#include "tests/platform/shaders/test_position_vs.spv.h"
#include "tests/platform/shaders/test_put_cs.spv.h"
#include "tests/platform/shaders/test_quad_vs.spv.h"
#include "tests/platform/shaders/test_tint_ps.spv.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include <unistd.h>

#include <sys/mman.h>

using namespace Platform::Gpu;

namespace {

// Fills a TextureDesc and passes initial data only when `data` is given. A pitch of 0 is left for
// `create` to interpret. A failed create is reported through EXPECT_EQ, and the caller continues
// with whatever pointer came back.
std::shared_ptr<Texture2D> makeTexture(uint32_t w, uint32_t h, Format format, uint32_t bind, const void* data = nullptr,
                                       uint32_t pitch = 0) {
    TextureDesc desc;
    desc.width = w;
    desc.height = h;
    desc.format = format;
    desc.bindFlags = bind;
    InitialData initial{data, pitch};
    std::shared_ptr<Texture2D> texture;
    EXPECT_EQ(Texture2D::create(desc, data ? &initial : nullptr, texture), S_Ok);
    return texture;
}


// What the tint pass draws with: two pictures, its sampler and constants, the strip's vertices.
struct TintInputs {
    ShaderModule* vs;
    ShaderModule* ps;
    ShaderResourceView* v0;
    ShaderResourceView* v1;
    SamplerState* sampler;
    Buffer* constants;
    InputLayout* layout;
    Buffer* strip;
};

// Binds the inputs and draws the strip over a w x h target, then unbinds the target.
void drawTintStrip(Context& context, RenderTargetView* rtv, uint32_t w, uint32_t h, const TintInputs& in) {
    // Each binding call below uses the context's own slots, so `drawTintStrip` replaces whatever
    // the previous draw bound in slot 0 of each stage.
    RenderTargetView* targets[] = {rtv};
    context.omSetRenderTargets(1, targets);
    Viewport viewport{0, 0, float(w), float(h), 0, 1};
    context.rsSetViewports(1, &viewport);
    ShaderResourceView* views[] = {in.v0, in.v1};
    context.psSetShaderResources(0, 2, views);
    SamplerState* samplers[] = {in.sampler};
    context.psSetSamplers(0, 1, samplers);
    Buffer* buffers[] = {in.constants};
    context.psSetConstantBuffers(0, 1, buffers);
    context.vsSetShader(in.vs);
    context.psSetShader(in.ps);
    context.iaSetInputLayout(in.layout);
    Buffer* vbs[] = {in.strip};
    // 24 bytes a vertex: four floats of position and two of texture coordinate, matching the quads
    // built by the tests that call this.
    uint32_t stride = 24, offset = 0;
    context.iaSetVertexBuffers(0, 1, vbs, &stride, &offset);
    context.iaSetPrimitiveTopology(Topology::TriangleStrip);
    // Four strip vertices make two triangles covering the whole w x h target.
    context.draw(4, 0);
    // The target is unbound so that a following read or a use of the texture elsewhere does not
    // find it still bound for output.
    context.omSetRenderTargets(0, nullptr);
}

} // namespace

TEST(GpuDevice, CreatesContextWithOrderedPath) {
    Device& device = Device::get();
    // The calling thread's context is made before the features are read.
    device.context();
    EXPECT_FALSE(device.features().renderer.empty());
    // Mesa's software driver has a coherent framebuffer fetch; the flag says whether any ordered path exists.
    EXPECT_EQ(device.features().rovsSupported(), device.features().framebufferFetch);
    // Half-float RGBA must be usable both as a sampled texture and as a render target.
    EXPECT_NE(device.formatSupport(Dxgi::R16G16B16A16_FLOAT) & FormatSupportTexture2D, 0u);
    EXPECT_NE(device.formatSupport(Dxgi::R16G16B16A16_FLOAT) & FormatSupportRenderTarget, 0u);
    // An unknown format value reports no support at all.
    EXPECT_EQ(device.formatSupport(12345), 0u);
}

TEST(GpuDevice, UploadAndReadBackKeepOddPitch) {
    // 5 pixels of RGBA8 in rows padded to 32 bytes.
    const uint32_t w = 5, h = 3, pitch = 32;
    // Rows start filled with 0xEE, so the padding past each row's 20 pixel bytes holds its own
    // value.
    std::vector<uint8_t> rows(pitch * h, 0xEE);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w * 4; ++x)
            rows[y * pitch + x] = static_cast<uint8_t>(y * 40 + x);
    // Bytes are compared raw and read back in the same format, so channel order plays no part.
    auto texture = makeTexture(w, h, Dxgi::B8G8R8A8_UNORM, BindShaderResource, rows.data(), pitch);
    // Prefilled with 0x11, so any write into the padding shows up.
    std::vector<uint8_t> back(pitch * h, 0x11);
    Device::get().context().readTexture(*texture, back.data(), pitch);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w * 4; ++x)
            ASSERT_EQ(back[y * pitch + x], rows[y * pitch + x]) << x << "," << y;
    // Padding bytes are not written.
    EXPECT_EQ(back[w * 4], 0x11);
}

// Half-float texels whose bytes say where they are: texel (x, y) channel c holds y * 256 + x * 4 + c.
std::vector<uint8_t> numberedRows(uint32_t w, uint32_t h, uint32_t pitch, uint8_t fill) {
    // Component k of a row (texel k / 4, channel k % 4) stores y * 256 + k as a 16-bit value at
    // byte 2k. Row 2, texel 1, channel 3 is component 7 and holds 519. Bytes past the texels keep
    // `fill`.
    std::vector<uint8_t> rows(size_t(pitch) * h, fill);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w * 4; ++x) {
            const uint16_t v = uint16_t(y * 256 + x);
            std::memcpy(&rows[size_t(y) * pitch + x * 2], &v, 2);
        }
    return rows;
}

TEST(GpuDevice, RowsOfAnyPitchUploadAndReadBackInBands) {
    // 5 x 7 RGBA16F texels, 40 bytes a row. A pitch of whole texels (48) is read as bands of the
    // rows whose span fits the limit; one of half a texel more (44) goes row by row both ways.
    const uint32_t w = 5, h = 7;
    // A band of n rows spans (n - 1) * pitch + 40 bytes. With pitch 48 and a limit of 136, 3 rows
    // span exactly 136 and 4 would span 184.
    struct Case {
        uint32_t pitch;
        uint64_t limit;  // the most bytes one read may span
    } cases[] = {
        {48, 2 * 48 + 40},  // bands of 3, 3 and 1 rows
        {48, 40},           // one row a band
        {48, uint64_t(1) << 40},  // beyond a GLsizei: held to it, one band
        {44, 2 * 44 + 40},
    };
    // The span limit is process-wide, so it is saved here and put back after the cases.
    const uint64_t saved = readSpanLimit();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pitch " << c.pitch << ", limit " << c.limit);
        setReadSpanLimit(c.limit);
        // Even the 2^40 case must come back held at most to INT32_MAX.
        EXPECT_LE(readSpanLimit(), uint64_t(INT32_MAX));
        const std::vector<uint8_t> rows = numberedRows(w, h, c.pitch, 0xEE);
        auto texture = makeTexture(w, h, Dxgi::R16G16B16A16_FLOAT, BindShaderResource, rows.data(), c.pitch);
        // Uploaded through the context too, from rows of another pitch than the first upload's.
        const std::vector<uint8_t> tight = numberedRows(w, h, w * 8, 0);
        // Made with no data and filled by `updateSubresource` from the padded rows. This checks
        // the context's upload path beside `create`'s.
        auto second = makeTexture(w, h, Dxgi::R16G16B16A16_FLOAT, BindShaderResource);
        Device::get().context().updateSubresource(*second, rows.data(), c.pitch);
        for (Texture2D* t : {texture.get(), second.get()}) {
            // Prefilled with 0x11, so readback writing into the padding between rows is caught.
            std::vector<uint8_t> back(size_t(c.pitch) * h, 0x11);
            Device::get().context().readTexture(*t, back.data(), c.pitch);
            for (uint32_t y = 0; y < h; ++y) {
                // Row y of the padded readback must equal row y of the tight reference over its 40
                // bytes.
                ASSERT_EQ(std::memcmp(&back[size_t(y) * c.pitch], &tight[size_t(y) * w * 8], w * 8), 0) << "row " << y;
                for (uint32_t x = w * 8; x < c.pitch; ++x)
                    ASSERT_EQ(back[size_t(y) * c.pitch + x], 0x11) << "padding of row " << y;
            }
        }
    }
    setReadSpanLimit(saved);
}

TEST(GpuDevice, AReadBackSpanningMoreThanAGLsizeiLandsEveryRow) {
    // Two rows 2^31 bytes apart: one read would span 2^31 + 24 bytes, which a GLsizei turns
    // negative. The rows land in memory that is only reserved (untouched pages cost nothing).
    const uint32_t w = 3, h = 2;
    // 2^31 still fits the `uint32_t` pitch that `readTexture` takes, but a span of 2^31 + 24 does
    // not fit a GLsizei.
    const uint64_t pitch = uint64_t(1) << 31;
    const std::vector<uint8_t> rows = numberedRows(w, h, w * 8, 0);
    auto texture = makeTexture(w, h, Dxgi::R16G16B16A16_FLOAT, BindShaderResource, rows.data(), w * 8);
    const size_t bytes = size_t(pitch) + w * 8;
    // MAP_NORESERVE with an anonymous private mapping: pages are zero until touched and only the
    // two written rows are backed.
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    auto* back = static_cast<uint8_t*>(memory);
    Device::get().context().readTexture(*texture, back, static_cast<uint32_t>(pitch));
    EXPECT_EQ(std::memcmp(back, rows.data(), w * 8), 0);
    EXPECT_EQ(std::memcmp(back + pitch, rows.data() + w * 8, w * 8), 0);
    // Anonymous pages start at zero, so a zero just after row 0 and just before row 1 shows that
    // nothing was written between them.
    EXPECT_EQ(back[w * 8], 0);  // nothing between the rows is written
    EXPECT_EQ(back[pitch - 1], 0);
    munmap(memory, bytes);
}

TEST(GpuDevice, TexturesKeepToTheLargestPicture) {
    // One byte a texel, so the largest costs 64 MiB. Each side at most 16384, and 8192 x 8192 pixels.
    const struct {
        uint32_t width, height;
        bool made;
    } cases[] = {{16384, 4096, true}, {4096, 16384, true}, {8192, 8192, true}, {16384, 4097, false},
                 {4097, 16384, false}, {8193, 8192, false}, {16385, 1, false}, {1, 16385, false}, {0, 1, false}};
    for (const auto& c : cases) {
        // Staging textures must keep to the same limits as GPU textures.
        for (const bool staging : {false, true}) {
            TextureDesc desc;
            desc.width = c.width;
            desc.height = c.height;
            desc.format = Dxgi::A8_UNORM;
            desc.staging = staging;
            std::shared_ptr<Texture2D> texture;
            // A refused size returns E_InvalidArg and leaves no texture.
            EXPECT_EQ(Texture2D::create(desc, nullptr, texture), c.made ? S_Ok : E_InvalidArg)
                << c.width << " x " << c.height << (staging ? " staging" : "");
            EXPECT_EQ(texture != nullptr, c.made);
        }
    }
}

TEST(GpuDevice, ShaderReflectionReportsUpperCaseSemantics) {
    Reflection reflection;
    ASSERT_EQ(reflect(TestShaders::test_tint_ps.data, TestShaders::test_tint_ps.size, reflection), S_Ok);
    EXPECT_EQ(reflection.stage, Stage::Pixel);
    ASSERT_EQ(reflection.inputs.size(), 2u);
    // The built-in position input must be reported by its upper-case system name.
    EXPECT_EQ(reflection.inputs[0].semanticName, "SV_POSITION");
    EXPECT_TRUE(reflection.inputs[0].builtIn);
    EXPECT_EQ(reflection.inputs[1].semanticName, "TEXCOORD");
    // Mask 3 sets the first two component bits: a two-component float texture coordinate.
    EXPECT_EQ(reflection.inputs[1].mask, 3u);
    EXPECT_EQ(reflection.inputs[1].componentType, ComponentFloat32);
}

TEST(GpuDevice, DrawsWithFlattenedConstantsAndCombinedSamplers) {
    Context& context = Device::get().context();
    std::shared_ptr<ShaderModule> vs, ps;
    std::string error;
    ASSERT_EQ(ShaderModule::create(Stage::Vertex, TestShaders::test_quad_vs.data, TestShaders::test_quad_vs.size, vs, &error), S_Ok) << error;
    ASSERT_EQ(ShaderModule::create(Stage::Pixel, TestShaders::test_tint_ps.data, TestShaders::test_tint_ps.size, ps, &error), S_Ok) << error;
    // The tint shader samples two textures, so its reflection must report two texture units.
    ASSERT_EQ(ps->textureUnits().size(), 2u);

    const uint32_t w = 3, h = 2;
    std::vector<float> source(w * h * 4);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<float>(i) / 32.0f;
    auto t0 = makeTexture(w, h, Dxgi::R32G32B32A32_FLOAT, BindShaderResource, source.data(), w * 16);
    // The second picture is one texel of 0.25 in every channel; the expected formula adds it.
    const float one[4] = {0.25f, 0.25f, 0.25f, 0.25f};
    auto t1 = makeTexture(1, 1, Dxgi::R32G32B32A32_FLOAT, BindShaderResource, one, 16);
    auto target = makeTexture(w, h, Dxgi::R32G32B32A32_FLOAT, BindShaderResource | BindRenderTarget);
    std::shared_ptr<ShaderResourceView> v0, v1;
    std::shared_ptr<RenderTargetView> rtv;
    ASSERT_EQ(ShaderResourceView::create(t0, v0), S_Ok);
    ASSERT_EQ(ShaderResourceView::create(t1, v1), S_Ok);
    ASSERT_EQ(RenderTargetView::create(target, rtv), S_Ok);

    struct Constants {
        float alpha;
        int32_t offset[2];
        float pad;
        float scale[4];
    } constants{2.0f, {1, 0}, 0, {1, 0.5f, 0, 1}};
    std::shared_ptr<Buffer> cb;
    ASSERT_EQ(Buffer::create(sizeof(constants), BindConstantBuffer, &constants, cb), S_Ok);

    // Four vertices of six floats each: clip-space position (x, y, z, w), then texture coordinate
    // (u, v).
    const float quad[] = {-1, -1, 0, 1, 0, 1, 1, -1, 0, 1, 1, 1, -1, 1, 0, 1, 0, 0, 1, 1, 0, 1, 1, 0};
    std::shared_ptr<Buffer> vb;
    ASSERT_EQ(Buffer::create(sizeof(quad), BindVertexBuffer, quad, vb), S_Ok);
    // The layout names texcoord in lower case while the shader reports TEXCOORD, and creation must
    // still succeed.
    std::vector<InputElementDesc> elements = {{"POSITION", 0, Dxgi::R32G32B32A32_FLOAT}, {"texcoord", 0, Dxgi::R32G32_FLOAT}};
    std::shared_ptr<InputLayout> layout;
    ASSERT_EQ(InputLayout::create(elements, *vs, layout), S_Ok);

    SamplerDesc sd;
    std::shared_ptr<SamplerState> sampler;
    ASSERT_EQ(SamplerState::create(sd, sampler), S_Ok);

    // The full-screen strip is counter-clockwise on screen: a back face, drawn only without culling.
    RasterizerDesc rd;
    rd.cullMode = CullMode::None;
    std::shared_ptr<RasterizerState> noCull;
    ASSERT_EQ(RasterizerState::create(rd, noCull), S_Ok);
    context.rsSetState(noCull.get());
    drawTintStrip(context, rtv.get(), w, h, {vs.get(), ps.get(), v0.get(), v1.get(), sampler.get(), cb.get(), layout.get(), vb.get()});

    // Prefilled with -1, so an unwritten texel fails the comparison.
    std::vector<float> out(w * h * 4, -1);
    context.readTexture(*target, out.data(), w * 16);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            for (uint32_t c = 0; c < 4; ++c) {
                // Each output texel takes the source texel one step to the right. Past the right
                // edge the sample is 0, so x = 2 expects just 0.25.
                const uint32_t sx = x + 1;
                const float texel = sx < w ? source[(y * w + sx) * 4 + c] : 0.0f;
                // The 2 is `alpha`, and 0.25 comes from the second picture. For (0, 0) channel 1:
                // 0.15625 * 0.5 * 2 + 0.25 = 0.40625.
                const float expected = texel * constants.scale[c] * 2.0f + 0.25f;
                EXPECT_NEAR(out[(y * w + x) * 4 + c], expected, 1e-5) << x << "," << y << "," << c;
            }
}

TEST(GpuDevice, ComputeWritesOnePixel) {
    Context& context = Device::get().context();
    std::shared_ptr<ShaderModule> cs;
    std::string error;
    ASSERT_EQ(ShaderModule::create(Stage::Compute, TestShaders::test_put_cs.data, TestShaders::test_put_cs.size, cs, &error), S_Ok) << error;
    // The compute shader's one image reports the format it is declared with, which must be
    // half-float RGBA.
    ASSERT_EQ(cs->images().size(), 1u);
    EXPECT_EQ(cs->images()[0].format, Dxgi::R16G16B16A16_FLOAT);
    auto texture = makeTexture(4, 4, Dxgi::R16G16B16A16_FLOAT, BindShaderResource | BindRenderTarget | BindUnorderedAccess);
    std::shared_ptr<UnorderedAccessView> uav;
    ASSERT_EQ(UnorderedAccessView::create(texture, uav), S_Ok);
    const float zero[4] = {0, 0, 0, 0};
    // Clears every texel to zero, so only the shader's one write can be non-zero.
    context.clearUnorderedAccessViewFloat(*uav, zero);
    struct {
        float color[4];
        int32_t pos[2];
        int32_t pad[2];
    } constants{{0.5f, 0.25f, 1, 1}, {2, 1}, {0, 0}};
    std::shared_ptr<Buffer> cb;
    ASSERT_EQ(Buffer::create(sizeof(constants), BindConstantBuffer, &constants, cb), S_Ok);
    Buffer* buffers[] = {cb.get()};
    context.csSetConstantBuffers(0, 1, buffers);
    UnorderedAccessView* uavs[] = {uav.get()};
    context.csSetUnorderedAccessViews(0, 1, uavs);
    context.csSetShader(cs.get());
    // One group is dispatched; the shader writes only the texel named in the constants.
    context.dispatch(1, 1, 1);
    std::vector<uint16_t> out(4 * 4 * 4);
    // Pitch 32 is 4 texels of 8 bytes each. Only channels 0 and 3 are checked below.
    context.readTexture(*texture, out.data(), 4 * 8);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const bool hit = x == 2 && y == 1;
            EXPECT_EQ(out[(y * 4 + x) * 4 + 0], hit ? 0x3800 : 0) << x << "," << y;  // 0.5 as half
            EXPECT_EQ(out[(y * 4 + x) * 4 + 3], hit ? 0x3C00 : 0) << x << "," << y;  // 1.0 as half
        }
}

TEST(GpuDevice, AShaderCompilesOnItsFirstUseOnWhicheverThreadThatIs) {
    // Made on this thread, first dispatched on another (which compiles it), then used here.
    std::shared_ptr<ShaderModule> cs;
    // Created on this thread with no context work. The first dispatch below happens on another
    // thread.
    ASSERT_EQ(ShaderModule::create(Stage::Compute, TestShaders::test_put_cs.data, TestShaders::test_put_cs.size, cs), S_Ok);
    // Writes white at texel `x` of a 4 x 1 target with the given context and returns the texels.
    // The shader and image slots are unbound afterwards, so neither context keeps the objects
    // bound.
    const auto put = [&](Context& context, int x) {
        auto texture = makeTexture(4, 1, Dxgi::R16G16B16A16_FLOAT, BindShaderResource | BindRenderTarget | BindUnorderedAccess);
        std::shared_ptr<UnorderedAccessView> uav;
        EXPECT_EQ(UnorderedAccessView::create(texture, uav), S_Ok);
        const float zero[4] = {0, 0, 0, 0};
        context.clearUnorderedAccessViewFloat(*uav, zero);
        struct {
            float color[4];
            int32_t pos[2];
            int32_t pad[2];
        } constants{{1, 1, 1, 1}, {x, 0}, {0, 0}};
        std::shared_ptr<Buffer> cb;
        EXPECT_EQ(Buffer::create(sizeof(constants), BindConstantBuffer, &constants, cb), S_Ok);
        Buffer* buffers[] = {cb.get()};
        context.csSetConstantBuffers(0, 1, buffers);
        UnorderedAccessView* uavs[] = {uav.get()};
        context.csSetUnorderedAccessViews(0, 1, uavs);
        context.csSetShader(cs.get());
        context.dispatch(1, 1, 1);
        std::vector<uint16_t> out(4 * 4);
        context.readTexture(*texture, out.data(), 4 * 8);
        context.csSetShader(nullptr);
        UnorderedAccessView* none[] = {nullptr};
        context.csSetUnorderedAccessViews(0, 1, none);
        return out;
    };
    std::vector<uint16_t> there;
    // The other thread compiles the shader on its first dispatch and is joined before this
    // thread's own use.
    std::thread([&] { there = put(Device::get().context(), 1); }).join();
    const auto here = put(Device::get().context(), 3);
    for (int x = 0; x < 4; ++x) {
        // Alpha 0x3C00 is half-float 1.0, written only at each call's own texel.
        EXPECT_EQ(there[x * 4 + 3], x == 1 ? 0x3C00 : 0) << x;
        EXPECT_EQ(here[x * 4 + 3], x == 3 ? 0x3C00 : 0) << x;
    }
    // The shader object compiled by the other thread's context is still a shader as seen from this
    // thread's context.
    EXPECT_NE(glIsShader(cs->glShader()), GL_FALSE);
}

TEST(GpuDevice, ThreadsGetTheirOwnContextsSharingTextures) {
    Context* mine = &Device::get().context();
    const uint8_t pixel[4] = {1, 2, 3, 4};
    // Made and uploaded with this thread's context, then read back by another thread.
    auto texture = makeTexture(1, 1, Dxgi::R8G8B8A8_UNORM, BindShaderResource, pixel, 4);
    Context* theirs = nullptr;
    uint8_t back[4] = {};
    std::thread([&] {
        theirs = &Device::get().context();
        theirs->readTexture(*texture, back, 4);
    }).join();
    // Each thread gets its own context, yet they share the texture, so the other thread reads back
    // the same bytes.
    EXPECT_NE(mine, theirs);
    EXPECT_EQ(std::memcmp(back, pixel, 4), 0);
}

// The first thread to ask for a context takes the one the device was made with (no second context
// at start-up); later threads get their own in the same share group, also once that first thread has
// ended: its end releases the device's context without destroying it. 0 when all holds.
namespace {
// Returns 1 if the first thread did not take the device's own context or failed to make the
// texture, 2 if a later thread got that same context, and 3 if the later read saw other bytes.
int firstThreadTakesTheRootContext() {
    Device& device = Device::get();
    const uint8_t pixel[4] = {9, 8, 7, 6};
    std::shared_ptr<Texture2D> texture;
    bool tookRoot = false;
    std::thread([&] {
        // The first thread in the process to ask gets the context the device was created with.
        tookRoot = device.context().eglContext() == device.shareContext();
        texture = makeTexture(1, 1, Dxgi::R8G8B8A8_UNORM, BindShaderResource, pixel, 4);
        // Flushed before the thread ends, so that the texture's creation and upload reach the
        // share group before another context reads them.
        device.context().flush();
    }).join();
    if (!tookRoot || !texture)
        return 1;
    bool ownContext = false;
    uint8_t back[4] = {};
    std::thread([&] {
        Context& context = device.context();
        // The first thread has ended by now, yet this thread must get a context of its own rather
        // than the released root context.
        ownContext = context.eglContext() != device.shareContext();
        context.readTexture(*texture, back, 4);
    }).join();
    if (!ownContext)
        return 2;
    return std::memcmp(back, pixel, 4) == 0 ? 0 : 3;
}
} // namespace

// In a fresh process (this test alone), since the device and its first context are the process's.
TEST(GpuDevice, TheFirstThreadTakesTheDevicesOwnContextAndItOutlivesThatThread) {
    // The threadsafe style runs the death test in a freshly started copy of the binary that runs
    // only this test. Its first context is therefore the one the child's device was created with.
    const std::string savedStyle = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // `_exit` ends the child with the helper's code and no further cleanup. Only exit code 0
    // passes.
    EXPECT_EXIT(_exit(firstThreadTakesTheRootContext()), testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, savedStyle);
}

TEST(GpuDevice, ThreadEndReleasesWhatItsContextStillHeld) {
    // The thread's own context holds the last reference to the texture (through a bound view) when
    // the thread ends: the texture must be deleted then, not leaked in the share group.
    uint32_t name = 0;
    std::thread([&] {
        Context& context = Device::get().context();
        // The local `texture` and `view` go out of scope when the thread ends. The binding made
        // below then holds the last reference.
        auto texture = makeTexture(4, 4, Dxgi::R8G8B8A8_UNORM, BindShaderResource);
        std::shared_ptr<ShaderResourceView> view;
        ASSERT_EQ(ShaderResourceView::create(texture, view), S_Ok);
        // The GL name is kept so that, after the thread has gone, this thread can check that it
        // was deleted.
        name = texture->name();
        ShaderResourceView* views[] = {view.get()};
        context.psSetShaderResources(0, 1, views);
        context.flush();
    }).join();
    ASSERT_NE(name, 0u);
    // Makes this thread's context current before asking GL about a name in the shared group.
    Device::get().context();
    EXPECT_EQ(glIsTexture(name), GL_FALSE);
}

TEST(GpuShaderCompiler, CompilesHlslAndRejectsWarnings) {
    std::vector<uint32_t> spirv;
    std::string messages;
    // Compiles HLSL source for shader model ps_5_0 into SPIR-V words, with diagnostics in
    // `messages`.
    EXPECT_TRUE(compileHlsl("ok.hlsl", "float4 main(float4 p : SV_Position) : SV_Target { return p; }", "main", "ps_5_0",
                            spirv, messages))
        << messages;
    // `isSpirv` takes a byte count: four bytes per word.
    EXPECT_TRUE(isSpirv(spirv.data(), spirv.size() * 4));
    // `q` is undeclared, so compilation fails, and the diagnostics must name it.
    EXPECT_FALSE(compileHlsl("bad.hlsl", "float4 main(float4 p : SV_Position) : SV_Target { return q; }", "main",
                             "ps_5_0", spirv, messages));
    EXPECT_NE(messages.find("q"), std::string::npos) << messages;
}

TEST(GpuDevice, OrderedPerPixelBuffersAccumulateInPrimitiveOrder) {
    if (!Device::get().features().rovsSupported())
        GTEST_SKIP() << "no ordered path on this driver";
    Context& context = Device::get().context();
    std::shared_ptr<ShaderModule> vs, ps;
    std::string error;
    ASSERT_EQ(ShaderModule::create(Stage::Vertex, TestShaders::test_position_vs.data, TestShaders::test_position_vs.size, vs, &error), S_Ok) << error;
    ASSERT_EQ(ShaderModule::create(Stage::Pixel, TestShaders::test_count_ps.data, TestShaders::test_count_ps.size, ps, &error), S_Ok) << error;
    // The counter is read as an attachment input at index 1. This matches the UAV start slot 1
    // given when binding below.
    ASSERT_EQ(ps->attachmentInputs(), std::vector<uint32_t>{1});
    EXPECT_FALSE(ps->dualSource());

    const uint32_t w = 4, h = 3;
    auto target = makeTexture(w, h, Dxgi::R16G16B16A16_FLOAT, BindShaderResource | BindRenderTarget | BindUnorderedAccess);
    auto counter = makeTexture(w, h, Dxgi::R32_FLOAT, BindShaderResource | BindRenderTarget | BindUnorderedAccess);
    std::shared_ptr<RenderTargetView> rtv;
    std::shared_ptr<UnorderedAccessView> uav;
    ASSERT_EQ(RenderTargetView::create(target, rtv), S_Ok);
    ASSERT_EQ(UnorderedAccessView::create(counter, uav), S_Ok);
    const float zero[4] = {0, 0, 0, 0};
    context.clearRenderTargetView(*rtv, zero);
    context.clearUnorderedAccessViewFloat(*uav, zero);

    // Three full-screen triangles on top of each other.
    std::vector<float> vertices;
    for (int i = 0; i < 3; ++i)
        vertices.insert(vertices.end(), {-1, -1, 0, -1, 3, 0, 3, -1, 0});
    std::shared_ptr<Buffer> vb;
    ASSERT_EQ(Buffer::create(static_cast<uint32_t>(vertices.size() * 4), BindVertexBuffer, vertices.data(), vb), S_Ok);
    std::shared_ptr<InputLayout> layout;
    ASSERT_EQ(InputLayout::create({{"POSITION", 0, Dxgi::R32G32B32_FLOAT}}, *vs, layout), S_Ok);
    RasterizerDesc rd;
    rd.cullMode = CullMode::None;
    std::shared_ptr<RasterizerState> noCull;
    RasterizerState::create(rd, noCull);
    // Additive blending on the target must not touch the counter attachment.
    BlendDesc bd;
    // Blending enabled with One and One added, for colour and alpha, writing all four channels
    // (mask 0x0F).
    bd.renderTarget[0] = {true, Blend::One, Blend::One, BlendOp::Add, Blend::One, Blend::One, BlendOp::Add, 0x0F};
    std::shared_ptr<BlendState> add;
    BlendState::create(bd, add);

    RenderTargetView* targets[] = {rtv.get()};
    UnorderedAccessView* uavs[] = {uav.get()};
    // One render target in slot 0 and one UAV starting at slot 1.
    context.omSetRenderTargetsAndUnorderedAccessViews(1, targets, 1, 1, uavs);
    Viewport viewport{0, 0, float(w), float(h), 0, 1};
    context.rsSetViewports(1, &viewport);
    context.rsSetState(noCull.get());
    context.omSetBlendState(add.get(), nullptr, 0xFFFFFFFF);
    context.vsSetShader(vs.get());
    context.psSetShader(ps.get());
    context.iaSetInputLayout(layout.get());
    Buffer* vbs[] = {vb.get()};
    // 12 bytes a vertex: three position floats.
    uint32_t stride = 12, offset = 0;
    context.iaSetVertexBuffers(0, 1, vbs, &stride, &offset);
    context.iaSetPrimitiveTopology(Topology::TriangleList);
    // Nine vertices make three triangles.
    context.draw(9, 0);
    context.omSetRenderTargets(0, nullptr);

    std::vector<float> counts(w * h, -1);
    context.readTexture(*counter, counts.data(), w * 4);
    // Each pixel's counter must reach exactly 3, one per triangle. The additive blend must not be
    // applied to it, or the total would differ.
    for (float c : counts)
        EXPECT_EQ(c, 3.0f);
    std::vector<uint16_t> colour(w * h * 4);
    context.readTexture(*target, colour.data(), w * 8);
    EXPECT_EQ(colour[0], 0x3A00);  // the target blends additively: three steps of 0.25
}

TEST(GpuDevice, ProgramsOfDestroyedShadersAreDropped) {
    Context& context = Device::get().context();
    std::shared_ptr<ShaderModule> vs;
    ASSERT_EQ(ShaderModule::create(Stage::Vertex, TestShaders::test_position_vs.data, TestShaders::test_position_vs.size, vs), S_Ok);
    auto target = makeTexture(1, 1, Dxgi::R8G8B8A8_UNORM, BindShaderResource | BindRenderTarget);
    std::shared_ptr<RenderTargetView> rtv;
    RenderTargetView::create(target, rtv);
    RenderTargetView* targets[] = {rtv.get()};
    size_t steady = 0;
    for (int round = 0; round < 5; ++round) {
        std::vector<uint32_t> spirv;
        std::string messages;
        // Each round compiles and creates a new pixel shader, which is released when `ps` goes out
        // of scope at the end of the round.
        ASSERT_TRUE(compileHlsl("p.hlsl", "float4 main(float4 p : SV_Position) : SV_Target { return 1; }", "main", "ps_5_0",
                                spirv, messages));
        std::shared_ptr<ShaderModule> ps;
        ASSERT_EQ(ShaderModule::create(Stage::Pixel, spirv.data(), spirv.size() * 4, ps), S_Ok);
        context.omSetRenderTargets(1, targets);
        context.vsSetShader(vs.get());
        context.psSetShader(ps.get());
        // No input layout is bound, so the draw reads no vertex buffer.
        context.iaSetInputLayout(nullptr);
        context.draw(3, 0);
        context.psSetShader(nullptr);
        context.omSetRenderTargets(0, nullptr);
        // The program count after round 0 is the baseline. If programs of released shaders were
        // kept, the count would grow by one each round.
        if (round == 0)
            steady = context.programCount();
        EXPECT_EQ(context.programCount(), steady) << "round " << round;
    }
}

TEST(GpuDevice, BoundObjectsStayAliveUntilUnbound) {
    Context& context = Device::get().context();
    auto texture = makeTexture(1, 1, Dxgi::R8G8B8A8_UNORM, BindShaderResource);
    std::shared_ptr<ShaderResourceView> view;
    ASSERT_EQ(ShaderResourceView::create(texture, view), S_Ok);
    std::weak_ptr<ShaderResourceView> watch = view;
    ShaderResourceView* views[] = {view.get()};
    // Slot 3 holds its own reference once bound.
    context.psSetShaderResources(3, 1, views);
    view.reset();
    // After the test's own references are dropped, the binding keeps the view alive. The view
    // still reports through `psShaderResource`.
    texture.reset();
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(context.psShaderResource(3), watch.lock().get());
    ShaderResourceView* none[] = {nullptr};
    // Unbinding drops the last reference, so the weak pointer expires.
    context.psSetShaderResources(3, 1, none);
    EXPECT_TRUE(watch.expired());
}

TEST(GpuDevice, ClockwiseOnScreenIsTheFrontFace) {
    Context& context = Device::get().context();
    std::shared_ptr<ShaderModule> vs, ps;
    ASSERT_EQ(ShaderModule::create(Stage::Vertex, TestShaders::test_position_vs.data, TestShaders::test_position_vs.size, vs), S_Ok);
    std::vector<uint32_t> spirv;
    std::string messages;
    ASSERT_TRUE(compileHlsl("white.hlsl", "float4 main(float4 p : SV_Position) : SV_Target { return 1; }", "main", "ps_5_0", spirv, messages));
    ASSERT_EQ(ShaderModule::create(Stage::Pixel, spirv.data(), spirv.size() * 4, ps), S_Ok);
    std::shared_ptr<InputLayout> layout;
    ASSERT_EQ(InputLayout::create({{"POSITION", 0, Dxgi::R32G32B32_FLOAT}}, *vs, layout), S_Ok);
    // Clip space y up: top-left, top-right, bottom-left runs clockwise on screen.
    const float clockwise[] = {-1, 1, 0, 3, 1, 0, -1, -3, 0};
    // The same three points with the last two swapped, which reverses the winding.
    const float counterClockwise[] = {-1, 1, 0, -1, -3, 0, 3, 1, 0};
    struct Case {
        const float* vertices;
        CullMode cull;
        bool drawn;
    } cases[] = {{clockwise, CullMode::Back, true}, {clockwise, CullMode::Front, false},
                 {counterClockwise, CullMode::Back, false}, {counterClockwise, CullMode::Front, true}};
    for (const auto& c : cases) {
        // A fresh 2 x 2 target for each case, cleared to zero so that an undrawn triangle leaves
        // black.
        auto target = makeTexture(2, 2, Dxgi::R8G8B8A8_UNORM, BindShaderResource | BindRenderTarget);
        std::shared_ptr<RenderTargetView> rtv;
        RenderTargetView::create(target, rtv);
        const float zero[4] = {0, 0, 0, 0};
        context.clearRenderTargetView(*rtv, zero);
        std::shared_ptr<Buffer> vb;
        // 36 bytes: three vertices of 12.
        ASSERT_EQ(Buffer::create(36, BindVertexBuffer, c.vertices, vb), S_Ok);
        RasterizerDesc rd;
        rd.cullMode = c.cull;
        std::shared_ptr<RasterizerState> state;
        RasterizerState::create(rd, state);
        RenderTargetView* targets[] = {rtv.get()};
        context.omSetRenderTargets(1, targets);
        Viewport viewport{0, 0, 2, 2, 0, 1};
        context.rsSetViewports(1, &viewport);
        context.rsSetState(state.get());
        // Resets the blend state, so a blend left by an earlier test cannot change the written
        // white.
        context.omSetBlendState(nullptr, nullptr, 0xFFFFFFFF);
        context.vsSetShader(vs.get());
        context.psSetShader(ps.get());
        context.iaSetInputLayout(layout.get());
        Buffer* vbs[] = {vb.get()};
        uint32_t stride = 12, offset = 0;
        context.iaSetVertexBuffers(0, 1, vbs, &stride, &offset);
        context.iaSetPrimitiveTopology(Topology::TriangleList);
        context.draw(3, 0);
        context.omSetRenderTargets(0, nullptr);
        uint8_t pixels[16] = {};
        // Pitch 8 is two texels of four bytes. The white shader writes 255 into the first byte of
        // texel (0, 0) only when the triangle is drawn.
        context.readTexture(*target, pixels, 8);
        EXPECT_EQ(pixels[0], c.drawn ? 255 : 0) << static_cast<int>(c.cull);
    }
}

namespace {

// Draws one full-screen triangle with the pixel shader into a w × 1 RGBA32F target and returns it.
std::vector<float> drawLine(const char* pixelSource, uint32_t w, Buffer* psConstants, const BlendState* blend = nullptr,
                            const float* initial = nullptr) {
    Context& context = Device::get().context();
    std::shared_ptr<ShaderModule> vs, ps;
    std::string messages;
    std::vector<uint32_t> spirv;
    // Builds its vertices from SV_VertexID: (-1,1), (3,1), (-1,-3), a triangle covering the whole
    // viewport with no vertex buffer.
    EXPECT_TRUE(compileHlsl("v.hlsl", "float4 main(uint id : SV_VertexID) : SV_Position { return float4(id == 1 ? 3.0 : -1.0, id == 2 ? -3.0 : 1.0, 0, 1); }",
                            "main", "vs_5_0", spirv, messages)) << messages;
    EXPECT_EQ(ShaderModule::create(Stage::Vertex, spirv.data(), spirv.size() * 4, vs), S_Ok);
    // `spirv` is reused: the vertex module was already created from its words, so overwriting them
    // with the pixel shader's is harmless.
    EXPECT_TRUE(compileHlsl("p.hlsl", pixelSource, "main", "ps_5_0", spirv, messages)) << messages;
    std::string error;
    EXPECT_EQ(ShaderModule::create(Stage::Pixel, spirv.data(), spirv.size() * 4, ps, &error), S_Ok) << error;
    // `initial`, when given, is the starting content of the target, which blending reads as the
    // destination. Otherwise no data is uploaded.
    auto target = makeTexture(w, 1, Dxgi::R32G32B32A32_FLOAT, BindShaderResource | BindRenderTarget, initial, w * 16);
    std::shared_ptr<RenderTargetView> rtv;
    RenderTargetView::create(target, rtv);
    RasterizerDesc rd;
    rd.cullMode = CullMode::None;
    std::shared_ptr<RasterizerState> noCull;
    RasterizerState::create(rd, noCull);
    RenderTargetView* targets[] = {rtv.get()};
    context.omSetRenderTargets(1, targets);
    Viewport viewport{0, 0, float(w), 1, 0, 1};
    context.rsSetViewports(1, &viewport);
    context.rsSetState(noCull.get());
    context.omSetBlendState(blend, nullptr, 0xFFFFFFFF);
    context.vsSetShader(vs.get());
    context.psSetShader(ps.get());
    // No input layout: the vertex shader needs only the vertex id.
    context.iaSetInputLayout(nullptr);
    Buffer* buffers[] = {psConstants};
    context.psSetConstantBuffers(0, 1, buffers);
    context.iaSetPrimitiveTopology(Topology::TriangleList);
    context.draw(3, 0);
    context.omSetRenderTargets(0, nullptr);
    // The blend state is reset after the draw, so the next call, whose `blend` argument may
    // default to null, draws unblended.
    context.omSetBlendState(nullptr, nullptr, 0xFFFFFFFF);
    std::vector<float> out(w * 4);
    // Four floats per texel: pixel x occupies out[4x .. 4x + 3].
    context.readTexture(*target, out.data(), w * 16);
    return out;
}

} // namespace

TEST(GpuDevice, ConstantMatricesAndRecordArraysKeepHlslPacking) {
    // Memory: register r holds (r*4 + 1 .. r*4 + 4) for both matrices; then two 32-byte records.
    struct Block {
        float columnMajor[16];
        float rowMajor[16];
        struct Record {
            int32_t type;
            float pos[3];
            float col[4];
        } records[2];
        float scale;
        float pad[3];
    } block{};
    for (int i = 0; i < 16; ++i)
        block.columnMajor[i] = block.rowMajor[i] = static_cast<float>(i + 1);
    // Only record 1 is read. Its pos is (0.5, 0.25, 0.125), its type 7, and its col.w is 4.
    block.records[1] = {7, {0.5f, 0.25f, 0.125f}, {1, 2, 3, 4}};
    block.scale = 2;
    std::shared_ptr<Buffer> cb;
    ASSERT_EQ(Buffer::create(sizeof(block), BindConstantBuffer, &block, cb), S_Ok);
    // Three pixels take one branch each: x = 0 the column-major product, x = 1 the row-major
    // product, x = 2 the record.
    const auto out = drawLine(R"(
struct Record { int type; float3 pos; float4 col; };
cbuffer constant0 : register(b0)
{
    float4x4 columnMajor;
    row_major float4x4 rowMajor;
    Record records[2];
    float scale;
};
float4 main(float4 p : SV_Position) : SV_Target
{
    float4 v = float4(1, 0, 0, 0);
    int x = int(p.x);
    if (x == 0) return mul(columnMajor, v);
    if (x == 1) return mul(rowMajor, v);
    return float4(records[1].pos, records[1].type) * scale + records[1].col.w;
}
)", 3, cb.get());
    // Column-major registers are columns: mul(M, e0) is column 0, register 0 = (1, 2, 3, 4).
    // Row-major registers are rows: mul(M, e0) takes the first element of each, (1, 5, 9, 13).
    // The records are 32 bytes apart (Direct3D packing), so records[1] starts at 160 and scale at 192.
    static_assert(offsetof(Block, records) == 128 && offsetof(Block, scale) == 192);
    // Pixel 2 is (pos, type) * 2 + 4: (0.5*2+4, 0.25*2+4, 0.125*2+4, 7*2+4) = (5, 4.5, 4.25, 18).
    const float expected[12] = {1, 2, 3, 4, 1, 5, 9, 13, 5, 4.5f, 4.25f, 18};
    for (int i = 0; i < 12; ++i)
        EXPECT_FLOAT_EQ(out[i], expected[i]) << i;
}

TEST(GpuDevice, SecondOutputFeedsDualSourceBlending) {
    BlendDesc bd;
    // Source weight is the second output's alpha, and destination weight is one minus it, for both
    // colour and alpha.
    bd.renderTarget[0] = {true, Blend::Src1Alpha, Blend::InvSrc1Alpha, BlendOp::Add, Blend::Src1Alpha, Blend::InvSrc1Alpha, BlendOp::Add, 0x0F};
    std::shared_ptr<BlendState> blend;
    BlendState::create(bd, blend);
    // The destination starts as blue with alpha 1, so both weights show in the result.
    const float initial[4] = {0, 0, 1, 1};
    const auto out = drawLine(R"(
struct Output { float4 color : SV_Target0; float4 weight : SV_Target1; };
Output main(float4 p : SV_Position) { Output o; o.color = float4(1, 0, 0, 1); o.weight = float4(0, 0, 0, 0.25); return o; }
)", 1, nullptr, blend.get(), initial);
    // s * s1.a + d * (1 - s1.a)
    EXPECT_FLOAT_EQ(out[0], 0.25f);
    // With weight 0.25: red 1*0.25 + 0*0.75 = 0.25, blue 0*0.25 + 1*0.75 = 0.75, alpha 1*0.25 +
    // 1*0.75 = 1.
    EXPECT_FLOAT_EQ(out[2], 0.75f);
    EXPECT_FLOAT_EQ(out[3], 1.0f);
}

// A clear to zero left for later is made on the texture's first GL use, whatever that use is, and
// gives the bytes of a clear made at once; a texture overwritten whole first is never cleared.
TEST(GpuDevice, AClearLeftForLaterIsMadeOnTheFirstUseUnlessTheTextureIsOverwrittenWhole) {
    Context& context = Device::get().context();
    const uint32_t w = 8, h = 6;
    std::vector<uint16_t> junk(w * h * 4), other(w * h * 4);
    for (size_t i = 0; i < junk.size(); ++i) {
        // Two distinct non-zero patterns. `junk` fills the textures under test, and `other` is the
        // source for uploads and copies. A missed or extra clear therefore changes the bytes.
        junk[i] = static_cast<uint16_t>(0x3000 + i * 37);
        other[i] = static_cast<uint16_t>(0x2400 + i * 11);
    }
    const uint32_t bind = BindShaderResource | BindRenderTarget;
    auto read = [&](Texture2D& t) {
        std::vector<uint16_t> out(w * h * 4, 0xFFFF);
        context.readTexture(t, out.data(), w * 8);
        return out;
    };
    auto source = makeTexture(w, h, Dxgi::R16G16B16A16_FLOAT, bind, other.data(), w * 8);
    // Three by two texels of 0x3C00, the half-float 1.0, used for the partial upload.
    const std::vector<uint16_t> patch(3 * 2 * 4, 0x3C00);

    // A pass writing red alone (the blend's write mask) with the source's texels: the draw that
    // meets the late clear finds the mask of the draw before it still applied.
    std::shared_ptr<ShaderModule> vs, ps;
    ASSERT_EQ(ShaderModule::create(Stage::Vertex, TestShaders::test_quad_vs.data, TestShaders::test_quad_vs.size, vs), S_Ok);
    ASSERT_EQ(ShaderModule::create(Stage::Pixel, TestShaders::test_tint_ps.data, TestShaders::test_tint_ps.size, ps), S_Ok);
    // The second picture is zero, so the tint adds nothing and red is the source's red exactly.
    auto zeroTexel = makeTexture(1, 1, Dxgi::R32G32B32A32_FLOAT, BindShaderResource, std::vector<float>(4, 0.0f).data(), 16);
    std::shared_ptr<ShaderResourceView> v0, v1;
    ASSERT_EQ(ShaderResourceView::create(source, v0), S_Ok);
    ASSERT_EQ(ShaderResourceView::create(zeroTexel, v1), S_Ok);
    struct {
        float alpha;
        int32_t offset[2];
        float pad;
        float scale[4];
    } constants{1.0f, {0, 0}, 0, {1, 1, 1, 1}};
    std::shared_ptr<Buffer> cb, vb;
    ASSERT_EQ(Buffer::create(sizeof(constants), BindConstantBuffer, &constants, cb), S_Ok);
    const float quad[] = {-1, -1, 0, 1, 0, 1, 1, -1, 0, 1, 1, 1, -1, 1, 0, 1, 0, 0, 1, 1, 0, 1, 1, 0};
    ASSERT_EQ(Buffer::create(sizeof(quad), BindVertexBuffer, quad, vb), S_Ok);
    std::vector<InputElementDesc> elements = {{"POSITION", 0, Dxgi::R32G32B32A32_FLOAT}, {"texcoord", 0, Dxgi::R32G32_FLOAT}};
    std::shared_ptr<InputLayout> layout;
    ASSERT_EQ(InputLayout::create(elements, *vs, layout), S_Ok);
    std::shared_ptr<SamplerState> sampler;
    ASSERT_EQ(SamplerState::create(SamplerDesc{}, sampler), S_Ok);
    RasterizerDesc rd;
    rd.cullMode = CullMode::None;
    std::shared_ptr<RasterizerState> noCull;
    ASSERT_EQ(RasterizerState::create(rd, noCull), S_Ok);
    BlendDesc bd;
    // Write mask 0x01 lets only red through, so a late clear made under this state would leave
    // green, blue and alpha as junk unless it sets its own mask.
    bd.renderTarget[0].renderTargetWriteMask = 0x01;
    std::shared_ptr<BlendState> redOnly;
    ASSERT_EQ(BlendState::create(bd, redOnly), S_Ok);
    // setState false: the states of the draw before stay applied (not set again, so not sent again).
    auto drawRed = [&](Texture2D& target, bool setState) {
        std::shared_ptr<RenderTargetView> rtv;
        // The view shares a texture the caller owns, through a deleter that does nothing. Dropping
        // the view therefore never frees it.
        ASSERT_EQ(RenderTargetView::create(std::shared_ptr<Texture2D>(&target, [](Texture2D*) {}), rtv), S_Ok);
        if (setState) {
            context.rsSetState(noCull.get());
            context.omSetBlendState(redOnly.get(), nullptr, 0xFFFFFFFF);
        }
        drawTintStrip(context, rtv.get(), w, h, {vs.get(), ps.get(), v0.get(), v1.get(), sampler.get(), cb.get(), layout.get(), vb.get()});
        // The two views are unbound after each draw, so the source is not left bound when a later
        // use writes into it.
        ShaderResourceView* none[] = {nullptr, nullptr};
        context.psSetShaderResources(0, 2, none);
    };

    const struct {
        const char* name;
        // Whether this use must perform the pending clear, rather than making it needless by
        // overwriting every texel.
        bool cleared;  // whether the use makes the clear
        std::function<std::vector<uint16_t>(Texture2D&)> use;
    } uses[] = {
        {"read back", true, [&](Texture2D& t) { return read(t); }},
        {"read through a staging copy", true,
         [&](Texture2D& t) {
             TextureDesc desc = t.desc();
             desc.staging = true;
             desc.bindFlags = 0;
             std::shared_ptr<Texture2D> staging;
             EXPECT_EQ(Texture2D::create(desc, nullptr, staging), S_Ok);
             context.copyResource(*staging, t);
             std::vector<uint16_t> out(w * h * 4);
             for (uint32_t y = 0; y < h; ++y)
                 std::memcpy(&out[y * w * 4], staging->stagingData() + size_t(y) * staging->rowPitch(), w * 8);
             return out;
         }},
        {"copied whole into another texture", true,
         [&](Texture2D& t) {
             auto into = makeTexture(w, h, Dxgi::R16G16B16A16_FLOAT, bind, junk.data(), w * 8);
             context.copyResource(*into, t);
             return read(*into);
         }},
        {"a part uploaded", true,
         [&](Texture2D& t) {
             // Uploads only 3 x 2 texels at (2, 1); the rest must read as cleared, so the clear is
             // needed first.
             context.updateSubresourceRegion(t, 2, 1, 3, 2, patch.data(), 3 * 8);
             return read(t);
         }},
        {"a part copied into", true,
         [&](Texture2D& t) {
             // Copies the source box from (1, 1) up to (5, 4), a part of the texture only, to (3,
             // 2).
             const Box box{1, 1, 0, 5, 4, 1};
             context.copySubresourceRegion(t, 3, 2, *source, &box);
             return read(t);
         }},
        {"a rectangle cleared", true,
         [&](Texture2D& t) {
             std::shared_ptr<RenderTargetView> rtv;
             EXPECT_EQ(RenderTargetView::create(std::shared_ptr<Texture2D>(&t, [](Texture2D*) {}), rtv), S_Ok);
             const float colour[4] = {0.25f, 0.5f, 0.75f, 1};
             // Clears only a rectangle, so the texels outside it still need the pending clear.
             const Rect rect{1, 2, 4, 5};
             context.clearView(*rtv, colour, &rect, 1);
             return read(t);
         }},
        {"drawn into, red alone, after a draw of the same state", true,
         [&](Texture2D& t) {
             // `before` is drawn with the red-only state set. `t` is then drawn with that state
             // left applied, so the late clear meets the mask of the previous draw.
             auto before = makeTexture(w, h, Dxgi::R16G16B16A16_FLOAT, bind, junk.data(), w * 8);
             drawRed(*before, true);
             drawRed(t, false);
             // Resets blend and rasterizer state, so the next use starts from the defaults.
             context.omSetBlendState(nullptr, nullptr, 0xFFFFFFFF);
             context.rsSetState(nullptr);
             return read(t);
         }},
        {"uploaded whole", false,
         [&](Texture2D& t) {
             context.updateSubresource(t, other.data(), w * 8);
             return read(t);
         }},
        {"a whole region uploaded", false,
         [&](Texture2D& t) {
             // A region covering the whole 8 x 6 texture counts as a whole overwrite.
             context.updateSubresourceRegion(t, 0, 0, w, h, other.data(), w * 8);
             return read(t);
         }},
        {"copied into whole", false,
         [&](Texture2D& t) {
             context.copyResource(t, *source);
             return read(t);
         }},
        {"a whole region copied into", false,
         [&](Texture2D& t) {
             // A null box copies the whole source, so no clear is needed first.
             context.copySubresourceRegion(t, 0, 0, *source, nullptr);
             return read(t);
         }},
        {"cleared whole to a colour", false,
         [&](Texture2D& t) {
             std::shared_ptr<RenderTargetView> rtv;
             EXPECT_EQ(RenderTargetView::create(std::shared_ptr<Texture2D>(&t, [](Texture2D*) {}), rtv), S_Ok);
             const float colour[4] = {0.25f, 0.5f, 0.75f, 1};
             context.clearRenderTargetView(*rtv, colour);
             return read(t);
         }},
    };
    for (const auto& use : uses) {
        // Both textures start as junk. `now` is cleared at once and `later` gets the clear left
        // for later; the same use on each must give the same bytes.
        auto later = makeTexture(w, h, Dxgi::R16G16B16A16_FLOAT, bind, junk.data(), w * 8);
        auto now = makeTexture(w, h, Dxgi::R16G16B16A16_FLOAT, bind, junk.data(), w * 8);
        std::shared_ptr<RenderTargetView> laterView, nowView;
        ASSERT_EQ(RenderTargetView::create(later, laterView), S_Ok);
        ASSERT_EQ(RenderTargetView::create(now, nowView), S_Ok);
        const float zero[4] = {0, 0, 0, 0};
        context.clearRenderTargetView(*nowView, zero);
        // Asking for the late clear counts as one write straight away, even though no GL work
        // happens yet.
        const uint64_t writes = later->writes();
        context.clearRenderTargetViewLater(*laterView);
        EXPECT_EQ(later->writes(), writes + 1) << use.name << ": the clear counts as a write when left";
        ASSERT_TRUE(later->holdsPendingClear()) << use.name;
        // `lateClears` counts every late clear actually carried out. Only uses marked `cleared`
        // may raise it, and by exactly one.
        const uint64_t clears = Texture2D::lateClears();
        // `later` is used first, then `now`, with the same use. After it, no clear may still be
        // pending on `later`, whichever way it was settled.
        const std::vector<uint16_t> a = use.use(*later), b = use.use(*now);
        EXPECT_FALSE(later->holdsPendingClear()) << use.name;
        EXPECT_EQ(Texture2D::lateClears(), clears + (use.cleared ? 1 : 0)) << use.name;
        EXPECT_TRUE(a == b) << use.name << ": other bytes than a clear made at once";
    }

    // The clear is whole and leaves the state of the call it is made in as it was.
    auto t = makeTexture(w, h, Dxgi::R16G16B16A16_FLOAT, bind, junk.data(), w * 8);
    std::shared_ptr<RenderTargetView> view;
    ASSERT_EQ(RenderTargetView::create(t, view), S_Ok);
    context.clearRenderTargetViewLater(*view);
    GLboolean mask[4];
    glGetBooleani_v(GL_COLOR_WRITEMASK, 0, mask);
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    // Scissor set to one texel and a write mask of green and alpha only. A clear that followed
    // either would leave most texels as junk.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 1, 1);
    glColorMaski(0, GL_FALSE, GL_TRUE, GL_FALSE, GL_TRUE);
    // `name()` is a GL use of the texture, so it carries out the pending clear here.
    t->name();
    GLboolean after[4];
    glGetBooleani_v(GL_COLOR_WRITEMASK, 0, after);
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    // After the clear, the scissor and write mask are as they were set just before, so the clear
    // restored the state it changed.
    EXPECT_TRUE(!after[0] && after[1] && !after[2] && after[3]);
    // Restores the state found before this part of the test, so later tests start from it.
    glColorMaski(0, mask[0], mask[1], mask[2], mask[3]);
    if (!scissor)
        glDisable(GL_SCISSOR_TEST);
    EXPECT_EQ(read(*t), std::vector<uint16_t>(w * h * 4, 0)) << "every texel cleared";

    // A multisampled texture is cleared at once.
    TextureDesc msDesc;
    msDesc.width = w;
    msDesc.height = h;
    msDesc.format = Dxgi::R16G16B16A16_FLOAT;
    // Four samples: a multisampled texture does not wait for later; its clear is carried out at
    // once.
    msDesc.sampleCount = 4;
    msDesc.bindFlags = BindRenderTarget;
    std::shared_ptr<Texture2D> ms;
    ASSERT_EQ(Texture2D::create(msDesc, nullptr, ms), S_Ok);
    std::shared_ptr<RenderTargetView> msView;
    ASSERT_EQ(RenderTargetView::create(ms, msView), S_Ok);
    context.clearRenderTargetViewLater(*msView);
    EXPECT_FALSE(ms->holdsPendingClear());
}

// Staging rows of 2 MB and more (a 1080p frame of half floats) sit on a mapping of their own,
// starting on a 2 MB boundary and advised for large pages; smaller ones stay on the heap. Both read
// back and upload as before.
TEST(GpuDevice, LargeStagingRowsLieOnTwoMegabytePages) {
    Context& context = Device::get().context();
    // 2 MiB, the size and alignment that the large mappings must keep.
    constexpr uintptr_t Mb2 = uintptr_t{2} << 20;
    const struct {
        uint32_t w, h;
        bool mapped;
    } cases[] = {{1920, 1080, true}, {1024, 256, true}, {1000, 262, false}, {64, 48, false}};
    for (const auto& c : cases) {
        TextureDesc desc;
        desc.width = c.w;
        desc.height = c.h;
        desc.format = Dxgi::R16G16B16A16_FLOAT;
        desc.staging = true;
        desc.bindFlags = 0;
        std::shared_ptr<Texture2D> staging;
        ASSERT_EQ(Texture2D::create(desc, nullptr, staging), S_Ok);
        const uintptr_t at = reinterpret_cast<uintptr_t>(staging->stagingData());
        // Finds the process mapping that contains the staging pointer. The storage must lie in a
        // known mapping either way.
        const ::Test::Mapping mapping = ::Test::mappingOf(staging->stagingData());
        ASSERT_TRUE(mapping.found) << c.w << "x" << c.h;
        if (c.mapped) {
            EXPECT_EQ(at % Mb2, 0u) << c.w << "x" << c.h;
            // The advice is checked only where large pages follow advice. Alignment is checked
            // regardless.
            if (::Test::largePagesOnAdvice()) {
                EXPECT_TRUE(mapping.advised) << c.w << "x" << c.h;
            }
        } else {
            EXPECT_FALSE(mapping.advised) << c.w << "x" << c.h;
        }
        // Every byte of the last row is the storage's: written and read back through a texture.
        std::vector<uint16_t> halves(size_t(c.w) * c.h * 4);
        for (size_t i = 0; i < halves.size(); ++i)
            halves[i] = static_cast<uint16_t>(0x3000 + i % 4093);
        auto texture = makeTexture(c.w, c.h, Dxgi::R16G16B16A16_FLOAT, BindShaderResource, halves.data(), c.w * 8);
        // Copies the GPU texture into the staging storage, which is then read directly.
        context.copyResource(*staging, *texture);
        bool same = true;
        // Rows are compared at the staging texture's own row pitch, which may be wider than the 8
        // * w bytes of texels.
        for (uint32_t y = 0; y < c.h && same; ++y)
            same = std::memcmp(staging->stagingData() + size_t(y) * staging->rowPitch(), &halves[size_t(y) * c.w * 4],
                               size_t(c.w) * 8) == 0;
        EXPECT_TRUE(same) << c.w << "x" << c.h;
        staging.reset();  // freed whole, either way
    }
}
