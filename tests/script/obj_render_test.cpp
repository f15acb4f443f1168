// The obj functions on pictures (Mesa's software driver): single pixels and whole buffers, named
// buffers, the scripts' own pixel and compute shaders against CPU computations, the limits on sizes,
// counts and pixel data, and obj.effect / obj.filter.

#include "core/singleton.h"
#include "core/text.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "media/image_buffer.h"
#include "media/render_buffer.h"
#include "media/resource_buffer.h"
#include "render/rendering_object.h"
#include "render/resource_cache.h"
#include "script/script_effect.h"
#include "script/script_instance.h"
#include "script/script_module_service.h"
#include "script/script_service.h"
#include "tests/core/log_capture.h"
#include "tests/script/script_fixture.h"
#include "tests/script/script_render_fixture.h"
#include "tests/support/gpu_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using ScriptTest::makePicture;
using ScriptTest::Pixel;
using ScriptTest::premultiplied;

// Reads the buffer's texture back as one Pixel for each pixel, row by row.
std::vector<Pixel> readPixels(Media::ResourceBuffer& buffer) { return ScriptTest::readPixels(*buffer.texture); }

::testing::AssertionResult near(const Pixel& actual, const Pixel& expected, double extra = 0.002) {
    // Works like near in the load tests, but the failure also prints all four channels of the
    // actual pixel.
    for (int c = 0; c < 4; ++c) {
        if (std::abs(actual[c] - expected[c]) > ::Test::halfTolerance(expected[c]) + extra)
            return ::testing::AssertionFailure()
                   << "channel " << c << ": " << actual[c] << " instead of " << expected[c] << " (" << actual[0] << ","
                   << actual[1] << "," << actual[2] << "," << actual[3] << ")";
    }
    return ::testing::AssertionSuccess();
}

// Each test runs scripts on a 4 x 4 frame cleared to one colour, with the context placed by
// placeContext(10).
class ObjRender : public ScriptTest::ScriptRenderFixture<::Test::GpuFixture> {
protected:
    void SetUp() override {
        GpuFixture::SetUp();
        startScripts(5000);
        makeFrame(4, 4);
        // In 8 bits this colour is (51, 102, 153, 255), which a getpixel from 'frm' reports.
        const float clear[4] = {0.2f, 0.4f, 0.6f, 1.0f};
        frame->clear(clear);
        placeContext(10);
    }
    void TearDown() override {
        prototypes.clear();
        scripts.reset();
        frame.reset();
        GpuFixture::TearDown();
    }

    // All filters made here share the same name and folder; engine picks the Lua implementation.
    std::shared_ptr<Effect::ScriptFilter> makeEffect(const std::string& code, const char* engine = "luaJIT") {
        return makeFilter(L"画素", code, L"/tmp", engine);
    }

    // Runs code as a filter of the object on picture (which it may replace); returns what mes() left.
    std::string run(const std::string& code, std::shared_ptr<Media::ResourceBuffer>& picture,
                    const char* engine = "luaJIT") {
        auto effect = makeEffect(code, engine);
        auto instance = effect->resource->engine->createEffectInstance(*effect, &context);
        instance->image = picture;
        // The image is read back after the run because putpixeldata and obj.effect can replace it
        // with a picture of another size.
        instance->executeEffect(effect->runCode());
        picture = instance->image;
        return System::toUtf8(instance->message);
    }

    ::Test::LogCapture log;
};

// Straight 8-bit RGBA, 3 x 2, row by row: index i is at (i % 3, i / 3), so index 4 is (1, 1).
const std::vector<std::array<int, 4>> Sample = {
    {255, 0, 0, 255}, {255, 255, 255, 255}, {0, 0, 255, 255},  // row 0
    {0, 255, 0, 255}, {10, 20, 30, 255},    {200, 100, 50, 255}, // row 1
};

