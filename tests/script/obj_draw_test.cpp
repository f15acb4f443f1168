// obj.draw and obj.drawpoly on Mesa's software driver: every element layout of obj.drawpoly drawn
// into the tempbuffer against a CPU rasterisation of the same quads, obj.draw's offsets in both the
// tempbuffer and the frame (the zoom multiplying the script's own scale), and the refusals.

#include "core/singleton.h"
#include "core/text.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "effects/object/basic_output.h"
#include "effects/object/filter_object.h"
#include "media/image_buffer.h"
#include "media/render_buffer.h"
#include "media/resource_buffer.h"
#include "media/vertex_list.h"
#include "render/rendering_object.h"
#include "render/resource_cache.h"
#include "script/obj_render_library.h"
#include "script/script_effect.h"
#include "script/script_instance.h"
#include "script/script_service.h"
#include "tests/effects/input_gpu.h"
#include "tests/script/script_render_fixture.h"
#include "tests/support/gpu_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using InputTest::Pixels;
using ScriptTest::makePicture;
using ScriptTest::Pixel;
using ScriptTest::premultiplied;

// An input that gives nothing: the object only needs an input and the standard output after it.
class NoInput : public Effect::EffectBase {
public:
    // inputVideo returns no image. Each picture these tests draw is handed to the script instance
    // directly by run, so the object only needs an input effect ahead of the output.
    NoInput() : EffectBase(L"無入力", Effect::KindInput, Effect::MediaVideo) {}
    Image inputVideo(Render::RenderingObject&) override { return nullptr; }
    std::shared_ptr<EffectBase> create() override { return std::make_shared<NoInput>(); }
};

// The picture every textured layout maps: 4 × 3, opaque and translucent texels.
constexpr int TexW = 4, TexH = 3;
// Row-major, TexW texels per row, straight RGBA in 0..255; sampleBilinear converts each texel with
// premultiplied before mixing.
const std::vector<std::array<int, 4>> Texels = {
    {255, 0, 0, 255}, {255, 255, 0, 255}, {0, 255, 0, 255},   {0, 255, 255, 128},
    {0, 0, 255, 255}, {255, 0, 255, 64},  {255, 255, 255, 255}, {20, 40, 60, 255},
    {200, 100, 0, 255}, {0, 0, 0, 255},   {120, 200, 40, 200},  {255, 128, 64, 255},
};

// Bilinear, clamped to the edge, at normalised (u, v): the sampler of drawn vertex lists.
Pixel sampleBilinear(float u, float v) {
    // Texel centres sit at half-integer positions. For u = 0.5, fx = 1.5, so x0 = 1 and tx = 0.5,
    // halfway between columns 1 and 2. For u = 0, fx = -0.5, so x0 = -1, and both neighbours clamp
    // to column 0, giving the edge texel.
    float fx = u * TexW - 0.5f, fy = v * TexH - 0.5f;
    int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
    float tx = fx - x0, ty = fy - y0;
    auto texel = [](int x, int y) {
        // Both indices are clamped before the row-major index y * TexW + x is formed, so lookups
        // never leave the 12 texels.
        return premultiplied(Texels[size_t(std::clamp(y, 0, TexH - 1) * TexW + std::clamp(x, 0, TexW - 1))]);
    };
    Pixel out{};
    // Mixing premultiplied channels means a translucent texel contributes less colour, as a GPU
    // sampler of a premultiplied picture would.
    for (int c = 0; c < 4; ++c)
        out[c] = (texel(x0, y0)[c] * (1 - tx) + texel(x0 + 1, y0)[c] * tx) * (1 - ty) +
                 (texel(x0, y0 + 1)[c] * (1 - tx) + texel(x0 + 1, y0 + 1)[c] * tx) * ty;
    return out;
}

// One quad corner: position (object space, z 0), normalised texture coordinates, straight colour,
// normal (never read by flat drawing; it only has to stay where the layout puts it).
struct Corner {
    float x, y;
    float u, v;
    // Straight colour with alpha in the last channel; reference premultiplies it itself when
    // interpolating.
    Pixel colour;
    std::array<float, 3> normal;
};
using Quad = std::array<Corner, 4>;

