// Drawing OBJ models through the object pipeline: each part goes to the object's output step with
// its picture (or its material colour), its sampler, scale and alpha.

#include "media/image_buffer.h"
#include "media/image_service.h"
#include "media/model_buffer.h"
#include "media/render_buffer.h"
#include "media/resource_buffer.h"
#include "media/shader_resource.h"
#include "media/vertex_list.h"
#include "edit/object.h"
#include "render/rendering_object.h"
#include "render/vram_cache.h"
#include "tests/support/gpu_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

namespace {

using namespace Platform::Gpu;

// Target size in pixels. With the part scale of 100 checked below, the projection spreads model x
// from -1 to 1 over all 200 columns and y from -0.5 to 0.5 over all 100 rows, so each unit square
// covers 100 x 100 pixels.
constexpr int32_t W = 200, H = 100;

// Counts what the drawing asks the cache for and answers as the cache does.
class CountingCache : public Cache::VramCache {
public:
    // Records the path before delegating, so a test can see which pictures the drawing looked up,
    // while the answer stays the base cache's.
    std::shared_ptr<Media::ResourceBuffer> getSharedResource(const std::wstring& path) override {
        requests.push_back(path);
        return VramCache::getSharedResource(path);
    }
    // Paths in request order, duplicates kept.
    std::vector<std::wstring> requests;
};

// What the output step saw for one part.
struct Drawn {
    // The texture handed to the output step; null for a part drawn in its colour.
    Media::ResourceBuffer* source;
    // Compared by pointer with the resource of sampler entry 2.
    SamplerState* sampler;
    float scale[3];
    // The alpha the output step received, already combined from the object's and the material's.
    float alpha;
    // True when the part's vertex list is the position-uv-normal kind, the one that carries
    // texture coordinates.
    bool textured;
};

// Each test gets a fresh CountingCache and a cleared W x H render target on the fixture's GPU
// service; the third test resets the cache and then finds no current VramCache.
class ModelDraw : public ::Test::GpuFixture {
protected:
    void SetUp() override {
        GpuFixture::SetUp();
        cache = std::make_unique<CountingCache>();
        target = std::make_unique<Media::RenderBuffer>(service->pixelFormat, 1, 0);
        target->createTexture2D(W, H);
        const float clear[4] = {0, 0, 0, 0};
        // A zero clear makes every uncovered pixel transparent black, so the expected values are
        // the drawn colour alone.
        target->clear(clear);
    }
    void TearDown() override {
        // Released in the reverse of SetUp's order and before the fixture's own teardown.
        target.reset();
        cache.reset();
        GpuFixture::TearDown();
    }