// add turns each argument to text, counting them with select('#') so nils are kept; a call with no
// results adds an empty entry.
const char* const Collect = "local out = {}\n"
                            "local function add(...) local t = {...} for i = 1, select('#', ...) do "
                            "t[i] = tostring(t[i]) end out[#out + 1] = table.concat(t, ',') end\n";

TEST_F(ObjRender, SinglePixelsReadClampedWriteOnceAndBlend) {
    auto picture = makePicture(3, 2, Sample);
    std::string message = run(std::string(Collect) +
                                  "add(obj.getpixel())\n"
                                  "add(obj.getpixel(5, 9, 'rgb'))\n"     // beyond the right and bottom edge
                                  "add(obj.getpixel(-3, -1, 'rgb'))\n"   // before the left and top edge
                                  "add(obj.getpixel(1, 0, 'yc'))\n"      // opaque white
                                  "add(obj.getpixel(2, 0))\n"            // colour and alpha
                                  "obj.putpixel(0, 1, 0xFF0000, 0.5)\n"
                                  "add(obj.getpixel(0, 1, 'rgb'))\n"     // the read-back copy still holds green
                                  "obj.pixeloption('blend', 0)\n"
                                  "obj.copypixel(1, 1, 0, 1)\n"          // half red over (10, 20, 30)
                                  "obj.pixeloption('blend')\n"
                                  "obj.putpixel(4294967296, 0, 0xFFFFFF, 1)\n" // outside the int range
                                  "obj.putpixel(-1, 0, 0xFFFFFF, 1)\n"
                                  "obj.putpixel(3, 0, 0xFFFFFF, 1)\n"
                                  "obj.pixeloption('get', 'frm')\n"
                                  "add(obj.getpixel())\n"
                                  "add(obj.getpixel(0, 0, 'rgb'))\n"
                                  "obj.pixeloption('type', 'yc')\n"
                                  "obj.pixeloption('get', 'object')\n"
                                  "add(obj.getpixel(1, 0))\n"
                                  "mes(table.concat(out, ';'))\n",
                              picture);
    // Traced: no arguments give the size 3,2; (5, 9) is clamped to (2, 1) and (-3, -1) to (0, 0);
    // opaque white in yc is 4096,0,0,4096; (2, 0) gives the colour 0x0000ff as 255 and alpha 1;
    // green is still read at (0, 1) after putpixel; the frame gives 4,4 and its colour; and type
    // yc holds across the switch back to the object.
    EXPECT_EQ(message, "3,2;200,100,50,255;255,0,0,255;4096,0,0,4096;255,1;0,255,0,255;4,4;51,102,153,255;"
                       "4096,0,0,4096");
    auto pixels = readPixels(*picture);
    ASSERT_EQ(pixels.size(), 6u);
    // The half red from putpixel sits premultiplied in pixel 3.
    EXPECT_TRUE(near(pixels[3], {0.5f, 0, 0, 0.5f})); // premultiplied on its way in
    Pixel under = premultiplied(Sample[4]);
    // copypixel took (0, 1) to (1, 1) with blend 0: the half-alpha red source plus the
    // premultiplied (10, 20, 30) under it times 0.5.
    EXPECT_TRUE(near(pixels[4], {under[0] * 0.5f + 0.5f, under[1] * 0.5f, under[2] * 0.5f, 1.0f}));
    // The three putpixel calls with x outside 0 to 2 left row 0 unchanged, and nothing touched
    // pixel 5.
    for (size_t i : {0u, 1u, 2u, 5u})
        EXPECT_TRUE(near(pixels[i], premultiplied(Sample[i]))) << i;
}