// Two quads in object space around the target centre. The left one spans x from -30 to -4 and the
// right one from 2 to 30, so they never overlap and reference may return the first triangle that
// contains a pixel. The left quad's texture coordinates stay within 0..1; the right quad maps the
// picture turned by a quarter.
const std::vector<Quad> Quads = {
    Quad{{{-28, -20, 0.1f, 0.05f, {1, 0, 0, 1}, {0.3f, -0.5f, 0.8f}},
          {-4, -18, 0.9f, 0.1f, {0, 1, 0, 0.5f}, {-0.7f, 0.2f, 0.6f}},
          {-6, 18, 0.95f, 0.9f, {0, 0, 1, 1}, {0.1f, 0.9f, -0.4f}},
          {-30, 16, 0.05f, 0.95f, {1, 1, 1, 0.25f}, {0.5f, 0.5f, 0.5f}}}},
    Quad{{{4, -20, 1, 0, {0.2f, 0.8f, 0.4f, 0.75f}, {0, 0, -1}},
          {28, -22, 1, 1, {1, 0.5f, 0, 1}, {0, 1, 0}},
          {30, 20, 0, 1, {0.3f, 0.3f, 0.9f, 0.6f}, {1, 0, 0}},
          {2, 18, 0, 0, {0.9f, 0.1f, 0.6f, 1}, {0.6f, 0.6f, 0}}}},
};
// The triangles a quad is drawn as, and the ones the three-vertex layouts list.
constexpr int Split[2][3] = {{0, 1, 3}, {3, 1, 2}};

// The size of the tempbuffer that IntoTemp requests, and the alpha every drawpolyCall passes.
// reference multiplies that alpha into all four expected channels.
constexpr uint32_t W = 64, H = 48;
constexpr float CallAlpha = 0.8f;

// Textured layouts sample the picture; coloured layouts interpolate the per-vertex colours and
// need no picture.
enum class Kind { Textured, Coloured };

// The expected picture at a pixel centre: the value, or nothing when the centre lies within
// `margin` pixels of an edge (where rasterisation rules decide).
struct Expected {
    bool decided = false;
    Pixel value{};
};

// The pixel centre is moved into object space with the origin at the target centre: px 0 gives x =
// 0.5 - 32 = -31.5. For each triangle, b[i] is the edge function of the edge opposite vertex i
// divided by the signed area, which makes it vertex i's barycentric weight. distance is the signed
// distance to that edge, made positive inside whatever the winding by the sign of area. A pixel is
// inside only when it is at least margin from all three edges. It is outside when it is beyond
// margin on the far side of any edge.
Expected reference(const std::vector<Quad>& quads, Kind kind, float px, float py, bool clampUv, float alpha) {
    const float x = px + 0.5f - W / 2.0f, y = py + 0.5f - H / 2.0f;
    const float margin = 0.6f;
    bool nearEdge = false;
    for (const Quad& quad : quads) {
        for (const auto& split : Split) {
            const Corner* c[3] = {&quad[size_t(split[0])], &quad[size_t(split[1])], &quad[size_t(split[2])]};
            float area = (c[1]->x - c[0]->x) * (c[2]->y - c[0]->y) - (c[2]->x - c[0]->x) * (c[1]->y - c[0]->y);
            float b[3];
            bool inside = true, outside = false;
            for (int i = 0; i < 3; ++i) {
                const Corner& p = *c[(i + 1) % 3];
                const Corner& q = *c[(i + 2) % 3];
                float edge = (q.x - p.x) * (y - p.y) - (q.y - p.y) * (x - p.x);
                b[i] = edge / area;
                // Pixels near the shared diagonal of a quad are within margin of both of its
                // triangles, so they stay undecided even though they are covered.
                float distance = edge / std::hypot(q.x - p.x, q.y - p.y) * (area > 0 ? 1 : -1);
                if (distance < margin)
                    inside = false;
                if (distance < -margin)
                    outside = true;
            }
            if (inside) {
                Pixel value{};
                if (kind == Kind::Textured) {
                    float u = 0, v = 0;
                    for (int i = 0; i < 3; ++i) {
                        // With clampUv the corner coordinates are clamped before interpolation, as
                        // the twenty-number positional form does. Without it, only the sampler
                        // clamps, per texel.
                        u += b[i] * (clampUv ? std::clamp(c[i]->u, 0.0f, 1.0f) : c[i]->u);
                        v += b[i] * (clampUv ? std::clamp(c[i]->v, 0.0f, 1.0f) : c[i]->v);
                    }
                    value = sampleBilinear(u, v);
                } else {
                    for (int i = 0; i < 3; ++i) {
                        const Pixel& s = c[i]->colour;
                        // Colours are interpolated premultiplied (channel times alpha), so value
                        // is already premultiplied.
                        value[0] += b[i] * s[0] * s[3];
                        value[1] += b[i] * s[1] * s[3];
                        value[2] += b[i] * s[2] * s[3];
                        value[3] += b[i] * s[3];
                    }
                }
                // Because value is premultiplied, the call's alpha scales colour and alpha alike.
                for (float& channel : value)
                    channel *= alpha;
                return {true, value};
            }
            if (!outside)
                nearEdge = true;
        }
    }
    // No triangle contains the pixel. It is an expected transparent zero only if it was clear of
    // every triangle by the margin; otherwise it is left undecided.
    return {!nearEdge, Pixel{}};
}

// The numbers of one element layout for a corner, in the order the layout lists them.
void appendVertex(std::vector<float>& out, const Corner& c, int length) {
    out.insert(out.end(), {c.x, c.y, 0});
    if (length == 5 || length == 8)
        out.insert(out.end(), {c.u, c.v});
    else
        out.insert(out.end(), c.colour.begin(), c.colour.end());
    if (length == 8 || length == 10)
        out.insert(out.end(), c.normal.begin(), c.normal.end());
}

