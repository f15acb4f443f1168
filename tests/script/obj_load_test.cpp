// obj.load of every kind and the draw target / sampler options on Mesa's software driver: the size
// and the reset placement the script sees, the loaded pixels against CPU expectations, regions,
// limits and errors.

#include "core/singleton.h"
#include "core/text.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "media/direct3d_service.h"
#include "media/image_buffer.h"
#include "media/image_service.h"
#include "media/render_buffer.h"
#include "media/resource_buffer.h"
#include "media/resource_service.h"
#include "plugin/input_service.h"
#include "render/cache_service.h"
#include "render/rendering_object.h"
#include "render/resource_cache.h"
#include "script/script_effect.h"
#include "script/script_instance.h"
#include "script/script_service.h"
#include "tests/core/log_capture.h"
#include "tests/effects/input_gpu.h"
#include "tests/mediafiles/media_fixtures.h"
#include "tests/script/script_render_fixture.h"
#include "tests/support/temp_dir.h"

#include <QImage>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Pixel = std::array<float, 4>;
using InputTest::Pixels;

::testing::AssertionResult near(const Pixel& actual, const Pixel& expected, double tolerance = 0.004) {
    // Each channel may stray from its expected value by the half-float tolerance for that value
    // plus the extra tolerance; the first channel outside that bound ends the check and is named
    // in the failure.
    for (int c = 0; c < 4; ++c) {
        if (std::abs(actual[c] - expected[c]) > ::Test::halfTolerance(expected[c]) + tolerance)
            return ::testing::AssertionFailure() << "channel " << c << ": " << actual[c] << " instead of "
                                                 << expected[c];
    }
    return ::testing::AssertionSuccess();
}

// The frame's pixel at (x, y): red x / 4, green y / 4, blue 0.5, opaque.
Pixel framePixel(int x, int y) { return {x / 4.0f, y / 4.0f, 0.5f, 1.0f}; }

// A half float of a value that has one (0 and multiples of 2^-12 up to 1 here).
uint16_t half(float v) {
    // Zero needs its own case because frexp yields mantissa 0 and exponent 0 for it, which would
    // otherwise encode the biased exponent 14 instead of an all-zero half.
    if (v == 0)
        return 0;
    int exponent = 0;
    float mantissa = std::frexp(v, &exponent); // v = mantissa x 2^exponent, mantissa in [0.5, 1)
    // The mantissa in [0.5, 1) times 2048 lies in [1024, 2048), so its 1024 bit is the implicit
    // leading one that the mask drops, and exponent + 14 is the half bias of 15 for the form 1.f x
    // 2^(exponent - 1); for example 0.75 is 0.75 x 2^0, giving (14 << 10) | (1536 & 0x3ff) =
    // 0x3a00.
    return uint16_t(((exponent + 14) << 10) | (uint32_t(mantissa * 2048) & 0x3ff));
}

// A picture of one colour.
std::shared_ptr<Media::ResourceBuffer> solid(uint32_t width, uint32_t height, const Pixel& colour) {
    // The picture is allocated at the given size and filled through clear with the four floats of
    // colour, so every pixel ends up equal.
    auto picture = std::make_shared<Media::ResourceBuffer>(width, height);
    picture->clear(colour.data());
    return picture;
}

// An input whose picture is 7 x 5 of one colour.
class SolidInput : public Effect::EffectBase {
public:
    SolidInput() : EffectBase(L"テスト単色", Effect::KindInput, Effect::MediaVideo) {}
    std::shared_ptr<EffectBase> create() override { return std::make_shared<SolidInput>(); }
    // Each call makes a new 7 x 5 half-transparent green picture; that size is what the layer
    // loads expect from an object carrying this input.
    Image inputVideo(Render::RenderingObject&) override { return solid(7, 5, {0, 0.5f, 0, 0.5f}); }
};

// A filter that replaces the picture by a 1 x 1 white one.
class DotFilter : public Effect::EffectBase {
public:
    DotFilter() : EffectBase(L"テスト点", Effect::KindFilter, Effect::MediaVideo) {}
    std::shared_ptr<EffectBase> create() override { return std::make_shared<DotFilter>(); }
    // The incoming picture is ignored; the 1 x 1 result is the size obj.load('layer', 3, true)
    // expects once this filter follows the source's input.
    Image filterVideo(Render::RenderingObject&, const Image&) override { return solid(1, 1, {1, 1, 1, 1}); }
};