TEST_F(ObjRender, PixelDataMovesWholeBuffersInBothChannelOrders) {
    auto picture = makePicture(3, 2, Sample);
    std::string message = run(std::string(Collect) +
                                  "local d, w, h = obj.getpixeldata('object', 'bgra')\n"
                                  "add(type(d), w, h)\n"
                                  "obj.putpixeldata('cache:swap', d, w, h, 'rgba')\n" // B and R change places
                                  "obj.putpixeldata('framebuffer', d, w, h)\n"        // 4 x 4: refused
                                  "obj.putpixeldata('object', d, 1, 2, 'bgra')\n"     // a new size
                                  "add(obj.w, obj.h)\n"
                                  "add(obj.getpixeldata('nothing'))\n"
                                  "add(obj.getpixeldata('object', 'argb'))\n"
                                  "mes(table.concat(out, ';'))\n",
                              picture);
    // A userdata of 3 x 2, then the new size 1 x 2, then empty entries for the source 'nothing'
    // and the order 'argb'.
    EXPECT_EQ(message, "userdata,3,2;1,2;;");
    auto swapped = cache.find("cache:swap");
    ASSERT_TRUE(swapped);
    auto pixels = readPixels(*swapped);
    ASSERT_EQ(pixels.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        auto s = Sample[i];
        // The block read as BGRA and written as RGBA swaps red and blue in every pixel.
        EXPECT_TRUE(near(pixels[i], premultiplied({s[2], s[1], s[0], s[3]}), 0.003)) << i;
    }
    // The first bytes of the block are the left pixel's B, G, R, A: read back in the same order.
    ASSERT_EQ(picture->width, 1u);
    ASSERT_EQ(picture->height, 2u);
    auto resized = readPixels(*picture);
    // The 1 x 2 picture takes the block's first two pixels in order.
    EXPECT_TRUE(near(resized[0], premultiplied(Sample[0]), 0.003));
    EXPECT_TRUE(near(resized[1], premultiplied(Sample[1]), 0.003));
    EXPECT_EQ(log.ofType("SCRIPT").size(), 3u); // different buffer size, nothing, argb
    std::unique_ptr<Media::ResourceBuffer> copy;
    // The frame still holds its clear colour, so the refused 3 x 2 write left it alone.
    frame->createResourceBuffer(copy, true);
    EXPECT_TRUE(near(readPixels(*copy)[0], {0.2f, 0.4f, 0.6f, 1.0f}));
}

// Four shaders, each in a Lua block comment under its kind and name: invert gives alpha minus the
// premultiplied colour, half scales all channels by 0.5, constants returns k0 in column 0 and k1
// elsewhere, and ramp writes src x k.x + (x, y, 0, 1) x k.y at each thread.
const char* const ShaderScript =
    "--[[pixelshader@invert:\n"
    "Texture2D src : register(t0);\n"
    "float4 invert(float4 pos : SV_Position) : SV_Target {\n"
    "    float4 c = src.Load(int3(pos.xy, 0));\n"
    "    return float4(c.a - c.rgb, c.a);\n"
    "}\n"
    "]]\n"
    "--[[pixelshader@half:\n"
    "Texture2D src : register(t0);\n"
    "float4 half(float4 pos : SV_Position) : SV_Target { return src.Load(int3(pos.xy, 0)) * 0.5; }\n"
    "]]\n"
    "--[[pixelshader@constants:\n"
    "cbuffer values : register(b0) { float4 k0; float4 k1; };\n"
    "float4 constants(float4 pos : SV_Position) : SV_Target { return pos.x < 1 ? k0 : k1; }\n"
    "]]\n"
    "--[[computeshader@ramp:\n"
    "RWTexture2D<float4> dst : register(u0);\n"
    "Texture2D src : register(t0);\n"
    "cbuffer values : register(b0) { float4 k; };\n"
    "[numthreads(1, 1, 1)] void ramp(uint3 id : SV_DispatchThreadID) {\n"
    "    dst[id.xy] = src.Load(int3(id.xy, 0)) * k.x + float4(id.x, id.y, 0, 1) * k.y;\n"
    "}\n"
    "]]\n";