// Per-quad layouts group values by kind, not by corner: 12 positions, then four uv pairs in
// texture pixels (hence the multiplication by TexW and TexH) or four rgba colours, then optionally
// 12 normals. That gives 20 = 12 + 8, 28 = 12 + 16, 32 = 20 + 12 and 40 = 28 + 12.
std::vector<float> quadElement(const Quad& quad, int length) {
    std::vector<float> out;
    for (const Corner& c : quad)
        out.insert(out.end(), {c.x, c.y, 0});
    bool textured = length == 20 || length == 32;
    for (const Corner& c : quad) {
        if (textured)
            out.insert(out.end(), {c.u * TexW, c.v * TexH});
        else
            out.insert(out.end(), c.colour.begin(), c.colour.end());
    }
    if (length == 32 || length == 40)
        for (const Corner& c : quad)
            out.insert(out.end(), c.normal.begin(), c.normal.end());
    return out;
}

// Nine significant digits are enough for every float to come back unchanged when Lua parses it. An
// empty vector gives "{}".
std::string luaList(const std::vector<float>& values) {
    std::ostringstream out;
    out.precision(9);
    out << '{';
    for (size_t i = 0; i < values.size(); ++i)
        out << (i ? "," : "") << values[i];
    out << '}';
    return out.str();
}

// The call of one layout: a table of all quads, as per-vertex or per-quad elements.
std::string drawpolyCall(const std::vector<Quad>& quads, int length, int polygon) {
    std::string table = "{";
    for (const Quad& quad : quads) {
        if (length > 19) {
            table += luaList(quadElement(quad, length)) + ",";
            continue;
        }
        if (polygon == 4) {
            for (const Corner& c : quad) {
                std::vector<float> v;
                appendVertex(v, c, length);
                table += luaList(v) + ",";
            }
            continue;
        }
        for (const auto& split : Split)
            for (int i : split) {
                std::vector<float> v;
                appendVertex(v, quad[size_t(i)], length);
                table += luaList(v) + ",";
            }
    }
    table += "}";
    // The result ends like "obj.drawpoly({...}, nil, 0.8)": per-quad calls put the alpha second,
    // and polygon 4 passes nil so the default is used.
    char tail[64];
    if (length > 19)
        std::snprintf(tail, sizeof tail, ", %g)\n", double(CallAlpha));
    else if (polygon == 4) // the default polygon size
        std::snprintf(tail, sizeof tail, ", nil, %g)\n", double(CallAlpha));
    else
        std::snprintf(tail, sizeof tail, ", %d, %g)\n", polygon, double(CallAlpha));
    return "obj.drawpoly(" + table + tail;
}

::testing::AssertionResult matchesReference(const Pixels& drawn, const std::vector<Quad>& quads, Kind kind,
                                            bool clampUv = false, float alpha = CallAlpha) {
    // Only decided pixels are compared, each channel within halfTolerance plus 0.006. At least 500
    // expected-covered pixels and half of the 3072 pixels (1536) must be decided, so a reference
    // that decides too little cannot pass.
    int checked = 0, covered = 0;
    for (uint32_t y = 0; y < H; ++y) {
        for (uint32_t x = 0; x < W; ++x) {
            Expected e = reference(quads, kind, float(x), float(y), clampUv, alpha);
            if (!e.decided)
                continue;
            ++checked;
            covered += e.value[3] > 0;
            const Pixel& a = drawn.at(x, y);
            for (int c = 0; c < 4; ++c)
                if (std::abs(a[c] - e.value[c]) > ::Test::halfTolerance(e.value[c]) + 0.006)
                    return ::testing::AssertionFailure()
                           << "pixel " << x << "," << y << " channel " << c << ": " << a[c] << " instead of "
                           << e.value[c];
        }
    }
    if (covered < 500 || checked < int(W * H) / 2)
        return ::testing::AssertionFailure() << "only " << covered << " covered of " << checked << " checked";
    return ::testing::AssertionSuccess();
}

// Drawing runs against a 40 × 20 frame or, after IntoTemp, the tempbuffer in the fixture's cache.
class ObjDraw : public ScriptTest::ScriptRenderFixture<::Test::GpuFixture> {
protected:
    void SetUp() override {
        GpuFixture::SetUp();
        startScripts(20000);
        makeFrame(40, 20);
        const float clear[4] = {0, 0, 0, 0};
        // The frame starts fully transparent, so coverage measures only what a script draws.
        frame->clear(clear);
        // An input followed by the standard output: TheEffectThatPlacesTheObjectDraws shows that
        // without such an output effect obj.draw puts nothing anywhere.
        object->effects = {std::make_shared<NoInput>(), std::make_shared<Effect::VideoOutput>()};
        placeContext(10);
        context.outputView.targetWidth = 40;
        context.outputView.targetHeight = 20;
    }
    void TearDown() override {
        // Everything created on top of the GPU fixture (prototypes, effects, scripts, frame) is
        // released first, and GpuFixture::TearDown runs last.
        prototypes.clear();
        object->effects.clear();
        scripts.reset();
        frame.reset();
        GpuFixture::TearDown();
    }

