/*
 * Checks the vertex-list code. build turns quad or triangle vertices into the flat float arrays
 * given to the GPU, choosing strip or list order and optionally adding face normals. append copies
 * another list's vertices through a matrix, and getCenteredQuad caches shared quads. The last test
 * registers pipelines with setObjectPipelines, draws a quad list and reads the pixels back. The
 * index arithmetic relies on output vertices taking seven floats, or ten with normals.
 */
#include "media/resource_buffer.h"
#include "media/shader.h"
#include "media/vertex_list.h"
#include "tests/support/gpu_fixture.h"

#include "core/exception.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Media;
using VertexListDetail::build;

namespace {

// Quad q spans x from q to q + 1 and y from 0 to 1, with alpha 1 and reserved float 7. Its corners
// come in the order P0 (x, 0), P1 (x + 1, 0), P2 (x + 1, 1), P3 (x, 1).
std::vector<XYZ_UV> quadVertices(int quads) {
    std::vector<XYZ_UV> v;
    for (int q = 0; q < quads; ++q) {
        const float x = static_cast<float>(q);
        v.push_back({x, 0, 0, 0, 0, 1, 7});
        v.push_back({x + 1, 0, 0, 1, 0, 1, 7});
        v.push_back({x + 1, 1, 0, 1, 1, 1, 7});
        v.push_back({x, 1, 0, 0, 1, 1, 7});
    }
    return v;
}

} // namespace

TEST(VertexList, PrimitiveCountsIgnoreIncompleteTails) {
    struct Case {
        size_t vertices;
        bool quads;
        size_t drawn;
        bool strip;
    } cases[] = {{4, true, 4, true}, {5, true, 6, false}, {6, true, 6, false}, {7, true, 6, false},
                 {8, true, 12, false}, {3, false, 3, false}, {4, false, 3, false}, {5, false, 3, false}};
    // Quads are drawn only in whole groups of four. Exactly four vertices make a 4-vertex strip,
    // five to seven keep one quad as two triangles (6 vertices), and eight give 12. Triangle lists
    // drop any tail past a multiple of three.
    for (const auto& c : cases) {
        auto v = quadVertices(2);
        v.resize(c.vertices);
        bool strip = false;
        const auto floats = build(v, c.quads, false, strip);
        // Each output vertex is seven floats, so drawn * 7 floats are expected.
        EXPECT_EQ(floats.size(), c.drawn * 7) << c.vertices << (c.quads ? " quad" : " triangle");
        EXPECT_EQ(strip, c.strip) << c.vertices;
    }
}

TEST(VertexList, SingleQuadUsesStripOrderAndTwoQuadsTriangles) {
    auto v = quadVertices(2);
    bool strip = false;
    // A single quad comes out in strip order P0, P1, P3, P2, checked by x and, for P3, also by y.
    auto one = build(std::vector<XYZ_UV>(v.begin(), v.begin() + 4), true, false, strip);
    // P0, P1, P3, P2
    EXPECT_EQ(one[0 * 7], 0);
    EXPECT_EQ(one[1 * 7], 1);
    EXPECT_EQ(one[2 * 7 + 1], 1);
    EXPECT_EQ(one[2 * 7], 0);
    EXPECT_EQ(one[3 * 7], 1);
    // With two quads, each is split into triangles P0, P1, P3 and P3, P1, P2. The second quad's
    // six vertices start at float 6 * 7, and their x values are offset by 1.
    auto two = build(v, true, false, strip);
    // (P0, P1, P3), (P3, P1, P2) of the second quad
    const float expectedX[6] = {1, 2, 1, 1, 2, 2};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(two[(6 + i) * 7], expectedX[i]) << i;
    EXPECT_EQ(two[6], 7) << "the reserved float travels along";
}