TEST_F(ObjRender, ScriptShadersMatchACpuComputation) {
    auto picture = makePicture(3, 2, Sample);
    std::string message = run(std::string(ShaderScript) +
                                  "obj.copybuffer('cache:inv', 'object')\n"
                                  "obj.pixelshader('invert', 'cache:inv', 'object')\n"
                                  "obj.copybuffer('cache:half', 'cache:inv')\n"
                                  "obj.pixelshader('half', 'cache:half', {'cache:half'})\n" // reads its own before
                                  "obj.copybuffer('cache:k', 'object')\n"
                                  "obj.pixelshader('constants', 'cache:k', nil, {9, 9, 9, 9, 9, 9, 9, 9})\n"
                                  "obj.pixelshader('constants', 'cache:k', nil, {1, 2, 3, 4, 0.5})\n"
                                  "obj.copybuffer('cache:ramp', 'object')\n"
                                  "obj.computeshader('ramp', 'cache:ramp', 'object', {2, 0.25}, 3, 2)\n"
                                  "obj.computeshader('ramp', 'object', 'object', {1, 0})\n" // one group
                                  "mes('done')\n",
                              picture);
    EXPECT_EQ(message, "done");
    auto inv = readPixels(*cache.find("cache:inv"));
    auto half = readPixels(*cache.find("cache:half"));
    auto k = readPixels(*cache.find("cache:k"));
    auto ramp = readPixels(*cache.find("cache:ramp"));
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        Pixel p = premultiplied(Sample[i]);
        Pixel inverted = {p[3] - p[0], p[3] - p[1], p[3] - p[2], p[3]};
        EXPECT_TRUE(near(inv[i], inverted));
        EXPECT_TRUE(near(half[i], {inverted[0] * 0.5f, inverted[1] * 0.5f, inverted[2] * 0.5f, inverted[3] * 0.5f}));
        // Five constants: the second vector is (0.5, 0, 0, 0), the padding zero.
        EXPECT_TRUE(near(k[i], i % 3 == 0 ? Pixel{1, 2, 3, 4} : Pixel{0.5f, 0, 0, 0}));
        float x = float(i % 3), y = float(i / 3);
        // For example pixel 4 at (1, 1) is the premultiplied (10, 20, 30) / 255 doubled plus 0.25
        // in red, green and alpha, so its alpha is 2.25.
        EXPECT_TRUE(near(ramp[i], {p[0] * 2 + x * 0.25f, p[1] * 2 + y * 0.25f, p[2] * 2, p[3] * 2 + 0.25f}));
    }
    // One group by default: only the first pixel was written (with itself).
    auto own = readPixels(*picture);
    // Pixels 1 to 5 were never written, and pixel 0 got itself back.
    for (size_t i = 0; i < 6; ++i)
        EXPECT_TRUE(near(own[i], premultiplied(Sample[i]))) << i;
}