    // An 8 x 8 texture of four 4 x 4 quadrants: red, green / blue, white at alpha 128.
    void writeTexture(const std::filesystem::path& path) {
        // RGBA bytes, 4 per pixel, row after row.
        std::vector<uint8_t> rows(8 * 8 * 4);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const uint8_t quadrants[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 128}};
                // The quadrant index is (y / 4) * 2 + x / 4: pixel (5, 2) gives 0 * 2 + 1 = 1,
                // green, and (6, 6) gives 1 * 2 + 1 = 3, the half-transparent white.
                std::memcpy(&rows[size_t(y * 8 + x) * 4], quadrants[(y / 4) * 2 + x / 4], 4);
            }
        Media::ImageService().saveToFile(path.wstring().c_str(), rows.data(), 8, 8, 32,
                                         Media::ImageService::PixelFormat::Rgba32, Media::ImageService::Container::Png,
                                         nullptr);
    }

    // A textured unit square left of the origin and a plain one right of it (y down after reading),
    // both at material alpha 0.5.
    std::shared_ptr<Media::ModelBuffer> loadModel() {
        // The picture sits next to the .mtl that names it; the second test deletes it after
        // loading to take it away.
        writeTexture(dir / "tex.png");
        ::Test::writeFile(dir / "m.mtl", "newmtl tex\nKd 1 1 1\nd 0.5\nmap_Kd tex.png\n"
                                       "newmtl plain\nKd 0.2 0.4 0.6\nd 0.5\n");
        ::Test::writeFile(dir / "model.obj",
                        "mtllib m.mtl\n"
                        "v -1 0.5 0\nv 0 0.5 0\nv 0 -0.5 0\nv -1 -0.5 0\n"
                        "v 0 0.5 0\nv 1 0.5 0\nv 1 -0.5 0\nv 0 -0.5 0\n"
                        "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\n"
                        "usemtl tex\nf 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n"
                        "usemtl plain\nf 5//1 6//1 7//1\nf 5//1 7//1 8//1\n");
        // The second argument is the flip flag, left off so faces keep the winding the loader
        // tests describe.
        return Media::ModelBuffer::loadFromFile((dir / "model.obj").wstring().c_str(), false);
    }

    // The model object's output as the object effects do it: the flat pipeline of the vertex list,
    // a projection of pixels around the target's centre scaled by the view's x and y scale, the
    // view's alpha, premultiplied over.
    class ModelOutput : public Effect::EffectBase {
    public:
        // Keeps references to the test and the caller's list, so it must not outlive either.
        ModelOutput(ModelDraw& test, std::vector<Drawn>& drawn)
            : EffectBase(L"model output", Effect::KindOutput, Effect::MediaVideo), test_(test), drawn_(drawn) {}
        std::shared_ptr<EffectBase> create() override { return nullptr; }
        void outputVideo(Render::RenderingObject& context, Media::RenderBuffer& into, const Image& source) override {
            const Effect::OutputView& view = context.outputView;
            // The vertex list type tells the two part kinds apart; the loader tests show textured
            // parts become VertexListTrianglePosUvNorm.
            const bool textured = dynamic_cast<Media::VertexListTrianglePosUvNorm*>(context.vertexList.get()) != nullptr;
            // Recorded before any GPU call, so drawn holds one entry per output call in draw
            // order.
            drawn_.push_back({source.get(), view.sampler, {view.scale.x, view.scale.y, view.scale.z}, view.alpha, textured});
            auto& shaders = test_.lists->shaders;
            Shader::ObjectConstant& constant = shaders.objectConstantData;
            // Reset so that fields the projection leaves alone start at zero.
            constant = {};
            // x is scaled by 2 * scale.x / W and y by -2 * scale.y / H. With scale 100, model x =
            // -1 lands on clip -1 (column 0) and x = 1 on clip 1 (column 200). The minus sign
            // sends the loader's mirrored y down the target.
            const float rows[16] = {2 * view.scale.x / W, 0, 0, 0, 0, -2 * view.scale.y / H, 0, 0,
                                    0, 0, 0, 0.5f, 0, 0, 0, 1};
            std::memcpy(constant.projection, rows, sizeof(rows));
            // The expected pixels are the premultiplied source times this alpha: a red texel (1,
            // 0, 0, 1) at 0.25 reads back as (0.25, 0, 0, 0.25).
            constant.alpha = view.alpha;
            constant.blend = 0;
            // Copies objectConstantData into the GPU buffer bound just below, so every field must
            // be set before this call.
            shaders.updateObjectConstant();
            Context& gpu = *test_.service->context();
            test_.service->setRenderTarget(into);
            // One constant buffer, in slot 0, feeds both the vertex and the pixel stage.
            Buffer* constants[] = {shaders.objectConstant.buffer.get()};
            gpu.vsSetConstantBuffers(0, 1, constants);
            gpu.psSetConstantBuffers(0, 1, constants);
            // A coloured part has no source, so slot 0 gets null.
            ShaderResourceView* views[] = {source ? source->getShaderResourceView() : nullptr};
            gpu.psSetShaderResources(0, 1, views);
            SamplerState* samplers[] = {view.sampler};
            gpu.psSetSamplers(0, 1, samplers);
            gpu.rsSetState(test_.lists->rasterizerStates[0].createResource());
            gpu.omSetBlendState(test_.lists->blendStates[0].createResource(), nullptr, 0xFFFFFFFF);
            // The vertex list sets up its pipeline and draws its triangles into the target bound
            // above.
            context.vertexList->bindFlatPipeline();
            context.vertexList->draw();
            // Unbinding leaves no view of the source or the target bound once the part is done,
            // before pixel() reads the target back.
            ShaderResourceView* none[] = {nullptr};
            gpu.psSetShaderResources(0, 1, none);
            gpu.omSetRenderTargets(0, nullptr);
        }

    private:
        ModelDraw& test_;
        std::vector<Drawn>& drawn_;
    };

    class ModelInput : public Effect::EffectBase {
    public:
        // Does nothing itself; it only fills entry 0 ahead of the output.
        ModelInput() : EffectBase(L"model input", Effect::KindInput, Effect::MediaVideo) {}
        std::shared_ptr<EffectBase> create() override { return nullptr; }
    };

    // Builds the context given to ModelBuffer::draw. View alpha 0.5 and z scale 2 lead to the
    // expected alpha of 0.25 for the textured part and the z scale of 200.
    Render::RenderingObject modelObject(std::vector<Drawn>& drawn) {
        Render::RenderingObject object;
        object.outputView.target = target.get();
        object.outputView.alpha = 0.5f;
        object.outputView.scale.z = 2;
        // The model object: an input on top, the output at entry 1.
        auto holder = std::make_shared<Edit::Object>(nullptr, 0, 0, 0);
        holder->effects = {std::make_shared<ModelInput>(), std::make_shared<ModelOutput>(*this, drawn)};
        object.setObject(holder);
        return object;
    }

    // Reads the whole half-float target back on each call, then picks the four channels at index
    // (y * W + x) * 4, so (150, 50) starts at (50 * 200 + 150) * 4 = 40600.
    std::vector<float> pixel(int x, int y) {
        const std::vector<float> pixels = ::Test::readHalfTexture(*target->texture);
        const size_t at = size_t(y * W + x) * 4;
        return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
    }

    ::Test::TempDir dir;
    // Reset in the third test so the drawing runs with no cache at all.
    std::unique_ptr<CountingCache> cache;
    std::unique_ptr<Media::RenderBuffer> target;
};