TEST(VertexList, NormalsOfPlanarFoldedAndDegenerateShapes) {
    bool strip = false;
    // With normals each vertex takes ten floats, the normal at offsets 3 to 5; a flat quad in the
    // z = 0 plane gets (0, 0, ±1).
    auto planar = build(quadVertices(1), true, true, strip);
    ASSERT_EQ(planar.size(), 40u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(planar[i * 10 + 3], 0);
        EXPECT_FLOAT_EQ(planar[i * 10 + 4], 0);
        EXPECT_FLOAT_EQ(std::fabs(planar[i * 10 + 5]), 1);
    }
    EXPECT_EQ(planar[10 * 2], 0) << "planar quads keep the P0-P1-P3 split (third strip vertex is P3)";

    // P2 pushed through the plane so the halves face opposite ways.
    std::vector<XYZ_UV> folded = {{0, 0, 0, 0, 0, 1, 0}, {1, 0, 0, 1, 0, 1, 0}, {0.2f, 0.2f, 5, 1, 1, 1, 0}, {0, 1, 0, 0, 1, 1, 0}};
    // The fold changes the strip to P1, P2, P0, P3, so both triangles share the P2-P0 edge; the
    // checks read P1's x, P2's z of 5, and P0's x.
    auto split = build(folded, true, true, strip);
    EXPECT_EQ(split[0], 1) << "strip order P1, P2, P0, P3";
    EXPECT_FLOAT_EQ(split[10 * 1 + 2], 5);
    EXPECT_EQ(split[10 * 2], 0);

    std::vector<XYZ_COL> line = {{0, 0, 0, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1}, {2, 2, 2, 1, 1, 1, 1}};
    // Three collinear points span no face, and each vertex's normal components must sum to 0.
    auto degenerate = build(line, false, true, strip);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(degenerate[i * 10 + 3] + degenerate[i * 10 + 4] + degenerate[i * 10 + 5], 0);
}