TEST_F(ObjRender, BuffersCopyAndClearByName) {
    auto picture = makePicture(3, 2, Sample);
    std::string message =
        run(std::string(Collect) +
                "add(obj.copybuffer('obj', 'tmp'))\n"                     // no tempbuffer yet
                "add(obj.copybuffer('cache:a', 'object'))\n"
                "add(pcall(obj.copybuffer, 'frm', 'object'))\n"
                "add(pcall(obj.copybuffer, 'framebuffer', 'object'))\n"   // 3 x 2 into 4 x 4
                "add(obj.copybuffer('tmp', 'frm'))\n"
                "obj.clearbuffer('cache:missing', 0xffffff)\n"
                "add(pcall(obj.clearbuffer, 'elsewhere'))\n"
                "obj.clearbuffer('cache:a', 0x0000ff)\n"
                "add(pcall(obj.pixelshader, 'none', 'object'))\n"
                "mes(table.concat(out, ';'))\n",
            picture);
    // The first three entries are false from copying a missing tempbuffer, true for the copy into
    // cache:a, and false with an error for the copy into 'frm'.
    EXPECT_NE(message.find("false;true;false,"), std::string::npos) << message;
    EXPECT_NE(message.find("invalid buffer type"), std::string::npos) << message;
    // From the 3 x 2 object into the 4 x 4 framebuffer.
    EXPECT_NE(message.find("different buffer size"), std::string::npos) << message;
    EXPECT_NE(message.find("invalid buffer type. target"), std::string::npos) << message;
    EXPECT_NE(message.find("invalid shader name"), std::string::npos) << message;
    auto a = cache.find("cache:a");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->width, 3u);
    // clearbuffer with 0x0000ff turned the last pixel opaque blue.
    EXPECT_TRUE(near(readPixels(*a)[5], {0, 0, 1, 1}));
    auto temp = cache.find("tempbuffer");
    ASSERT_TRUE(temp);
    // copybuffer('tmp', 'frm') made the tempbuffer at the frame's 4 x 4.
    EXPECT_EQ(temp->width, 4u);
    // Clearing a missing cache name does not create it.
    EXPECT_FALSE(cache.find("cache:missing"));
}

// Every refusal is a Lua error naming its limit, or does nothing; none reaches outside memory.
TEST_F(ObjRender, LimitsOnSizesCountsAndPixelData) {
    struct Case {
        const char* code;
        const char* expected; // a text of the error, or "ok"
    };
    // d is the 3 x 2 picture's block of 3 x 2 x 4 = 24 bytes, so 3 x 3 needs 36 and is refused;
    // 16384 x 16384 passes the size limit but still needs more than d holds; zero and negative
    // sizes raise no error.
    const Case cases[] = {
        {"obj.putpixeldata('object', d, 3, 3)", "smaller than width x height x 4"},
        {"obj.putpixeldata('object', d, 16385, 1)", "above 16384"},
        {"obj.putpixeldata('object', d, 1, 1099511627776)", "above 16384"},
        {"obj.putpixeldata('object', d, 2^40, 2^40)", "above 16384"},
        {"obj.putpixeldata('object', d, 16384, 16384)", "smaller than width x height x 4"},
        {"obj.putpixeldata('object', d, 0, 2)", "ok"},
        {"obj.putpixeldata('object', d, 0, 0)", "ok"},
        {"obj.putpixeldata('object', d, -5, -5)", "ok"},
        {"obj.putpixeldata('object', 'text', 1, 1)", "invalid userdata"},
        {"obj.computeshader('ramp', 'object', nil, nil, 0)", "1 to 65535"},
        {"obj.computeshader('ramp', 'object', nil, nil, 65536)", "1 to 65535"},
        {"obj.computeshader('ramp', 'object', nil, nil, 1, -1)", "1 to 65535"},
        {"obj.computeshader('ramp', 'object', nil, nil, 1, 1, 2^40)", "1 to 65535"},
        {"obj.computeshader('ramp', 'object', nil, 5)", "must be a table"},
        {"obj.computeshader('ramp', 'object', nil, big)", "at most 4096"},
        {"obj.computeshader('ramp', many)", "at most 8"},
        {"obj.pixelshader('invert', 'object', many)", "at most 16"},
        {"obj.pixelshader('invert', {'object', 'object'})", "invalid shader output parameter"},
        {"obj.pixelshader('invert', 'object', nil, nil, 'glow')", "invalid shader blend mode"},
        {"obj.pixelshader('invert', 'object', nil, nil, nil, 'soft')", "invalid shader sampler type"},
        {"obj.pixeloption('size', 1)", "unsupported"},
        {"obj.filter('anything')", "unsupported"},
    };
    // big holds 16385 constants, over 4096, and many names 17 buffers, over both the 16 and the 8
    // limits.
    std::string code = std::string(ShaderScript) + Collect +
                       "local d = obj.getpixeldata('object')\n"
                       "local big = {} for i = 1, 16385 do big[i] = i end\n"
                       "local many = {} for i = 1, 17 do many[i] = 'object' end\n";
    // Each case runs in its own pcall, so a refusal leaves the following cases to run; add turns
    // the result into "true" or "false,<error>".
    for (const Case& c : cases)
        code += std::string("add(pcall(function() ") + c.code + " end))\n";
    code += "mes(table.concat(out, '\\n'))\n";
    // Both engines run the same code and must refuse the same cases.
    for (const char* engine : {"luaJIT", "lua"}) {
        SCOPED_TRACE(engine);
        auto picture = makePicture(3, 2, Sample);
        std::string message = run(code, picture, engine);
        std::vector<std::string> lines;
        // The <= bound makes an empty message one empty line, so the size check below still
        // compares counts.
        for (size_t start = 0; start <= message.size();) {
            size_t end = message.find('\n', start);
            if (end == std::string::npos)
                end = message.size();
            lines.push_back(message.substr(start, end - start));
            start = end + 1;
        }
        ASSERT_EQ(lines.size(), std::size(cases)) << message;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (std::string(cases[i].expected) == "ok")
                EXPECT_EQ(lines[i], "true") << cases[i].code;
            else
                EXPECT_NE(lines[i].find(cases[i].expected), std::string::npos) << cases[i].code << ": " << lines[i];
        }
        // Still 3 wide: none of the cases, the accepted ones included, replaced the picture.
        EXPECT_EQ(picture->width, 3u); // nothing was written
    }
}