TEST_F(ModelDraw, TexturedAndColouredPartsReachTheTarget) {
    const auto model = loadModel();
    ASSERT_TRUE(model);
    ASSERT_EQ(model->parts.size(), 2u);
    // The check below compares pointers, so createResource on one entry must hand back the same
    // object the part holds.
    SamplerState* wrap = lists->samplerStates[2].createResource();
    EXPECT_EQ(model->parts[0].sampler.get(), wrap) << "the part takes sampler entry 2 when it is built";

    std::vector<Drawn> drawn;
    // The temporary context lives until draw returns, and drawn fills as each part is output.
    model->draw(modelObject(drawn));

    // Exactly one request: only the textured part names a picture.
    EXPECT_EQ(cache->requests, std::vector<std::wstring>({(dir / "tex.png").wstring()}));
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_TRUE(drawn[0].textured);
    EXPECT_NE(drawn[0].source, nullptr);
    EXPECT_FALSE(drawn[1].textured);
    EXPECT_EQ(drawn[1].source, nullptr);
    for (const Drawn& part : drawn) {
        EXPECT_EQ(part.sampler, wrap);
        EXPECT_FLOAT_EQ(part.scale[0], 100);
        EXPECT_FLOAT_EQ(part.scale[1], 100);
        EXPECT_FLOAT_EQ(part.scale[2], 200);
    }
    EXPECT_FLOAT_EQ(drawn[0].alpha, 0.25f) << "object alpha times the material's";
    EXPECT_FLOAT_EQ(drawn[1].alpha, 0.5f) << "the coloured vertices carry the material alpha";

    // Textured part: pixels 0..99 show the texture's quadrants at a quarter of their opacity.
    struct Case {
        int x, y;
        std::vector<float> expected;
    };
    // The white texel's alpha 128/255 premultiplies its colour, and the view alpha 0.25 follows:
    // 0.50196 * 0.25 = 0.12549.
    const float white = 128.0f / 255.0f * 0.25f;
    // Pixel (25, 25) maps to u = v = 0.25, texel (2, 2), the red quadrant. Pixel (75, 75) maps to
    // texel (6, 6), the white one, since v = 0 sits at the top once y is mirrored and negated.
    const Case cases[] = {
        {25, 25, {0.25f, 0, 0, 0.25f}},
        {75, 25, {0, 0.25f, 0, 0.25f}},
        {25, 75, {0, 0, 0.25f, 0.25f}},
        {75, 75, {white, white, white, white}},
        // Plain part: (0.2, 0.4, 0.6) premultiplied by its alpha 0.5, then the object's 0.5.
        {150, 50, {0.05f, 0.1f, 0.15f, 0.25f}},
    };
    // Every channel must lie within 2e-3 of the expected value.
    for (const Case& c : cases)
        EXPECT_TRUE(::Test::pixelsNear(pixel(c.x, c.y), c.expected, 2e-3)) << "pixel " << c.x << ", " << c.y;
}

// The texture is removed after loading. The part still names it, the single cache request finds
// nothing, and the part falls back to its Kd 1 1 1 at alpha 0.5.
TEST_F(ModelDraw, PartWithoutItsPictureIsDrawnInItsMaterialColour) {
    const auto model = loadModel();
    ASSERT_TRUE(model);
    std::filesystem::remove(dir / "tex.png");

    std::vector<Drawn> drawn;
    model->draw(modelObject(drawn));

    // Asked once, for the missing picture only.
    EXPECT_EQ(cache->requests.size(), 1u);
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_FALSE(drawn[0].textured);
    EXPECT_EQ(drawn[0].source, nullptr);
    EXPECT_FLOAT_EQ(drawn[0].alpha, 0.5f);
    // White at material alpha 0.5 and object alpha 0.5 over every quadrant.
    for (const auto& [x, y] : {std::pair{25, 25}, std::pair{75, 75}})
        EXPECT_TRUE(::Test::pixelsNear(pixel(x, y), {0.25f, 0.25f, 0.25f, 0.25f}, 2e-3)) << "pixel " << x << ", " << y;
}

// With no current cache, the textured part is drawn in its colour.
TEST_F(ModelDraw, WithoutVramCacheThePartsAreDrawnInTheirColours) {
    const auto model = loadModel();
    ASSERT_TRUE(model);
    // Destroying the cache leaves no current one, as the next assertion checks.
    cache.reset();
    ASSERT_EQ(Cache::VramCache::current(), nullptr);
    std::vector<Drawn> drawn;
    model->draw(modelObject(drawn));
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_FALSE(drawn[0].textured);
    // White Kd at material alpha 0.5 and view alpha 0.5, premultiplied, gives 0.25 in every
    // channel.
    EXPECT_TRUE(::Test::pixelsNear(pixel(25, 25), {0.25f, 0.25f, 0.25f, 0.25f}, 2e-3));
}

} // namespace