    struct Result {
        std::string message;
        // Set from whether instance->image is still non-null after the script.
        bool pictureKept = false; // the object is still to be drawn after the script
    };

    // Builds a script filter from code, creates an instance on the fixture's context, gives it the
    // picture as its image and executes it. message holds what the script passed to mes.
    Result run(const std::string& code, std::shared_ptr<Media::ResourceBuffer> picture) {
        auto effect = makeFilter(L"描画", code, L"/tmp", "luaJIT");
        auto instance = effect->resource->engine->createEffectInstance(*effect, &context);
        instance->image = std::move(picture);
        instance->executeEffect(effect->runCode());
        return {System::toUtf8(instance->message), instance->image != nullptr};
    }

    Pixels framePixels() {
        Pixels pixels;
        pixels.width = uint32_t(frame->width);
        pixels.height = uint32_t(frame->height);
        pixels.data = ScriptTest::readPixels(*frame->texture);
        return pixels;
    }

    Pixels temp() {
        // The tempbuffer only exists once a script has used it. A missing one fails the current
        // test and yields empty Pixels.
        auto buffer = cache.find("tempbuffer");
        EXPECT_TRUE(buffer);
        return buffer ? InputTest::readPicture(*buffer) : Pixels{};
    }

};

// Redirects drawing into a W × H tempbuffer, the size reference assumes.
const char* const IntoTemp = "obj.setoption('drawtarget', 'tempbuffer', 64, 48)\n";

TEST_F(ObjDraw, EveryElementLayoutIntoTheTempbuffer) {
    struct Layout {
        int length, polygon;
        Kind kind;
    };
    const Layout layouts[] = {
        {5, 4, Kind::Textured},  {5, 3, Kind::Textured},  {8, 4, Kind::Textured},  {8, 3, Kind::Textured},
        {7, 4, Kind::Coloured},  {7, 3, Kind::Coloured},  {10, 4, Kind::Coloured}, {10, 3, Kind::Coloured},
        {20, 0, Kind::Textured}, {32, 0, Kind::Textured}, {28, 0, Kind::Coloured}, {40, 0, Kind::Coloured},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE("layout " + std::to_string(layout.length) + "/" + std::to_string(layout.polygon));
        // Coloured forms need no picture.
        auto picture = layout.kind == Kind::Textured ? makePicture(TexW, TexH, Texels) : nullptr;
        Result result = run(std::string(IntoTemp) + drawpolyCall(Quads, layout.length, layout.polygon), picture);
        EXPECT_EQ(result.message, "");
        // Drawing into the tempbuffer does not consume the object's picture, so the image stays
        // exactly when one was given.
        EXPECT_EQ(result.pictureKept, picture != nullptr) << "drawing into the tempbuffer leaves the object to draw";
        Pixels drawn = temp();
        if (layout.length == 40)
            InputTest::dumpPicture(drawn, "drawpoly_40");
        if (layout.length == 5 && layout.polygon == 4)
            InputTest::dumpPicture(drawn, "drawpoly_5_4");
        EXPECT_TRUE(matchesReference(drawn, Quads, layout.kind));
    }
}

// The twelve-number positional form with no alpha, compared at alpha 1. pop_back drops the
// trailing comma of the position list.
TEST_F(ObjDraw, PositionalQuadMapsTheWholePictureOrClampedPixels) {
    const Quad& quad = Quads[0];
    std::string positions;
    for (const Corner& c : quad)
        positions += std::to_string(c.x) + "," + std::to_string(c.y) + ",0,";
    positions.pop_back();
    // Twelve numbers: the whole picture, opaque.
    Quad whole = quad;
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int k = 0; k < 4; ++k)
        whole[size_t(k)].u = corners[k][0], whole[size_t(k)].v = corners[k][1];
    Result result = run(std::string(IntoTemp) + "obj.drawpoly(" + positions + ")\n", makePicture(TexW, TexH, Texels));
    EXPECT_EQ(result.message, "");
    EXPECT_TRUE(result.pictureKept);
    EXPECT_TRUE(matchesReference(temp(), {whole}, Kind::Textured, false, 1.0f));

    // Twenty numbers: pixels, clamped to the picture before interpolation.
    Quad beyond = quad;
    // In normalised units these corners are (-0.5, 0.17), (2, 0), (1.5, 2) and (0.25, 0.5).
    // Clamping turns the first into (0, 0.17) and the second into (1, 0) before interpolation,
    // which changes the inside of the quad.
    const float pixels[4][2] = {{-2, 0.5f}, {TexW * 2.0f, 0}, {TexW * 1.5f, TexH + 3.0f}, {1, TexH * 0.5f}};
    std::string texture;
    for (int k = 0; k < 4; ++k) {
        beyond[size_t(k)].u = pixels[k][0] / TexW, beyond[size_t(k)].v = pixels[k][1] / TexH;
        texture += "," + std::to_string(pixels[k][0]) + "," + std::to_string(pixels[k][1]);
    }
    result = run(std::string(IntoTemp) + "obj.drawpoly(" + positions + texture + "," + std::to_string(CallAlpha) + ")\n",
                 makePicture(TexW, TexH, Texels));
    EXPECT_EQ(result.message, "");
    Pixels drawn = temp();
    InputTest::dumpPicture(drawn, "drawpoly_positional_clamped");
    EXPECT_TRUE(matchesReference(drawn, {beyond}, Kind::Textured, true));
    // The unclamped reference must fail on the same picture, so the first check cannot pass by the
    // two references agreeing.
    EXPECT_FALSE(matchesReference(drawn, {beyond}, Kind::Textured, false)) << "the clamping shows";
}