// Two by two straight pixels: red, green / blue, white.
uint8_t modulePixels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};

// Every call pushes the same 16-byte block of modulePixels.
void pushModulePixels(SCRIPT_MODULE_PARAM* p) { p->push_result_data(modulePixels); }

// A module's pixel block reaches a script as a light userdata, whose size nobody can check: only an
// installed script's state takes the module's word for it; a project's code gets a Lua error. A full
// userdata larger than needed gives its first width x height pixels.
TEST_F(ObjRender, LightUserdataPixelDataOnlyInInstalledScripts) {
    // The module service lives for this test; registerPlugin takes the table with a path ending in
    // blocks.kvx2, and the scripts reach it as obj.module('blocks').
    System::Singleton<Plugin::ScriptModuleService> modules;
    static SCRIPT_MODULE_FUNCTION functions[] = {{u"pixels", pushModulePixels}, {nullptr, nullptr}};
    SCRIPT_MODULE_TABLE table{u"pixels", functions};
    ASSERT_TRUE(modules.get().registerPlugin(&table, L"/p/blocks.kvx2"));
    const char* const code = "local ok, e = pcall(function() "
                             "obj.putpixeldata('object', obj.module('blocks').pixels(), 2, 2, 'rgba') end) "
                             "mes(tostring(ok) .. ',' .. tostring(e) .. ',' .. obj.w .. ',' .. obj.h)";

    // A ScriptEdit effect made from a prototype stands for a project's own code, where the light
    // userdata must be refused.
    auto prototype = std::make_shared<Effect::ScriptEdit>();
    prototype->createCommonResource();
    prototype->resource->engine = scripts->instance()->findScriptPlugin("luaJIT");
    auto control = std::static_pointer_cast<Effect::ScriptEdit>(prototype->create());
    control->shareResource(prototype.get());
    control->script.text = System::toWide(code);
    auto picture = makePicture(3, 2, Sample);
    {
        // The block ends the instance before the installed-script run below.
        auto instance = control->resource->engine->createEffectInstance(*control, &context);
        instance->image = picture;
        instance->executeEffect(control->runCode());
        EXPECT_NE(System::toUtf8(instance->message).find("false,"), std::string::npos) << System::toUtf8(instance->message);
        EXPECT_NE(System::toUtf8(instance->message).find("light userdata pixel data is not accepted here"),
                  std::string::npos)
            << System::toUtf8(instance->message);
        // The refused write left the instance on the same picture.
        EXPECT_EQ(instance->image, picture);
    }
    EXPECT_EQ(picture->width, 3u);

    // run builds the filter through makeFilter, and that script's state accepts the block as 2 x
    // 2.
    EXPECT_EQ(run(code, picture), "true,nil,2,2");
    ASSERT_EQ(picture->width, 2u);
    std::vector<Pixel> pixels = readPixels(*picture);
    // modulePixels' four straight pixels, in their order in the block.
    const std::array<int, 4> expected[] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_TRUE(near(pixels[i], premultiplied(expected[i]))) << i;

    // The 3 x 2 block of the sample read back, written as 2 x 1: its first two pixels.
    picture = makePicture(3, 2, Sample);
    // Writing the 3 x 2 block as 2 x 1 takes its first 2 x 1 x 4 bytes, which are Sample's first
    // two pixels.
    EXPECT_EQ(run("local d = obj.getpixeldata('object', 'rgba') obj.putpixeldata('object', d, 2, 1, 'rgba') "
                  "mes(obj.w .. ',' .. obj.h)",
                  picture),
              "2,1");
    pixels = readPixels(*picture);
    ASSERT_EQ(pixels.size(), 2u);
    EXPECT_TRUE(near(pixels[0], premultiplied(Sample[0])));
    EXPECT_TRUE(near(pixels[1], premultiplied(Sample[1])));
}