// Each test gets a 4 x 4 frame whose pixels follow framePixel, an object with a SolidInput, and
// the resource, image and input services, while the media files live in one folder shared by the
// whole suite.
class ObjLoad : public ScriptTest::ScriptRenderFixture<InputTest::GpuInputTest> {
protected:
    static void SetUpTestSuite() {
        // folder_ lives from here until TearDownTestSuite and path() relies on it; the files below
        // are made once and the tests only read them.
        folder_ = new ::Test::TempDir();
        // Ten frames at 10 fps whose grey level is 25 x the frame index.
        ASSERT_TRUE(::Test::runFfmpeg("-f lavfi -i color=c=black:s=16x8:r=10 -frames:v 10 "
                                      "-vf \"format=gray,geq=lum='25*N'\" -c:v mjpeg -q:v 1 " +
                                      ::Test::quoted(path("ramp.avi"))));
        // An audio-only file, so the movie case of it has no picture and reports a length of 0.
        ASSERT_TRUE(::Test::runFfmpeg("-f lavfi -i \"sine=frequency=440:duration=0.2\" -c:a pcm_s16le " +
                                      ::Test::quoted(path("tone.wav"))));
        // Pixel i, counted row by row as i = y x 3 + x, gets red 40 i and green 255 - 40 i over
        // blue 100; for example i = 5 at (2, 1) is (200, 55, 100), the same values
        // LoadedPixelsMatchTheirSources computes.
        QImage image(3, 2, QImage::Format_RGBA8888);
        for (int i = 0; i < 6; ++i)
            image.setPixel(i % 3, i / 3, qRgba(40 * i, 255 - 40 * i, 100, 255));
        ASSERT_TRUE(image.save(QString::fromStdString(path("six.png"))));
        ::Test::writeFile(path("dot.svg"), R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 2 2" width="2" height="2">)"
                                           R"(<rect width="2" height="2" fill="#000"/></svg>)");
    }
    static void TearDownTestSuite() {
        delete folder_;
        // Cleared after deleting so nothing later in the process holds a pointer to the freed
        // folder.
        folder_ = nullptr;
    }
    static std::string path(const char* name) { return (folder_->path() / name).string(); }

    // The order matters: the GPU fixture first, then the services and the cache service built on
    // the input service, then the scene and the frame that the texture upload below writes to.
    void SetUp() override {
        GpuInputTest::SetUp();
        lists.reset(); // the resource service holds the program's lists itself
        resources = std::make_unique<System::Singleton<Resource::ResourceService>>();
        imaging = std::make_unique<System::Singleton<Media::ImageService>>();
        input = std::make_unique<System::Singleton<Plugin::InputService>>();
        caches = std::make_unique<Cache::CacheService>(input->instance(), nullptr);
        startScripts(5000);
        // At 10 frames per second a frame index is tenths of a second, which the movie checks use
        // to match a time with a ramp frame.
        scene.rate = 10;
        scene.scale = 1;
        scene.width = 4;
        scene.height = 4;
        makeFrame(4, 4);
        // The frame's pixels go up through an image of the same format.
        std::vector<uint16_t> halves;
        // Row-major with four halves per pixel, so a row is 4 pixels x 8 bytes, the pitch passed
        // to updateSubresource; for example (1, 2) is (0.25, 0.5, 0.5, 1).
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                for (float v : framePixel(x, y))
                    halves.push_back(half(v));
        Media::Direct3DService::Get().context()->updateSubresource(*frame->texture, halves.data(), 4 * 8);
        object->effects = {std::make_shared<SolidInput>()};
        placeContext(5);
        // obj.load('before') reads lastImage, which the tests set to a 2 x 9 red picture before
        // each run.
        context.lastObjectImage = &lastImage;
    }
    // Members are released in roughly the reverse order of SetUp: the scripts before the caches
    // and services, and the frame before the GPU fixture's own teardown.
    void TearDown() override {
        prototypes.clear();
        scripts.reset();
        caches.reset();
        input.reset();
        imaging.reset();
        resources.reset();
        frame.reset();
        GpuInputTest::TearDown();
    }

    // Runs code as a filter of the object on picture (which it may replace); returns what mes() left.
    std::string run(const std::string& code, std::shared_ptr<Media::ResourceBuffer>& picture,
                    const char* engine = "luaJIT") {
        // The suite folder is passed as the effect's folder, and the scripts name their files,
        // such as 'six.png', relative to it.
        auto effect = makeFilter(L"読込", code, System::toWide(folder_->path().string()), engine);
        auto instance = effect->resource->engine->createEffectInstance(*effect, &context);
        instance->image = picture;
        // The image and draw target are copied out after the run because a load can replace the
        // image and setoption can set the target, and the tests inspect both.
        instance->executeEffect(effect->runCode());
        picture = instance->image;
        drawTarget = instance->drawTarget;
        return System::toUtf8(instance->message);
    }

    // Every field that Placement reports gets a value off its default, so the reset a load
    // performs shows up as the change to zeros, scale 1 and alpha 1.
    void movePlacement() {
        context.ox() = 5, context.oy() = 6, context.oz() = 7;
        context.rx() = 10, context.ry() = 20, context.rz() = 30;
        context.cx() = 1, context.cy() = 2, context.cz() = 3;
        context.sx() = 2, context.sy() = 3, context.sz() = 4;
        context.alpha() = 0.5f;
    }

    std::unique_ptr<System::Singleton<Resource::ResourceService>> resources;
    std::unique_ptr<System::Singleton<Media::ImageService>> imaging;
    std::unique_ptr<System::Singleton<Plugin::InputService>> input;
    std::unique_ptr<Cache::CacheService> caches;
    std::shared_ptr<Media::ResourceBuffer> lastImage;
    std::shared_ptr<Media::ResourceBuffer> drawTarget;
    ::Test::LogCapture log;
    // Set in SetUpTestSuite and deleted in TearDownTestSuite.
    static ::Test::TempDir* folder_;
};

::Test::TempDir* ObjLoad::folder_ = nullptr;

// Joined in front of a script, it gives the thirteen placement fields, comma-separated, in the
// order movePlacement sets them.
const char* const Placement = "local function placement() return table.concat({obj.ox, obj.oy, obj.oz, obj.rx, obj.ry, "
                              "obj.rz, obj.cx, obj.cy, obj.cz, obj.sx, obj.sy, obj.sz, obj.alpha}, ',') end\n";

TEST_F(ObjLoad, EveryKindLoadsItsPictureAndResetsThePlacement) {
    // A second object whose SolidInput gives the 7 x 5 picture the obj.load('layer', 3) cases
    // expect.
    auto source = std::make_shared<Edit::Object>(nullptr, 2, 0, 99);
    source->effects = {std::make_shared<SolidInput>()};
    scene.insertObject(source, 2);
    scene.updateLayers();
    struct Case {
        const char* load;
        int width, height; // -1: any positive size
        const char* results;
    };
    const Case cases[] = {
        {"obj.load('six.png')", 3, 2, ""},                 // an image extension of the readers
        {"obj.load('ramp.avi')", 16, 8, "1"},              // a movie extension: the length in seconds
        {"obj.load('movie', 'ramp.avi', 0.5, 7)", 16, 8, "1"},
        {"obj.load('movie', 'tone.wav')", 0, 0, "0"},      // no video: no picture, length 0
        {"obj.load('Hello')", -1, -1, ""},                 // no kind, no file: a text
        {"obj.load('四角形')", 100, 100, ""},              // a figure of the list
        {"obj.load('dot.svg')", 100, 100, ""},             // an SVG file
        {"obj.load('figure', '円', 0xff0000, 6)", 6, 6, ""},
        {"obj.load('plane', 5, 3, 0x336699)", 5, 3, ""},
        {"obj.load('framebuffer')", 4, 4, ""},
        {"obj.load('tempbuffer')", 6, 2, ""},
        {"obj.load('layer', 3)", 7, 5, ""},
        {"obj.load('layer', 3, true)", 1, 1, ""},
        {"obj.load('before')", 2, 9, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.load);
        // Recreated each round at 6 x 2, the size the tempbuffer case expects.
        cache.getOrCreate("tempbuffer", 6, 2);
        lastImage = solid(2, 9, {1, 0, 0, 1});
        // Drops a DotFilter left by an earlier case, so only a case with true in its code loads a
        // filtered source.
        source->effects.resize(1);
        if (std::string(c.load).find("true") != std::string::npos)
            source->effects.push_back(std::make_shared<DotFilter>());
        movePlacement();
        // Starts at 8 x 8 so a load that kept the old picture shows as a wrong size.
        auto picture = solid(8, 8, {0, 0, 0, 1});
        // The message holds four parts split on ';': the placement before the load, obj.w and
        // obj.h after it, the placement after it, and the load's return values joined with commas.
        std::string message = run(std::string(Placement) +
                                      "local before = placement()\n"
                                      "local results = table.concat({" + c.load + "}, ',')\n"
                                      "mes(before .. ';' .. obj.w .. ',' .. obj.h .. ';' .. placement() .. ';' .. results)",
                                  picture);
        auto parts = System::split(message, ';');
        ASSERT_EQ(parts.size(), 4u) << message;
        EXPECT_EQ(parts[0], "5,6,7,10,20,30,1,2,3,2,3,4,0.5");
        EXPECT_EQ(parts[2], "0,0,0,0,0,0,0,0,0,1,1,1,1");
        EXPECT_EQ(parts[3], c.results);
        // A load that leaves no picture, as with the audio-only file, counts as 0 x 0.
        uint32_t width = picture ? picture->width : 0, height = picture ? picture->height : 0;
        if (c.width < 0) {
            EXPECT_GT(width, 0u);
            EXPECT_GT(height, 0u);
        } else {
            EXPECT_EQ(width, uint32_t(c.width));
            EXPECT_EQ(height, uint32_t(c.height));
        }
        // The script's obj.w and obj.h must agree with the picture the instance ended with.
        EXPECT_EQ(parts[1], std::to_string(width) + "," + std::to_string(height));
        // The context takes the reset placement back after the run.
        EXPECT_EQ(context.ox(), 0);
        EXPECT_EQ(context.rz(), 0);
        EXPECT_EQ(context.sx(), 1);
        EXPECT_EQ(context.alpha(), 1);
    }
    // No case may log a script error.
    EXPECT_TRUE(log.ofType("SCRIPT").empty());
}

TEST_F(ObjLoad, LoadedPixelsMatchTheirSources) {
    auto picture = solid(1, 1, {0, 0, 0, 0});
    // picture carries over between checks, so the size assertions after a check see the result of
    // that check's load; each result is also dumped under its name.
    auto check = [&](const std::string& load, const std::function<Pixel(int, int)>& expected, double tolerance,
                     const std::string& name) {
        SCOPED_TRACE(load);
        run(load, picture);
        ASSERT_TRUE(picture);
        Pixels pixels = InputTest::readPicture(*picture);
        InputTest::dumpPicture(pixels, "obj_load_" + name);
        for (uint32_t y = 0; y < pixels.height; ++y)
            for (uint32_t x = 0; x < pixels.width; ++x)
                EXPECT_TRUE(near(pixels.at(x, y), expected(int(x), int(y)), tolerance)) << x << "," << y;
    };
    check("obj.load('six.png')",
          [](int x, int y) {
              // Same indexing as in SetUpTestSuite; for example (1, 1) is i = 4, giving (160, 95,
              // 100) / 255.
              int i = y * 3 + x;
              return Pixel{40 * i / 255.0f, (255 - 40 * i) / 255.0f, 100 / 255.0f, 1};
          },
          0.002, "image");
    // Frame 5 of the ramp at 0.5 s; without a time the object's 0.5 s (frame 5 at 10 fps) too.
    const float grey = 125 / 255.0f;
    // Frame 5's grey is 25 x 5 = 125; the wide tolerance leaves room for the MJPEG coding of the
    // ramp.
    check("obj.load('movie', 'ramp.avi', 0.5)", [&](int, int) { return Pixel{grey, grey, grey, 1}; }, 0.03, "movie");
    // 0.2 s is frame 2, whose grey 50 / 255 is about 0.196.
    check("obj.load('movie', 'ramp.avi', 0.2)", [&](int, int) { return Pixel{0.196f, 0.196f, 0.196f, 1}; }, 0.03,
          "movie_early");
    check("obj.load('ramp.avi')", [&](int, int) { return Pixel{grey, grey, grey, 1}; }, 0.03, "movie_now");
    check("obj.load('plane', 3, 2, 0x336699)", [](int, int) { return Pixel{0.2f, 0.4f, 0.6f, 1}; }, 0.002, "plane");
    // Without a colour the plane is fully transparent; the check allows only the half-float
    // tolerance.
    check("obj.load('plane', 2, 2)", [](int, int) { return Pixel{0, 0, 0, 0}; }, 0.0, "plane_clear");
    check("obj.load('figure', '四角形', 0x00ff00, 5)", [](int, int) { return Pixel{0, 1, 0, 1}; }, 0.002, "square");
    // A monochrome SVG takes the colour.
    check("obj.load('figure', 'dot.svg', 0x0000ff, 3)", [](int, int) { return Pixel{0, 0, 1, 1}; }, 0.01, "svg");
    // The region asks for 10 x 10 from (2, 1), but only 2 x 3 of it lies inside the 4 x 4 frame,
    // so pixel (x, y) is the frame's (x + 2, y + 1).
    check("obj.load('framebuffer', 2, 1, 10, 10)", [](int x, int y) { return framePixel(x + 2, y + 1); }, 0.002,
          "frame_region");
    ASSERT_EQ(picture->width, 2u);
    ASSERT_EQ(picture->height, 3u);
    // The negative start and the trailing true give a picture that starts at the frame's corner
    // and is 3 wide.
    check("obj.load('framebuffer', -5, -5, 3, 3, true)", [](int x, int y) { return framePixel(x, y); }, 0.002,
          "frame_corner");
    ASSERT_EQ(picture->width, 3u);
    check("obj.load('framebuffer', true)", [](int x, int y) { return framePixel(x, y); }, 0.002, "frame_exact");
    // The tempbuffer holds a copy of the frame.
    auto temp = cache.getOrCreate("tempbuffer", 4, 4);
    // copyResource fills the 4 x 4 tempbuffer with the frame's pixels, which the region and whole
    // loads below are compared with.
    Media::Direct3DService::Get().context()->copyResource(*temp->texture, *frame->texture);
    // From (1, 2), the 2 x 5 request is cut to the 2 x 2 left in the buffer, so pixel (x, y) is
    // the frame's (x + 1, y + 2).
    check("obj.load('tempbuffer', 1, 2, 2, 5)", [](int x, int y) { return framePixel(x + 1, y + 2); }, 0.002,
          "temp_region");
    ASSERT_EQ(picture->width, 2u);
    ASSERT_EQ(picture->height, 2u);
    // The loaded region is a buffer separate from the cached tempbuffer.
    EXPECT_NE(picture, cache.find("tempbuffer"));
    check("obj.load('tempbuffer')", [](int x, int y) { return framePixel(x, y); }, 0.002, "temp_whole");
    EXPECT_NE(picture, cache.find("tempbuffer")); // a picture of its own
    // A text in the font's colour: every pixel is red at its own coverage.
    run("setfont('', 20, 0, 0xff0000) obj.load('text', 'Ag')", picture);
    ASSERT_TRUE(picture);
    Pixels text = InputTest::readPicture(*picture);
    InputTest::dumpPicture(text, "obj_load_text");
    // More than 20 pixels must carry coverage, so the text is not blank.
    EXPECT_GT(text.covered(), 20);
    // Premultiplied red: red equals alpha and green and blue stay zero at any coverage.
    for (const Pixel& p : text.data)
        EXPECT_TRUE(near(p, {p[3], 0, 0, p[3]}, 0.002));
}

TEST_F(ObjLoad, EdgeCasesLimitsAndErrors) {
    struct Case {
        const char* code;
        const char* message; // mes() after the load: obj.w,obj.h or the error
        int logs;
    };
    const Case cases[] = {
        {"obj.load('plane', 0, 5)", "0,0", 0},
        {"obj.load('plane', -3, 5)", "0,0", 0},
        {"obj.load('plane', 0/0, 5)", "0,0", 0},
        {"obj.load('plane', 16385, 1)", "plane width or height above 16384", 0},
        {"obj.load('plane', 1, 2^40)", "plane width or height above 16384", 0},
        {"obj.load('plane', 16384, 1)", "16384,1", 0},
        {"obj.load('figure', '円', 0xffffff, 0)", "0,0", 0},
        {"obj.load('figure', '円', 0xffffff, 16385)", "figure size above 16384", 0},
        {"obj.load('figure', 'absent.svg')", "figure not exist", 0},
        {"obj.load('figure', 'six.png')", "not supported figure file", 0},
        {"obj.load('framebuffer', 9, 0, 2, 2)", "8,8", 1}, // logged, unchanged
        {"obj.load('framebuffer', 0, 0, 0, 2)", "8,8", 1},
        {"obj.load('framebuffer', 0, 0, 2)", "4,4", 0}, // fewer than four: all of it
        {"obj.load('tempbuffer')", "tempbuffer not exist", 0},
        {"obj.load('before') obj.load('before')", "0,0", 0},
        {"obj.load('layer', 0)", "0,0", 0},
        {"obj.load('layer', 999)", "0,0", 0},
        {"obj.load('layer', 2^40)", "0,0", 0},
        {"obj.load('layer', 1)", "7,5", 0}, // the script's own object
        {"obj.load('layer', 4)", "0,0", 0}, // hidden
        {"obj.load('text', '')", "8,8", 0},
        {"obj.load('movie', '')", "8,8", 0},
        {"mes(select('#', obj.load('movie', '')))", "08,8", 0},
        {"setfont('', 20000) obj.load('x')", "font size above 16384", 0},
        {"obj.load()", "bad argument #1 to 'load' (string expected, got no value)", 0},
    };
    // A hidden object on layer 3; hiding its layer below makes obj.load('layer', 4) find nothing.
    auto hidden = std::make_shared<Edit::Object>(nullptr, 3, 0, 99);
    hidden->effects = {std::make_shared<SolidInput>()};
    // The script's own object is placed too, so obj.load('layer', 1) gets its 7 x 5 picture.
    scene.insertObject(object, 0);
    scene.insertObject(hidden, 3);
    scene.updateLayers();
    scene.getLayer(3).layer->hide = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        lastImage = solid(2, 9, {1, 0, 0, 1});
        // Cleared for each case so c.logs counts only that case's lines.
        log.lines.clear();
        auto picture = solid(8, 8, {0, 0, 0, 1});
        // pcall keeps a Lua error from ending the run, and gsub strips the leading 'chunk:line: '
        // from the error; a load that succeeds reports obj.w,obj.h instead.
        std::string message =
            run(std::string("local ok, e = pcall(function() ") + c.code +
                    " end) if ok then mes(obj.w .. ',' .. obj.h) else mes((string.gsub(e, '^.-:%d+: ', ''))) end",
                picture);
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(log.ofType("SCRIPT").size(), size_t(c.logs));
    }
    auto lines = log.ofType("SCRIPT");
    // A 4 x 4 tempbuffer, so a region starting at x 4 lies outside it, just as a framebuffer
    // region starting at y 4 lies outside the 4 x 4 frame.
    cache.getOrCreate("tempbuffer", 4, 4);
    auto picture = solid(8, 8, {0, 0, 0, 1});
    run("obj.load('tempbuffer', 4, 0, 1, 1) obj.load('framebuffer', 0, 4, 1, 1)", picture);
    lines = log.ofType("SCRIPT");
    // One line for each refused region, in call order.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "invalid tempbuffer range");
    EXPECT_EQ(lines[1].text, "invalid framebuffer range");
}