// The bounding box of the pixels with alpha over threshold.
struct Box {
    // Sentinels: with nothing covered, right - left is -1 - 2^30, the value
    // TheEffectThatPlacesTheObjectDraws expects for no drawing. right and bottom are exclusive.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};
Box coverage(const Pixels& p, float threshold) {
    Box box;
    for (uint32_t y = 0; y < p.height; ++y)
        for (uint32_t x = 0; x < p.width; ++x)
            if (p.at(x, y)[3] > threshold) {
                box.left = std::min(box.left, int(x)), box.right = std::max(box.right, int(x) + 1);
                box.top = std::min(box.top, int(y)), box.bottom = std::max(box.bottom, int(y) + 1);
            }
    return box;
}

// Eight opaque texels of one colour, filling a 4 × 2 picture.
const std::vector<std::array<int, 4>> Solid(8, {40, 160, 240, 255});

TEST_F(ObjDraw, DrawIntoTheFrameMultipliesTheScriptsScaleAndSetsTheDrawFlag) {
    // A 4 × 2 picture at scale 1.5 × 2 = 3 in x and 2 in y, centred on the 40 × 20 frame, moved by
    // (4, -2) and half transparent.
    Result result = run("obj.sx = 1.5\nobj.draw(4, -2, 0, 2, 0.5)\n", makePicture(4, 2, Solid));
    EXPECT_EQ(result.message, "");
    EXPECT_FALSE(result.pictureKept) << "drawn by the script: not drawn again";
    Pixels drawn = framePixels();
    InputTest::dumpPicture(drawn, "draw_frame_zoom");
    Box box = coverage(drawn, 0.1f);
    // With zoom 2 times sx 1.5, the picture is 12 wide and 4 high. Centred on (20, 10), its left
    // edge is 20 - 6 = 14, moved by 4 to 18, and its top is 10 - 2 = 8, moved by -2 to 6.
    EXPECT_EQ(box.right - box.left, 12);
    EXPECT_EQ(box.bottom - box.top, 4);
    EXPECT_EQ(box.left, 20 - 6 + 4);
    EXPECT_EQ(box.top, 10 - 2 - 2);
    // (24, 8) lies inside the box from 18 to 30 and from 6 to 10, away from its edges. The 0.5
    // alpha halves every premultiplied channel.
    Pixel inner = drawn.at(24, 8);
    Pixel expected = premultiplied(Solid[0]);
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(inner[c], expected[c] * 0.5f, 0.004) << c;
}

TEST_F(ObjDraw, DrawWithoutArgumentsDrawsOnceInPlace) {
    Result result = run("obj.draw()\n", makePicture(4, 2, Solid));
    EXPECT_FALSE(result.pictureKept);
    Pixels drawn = framePixels();
    Box box = coverage(drawn, 0.5f);
    // At scale 1 the 4 × 2 picture centred on (20, 10) covers x 18 to 22 and y 9 to 11.
    EXPECT_EQ(box.left, 18);
    EXPECT_EQ(box.right, 22);
    EXPECT_EQ(box.top, 9);
    EXPECT_EQ(box.bottom, 11);
    // Without drawing the picture stays the object's to draw.
    EXPECT_TRUE(run("obj.alpha = 0.5\n", makePicture(4, 2, Solid)).pictureKept);
}

// In the tempbuffer, obj.sx = 5 is left out. The 4 × 2 picture at zoom 2 is 8 × 4, centred on (32,
// 24) and moved by (6, -4). That gives x 34 to 42 and y 18 to 22, and (38, 20) lies inside.
TEST_F(ObjDraw, DrawIntoTheTempbufferTakesTheArgumentsAsThePlacement) {
    // The script's own scale is not used here: zoom 2 from the arguments only.
    Result result = run(std::string(IntoTemp) + "obj.sx = 5\nobj.draw(6, -4, 0, 2, 0.5)\n", makePicture(4, 2, Solid));
    EXPECT_EQ(result.message, "");
    EXPECT_TRUE(result.pictureKept);
    Pixels drawn = temp();
    Box box = coverage(drawn, 0.1f);
    EXPECT_EQ(box.left, 32 + 6 - 4);
    EXPECT_EQ(box.right, 32 + 6 + 4);
    EXPECT_EQ(box.top, 24 - 4 - 2);
    EXPECT_EQ(box.bottom, 24 - 4 + 2);
    Pixel inner = drawn.at(38, 20);
    Pixel expected = premultiplied(Solid[0]);
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(inner[c], expected[c] * 0.5f, 0.004) << c;
}

TEST_F(ObjDraw, TheEffectThatPlacesTheObjectDraws) {
    struct Case {
        const char* what;
        std::vector<std::shared_ptr<Effect::EffectBase>> effects;
        bool drawn;
    };
    const Case cases[] = {
        {"standard output", {std::make_shared<NoInput>(), std::make_shared<Effect::VideoOutput>()}, true},
        {"filter object", {std::make_shared<Effect::FilterObject>()}, true},
        {"no output", {std::make_shared<NoInput>()}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        object->effects = c.effects;
        const float clear[4] = {0, 0, 0, 0};
        frame->clear(clear);
        run("obj.draw()\n", makePicture(4, 2, Solid));
        Box box = coverage(framePixels(), 0.5f);
        // A drawing object covers 4 pixels across at scale 1; without an output effect, the empty
        // Box sentinel remains.
        EXPECT_EQ(box.right - box.left, c.drawn ? 4 : -(1 << 30) - 1);
        run(std::string(IntoTemp) + "obj.draw()\n", makePicture(4, 2, Solid));
        box = coverage(temp(), 0.5f);
        EXPECT_EQ(box.right - box.left, c.drawn ? 4 : -(1 << 30) - 1);
    }
}

TEST_F(ObjDraw, WithoutRenderContextTheDrawIsRefused) {
    // With a null context the instance has no render context. Each draw call is wrapped in pcall,
    // so its error text reaches mes instead of ending the script.
    auto prototype = std::make_shared<Effect::ScriptFilter>(L"描画外");
    prototype->setScript({L"描画外", "local ok, message = pcall(obj.draw) mes(tostring(message))\n"
                                     "ok, message = pcall(obj.drawpoly, 0,0,0, 1,0,0, 1,1,0, 0,1,0) mes(tostring(message))"},
                         L"/tmp", nullptr, "luaJIT");
    auto effect = std::static_pointer_cast<Effect::ScriptFilter>(prototype->create());
    effect->shareResource(prototype.get());
    // Both effects are kept in prototypes, which TearDown clears first.
    prototypes.push_back(prototype);
    prototypes.push_back(effect);
    auto instance = effect->resource->engine->createEffectInstance(*effect, nullptr);
    instance->image = makePicture(4, 2, Solid);
    instance->executeEffect(effect->runCode());
    std::string message = System::toUtf8(instance->message);
    EXPECT_NE(message.find("not effect script."), std::string::npos) << message;
    // Different first and last positions of the text prove it appears twice, once from each call.
    EXPECT_NE(message.rfind("not effect script."), message.find("not effect script.")) << "both refuse: " << message;
    EXPECT_TRUE(instance->image) << "nothing drawn";
}

TEST_F(ObjDraw, RefusalsAreLuaErrors) {
    // Each element "{0,0,0,0,0}" takes 11 characters plus a comma, so six.substr(0, n * 12 - 1)
    // keeps exactly n elements without a trailing comma. For example, 4 * 12 - 1 = 47 keeps four.
    const std::string five = "{0,0,0,0,0}";
    std::string six;
    for (int i = 0; i < 6; ++i)
        six += (i ? "," : "") + five;
    struct Case {
        const char* what;
        std::string call;
        const char* error; // the whole text, or its start when it ends with '*'
    };
    // The 2^40 case shows the polygon size reported as the largest int. The two limit cases exceed
    // MaxDrawVertices by vertex count: MaxDrawVertices + 2 triangle vertices, and MaxDrawVertices
    // / 4 + 1 quads of four vertices each.
    const Case cases[] = {
        {"vertices not a multiple", "obj.drawpoly({" + six + "}, 4)", "invalid vertex num (6/4)"},
        {"polygon size 5", "obj.drawpoly({" + six.substr(0, 5 * 12 - 1) + "}, 5)", "invalid vertex num (5/5)"},
        {"negative polygon size", "obj.drawpoly({" + six.substr(0, 3 * 12 - 1) + "}, -3)", "invalid vertex num (3/-3)"},
        {"huge polygon size", "obj.drawpoly({" + six.substr(0, 4 * 12 - 1) + "}, 2^40)",
         "invalid vertex num (4/2147483647)"},
        {"six numbers", "obj.drawpoly({{1,2,3,4,5,6},{1,2,3,4,5,6},{1,2,3,4,5,6},{1,2,3,4,5,6}})",
         "invalid number of argument"},
        {"one element longer", "obj.drawpoly({{1,2,3,4,5,6,7},{1,2,3,4,5,6,7},{1,2,3,4,5,6,7,8},{1,2,3,4,5,6,7}})",
         "invalid number of argument"},
        {"one element shorter", "obj.drawpoly({{1,2,3,4,5,6,7},{1,2,3,4,5,6,7},{1,2,3},{1,2,3,4,5,6,7}}, 4)",
         "invalid number of argument"},
        {"an element not a table", "obj.drawpoly({{1,2,3,4,5,6,7},{1,2,3,4,5,6,7},7,{1,2,3,4,5,6,7}})",
         "invalid number of argument"},
        {"first element not a table", "obj.drawpoly({1,2,3,4})", "argument not table"},
        {"empty table", "obj.drawpoly({})", "argument not table"},
        {"too many vertices",
         "local e = {1,2,3,4,5,6,7} local t = {} for i = 1, " + std::to_string(Plugin::ObjLibrary::MaxDrawVertices + 2) + // a multiple of 3
             " do t[i] = e end obj.drawpoly(t, 3)",
         "too many vertices (limit 1048576)"},
        {"too many quads",
         "local e = {} for i = 1, 28 do e[i] = 0 end local t = {} for i = 1, " +
             std::to_string(Plugin::ObjLibrary::MaxDrawVertices / 4 + 1) + " do t[i] = e end obj.drawpoly(t)",
         "too many vertices (limit 1048576)"},
        {"positional text", "obj.drawpoly('corner')", "bad argument #1 *"},
        {"polygon size text", "obj.drawpoly({" + six.substr(0, 4 * 12 - 1) + "}, 'four')", "bad argument #2 *"},
        {"draw with a table", "obj.draw({})", "bad argument #1 *"},
        {"draw with a text zoom", "obj.draw(0, 0, 0, 'big')", "bad argument #4 *"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Result result = run("local ok, message = pcall(function() " + c.call + " end) mes(tostring(ok) .. ':' .. "
                                "tostring(message))\n",
                            makePicture(4, 2, Solid));
        // The position of the call in the chunk goes in front of the text.
        std::string message = result.message;
        const std::string position = "]:1: ";
        size_t at = message.find(position);
        ASSERT_NE(at, std::string::npos) << message;
        // The first six characters are "false:" when the call failed. Everything up to and
        // including the chunk position is dropped, leaving "false:" and the error text. If the
        // call succeeded, the text starts differently and the comparison fails.
        message = message.substr(0, 6) + message.substr(at + position.size());
        std::string expected = std::string("false:") + c.error;
        if (expected.back() == '*') {
            expected.pop_back();
            EXPECT_EQ(message.substr(0, expected.size()), expected) << message;
        } else {
            EXPECT_EQ(message, expected);
        }
        EXPECT_TRUE(result.pictureKept) << "nothing drawn";
    }
}

TEST_F(ObjDraw, TexturedFormsWithoutPictureDrawNothing) {
    // The picture is null, and every textured call, even the malformed table, must return without
    // a Lua error, since mes('done') has to run. The tempbuffer must stay empty.
    Result result = run(std::string(IntoTemp) + drawpolyCall(Quads, 5, 4) + drawpolyCall(Quads, 20, 0) +
                            "obj.drawpoly({{1,2,3,4,5},{1,2,3,4,5},{1,2,3},{1,2,3,4,5}})\n"
                            "obj.drawpoly(0,0,0, 10,0,0, 10,10,0, 0,10,0)\nobj.draw()\nmes('done')\n",
                        nullptr);
    EXPECT_EQ(result.message, "done");
    Pixels drawn = temp();
    EXPECT_EQ(drawn.covered(0.001f), 0);
}

// Every field of every vertex of the twelve builders, normals included (which flat drawing never
// shows), from elements whose values are all different.
template <typename V>
std::vector<std::vector<float>> fieldsOf(const Media::VertexList& list) {
    std::vector<std::vector<float>> out;
    // The reference form of dynamic_cast throws std::bad_cast if the list holds another vertex
    // type. The requires checks pick the fields: u marks textured vertices, which also carry alpha
    // and reserved, appended last; nx marks normals.
    for (const V& v : dynamic_cast<const Media::VertexListTemplate<V>&>(list).vertices) {
        std::vector<float> f{v.x, v.y, v.z};
        if constexpr (requires { v.u; })
            f.insert(f.end(), {v.u, v.v});
        else
            f.insert(f.end(), {v.r, v.g, v.b, v.a});
        if constexpr (requires { v.nx; })
            f.insert(f.end(), {v.nx, v.ny, v.nz});
        if constexpr (requires { v.u; })
            f.insert(f.end(), {v.alpha, v.reserved});
        out.push_back(f);
    }
    return out;
}

TEST(ObjDrawLayouts, EveryBuilderPutsEachValueInItsPlace) {
    using Fields = std::vector<std::vector<float>> (*)(const Media::VertexList&);
    struct Case {
        int length, polygon;
        const std::type_info& type;
        Fields fields;
    };
    const Case cases[] = {
        {5, 4, typeid(Media::VertexListQuadPosUv), fieldsOf<Media::XYZ_UV>},
        {5, 3, typeid(Media::VertexListTrianglePosUv), fieldsOf<Media::XYZ_UV>},
        {8, 4, typeid(Media::VertexListQuadPosUvNorm), fieldsOf<Media::XYZ_UV_NORM>},
        {8, 3, typeid(Media::VertexListTrianglePosUvNorm), fieldsOf<Media::XYZ_UV_NORM>},
        {7, 4, typeid(Media::VertexListQuadPosColor), fieldsOf<Media::XYZ_COL>},
        {7, 3, typeid(Media::VertexListTrianglePosColor), fieldsOf<Media::XYZ_COL>},
        {10, 4, typeid(Media::VertexListQuadPosColorNorm), fieldsOf<Media::XYZ_COL_NORM>},
        {10, 3, typeid(Media::VertexListTrianglePosColorNorm), fieldsOf<Media::XYZ_COL_NORM>},
        {20, 0, typeid(Media::VertexListQuadPosUv), fieldsOf<Media::XYZ_UV>},
        {28, 0, typeid(Media::VertexListQuadPosColor), fieldsOf<Media::XYZ_COL>},
        {32, 0, typeid(Media::VertexListQuadPosUvNorm), fieldsOf<Media::XYZ_UV_NORM>},
        {40, 0, typeid(Media::VertexListQuadPosColorNorm), fieldsOf<Media::XYZ_COL_NORM>},
    };
    const float width = 8, height = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE("layout " + std::to_string(c.length) + "/" + std::to_string(c.polygon));
        // Per-quad tests use two quad elements; per-vertex tests use two polygons' worth of
        // vertices.
        const bool perQuad = c.length > 19;
        const size_t elements = perQuad ? 2 : size_t(c.polygon) * 2;
        std::vector<float> values;
        for (size_t i = 0; i < elements; ++i)
            for (int j = 0; j < c.length; ++j)
                values.push_back(float(100 * i + j) + 0.5f);
        // width and height are the picture size. Per-quad texture pixels are divided by them,
        // while per-vertex uv passes through unchanged.
        auto list = Plugin::ObjLibrary::makeVertexList(values.data(), elements, c.length, c.polygon, width, height);
        ASSERT_TRUE(list);
        EXPECT_EQ(typeid(*list), c.type);
        // What each vertex must hold, written out per layout.
        std::vector<std::vector<float>> expected;
        const bool textured = c.length == 5 || c.length == 8 || c.length == 20 || c.length == 32;
        for (size_t i = 0; i < elements; ++i) {
            const float* e = values.data() + i * size_t(c.length);
            if (!perQuad) {
                std::vector<float> f(e, e + 3);
                if (textured)
                    f.insert(f.end(), {e[3], e[4]});
                else
                    f.insert(f.end(), e + 3, e + 7);
                if (c.length == 8)
                    f.insert(f.end(), e + 5, e + 8);
                if (c.length == 10)
                    f.insert(f.end(), e + 7, e + 10);
                // Textured vertices are expected to carry alpha 1 and reserved 0, whatever the
                // element held.
                if (textured)
                    f.insert(f.end(), {1, 0});
                expected.push_back(f);
                continue;
            }
            for (int k = 0; k < 4; ++k) {
                std::vector<float> f(e + 3 * k, e + 3 * k + 3);
                if (textured)
                    f.insert(f.end(), {e[12 + 2 * k] / width, e[13 + 2 * k] / height});
                else
                    f.insert(f.end(), e + 12 + 4 * k, e + 16 + 4 * k);
                if (c.length == 32)
                    f.insert(f.end(), e + 20 + 3 * k, e + 23 + 3 * k);
                if (c.length == 40)
                    f.insert(f.end(), e + 28 + 3 * k, e + 31 + 3 * k);
                if (textured)
                    f.insert(f.end(), {1, 0});
                expected.push_back(f);
            }
        }
        EXPECT_EQ(c.fields(*list), expected);
    }
    // No builder for other lengths or polygon sizes.
    const std::vector<float> values(200, 1.0f);
    // Lengths outside the twelve layouts, polygon 5, and a per-vertex length with polygon 0 must
    // all give no list.
    for (auto [length, polygon] : {std::pair{6, 4}, std::pair{5, 5}, std::pair{19, 4}, std::pair{21, 0}, std::pair{4, 4}})
        EXPECT_FALSE(Plugin::ObjLibrary::makeVertexList(values.data(), 4, length, polygon, width, height)) << length;
}

} // namespace