// A filter that replaces the picture by a 5 x 7 one.
class ResizeFilter : public Effect::EffectBase {
public:
    ResizeFilter() : EffectBase(L"テスト縮小", Effect::KindFilter, Effect::MediaVideo) {}
    std::shared_ptr<EffectBase> create() override { return std::make_shared<ResizeFilter>(); }
    Image filterVideo(Render::RenderingObject&, const Image&) override {
        // Counts runs so the tests can see whether obj.effect ran this filter.
        ++runs;
        return std::make_shared<Media::ResourceBuffer>(5, 7);
    }
    int runs = 0;
};

TEST_F(ObjRender, EffectRunsTheFollowingFiltersOrRefusesUnknownNames) {
    auto following = std::make_shared<ResizeFilter>();
    // The unknown name logs and leaves the 3 x 2 picture; obj.effect() with no name runs the
    // following filter, which gives 5 x 7.
    auto effect = makeEffect("obj.effect('無い', 'Size', 3)\n"
                             "mes(obj.w .. ',' .. obj.h .. ';')\n"
                             "obj.effect()\n"
                             "mes(obj.w .. ',' .. obj.h)\n");
    // The ResizeFilter follows the script in the object's effects, so it is the filter
    // obj.effect() runs.
    object->effects = {effect, following};
    auto picture = makePicture(3, 2, Sample);
    auto instance = effect->resource->engine->createEffectInstance(*effect, &context);
    instance->image = picture;
    instance->executeEffect(effect->runCode());
    EXPECT_EQ(System::toUtf8(instance->message), "3,2;5,7");
    EXPECT_EQ(following->runs, 1);
    ASSERT_TRUE(instance->image);
    EXPECT_EQ(instance->image->width, 5u);
    auto lines = log.ofType("SCRIPT");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "invalid filter effect. effect=無い");
    // Without a picture nothing runs.
    auto empty = effect->resource->engine->createEffectInstance(*effect, &context);
    empty->executeEffect("obj.effect()");
    EXPECT_EQ(following->runs, 1);
}

// ---- values of the object and of other layers ----

class ViewInput : public Effect::EffectBase {
public:
    ViewInput() : EffectBase(L"テスト入力", Effect::KindInput, Effect::MediaVideo) {}
    std::shared_ptr<EffectBase> create() override { return std::make_shared<ViewInput>(); }
};