TEST_F(ObjLoad, DrawTargetAndSamplerOptions) {
    auto picture = solid(2, 2, {0, 0, 0, 1});
    // With a size: the tempbuffer of that size, cleared.
    auto old = cache.getOrCreate("tempbuffer", 320, 240);
    const float red[4] = {1, 0, 0, 1};
    old->clear(red);
    run("obj.setoption('drawtarget', 'tmp', 320, 240)", picture);
    ASSERT_TRUE(drawTarget);
    // The same size keeps the cached tempbuffer as the target.
    EXPECT_EQ(drawTarget, cache.find("tempbuffer"));
    Pixels cleared = InputTest::readPicture(*drawTarget);
    // Both corners must be transparent black, with no extra tolerance.
    EXPECT_TRUE(near(cleared.at(0, 0), {0, 0, 0, 0}, 0));
    EXPECT_TRUE(near(cleared.at(319, 239), {0, 0, 0, 0}, 0));
    run("obj.setoption('dst', 'tempbuffer', 16, 8)", picture); // another size: a new buffer
    ASSERT_TRUE(drawTarget);
    EXPECT_EQ(drawTarget->width, 16u);
    EXPECT_EQ(drawTarget->height, 8u);
    EXPECT_EQ(drawTarget, cache.find("tempbuffer"));
    // Without a size: the tempbuffer there is, or none.
    run("obj.setoption('drawtarget', 'tempbuffer')", picture);
    EXPECT_EQ(drawTarget, cache.find("tempbuffer"));
    // 'frm' after 'tmp' leaves no draw target buffer.
    run("obj.setoption('drawtarget', 'tmp') obj.setoption('drawtarget', 'frm')", picture);
    EXPECT_FALSE(drawTarget);
    // A cache without a tempbuffer, so 'tmp' without a size finds none.
    Render::ResourceCache empty{1 << 20};
    context.resourceCache = &empty;
    run("obj.setoption('drawtarget', 'tmp')", picture);
    EXPECT_FALSE(drawTarget);
    // Restored so the runs that follow use the fixture's cache again.
    context.resourceCache = &cache;

    Resource::ShaderLists& lists = Resource::ShaderLists::current();
    struct Case {
        const char* code;
        const char* message;
    };
    const Case cases[] = {
        {"obj.setoption('drawtarget', 'tmp', 0, 10)", "tempbuffer width or height out of range (1 to 16384)"},
        {"obj.setoption('drawtarget', 'tmp', 16385, 10)", "tempbuffer width or height out of range (1 to 16384)"},
        {"obj.setoption('drawtarget', 'tmp', 10, 2^40)", "tempbuffer width or height out of range (1 to 16384)"},
        {"obj.setoption('drawtarget', 'tmp', -1, 10)", "tempbuffer width or height out of range (1 to 16384)"},
        {"obj.setoption('drawtarget', 'tmp', 0/0, 10)", "tempbuffer width or height out of range (1 to 16384)"},
        {"obj.setoption('drawtarget', 'object')", "invalid drawtarget type"},
        {"obj.setoption('drawtarget')", "invalid drawtarget type"},
        {"obj.setoption('sampler', 'wrap')", "invalid shader sampler type"},
        {"obj.setoption('sampler', 'clamp')", "ok"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Same pcall pattern as in the edge cases, with 'ok' for a call that raised no error.
        std::string message = run(std::string("local ok, e = pcall(function() ") + c.code +
                                      " end) mes(ok and 'ok' or (string.gsub(e, '^.-:%d+: ', '')))",
                                  picture);
        EXPECT_EQ(message, c.message);
    }
    const struct {
        const char* name;
        size_t entry;
    } samplers[] = {{"clip", 0}, {"clamp", 1}, {"loop", 2}, {"mirror", 3}, {"dot", 5}};
    for (const auto& s : samplers) {
        // Reset before each run so a sampler left by the previous name cannot pass the check.
        context.outputView.sampler = nullptr;
        run(std::string("obj.setoption('sampler', '") + s.name + "')", picture);
        // The comparison is of pointers, so it holds only if createResource hands back the same
        // sampler each time.
        EXPECT_EQ(context.outputView.sampler, lists.samplerStates[s.entry].createResource()) << s.name;
    }
    // An empty name clears the sampler.
    run("obj.setoption('sampler', '')", picture);
    EXPECT_EQ(context.outputView.sampler, nullptr);
    // Set beforehand so a setoption with no name is seen to clear it.
    context.outputView.sampler = lists.samplerStates[1].createResource();
    run("obj.setoption('sampler')", picture);
    EXPECT_EQ(context.outputView.sampler, nullptr);
}

} // namespace