TEST(VertexList, AppendTransformsAndScalesAlphaOnlyForTheSameFormat) {
    auto target = std::make_shared<VertexListQuadPosUv>();
    auto source = std::make_shared<VertexListTrianglePosUv>();
    source->vertices = {{1, 2, 3, 0.5f, 0.5f, 0.8f, 9}};
    const float translate[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
    // The matrix holds the translation in its last row, so (1, 2, 3) becomes (11, 22, 33). Alpha
    // 0.8 times the factor 0.5 gives 0.4, and the reserved float is copied.
    target->append(source, translate, 0.5f);
    ASSERT_EQ(target->vertices.size(), 1u);
    EXPECT_FLOAT_EQ(target->vertices[0].x, 11);
    EXPECT_FLOAT_EQ(target->vertices[0].z, 33);
    EXPECT_FLOAT_EQ(target->vertices[0].alpha, 0.4f);
    EXPECT_FLOAT_EQ(target->vertices[0].reserved, 9);
    auto colours = std::make_shared<VertexListQuadPosColor>();
    // Lists with another vertex layout are ignored, so the count stays at 1, whereas a triangle
    // list with the same layout was accepted above.
    target->append(colours, translate, 0.5f);
    auto withNormals = std::make_shared<VertexListQuadPosUvNorm>();
    target->append(withNormals, translate, 0.5f);
    EXPECT_EQ(target->vertices.size(), 1u);

    auto normals = std::make_shared<VertexListQuadPosColorNorm>();
    auto other = std::make_shared<VertexListQuadPosColorNorm>();
    other->vertices = {{0, 0, 0, 0, 0, 1, 1, 1, 1, 1}};
    const float scaleZ[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    // Scaling z by 2 turns the normal (0, 0, 1) into (0, 0, 2), and the colour alpha of 1 becomes
    // 0.25.
    normals->append(other, scaleZ, 0.25f);
    EXPECT_FLOAT_EQ(normals->vertices[0].nz, 2) << "normals transform without normalising";
    EXPECT_FLOAT_EQ(normals->vertices[0].a, 0.25f);
}

TEST(VertexList, CenteredQuadIsSharedAndSized) {
    // A 100 by 50 quad centred on the origin spans x from -50 to 50 and y from -25 to 25, with u
    // and v from 0 to 1; asking for the same size returns the same shared object.
    auto quad = VertexListQuadPosUvCommon::getCenteredQuad(100, 50);
    EXPECT_EQ(quad, VertexListQuadPosUvCommon::getCenteredQuad(100, 50));
    ASSERT_EQ(quad->vertices.size(), 4u);
    EXPECT_FLOAT_EQ(quad->vertices[0].x, -50);
    EXPECT_FLOAT_EQ(quad->vertices[0].y, -25);
    EXPECT_FLOAT_EQ(quad->vertices[0].u, 0);
    EXPECT_FLOAT_EQ(quad->vertices[2].x, 50);
    EXPECT_FLOAT_EQ(quad->vertices[2].v, 1);
    // create makes a new plain VertexListQuadPosUv, not another cached common quad.
    EXPECT_NE(dynamic_cast<VertexListQuadPosUv*>(quad->create().get()), nullptr);
    EXPECT_EQ(dynamic_cast<VertexListQuadPosUvCommon*>(quad->create().get()), nullptr);
}

namespace {
class VertexListDraw : public ::Test::GpuFixture {};
}

TEST_F(VertexListDraw, QuadListDrawsThroughTheRegisteredPipeline) {
    VertexShader vs;
    const auto vsCode = ShaderCompile::compileFromMemory("object_vs.hlsl", R"(
struct Out { float4 p : SV_Position; float2 uv : TEXCOORD; float a : COLOR; };
Out main(float4 p : POSITION, float2 uv : TEXUV, float a : COLOR) { Out o; o.p = p; o.uv = uv; o.a = a; return o; }
)", "main", "vs_5_0");
    vs.loadFromMemory(vsCode.data(), vsCode.size() * 4);
    PixelShader ps;
    ps.loadFromSource("object_ps.hlsl",
                      "float4 main(float4 p : SV_Position, float2 uv : TEXCOORD, float a : COLOR) : SV_Target { return float4(uv, 0, 1) * a; }",
                      "main");
    EXPECT_FALSE(ps.hasDrawFunction()) << "object shaders are drawn through vertex lists only";
    ObjectPipelines pipelines;
    pipelines.vertexShaders[0] = &vs;
    pipelines.pixelShaders[0] = &ps;
    // Registering these pipelines lets bindFlatPipeline find the shaders in slot 0; they are
    // cleared again after the draw.
    setObjectPipelines(&pipelines);

    // Two quads: the left half with alpha 0.5, the right half with alpha 1 (clip space, y up).
    VertexListQuadPosUv list;
    // Each quad covers one half of clip space with its own alpha, and the pixel shader outputs (u,
    // v, 0, 1) * alpha.
    list.vertices = {{-1, 1, 0, 0, 0, 0.5f, 0}, {0, 1, 0, 1, 0, 0.5f, 0}, {0, -1, 0, 1, 1, 0.5f, 0}, {-1, -1, 0, 0, 1, 0.5f, 0},
                     {0, 1, 0, 0, 0, 1, 0},     {1, 1, 0, 1, 0, 1, 0},     {1, -1, 0, 1, 1, 1, 0},     {0, -1, 0, 0, 1, 1, 0}};
    ResourceBuffer target(4, 2);
    const float clear[4] = {0, 0, 0, 0};
    target.clear(clear);
    service->setRenderTarget(target);
    const auto& quad = service->quadDrawResources();
    service->context()->rsSetState(quad.rasterizer());
    service->context()->omSetBlendState(quad.defaultBlend(), nullptr, 0xFFFFFFFF);
    service->bindingCache().rasterizerState = quad.rasterizer();
    list.bindFlatPipeline();
    list.draw();
    service->context()->omSetRenderTargets(0, nullptr);
    setObjectPipelines(nullptr);
    const auto pixels = ::Test::readHalfTexture(*target.texture);
    // The 4 by 2 target holds four floats per pixel: float 3 is pixel 0's alpha, float 15 is pixel
    // 3's alpha, and float 12 is pixel 3's red, which carries u.
    EXPECT_NEAR(pixels[3], 0.5f, 1e-3) << "left half";
    EXPECT_NEAR(pixels[(3 * 4) + 3], 1.0f, 1e-3) << "right half";
    // u grows to the right inside each quad: the second pixel of a 2-pixel half has u = 0.75.
    EXPECT_NEAR(pixels[4 * 3 + 0], 0.75f, 1e-3);
    // With the pipelines unregistered, binding throws.
    EXPECT_THROW(list.bindFlatPipeline(), System::Exception);
}