// An output whose X follows the frame and whose scale is 2, 3, 1.
class ViewOutput : public Effect::EffectBase {
public:
    ViewOutput() : EffectBase(L"テスト出力", Effect::KindOutput, Effect::MediaVideo) {}
    std::shared_ptr<EffectBase> create() override { return std::make_shared<ViewOutput>(); }
    Effect::OutputView& getOutputView(Effect::OutputView& view, Render::RenderingObject& context) override {
        // At frame 10 this gives x 20; the scale and alpha are constants that getvalue reports
        // back.
        view.position.x = 10.0f + float(context.frame);
        view.scale = {2, 3, 1};
        view.alpha = 0.25f;
        return view;
    }
};

class ObjValues : public ScriptTest::ScriptFixture {
protected:
    // The object goes in at layer index 2 with boundaries {20}, and the hidden object's layer 4 is
    // hidden once updateLayers has run.
    ObjValues() {
        object->effects = {std::make_shared<ViewInput>(), std::make_shared<ViewOutput>()};
        object->boundaries = {20};
        scene.insertObject(object, 2);
        hidden->effects = {std::make_shared<ViewInput>(), std::make_shared<ViewOutput>()};
        scene.insertObject(hidden, 4);
        scene.updateLayers();
        scene.getLayer(4).layer->hide = true;
    }
    // It carries the same effects as the object, so only its hidden layer sets it apart.
    std::shared_ptr<Edit::Object> hidden = std::make_shared<Edit::Object>(nullptr, 4, 0, 50);
};

TEST_P(ObjValues, TargetsTimesAndLayers) {
    // The track's default of 50 is what getvalue(0) returns.
    auto effect = makeEffect("--track0:Size,0,100,50\n"
                             "local out = {}\n"
                             "local function add(v) out[#out + 1] = tostring(v) end\n"
                             "add(obj.getvalue(0))\n"
                             "add(obj.getvalue('frame_s')) add(obj.getvalue('frame_e'))\n"
                             "add(obj.getvalue('x')) add(obj.getvalue('x', 1.5))\n"
                             "add(obj.getvalue('time', 1.5, -1)) add(obj.getvalue('time', 1, 1))\n"
                             "add(obj.getvalue('zoom')) add(obj.getvalue('aspect')) add(obj.getvalue('alpha'))\n"
                             "add(obj.getvalue('layer3')) add(obj.getvalue('layer0')) add(obj.getvalue('layer5'))\n"
                             "add(obj.getvalue('layer999.x')) add(obj.getvalue('layer 3 .x'))\n"
                             "add(obj.getvalue('layer3.sy')) add(obj.getvalue('layerx.y'))\n"
                             "add(obj.getvalue('scenechange'))\n"
                             "add(select(2, pcall(obj.getvalue, 'width')))\n"
                             "mes(table.concat(out, ','))\n");
    // Besides the times explained below: alpha 0.25 is ViewOutput's, 'layer 3 .x' with spaces
    // still reads the x of 20, layer3.sy is the output's y scale 3, 'layer999.x' and 'layerx.y'
    // give nil, and 'width' raises the error shown last.
    std::string message = System::toUtf8(runMessage(*effect));
    // x at frame 10 is 20; 1.5 s after the start (frame 5) is frame 50; 1.5 s after the end (104)
    // is 144 frames from the start; 1 s after mid-point 1 (frame 25) is 50.
    EXPECT_EQ(message, "50,5,104,20,60,4.8,1.6666666666667,300,0.33333333333333,0.25,"
                       "true,false,false,nil,20,3,nil,0,invalid get value target")
        << message;
    EXPECT_EQ(log.ofType("SCRIPT").size(), 1u); // "invalid layer parameter"
}

// Every test of ObjValues runs once for each engine in ScriptTest::Engines.
INSTANTIATE_TEST_SUITE_P(Engines, ObjValues, ::testing::ValuesIn(ScriptTest::Engines), ScriptTest::engineName);

} // namespace
