/*
 * Exercises Media's pixel, compute and vertex shader classes on the fixture's GPU service,
 * checking results through the context's bindings, counters and half-float read-backs. Pixel
 * shaders loaded from source are judged drawable by their input semantics, and a draw must leave
 * no render target or source bound, so one pass's target can be the next pass's source. The
 * service keeps a binding cache for each thread that skips rebinding an unchanged shader or state.
 * The tests check that this skipping never hides a new blend factor, another thread's context or a
 * new shader at a reused address. Compile warnings must fail loading, and a vertex shader's input
 * layout must come from its signature.
 */
#include "media/render_buffer.h"
#include "media/resource_buffer.h"
#include "media/shader.h"
#include "tests/support/gpu_fixture.h"

#include "core/exception.h"

#include <gtest/gtest.h>

#include <thread>

using namespace Media;

namespace {

// Adds nothing to GpuFixture, whose service supplies the context, binding cache and common pixel
// shaders used below.
class GpuShader : public ::Test::GpuFixture {};

// Takes only SV_Position, so it is drawable; tests that draw it expect every pixel to read back as
// (0.25, 0.5, 0.75, 1).
const char* kFill = R"(
float4 main(float4 position : SV_Position) : SV_Target { return float4(0.25, 0.5, 0.75, 1.0); }
)";

} // namespace

// The table expects drawable only for SV_Position alone or with one float2 TEXCOORD, whatever the
// letter case; an extra COLOR input or a nointerpolation int2 makes the shader not drawable.
TEST_F(GpuShader, DrawFunctionChosenBySemanticsInAnyLetterCase) {
    struct Case {
        const char* source;
        bool drawable;
    } cases[] = {
        {"float4 main(float4 p : SV_Position) : SV_Target { return p; }", true},
        {"float4 main(float4 p : sv_position) : SV_Target { return p; }", true},
        {"float4 main(float4 p : SV_POSITION, float2 uv : texcoord) : SV_Target { return float4(uv, p.x, 1); }", true},
        {"float4 main(float4 p : SV_Position, float2 uv : TEXCOORD, float c : COLOR) : SV_Target { return float4(uv, c, p.x); }", false},
        {"float4 main(float4 p : SV_Position, nointerpolation int2 i : TEXCOORD) : SV_Target { return float4(i, p.x, 1); }", false},
        {"float4 main(float4 p : SV_Position) : SV_Target { return float4(1, 0, 0, 1); }", true},
    };
    for (const auto& c : cases) {
        PixelShader shader;
        // Loading succeeds for every case, the non-drawable ones too; only hasDrawFunction tells
        // them apart.
        shader.loadFromSource("case.hlsl", c.source, "main");
        EXPECT_EQ(shader.hasDrawFunction(), c.drawable) << c.source;
    }
}

// The COLOR input leaves the shader without a draw function, so draw must throw System::Exception
// rather than draw.
TEST_F(GpuShader, DrawWithoutDrawFunctionThrows) {
    PixelShader shader;
    shader.loadFromSource("object.hlsl",
                          "float4 main(float4 p : SV_Position, float c : COLOR) : SV_Target { return c * p; }", "main");
    ResourceBuffer target(2, 2);
    EXPECT_THROW(shader.draw(target, nullptr, nullptr), System::Exception);
}

TEST_F(GpuShader, DrawFamilyLeavesNoTargetAndNoSourceBound) {
    PixelShader copy;
    copy.loadFromSource("copy2.hlsl", R"(
Texture2D<float4> t0 : register(t0);
Texture2D<float4> t1 : register(t1);
float4 main(float4 p : SV_Position) : SV_Target { int3 q = int3(int2(p.xy), 0); return t0.Load(q) + t1.Load(q); }
)", "main");
    // Each source is cleared to 0.25 in every channel, so the summing shader writes 0.5 into
    // target.
    ResourceBuffer a(3, 3), b(3, 3), target(3, 3);
    const float one[4] = {0.25f, 0.25f, 0.25f, 0.25f};
    a.clear(one);
    b.clear(one);
    auto* context = service->context();
    copy.draw(target, a, b, nullptr);
    EXPECT_EQ(context->renderTarget(0), nullptr);
    EXPECT_EQ(context->psShaderResource(0), nullptr);
    EXPECT_EQ(context->psShaderResource(1), nullptr);
    // The target can be the next pass's source.
    ResourceBuffer next(3, 3);
    // Reads target as a source right after drawing into it, which depends on the first draw having
    // unbound it: next gets 0.5 + 0.25 = 0.75 per channel.
    copy.draw(next, target, a, nullptr);
    const auto pixels = ::Test::readHalfTexture(*next.texture);
    // Checks only the first pixel's four channels.
    EXPECT_TRUE(::Test::pixelsNear({pixels.begin(), pixels.begin() + 4}, {0.75f, 0.75f, 0.75f, 0.75f}));

    RenderBuffer frame(10, 1, 0);
    frame.createTexture2D(3, 3);
    Platform::Gpu::Buffer* constants = nullptr;
    // The common shader's draw path, with a null constant buffer, must unbind the target and
    // source the same way.
    service->commonPixelShader(2).draw(frame, a, constants, nullptr);
    EXPECT_EQ(context->renderTarget(0), nullptr);
    EXPECT_EQ(context->psShaderResource(0), nullptr);
}

