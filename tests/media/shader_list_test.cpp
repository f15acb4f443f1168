/*
 * Runs the shader and state lists against a GPU device. Each fixture makes a Direct3D service and
 * then one ShaderLists object, which loads every shader and makes the quad and constant buffers.
 * While it lives, it registers itself with the service, the mix-ins and the vertex-list code. The
 * tests check shader loading and draw selection, buffer and constant sizes, lazy state creation,
 * mix-in pointers, two pixel-exact quad draws and one vertex-list draw. Destroying the lists must
 * undo every registration, so several tests reset them and expect later lookups to throw.
 */
#include "media/direct3d_service.h"
#include "media/resource_buffer.h"
#include "media/shader_resource.h"
#include "media/vertex_list.h"
#include "tests/support/gpu_fixture.h"

#include "core/exception.h"

#include <gtest/gtest.h>

#include <memory>
#include <cstring>
#include <set>

namespace {

using namespace Platform::Gpu;

class ShaderListTest : public ::testing::Test {
protected:
    // The service comes first because constructing ShaderLists without one throws, as
    // NeedTheDirect3DService checks.
    void SetUp() override {
        service = std::make_unique<Media::Direct3DService>(::Test::gpuTestConfig());
        lists = std::make_unique<Resource::ShaderLists>();
    }
    // The lists go first: destroying them clears what they registered with the service, which
    // RegistersQuadDrawsAndCommonPassesWhileAlive shows by resetting them while the service still
    // lives.
    void TearDown() override {
        lists.reset();
        service.reset();
    }

    // Uploads half-float pixels (four values each) into a new picture.
    std::unique_ptr<Media::ResourceBuffer> picture(uint32_t width, uint32_t height, const std::vector<float>& rgba) {
        // rgba must hold width * height * 4 floats. They are narrowed to half floats, so the row
        // pitch is width * 8 bytes (four halves of two bytes each), e.g. 24 bytes for the 3-pixel
        // rows used below.
        auto buffer = std::make_unique<Media::ResourceBuffer>(width, height);
        std::vector<_Float16> halves(rgba.begin(), rgba.end());
        InitialData initial{halves.data(), width * 8};
        buffer->createTexture2D(&initial);
        return buffer;
    }