TEST_F(GpuShader, ConstantBufferStaysBoundAndFeedsThePass) {
    PixelShader fill;
    fill.loadFromSource("fill.hlsl", R"(
cbuffer Constant : register(b0) { float4 color; };
float4 main(float4 p : SV_Position) : SV_Target { return color; }
)", "main");
    const float color[4] = {0.5f, 0.125f, 1.0f, 0.75f};
    std::shared_ptr<Platform::Gpu::Buffer> constants;
    // 16 bytes is exactly one float4, the whole cbuffer.
    ConstantBufferCommon::create(constants, color, 16);
    ResourceBuffer target(5, 1);
    fill.draw(target, constants.get(), nullptr);
    // The buffer is still bound after the draw, so an update can reach later draws.
    EXPECT_EQ(service->context()->psConstantBuffer(0), constants.get());
    std::vector<float> expected;
    for (int i = 0; i < 5; ++i)
        expected.insert(expected.end(), color, color + 4);
    EXPECT_TRUE(::Test::pixelsNear(::Test::readHalfTexture(*target.texture), expected));
    // A later update of the same buffer reaches the next draw.
    const float other[4] = {0, 1, 0, 1};
    service->context()->updateSubresource(*constants, other);
    fill.draw(target, constants.get(), nullptr);
    // Element 1 is the first pixel's green channel, 0.125 before the update and 1 after it.
    EXPECT_EQ(::Test::readHalfTexture(*target.texture)[1], 1.0f);
}

TEST_F(GpuShader, SameShaderAndStatesBindOnceAndBlendFactorRebinds) {
    PixelShader fill;
    fill.loadFromSource("fill.hlsl", kFill, "main");
    RenderBuffer frame(10, 1, 0);
    frame.createTexture2D(2, 2);
    ResourceBuffer source(2, 2);
    fill.draw(frame, source);
    auto* context = service->context();
    // The first draw bound everything; the counters taken now must not move for an identical
    // second draw.
    const auto blendBefore = context->counters().blendChanges;
    const auto rasterizerBefore = context->counters().rasterizerChanges;
    fill.draw(frame, source);
    EXPECT_EQ(context->counters().blendChanges, blendBefore);
    EXPECT_EQ(context->counters().rasterizerChanges, rasterizerBefore);
    // Each draw given a blend factor counts one blend change, even when it repeats the same
    // factor, hence two changes for two draws.
    const float factor[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    fill.draw(frame, source, factor, nullptr);
    fill.draw(frame, source, factor, nullptr);
    EXPECT_EQ(context->counters().blendChanges, blendBefore + 2);
    // The cache records the shader object's address as the bound pixel shader.
    EXPECT_EQ(service->bindingCache().pixelShader, &fill);
}

TEST_F(GpuShader, BindingCachesArePerThread) {
    PixelShader fill;
    fill.loadFromSource("fill.hlsl", kFill, "main");
    ResourceBuffer target(1, 1);
    fill.draw(target, nullptr, nullptr);
    ASSERT_EQ(service->bindingCache().pixelShader, &fill);
    const PixelShader* seen = &fill;
    Platform::Gpu::Context* otherContext = nullptr;
    std::vector<float> drawn;
    std::thread([&] {
        // A fresh thread's cache starts empty even though the first thread bound fill.
        seen = service->bindingCache().pixelShader;
        otherContext = service->context();
        // Drawing here binds on this thread's context, whatever the first thread bound.
        ResourceBuffer own(1, 1);
        fill.draw(own, nullptr, nullptr);
        drawn = ::Test::readHalfTexture(*own.texture);
    }).join();
    EXPECT_EQ(seen, nullptr);
    // Each thread draws on its own context, so the second thread's draw must bind fill itself to
    // get the fill colour.
    EXPECT_NE(otherContext, service->context());
    EXPECT_TRUE(::Test::pixelsNear(drawn, {0.25f, 0.5f, 0.75f, 1.0f}));
    // The other thread's draw left this thread's cache unchanged.
    EXPECT_EQ(service->bindingCache().pixelShader, &fill);
}

TEST_F(GpuShader, ComputeWritesSinglePixels) {
    ComputeShader put;
    put.loadFromSource("put.hlsl", R"(
RWTexture2D<float4> dst : register(u0);
cbuffer constant0 : register(b0) { float4 color; int2 pos; int blend; };
[numthreads(1, 1, 1)]
void main() { dst[pos] = blend < 0 ? color : dst[pos] * (1 - color.a) + color; }
)", "main");
    ResourceBuffer target(4, 3);
    const float clear[4] = {0, 0, 1, 1};
    target.clear(clear);
    // Layout matches the cbuffer: 16 bytes of colour, 8 of pos, 4 of blend, 4 of padding, then 16
    // more, 48 bytes in all.
    struct {
        float color[4];
        int32_t pos[2];
        int32_t blend;
        int32_t pad;
        int32_t pad2[4];
    } block{{1, 0, 0, 1}, {3, 2}, -1, 0, {0, 0, 0, 0}};
    std::shared_ptr<Platform::Gpu::Buffer> constants;
    ConstantBufferCommon::create(constants, &block, sizeof(block));
    Platform::Gpu::Buffer* buffers[] = {constants.get()};
    // The constants and the target view are bound straight on the context; dispatch runs one
    // thread with whatever is bound.
    service->context()->csSetConstantBuffers(0, 1, buffers);
    service->setComputeUnorderedAccessView(0, target);
    // blend is negative, so (3,2) becomes opaque red.
    put.dispatch(1, 1, 1);
    block.pos[0] = 0;
    block.pos[1] = 0;
    block.color[3] = 0.5f;
    block.color[0] = 0.5f;
    block.blend = 0;
    service->context()->updateSubresource(*constants, &block);
    // Blends (0.5, 0, 0, 0.5) over blue at (0,0): (0, 0, 1, 1) × 0.5 + colour gives (0.5, 0, 0.5,
    // 1).
    put.dispatch(1, 1, 1);
    const auto pixels = ::Test::readHalfTexture(*target.texture);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            std::vector<float> expected = {0, 0, 1, 1};
            if (x == 3 && y == 2)
                expected = {1, 0, 0, 1};
            if (x == 0 && y == 0)
                expected = {0.5f, 0, 0.5f, 1};
            // The target is 4 pixels wide with 4 floats per pixel, so a pixel starts at (y × 4 +
            // x) × 4.
            EXPECT_TRUE(::Test::pixelsNear({pixels.begin() + (y * 4 + x) * 4, pixels.begin() + (y * 4 + x) * 4 + 4}, expected))
                << x << "," << y;
        }
}