    std::unique_ptr<Media::Direct3DService> service;
    std::unique_ptr<Resource::ShaderLists> lists;
};

TEST_F(ShaderListTest, LoadsEveryShaderAndChoosesDrawsFromInputs) {
    const Shader::ShaderList& list = lists->shaders;
    // The three passes that sample at texture coordinates keep their TEXCOORD input, which picks
    // the textured quad; the others have none (an unread position may be dropped by the compiler).
    const std::set<size_t> textured = {11, 19, 23};
    // Every common pass must load and be drawable directly; only a TEXCOORD input separates the
    // three textured passes from the rest.
    for (size_t i = 0; i < list.pixelShaders.size(); ++i) {
        ASSERT_NE(list.pixelShaders[i].shader, nullptr) << i;
        EXPECT_TRUE(list.pixelShaders[i].hasDrawFunction()) << i;
        bool hasTexcoord = false;
        for (const auto& input : list.pixelShaders[i].shader->inputs())
            hasTexcoord = hasTexcoord || input.semanticName == "TEXCOORD";
        EXPECT_EQ(hasTexcoord, textured.count(i) == 1) << i;
    }
    // Only the passes over the whole frame (transparency, depth-of-field level and composite) are
    // drawn as quads; the others go through vertex lists.
    const std::set<size_t> quadObjects = {4, 5, 6};
    // Object passes outside quadObjects have no draw function and are used only through vertex
    // lists, as VertexListsDrawThroughTheObjectShaders does.
    for (size_t i = 0; i < list.objectPixelShaders.size(); ++i) {
        ASSERT_NE(list.objectPixelShaders[i].shader, nullptr) << i;
        EXPECT_EQ(list.objectPixelShaders[i].hasDrawFunction(), quadObjects.count(i) == 1) << i;
    }
    for (const auto& vs : list.objectVertexShaders) {
        EXPECT_NE(vs.shader, nullptr);
        EXPECT_NE(vs.inputLayout, nullptr);
    }
    for (const auto& cs : list.computeShaders)
        EXPECT_NE(cs.shader, nullptr);
    EXPECT_NE(list.positionVertexShader.inputLayout, nullptr);
    EXPECT_NE(list.texturedVertexShader.inputLayout, nullptr);
}

TEST_F(ShaderListTest, BuffersAndConstantBlocksHaveTheirSizes) {
    const Shader::ShaderList& list = lists->shaders;
    // The position quad is four 12-byte vertices (three floats each) drawn as a triangle strip;
    // the textured quad has 28-byte vertices, seven floats each.
    EXPECT_EQ(list.positionQuad.vertexCount, 4u);
    EXPECT_EQ(list.positionQuad.stride, 12u);
    EXPECT_EQ(list.positionQuad.topology, Topology::TriangleStrip);
    EXPECT_NE(list.positionQuad.buffer, nullptr);
    EXPECT_EQ(list.texturedQuad.vertexCount, 4u);
    EXPECT_EQ(list.texturedQuad.stride, 28u);
    // The single-quad buffers keep their vertices in memory and make the GPU side on first use.
    EXPECT_EQ(list.singleQuad28.vertices.size(), 4u * 28u);
    EXPECT_EQ(list.singleQuad40.vertices.size(), 4u * 40u);
    EXPECT_EQ(list.singleQuad28.buffer, nullptr);
    EXPECT_EQ(list.singleQuad40.buffer, nullptr);
    // Constant sizes are in bytes: 16 for the small block that pass 19 reads in the resize check,
    // 160 for the object block and 64 for the light projection.
    EXPECT_EQ(list.smallConstant.buffer->size(), 16u);
    EXPECT_EQ(list.objectConstant.buffer->size(), 160u);
    EXPECT_EQ(list.lightProjection.buffer->size(), 64u);
}

// Four-component positions and normals read three floats; colours keep four, alphas one.
TEST_F(ShaderListTest, ObjectInputLayoutsFollowTheSignatures) {
    // Object vertex shader 2 takes position and normal as three floats, then two more elements
    // read as two floats and one float; shader 3 takes two elements, the second a four-float
    // colour.
    const auto& vs2 = lists->shaders.objectVertexShaders[2].elements;
    ASSERT_EQ(vs2.size(), 4u);
    EXPECT_EQ(vs2[0].semanticName, "POSITION");
    EXPECT_EQ(vs2[0].format, Dxgi::R32G32B32_FLOAT);
    EXPECT_EQ(vs2[1].semanticName, "NORMAL");
    EXPECT_EQ(vs2[1].format, Dxgi::R32G32B32_FLOAT);
    EXPECT_EQ(vs2[2].format, Dxgi::R32G32_FLOAT);
    EXPECT_EQ(vs2[3].format, Dxgi::R32_FLOAT);
    const auto& vs3 = lists->shaders.objectVertexShaders[3].elements;
    ASSERT_EQ(vs3.size(), 2u);
    EXPECT_EQ(vs3[1].semanticName, "COLOR");
    EXPECT_EQ(vs3[1].format, Dxgi::R32G32B32A32_FLOAT);
}

TEST_F(ShaderListTest, StatesAreMadeOnceOnFirstUse) {
    // A state slot stays empty until createResource is first called; later calls return the same
    // object, so pointers kept by callers stay valid.
    EXPECT_EQ(lists->blendStates[3].get(), nullptr);
    BlendState* first = lists->blendStates[3].createResource();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(lists->blendStates[3].createResource(), first);
    // Blend state 3 weights the source by destination alpha, matching the s * d.a term of case 3
    // in GpuTest::blendStateResult.
    EXPECT_EQ(first->desc().renderTarget[0].srcBlend, Blend::DestAlpha);
    SamplerState* sampler = lists->samplerStates[7].createResource();
    EXPECT_EQ(lists->samplerStates[7].createResource(), sampler);
    EXPECT_EQ(sampler->desc().borderColor[3], 1.0f);
    RasterizerState* wire = lists->rasterizerStates[2].createResource();
    EXPECT_EQ(wire->desc().fillMode, FillMode::Wireframe);
    EXPECT_EQ(lists->rasterizerStates[2].createResource(), wire);
}

TEST_F(ShaderListTest, MixInsPointIntoTheCurrentLists) {
    // Default-constructed mix-ins find the live ShaderLists on their own, so their pointers equal
    // the fixture's members.
    Resource::ShaderResource shaderResource;
    Resource::ShaderStateResource stateResource;
    EXPECT_EQ(shaderResource.shaderList, &lists->shaders);
    EXPECT_EQ(stateResource.samplerStateList, &lists->samplerStates);
    EXPECT_EQ(stateResource.blendStateList, &lists->blendStates);
    EXPECT_EQ(stateResource.rasterizerStateList, &lists->rasterizerStates);
    // Only one ShaderLists may exist at a time: a second one throws while the fixture's is alive.
    EXPECT_THROW(Resource::ShaderLists second, System::Exception);
}

// The textured quad maps texture coordinate (0, 0) to the top left: sampling texel centres with
// the point sampler gives the picture back unchanged, not flipped.
TEST_F(ShaderListTest, TexturedQuadDrawKeepsRowZeroAtTheTop) {
    // Channels i / 8 and (6 - i) / 8 are exact in half precision; for example, pixel 5 is (0.625,
    // 0.125, 0.5, 1). A flipped or shifted copy therefore fails pixelsNear.
    const uint32_t w = 3, h = 2;
    std::vector<float> rgba;
    for (uint32_t i = 0; i < w * h; ++i)
        rgba.insert(rgba.end(), {float(i) / 8, float(h * w - i) / 8, 0.5f, 1});
    auto source = picture(w, h, rgba);
    Media::ResourceBuffer target(w, h);
    // Sampler 5 is bound at slot 0 as the point sampler, so each texel centre is returned without
    // mixing in its neighbours.
    SamplerState* samplers[] = {lists->samplerStates[5].createResource()};
    service->context()->psSetSamplers(0, 1, samplers);
    // Pass 11 is one of the three TEXCOORD passes, so it is drawn over the textured quad, here
    // with no constant buffer.
    lists->shaders.pixelShaders[11].draw(target, *source, nullptr);
    EXPECT_TRUE(::Test::pixelsNear(::Test::readHalfTexture(*target.texture), rgba));

    // The resize pass is drawn the same way; at a ratio of 1 it is a copy.
    const float ratio[4] = {1, 1, 0, 0};
    // The ratio fills the CPU copy of the 16-byte small block; updateSmallConstant then writes it
    // to the GPU buffer that pass 19 is given.
    std::memcpy(lists->shaders.smallConstantData.bytes, ratio, sizeof(ratio));
    lists->shaders.updateSmallConstant();
    Media::ResourceBuffer resized(w, h);
    lists->shaders.pixelShaders[19].draw(resized, *source, lists->shaders.smallConstant.buffer.get(), nullptr);
    EXPECT_TRUE(::Test::pixelsNear(::Test::readHalfTexture(*resized.texture), rgba));
}

// The list registers the quad draws and the common passes with the service while it lives.
TEST_F(ShaderListTest, RegistersQuadDrawsAndCommonPassesWhileAlive) {
    // While the lists live, quad draws use the list's position vertex shader and
    // commonPixelShader(i) returns pixelShaders[i]. Index 26 lies outside the passes and throws.
    EXPECT_EQ(service->quadDrawResources().positionShader, &lists->shaders.positionVertexShader);
    EXPECT_EQ(&service->commonPixelShader(2), &lists->shaders.pixelShaders[2]);
    EXPECT_THROW(service->commonPixelShader(26), System::Exception);
    // After the reset every registration is gone: the quad draw shader pointer is null, lookups
    // throw, and a ShaderResource mix-in can no longer be built.
    lists.reset();
    EXPECT_EQ(service->quadDrawResources().positionShader, nullptr);
    EXPECT_THROW(service->commonPixelShader(2), System::Exception);
    EXPECT_THROW(Resource::ShaderResource resource, System::Exception);
}

// The vertex lists bind the list's object shaders and draw through its single-quad buffer.
TEST_F(ShaderListTest, VertexListsDrawThroughTheObjectShaders) {
    // The lists also publish the object pipelines, that is, the object pixel shaders and the
    // 28-byte single-quad buffer that quad vertex lists draw through.
    ASSERT_NE(Media::objectPipelines(), nullptr);
    EXPECT_EQ(Media::objectPipelines()->pixelShaders[7], &lists->shaders.objectPixelShaders[7]);
    EXPECT_EQ(Media::objectPipelines()->quad28, &lists->shaders.singleQuad28);

    const uint32_t w = 6, h = 4;
    Media::ResourceBuffer target(w, h);
    const float clear[4] = {0, 0, 0, 0};
    target.clear(clear);
    Shader::ShaderList& list = lists->shaders;
    // The rows map pixel coordinates to clip space with y pointing down: x' = 2x / w - 1 and y' =
    // 1 - 2y / h. For example, x = 1 lands at -2/3 and y = 1 at 0.5.
    const float rows[16] = {2.0f / w, 0, 0, -1, 0, -2.0f / h, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(list.objectConstantData.projection, rows, sizeof(rows));
    // The block's alpha of 0.5 times the vertex alpha of 0.5 gives the coverage k = 0.25 used for
    // the expected pixels.
    list.objectConstantData.alpha = 0.5f;
    list.objectConstantData.blend = 0;
    // updateObjectConstant uploads the CPU block, and the same buffer is then bound at slot 0 of
    // both stages.
    list.updateObjectConstant();
    Context* context = service->context();
    Buffer* constants[] = {list.objectConstant.buffer.get()};
    context->vsSetConstantBuffers(0, 1, constants);
    context->psSetConstantBuffers(0, 1, constants);
    // Blend state 0 over the cleared target reduces to s + 0 * (1 - s.a), the shader output
    // itself, so the expected values are just the premultiplied vertex colour.
    context->omSetBlendState(lists->blendStates[0].createResource(), nullptr, 0xFFFFFFFFu);
    context->rsSetState(lists->rasterizerStates[0].createResource());
    service->setRenderTarget(target);

    Media::VertexListQuadPosColor quad;
    const float r = 1, g = 0.5f, b = 0.25f, a = 0.5f;
    // Position-and-colour vertices are seven floats (28 bytes), so the draw goes through
    // singleQuad28, whose GPU buffer is made here on first use.
    quad.vertices = {{1, 1, 0.5f, r, g, b, a}, {4, 1, 0.5f, r, g, b, a}, {4, 3, 0.5f, r, g, b, a}, {1, 3, 0.5f, r, g, b, a}};
    quad.bindFlatPipeline();
    quad.draw();
    // The target is unbound before its texture is read back.
    context->omSetRenderTargets(0, nullptr);
    EXPECT_NE(list.singleQuad28.buffer, nullptr);

    std::vector<float> expected;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            // Pixels whose centres fall inside x 1 to 4 and y 1 to 3 are covered; each channel
            // there is scaled by k = 0.25, e.g. red 1 gives 0.25, and all other pixels stay 0.
            const bool inside = x >= 1 && x < 4 && y >= 1 && y < 3;
            const float k = inside ? a * 0.5f : 0;
            expected.insert(expected.end(), {r * k, g * k, b * k, k});
        }
    EXPECT_TRUE(::Test::pixelsNear(::Test::readHalfTexture(*target.texture), expected));

    // Destroying the lists withdraws the object pipelines, so a vertex list can no longer bind.
    lists.reset();
    EXPECT_EQ(Media::objectPipelines(), nullptr);
    EXPECT_THROW(quad.bindFlatPipeline(), System::Exception);
}

TEST(ShaderLists, NeedTheDirect3DService) {
    // There is no fixture here, so no Direct3D service exists and constructing ShaderLists must
    // throw.
    EXPECT_THROW(Resource::ShaderLists lists, System::Exception);
}

} // namespace