TEST_F(GpuShader, VertexShaderInputLayoutFollowsSignature) {
    VertexShader shader;
    const auto spirv = ShaderCompile::compileFromMemory("vs.hlsl", R"(
struct Out { float4 p : SV_Position; float4 c : COLOR; float2 uv : TEXCOORD; };
Out main(float4 p : POSITION, float4 c : COLOR, float2 uv : TEXUV, float a : ALPHA)
{ Out o; o.p = p; o.c = c * a; o.uv = uv; return o; }
)", "main", "vs_5_0");
    // The compiled code's size times 4 gives its length in bytes.
    shader.loadFromMemory(spirv.data(), spirv.size() * 4);
    // One element per input parameter in declaration order, custom semantics such as TEXUV and
    // ALPHA included.
    ASSERT_EQ(shader.elements.size(), 4u);
    EXPECT_EQ(shader.elements[0].semanticName, "POSITION");
    EXPECT_EQ(shader.elements[0].format, 6);   // four-component POSITION reads three floats
    EXPECT_EQ(shader.elements[1].format, 2);   // COLOR float4
    EXPECT_EQ(shader.elements[2].format, 16);  // float2
    EXPECT_EQ(shader.elements[3].format, 41);  // float
}

TEST_F(GpuShader, CompileWarningsAreErrors) {
    PixelShader shader;
    try {
        shader.loadFromSource("warn.hlsl",
                              "#extension GL_unknown_feature : warn\n"
                              "float4 main(float4 p : SV_Position) : SV_Target { return p; }",
                              "main");
        FAIL() << "a warning must fail the compilation";
    } catch (const System::Exception& e) {
        EXPECT_NE(std::string(e.what()).find("D3DCompile() failed"), std::string::npos) << e.what();
    }
    // A failed load leaves the shader member null.
    EXPECT_EQ(shader.shader, nullptr);
}

TEST_F(GpuShader, ShaderMadeAtAFreedShadersAddressIsBoundAnew) {
    ResourceBuffer target(1, 1);
    // Separate storage lets the second shader be built at the exact address of the first.
    auto storage = std::make_unique<std::aligned_storage_t<sizeof(PixelShader), alignof(PixelShader)>>();
    auto* first = new (storage.get()) PixelShader();
    first->loadFromSource("red.hlsl", "float4 main(float4 p : SV_Position) : SV_Target { return float4(1, 0, 0, 1); }", "main");
    first->draw(target, nullptr, nullptr);
    // Destroyed by hand so the storage outlives it for the next placement new.
    first->~PixelShader();
    // Same address, different shader: the cache must not skip binding it.
    auto* second = new (storage.get()) PixelShader();
    second->loadFromSource("green.hlsl", "float4 main(float4 p : SV_Position) : SV_Target { return float4(0, 1, 0, 1); }", "main");
    second->draw(target, nullptr, nullptr);
    // Green shows the second shader was bound, not skipped because the cached address matched.
    EXPECT_TRUE(::Test::pixelsNear(::Test::readHalfTexture(*target.texture), {0, 1, 0, 1}));
    second->~PixelShader();
}
