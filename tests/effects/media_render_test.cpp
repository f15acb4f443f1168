// The media inputs end to end through the render workers and the real caches and readers, in a
// 30 fps scene: a movie at half speed, a scene of 60 fps shown inside, a sound file mixed at a set
// volume and balance, a figure drawn once at its place, filter objects acting on the layers above
// them, a model turned by a rotation filter and a numbered image sequence. Media are made by the
// ffmpeg command and Qt.

#include "core/singleton.h"
#include "edit/edit_command.h"
#include "edit/layer.h"
#include "edit/project.h"
#include "effects/object/audio_output.h"
#include "effects/object/basic_output.h"
#include "effects/object/audio_filters.h"
#include "effects/object/basic_transforms.h"
#include "effects/object/figure_load.h"
#include "effects/object/filter_object.h"
#include "effects/filter/bokashi_filter.h"
#include "effects/filter/border_filter.h"
#include "effects/filter/composite_filter.h"
#include "effects/filter/mask_filter.h"
#include "effects/object/image_load.h"
#include "effects/object/media_inputs.h"
#include "media/audio_buffer.h"
#include "media/figure_list.h"
#include "media/transition_list.h"
#include "media/image_service.h"
#include "media/pixel_convert.h"
#include "media/rows_ahead.h"
#include "media/render_buffer.h"
#include "platform/gpu/pass_counter.h"
#include "plugin/input_service.h"
#include "render/cache_service.h"
#include "render/media_item_access.h"
#include "render/render_audio_worker.h"
#include "render/render_video_worker.h"
#include "tests/core/log_capture.h"
#include "tests/edit/edit_fixture.h"
#include "tests/effects/input_gpu.h"
#include "tests/mediafiles/media_fixtures.h"
#include "tests/support/temp_dir.h"

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using InputTest::Pixels;
using Render::RenderTaskType;

// Frames of Width x 16 whose k-th 16-pixel stripe is white when bit k of the frame index is set.
constexpr int Width = 96;
constexpr int Bits = Width / 16;

// sin at 440 Hz times 0.8 on the left, the same at 1 kHz times 0.6 on the right.
double toneLeft(double t) { return 0.8 * std::sin(2 * M_PI * 440 * t); }
double toneRight(double t) { return 0.6 * std::sin(2 * M_PI * 1000 * t); }

class MediaRenderTest : public InputTest::GpuInputTest, public ::Test::EditServices {
protected:
    static void SetUpTestSuite() {
        folder_ = new ::Test::TempDir();
        const std::string pattern = "-vf \"format=gray,geq=lum='255*mod(floor(N/pow(2,floor(X/16))),2)'\" "
                                    "-c:v mjpeg -q:v 2 ";
        for (const int rate : {30, 60})
            ASSERT_TRUE(::Test::runFfmpeg("-f lavfi -i color=c=black:s=" + std::to_string(Width) + "x16:r=" +
                                          std::to_string(rate) + " -frames:v 40 " + pattern +
                                          ::Test::quoted(moviePath(rate))));
        ASSERT_TRUE(::Test::runFfmpeg("-f lavfi -i \"aevalsrc=0.8*sin(2*PI*440*t)|0.6*sin(2*PI*1000*t):s=48000:d=2\" "
                                      "-c:a pcm_s16le " + ::Test::quoted(soundPath())));
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    static std::wstring moviePath(int rate) {
        return (folder_->path() / ("count" + std::to_string(rate) + ".avi")).wstring();
    }
    static std::wstring soundPath() { return (folder_->path() / "tone.wav").wstring(); }

    void SetUp() override {
        GpuInputTest::SetUp();
        caches = std::make_unique<Cache::CacheService>(&input.get(), nullptr);
        video = std::make_unique<Render::RenderVideoWorker>(&edit(), Render::RenderVideoWorker::Config{});
        audio = std::make_unique<Render::RenderAudioWorker>(&edit());
        caches->setRenderWorkers(video.get(), audio.get());
        setUp(scene(), 30, Width, 16);
    }
    void TearDown() override {
        caches->setRenderWorkers(nullptr, nullptr);
        audio.reset();
        video.reset();
        caches.reset();
        GpuInputTest::TearDown();
    }

    static void setUp(Edit::Scene& s, int rate, int width, int height) {
        s.rate = rate;
        s.scale = 1;
        s.audioRate = 48000;
        s.width = width;
        s.height = height;
        s.background = {0, 0, 0.5f, 1};
    }

    static std::shared_ptr<Edit::Object> place(Edit::Scene& s, int layer, int end,
                                               std::vector<std::shared_ptr<Effect::EffectBase>> effects,
                                               int start = 0) {
        auto o = std::make_shared<Edit::Object>(nullptr, layer, start, end);
        o->effects = std::move(effects);
        s.insertObject(o, layer);
        s.updateLayers();
        return o;
    }

    Pixels frame(int n) {
        auto result = std::make_shared<Pixels>();
        video->requestRenderingFrame(RenderTaskType::FileOutput, n,
                                     [result](int, Media::RenderBuffer& buffer, Anchor::AnchorList&) {
                                         const std::vector<float> v = ::Test::readHalfTexture(*buffer.texture);
                                         result->width = uint32_t(buffer.width);
                                         result->height = uint32_t(buffer.height);
                                         for (size_t i = 0; i + 3 < v.size(); i += 4)
                                             result->data.push_back({v[i], v[i + 1], v[i + 2], v[i + 3]});
                                     });
        video->requestWorker().waitTask();
        return *result;
    }

    struct Block {
        std::vector<float> left, right;
    };
    Block block(int n) {
        auto result = std::make_shared<Block>();
        audio->requestRenderingAudio(RenderTaskType::FileOutput, n, [result](int, Media::AudioBuffer& buffer) {
            result->left.assign(buffer.getChannel(0), buffer.getChannel(0) + buffer.samples);
            result->right.assign(buffer.getChannel(1), buffer.getChannel(1) + buffer.samples);
        });
        audio->requestWorker().waitTask();
        return *result;
    }

    // The index a frame shows: the stripes read at their centres (-1 when a stripe is neither black
    // nor white, which no decoding error of the pattern comes near).
    static int shownIndex(const Pixels& p) {
        int index = 0;
        for (int k = 0; k < Bits; ++k) {
            const float v = p.at(uint32_t(k * 16 + 8), 8)[1];
            if (v > 0.8f)
                index |= 1 << k;
            else if (v > 0.2f)
                return -1;
        }
        return index;
    }

    // A figure of the built-in list in a colour, at a size.
    std::shared_ptr<Effect::FigureLoad> figure(const wchar_t* name, uint8_t r, uint8_t g, uint8_t b, double size) {
        if (!figures_) {
            figures_ = std::make_unique<Resource::FigureList>();
            figures_->load(paths_, (figureDir_ / "Figure").wstring());
        }
        auto f = std::make_shared<Effect::FigureLoad>(figures_.get());
        f->figure.index = figures_->find(name);
        f->color.red = r;
        f->color.green = g;
        f->color.blue = b;
        f->size.setValue(size, 0);
        return f;
    }
    static std::shared_ptr<Effect::VideoOutput> at(double x, double y) {
        auto output = std::make_shared<Effect::VideoOutput>();
        output->x.setValue(x, 0);
        output->y.setValue(y, 0);
        return output;
    }

    System::Singleton<Media::ImageService> imaging;
    System::Singleton<Plugin::InputService> input;
    std::unique_ptr<Cache::CacheService> caches;
    std::unique_ptr<Render::RenderVideoWorker> video;
    std::unique_ptr<Render::RenderAudioWorker> audio;
    ::Test::TempDir figureDir_;
    // The list's built-in entries point into paths_, so it is declared first and goes last.
    const std::vector<Resource::PathData> paths_ = Resource::createBuiltinPaths();
    std::unique_ptr<Resource::FigureList> figures_;
    static ::Test::TempDir* folder_;
};

::Test::TempDir* MediaRenderTest::folder_ = nullptr;

// A list's built-in entries point into the outlines it was loaded from: a vector that is gone at the end
// of the loading statement would leave them dangling, so the lists do not take one.
template <typename List>
concept LoadsFromATemporary = requires(List& list) { list.load(Resource::createBuiltinPaths(), std::wstring()); };
template <typename List>
concept LoadsFromANamedVector =
    requires(List& list, const std::vector<Resource::PathData>& paths) { list.load(paths, std::wstring()); };

TEST(PathLists, TakeOnlyOutlinesThatOutliveThem) {
    EXPECT_FALSE(LoadsFromATemporary<Resource::FigureList>);
    EXPECT_FALSE(LoadsFromATemporary<Resource::TransitionList>);
    EXPECT_TRUE(LoadsFromANamedVector<Resource::FigureList>);
    EXPECT_TRUE(LoadsFromANamedVector<Resource::TransitionList>);
}

TEST_F(MediaRenderTest, AMovieAtHalfSpeedShowsSourceFrameHalfTheOuterFrame) {
    auto movie = std::make_shared<Effect::MovieLoad>();
    movie->file.path = moviePath(30);
    movie->speed.setValue(50, 0);
    place(scene(), 0, 59, {movie, std::make_shared<Effect::VideoOutput>()});
    for (int n = 0; n < 24; ++n) {
        const Pixels p = frame(n);
        ASSERT_EQ(p.width, uint32_t(Width));
        InputTest::dumpPicture(p, "movie_half_speed_" + std::to_string(n));
        EXPECT_EQ(shownIndex(p), int(std::lround(n / 2.0))) << n;
    }
}

TEST_F(MediaRenderTest, ASceneOfSixtyFramesASecondShowsEveryOtherInnerFrame) {
    auto inner = edit().project.getOrCreateScene(1);
    setUp(*inner, 60, Width, 16);
    auto movie = std::make_shared<Effect::MovieLoad>();
    movie->file.path = moviePath(60);
    place(*inner, 0, 39, {movie, std::make_shared<Effect::VideoOutput>()});
    inner->lastFrame = 39;

    auto nested = std::make_shared<Effect::SceneLoad>();
    nested->scene.value = 1;
    place(scene(), 0, 19, {nested, std::make_shared<Effect::VideoOutput>()});
    for (int n = 0; n < 16; ++n) {
        const Pixels p = frame(n);
        ASSERT_EQ(p.width, uint32_t(Width));
        InputTest::dumpPicture(p, "scene_in_scene_" + std::to_string(n));
        EXPECT_EQ(shownIndex(p), 2 * n) << n;
    }
}

TEST_F(MediaRenderTest, ASoundAtHalfVolumeAndHalfRightMixesWithGainsAQuarterAndAHalf) {
    auto sound = std::make_shared<Effect::AudioLoad>();
    sound->file.path = soundPath();
    auto output = std::make_shared<Effect::AudioOutput>();
    output->audioItems.volume.setValue(50, 0);
    output->audioItems.pan.setValue(50, 0);
    place(scene(), 0, 59, {sound, output});
    for (const int n : {0, 7, 29}) {
        const Block b = block(n);
        ASSERT_EQ(b.left.size(), 1600u) << n;
        ASSERT_EQ(b.right.size(), 1600u) << n;
        for (size_t i = 0; i < b.left.size(); ++i) {
            const double t = double(n * 1600 + int(i)) / 48000;
            ASSERT_NEAR(b.left[i], 0.25 * toneLeft(t), 0.25 * 2.0 / 32768) << n << " " << i;
            ASSERT_NEAR(b.right[i], 0.5 * toneRight(t), 0.5 * 2.0 / 32768) << n << " " << i;
        }
    }
}

TEST_F(MediaRenderTest, ARedSquareOfSizeHundredIsDrawnOnceAtItsPlace) {
    setUp(scene(), 30, 320, 240);
    std::vector<Resource::PathData> paths = Resource::createBuiltinPaths();
    Resource::FigureList figures;
    ::Test::TempDir dir;
    figures.load(paths, (dir / "Figure").wstring());
    auto square = std::make_shared<Effect::FigureLoad>(&figures);
    square->figure.index = figures.find(L"四角形");
    square->color.red = 255;
    square->color.green = square->color.blue = 0;
    auto output = std::make_shared<Effect::VideoOutput>();
    output->x.setValue(40, 0);
    output->y.setValue(-30, 0);
    output->transparency.setValue(50, 0);
    place(scene(), 0, 9, {square, output});
    const Pixels p = frame(0);
    ASSERT_EQ(p.width, 320u);
    InputTest::dumpPicture(p, "red_square");
    // Left top at (160 + 40 - 50, 120 - 30 - 50); half the red over the blue, once.
    for (uint32_t y = 0; y < p.height; ++y)
        for (uint32_t x = 0; x < p.width; ++x) {
            const bool in = x >= 150 && x < 250 && y >= 40 && y < 140;
            const std::array<float, 4> want = in ? std::array<float, 4>{0.5f, 0, 0.25f, 1}
                                                 : std::array<float, 4>{0, 0, 0.5f, 1};
            const auto& got = p.at(x, y);
            bool same = true;
            for (int c = 0; c < 4; ++c)
                same = same && std::fabs(got[c] - want[c]) < 2e-3f;
            EXPECT_TRUE(same) << x << "," << y << ": " << got[0] << " " << got[1] << " " << got[2] << " " << got[3];
            if (!same)
                return;
        }
}

// Whether a pixel holds the colour within what half floats keep.
bool near(const std::array<float, 4>& got, const std::array<float, 4>& want) {
    for (int c = 0; c < 4; ++c)
        if (std::fabs(got[c] - want[c]) > 2e-3f)
            return false;
    return true;
}

TEST_F(MediaRenderTest, AFilterObjectHalvesTheSoundAboveItAndLeavesTheLayersBelowIt) {
    auto sound = [&](double volume) {
        auto input = std::make_shared<Effect::AudioLoad>();
        input->file.path = soundPath();
        auto output = std::make_shared<Effect::AudioOutput>();
        output->audioItems.volume.setValue(volume, 0);
        return std::vector<std::shared_ptr<Effect::EffectBase>>{input, output};
    };
    place(scene(), 0, 59, sound(100));
    auto halve = std::make_shared<Effect::AudioVolume>();
    halve->volume.setValue(50, 0);
    place(scene(), 1, 59, {std::make_shared<Effect::FilterObject>(), halve});
    place(scene(), 2, 59, sound(50));
    // Half of the first plus half of the third: the tone itself (without the filter 1.5 times it,
    // with the filter over both 0.75 times).
    for (const int n : {0, 13}) {
        const Block b = block(n);
        ASSERT_EQ(b.left.size(), 1600u) << n;
        for (size_t i = 0; i < b.left.size(); ++i) {
            const double t = double(n * 1600 + int(i)) / 48000;
            ASSERT_NEAR(b.left[i], toneLeft(t), 2.0 / 32768) << n << " " << i;
            ASSERT_NEAR(b.right[i], toneRight(t), 2.0 / 32768) << n << " " << i;
        }
    }
}

TEST_F(MediaRenderTest, AFilterObjectMirrorsTheFrameSoFarAndAGrowingFilterLeavesTheBackground) {
    setUp(scene(), 30, 320, 240);
    const std::array<float, 4> background{0, 0, 0.5f, 1}, red{1, 0, 0, 1}, green{0, 1, 0, 1};
    // Frames 0-9: a red square left of the middle, mirrored by the filter object; frames 10-19 the
    // filter object grows the frame instead. A green square below both is drawn after them.
    place(scene(), 0, 19, {figure(L"四角形", 255, 0, 0, 100), at(-100, 0)});
    auto mirror = std::make_shared<Effect::BasicInvert>();
    mirror->flipHorizontal.value = 1;
    place(scene(), 1, 9, {std::make_shared<Effect::FilterObject>(), mirror});
    auto grow = std::make_shared<Effect::BasicExpand>();
    grow->top.setValue(10, 0);
    place(scene(), 1, 19, {std::make_shared<Effect::FilterObject>(), grow}, 10);
    place(scene(), 2, 19, {figure(L"四角形", 0, 255, 0, 40), at(0, 90)});

    const Pixels mirrored = frame(0);
    ASSERT_EQ(mirrored.width, 320u);
    InputTest::dumpPicture(mirrored, "filter_object_mirror");
    // The square covered x 10..109, y 70..169; mirrored it covers x 210..309.
    EXPECT_TRUE(near(mirrored.at(60, 120), background));
    EXPECT_TRUE(near(mirrored.at(211, 71), red));
    EXPECT_TRUE(near(mirrored.at(308, 168), red));
    EXPECT_TRUE(near(mirrored.at(209, 120), background));
    EXPECT_TRUE(near(mirrored.at(160, 210), green));

    ::Test::LogCapture log;
    const Pixels grown = frame(10);
    InputTest::dumpPicture(grown, "filter_object_grown");
    for (uint32_t y = 0; y < 185; ++y)
        for (uint32_t x = 0; x < 320; ++x)
            ASSERT_TRUE(near(grown.at(x, y), background)) << x << "," << y;
    EXPECT_TRUE(near(grown.at(160, 210), green));
    std::vector<std::string> filterWarnings;
    for (const auto& line : log.ofType("WARN"))
        if (line.tag == "Effect::FilterObject::controlVideo")
            filterWarnings.push_back(line.text);
    EXPECT_EQ(filterWarnings, std::vector<std::string>{"different frame buffer size"});
}

TEST_F(MediaRenderTest, AnUnreadableMaskOrPatternIsWarnedOnceEach) {
    setUp(scene(), 30, 320, 240);
    const auto broken = folder_->path() / "broken.png";
    ::Test::writeFile(broken, "not a picture");
    // A square masked by the broken file; another bordered with it as the pattern (filters follow the
    // output in the chain).
    auto mask = std::make_shared<Effect::MaskFilter>();
    mask->shape.setFilePath(broken.wstring().c_str());
    place(scene(), 0, 9, {figure(L"四角形", 255, 0, 0, 60), at(-80, 0), mask});
    auto border = std::make_shared<Effect::BorderFilter>();
    border->size.setValue(4, 0);
    border->blur.setValue(0, 0);
    border->pattern.path = broken.wstring();
    place(scene(), 1, 9, {figure(L"四角形", 0, 255, 0, 40), at(80, 0), border});

    // The render engine's readers behind the items (its service installs them in the program).
    const Effect::MediaItemRenderAccess saved = Effect::mediaItemRenderAccess();
    Render::installMediaItemRenderAccess();
    ::Test::LogCapture log;
    const Pixels p = frame(0);
    Effect::mediaItemRenderAccess() = saved;
    ASSERT_EQ(p.width, 320u);
    InputTest::dumpPicture(p, "unreadable_mask_and_pattern");
    // The masked square is drawn whole, as without the mask; the bordered one keeps its plain border.
    const std::array<float, 4> red{1, 0, 0, 1}, green{0, 1, 0, 1}, background{0, 0, 0.5f, 1};
    EXPECT_TRUE(near(p.at(80, 120), red));
    EXPECT_TRUE(near(p.at(52, 92), red));
    EXPECT_TRUE(near(p.at(107, 147), red));
    EXPECT_TRUE(near(p.at(240, 120), green));
    EXPECT_FALSE(near(p.at(262, 120), background)) << "the border is drawn";
    EXPECT_TRUE(near(p.at(270, 120), background));
    std::vector<std::string> warned;
    for (const auto& line : log.ofType("WARN"))
        if (line.text.find("broken.png") != std::string::npos)
            warned.push_back(line.tag);
    std::sort(warned.begin(), warned.end());
    EXPECT_EQ(warned, (std::vector<std::string>{"Render::getImage", "Render::getMaskImage"}));
}

// A still picture an object shows frame after frame is opened once, whoever reads it: the image
// composite's source, a border's pattern, an image object, and a movie object given a picture (which
// opens it once more for its length). A picture changed on disk shows after the cache is cleared,
// read again as once before.
TEST_F(MediaRenderTest, AStillPictureShownFrameAfterFrameIsOpenedOnceUntilTheCacheIsCleared) {
    setUp(scene(), 30, 320, 240);
    const auto paint = [&](const char* name, QColor colour) {
        QImage picture(16, 16, QImage::Format_RGBA8888);
        picture.fill(colour);
        const auto path = folder_->path() / name;
        EXPECT_TRUE(picture.save(QString::fromStdString(path.string())));
        return path.wstring();
    };
    struct Case {
        const char* file;
        uint32_t x, y; // a pixel that shows the picture
        int opens;     // opens of the file for one read of it
    };
    const Case cases[] = {
        {"composited.png", 60, 70, 1}, {"pattern.png", 184, 70, 1}, {"image.png", 260, 70, 1}, {"movie.png", 60, 180, 2}};
    for (const Case& c : cases)
        paint(c.file, QColor(255, 0, 0));
    const auto pathOf = [&](const char* name) { return (folder_->path() / name).wstring(); };

    auto composite = std::make_shared<Effect::ImageComposite>();
    composite->source.path = pathOf("composited.png");
    place(scene(), 0, 9, {figure(L"四角形", 255, 255, 255, 60), at(-100, -50), composite});
    auto border = std::make_shared<Effect::BorderFilter>();
    border->size.setValue(8, 0);
    border->blur.setValue(0, 0);
    border->pattern.path = pathOf("pattern.png");
    place(scene(), 1, 9, {figure(L"四角形", 255, 255, 255, 40), at(0, -50), border});
    auto image = std::make_shared<Effect::ImageLoad>();
    image->file.path = pathOf("image.png");
    place(scene(), 2, 9, {image, at(100, -50)});
    auto movie = std::make_shared<Effect::MovieLoad>();
    movie->file.path = pathOf("movie.png");
    place(scene(), 3, 9, {movie, at(-100, 60)});

    const Effect::MediaItemRenderAccess saved = Effect::mediaItemRenderAccess();
    Render::installMediaItemRenderAccess();
    const auto showFrames = [&](const std::array<float, 4>& colour, const char* when) {
        ::Test::LogCapture log;
        for (int n = 0; n < 6; ++n) {
            const Pixels p = frame(n);
            ASSERT_EQ(p.width, 320u);
            if (n == 0)
                InputTest::dumpPicture(p, std::string("still_pictures_") + when);
            for (const Case& c : cases)
                EXPECT_TRUE(near(p.at(c.x, c.y), colour)) << c.file << " frame " << n << " " << when;
        }
        for (const Case& c : cases) {
            int opens = 0;
            for (const auto& line : log.ofType("INFO"))
                opens += line.tag == "Plugin::InputService::openFile" && line.text.find(c.file) != std::string::npos;
            EXPECT_EQ(opens, c.opens) << c.file << " " << when;
        }
    };
    showFrames({1, 0, 0, 1}, "first");
    for (const Case& c : cases)
        paint(c.file, QColor(0, 255, 0));
    Edit::EditCommand::clearCache(edit());
    showFrames({0, 1, 0, 1}, "changed");
    Effect::mediaItemRenderAccess() = saved;
}

TEST_F(MediaRenderTest, AModelIsDrawnTurnedByARotationFilter) {
    setUp(scene(), 30, 320, 240);
    // A white bar one unit wide and a fifth high: 100 x 20 pixels at the middle.
    ::Test::writeFile(folder_->path() / "bar.mtl", "newmtl white\nKd 1 1 1\nd 1\n");
    ::Test::writeFile(folder_->path() / "bar.obj", "mtllib bar.mtl\n"
                                                   "v -0.5 0.1 0\nv 0.5 0.1 0\nv 0.5 -0.1 0\nv -0.5 -0.1 0\n"
                                                   "vn 0 0 1\nusemtl white\nf 1//1 2//1 3//1\nf 1//1 3//1 4//1\n");
    auto model = [&] {
        auto m = std::make_shared<Effect::ModelLoad>();
        m->file.path = (folder_->path() / "bar.obj").wstring();
        return m;
    };
    place(scene(), 0, 9, {model(), std::make_shared<Effect::VideoOutput>()});
    auto turn = std::make_shared<Effect::BasicAngle>();
    turn->z.setValue(90, 0);
    place(scene(), 0, 19, {model(), std::make_shared<Effect::VideoOutput>(), turn}, 10);
    const std::array<float, 4> background{0, 0, 0.5f, 1};
    struct Case {
        int frame;
        const char* name;
        bool across; // the bar lies along x
    } cases[] = {{0, "model_plain", true}, {10, "model_turned", false}};
    for (const Case& c : cases) {
        const Pixels p = frame(c.frame);
        ASSERT_EQ(p.width, 320u);
        InputTest::dumpPicture(p, c.name);
        EXPECT_FALSE(near(p.at(160, 120), background)) << c.name;
        EXPECT_EQ(!near(p.at(160 + 45, 120), background), c.across) << c.name;
        EXPECT_EQ(!near(p.at(160, 120 + 45), background), !c.across) << c.name;
        EXPECT_TRUE(near(p.at(160 + 45, 120 + 45), background)) << c.name;
        EXPECT_TRUE(near(p.at(160 - 15, 120 - 15), background)) << c.name;
    }
}

TEST_F(MediaRenderTest, ANumberedSequenceShowsTheFileOfEachFrame) {
    setUp(scene(), 30, 32, 32);
    // seq0000 .. seq0003: files whose red is 50 (k + 1).
    for (int k = 0; k < 4; ++k) {
        QImage picture(32, 32, QImage::Format_RGBA8888);
        picture.fill(QColor(50 * (k + 1), 0, 0, 255));
        char name[32];
        std::snprintf(name, sizeof name, "seq%04d.png", k);
        ASSERT_TRUE(picture.save(QString::fromStdString((folder_->path() / name).string())));
    }
    auto sequence = [&](int number) {
        auto image = std::make_shared<Effect::ImageLoad>();
        image->file.path = (folder_->path() / "seq0000.png").wstring();
        image->sequence.value = 1;
        image->number.setValue(number, 0);
        return image;
    };
    place(scene(), 0, 9, {sequence(0), std::make_shared<Effect::VideoOutput>()});
    place(scene(), 0, 19, {sequence(2), std::make_shared<Effect::VideoOutput>()}, 15);
    // By frame, held at the last file past the end; "表示番号" 2 shows the third file throughout.
    const int shown[][2] = {{0, 0}, {1, 1}, {3, 3}, {5, 3}, {15, 2}, {19, 2}};
    for (const auto& [n, k] : shown) {
        const Pixels p = frame(n);
        ASSERT_EQ(p.width, 32u);
        EXPECT_NEAR(p.at(16, 16)[0], 50 * (k + 1) / 255.0f, 2e-3f) << n;
        EXPECT_NEAR(p.at(16, 16)[3], 1, 1e-3f) << n;
    }
}

TEST_F(MediaRenderTest, AFullFramePictureThroughTheStandardOutputCostsAtMostOneAndAHalfPasses) {
    // A movie frame (decoded to YUV) and an image, each filling the frame through "標準描画", read as
    // the export reads a frame: every pixel the frame's draws and dispatches wrote, over the frame's
    // pixels. The movie's YUV conversion and the read's conversion are counted with the draw.
    QImage picture(Width, 16, QImage::Format_RGBA8888);
    picture.fill(QColor(200, 120, 40, 255));
    const auto still = folder_->path() / "full_frame.png";
    ASSERT_TRUE(picture.save(QString::fromStdString(still.string())));
    auto movie = std::make_shared<Effect::MovieLoad>();
    movie->file.path = moviePath(30);
    auto image = std::make_shared<Effect::ImageLoad>();
    image->file.path = still.wstring();
    const struct {
        const char* name;
        std::shared_ptr<Effect::EffectBase> input;
        int start;
    } cases[] = {{"movie", movie, 0}, {"image", image, 10}};
    for (const auto& c : cases)
        place(scene(), 0, c.start + 9, {c.input, std::make_shared<Effect::VideoOutput>()}, c.start);
    for (const auto& c : cases) {
        auto exported = [&](int n) {
            auto pixels = std::make_shared<uint64_t>(0);
            video->requestRenderingFrame(RenderTaskType::FileOutput, n,
                                         [pixels](int, Media::RenderBuffer& buffer, Anchor::AnchorList&) {
                                             std::shared_ptr<Media::ImageBuffer> out;
                                             buffer.convertToImageBuffer(out, 88, true);
                                             *pixels = out ? uint64_t(out->width) * out->height : 0;
                                         });
            video->requestWorker().waitTask();
            return *pixels;
        };
        exported(c.start); // the device's one-time checks of the conversions run uncounted
        Platform::Gpu::setPassCounting(true);
        const uint64_t before = Platform::Gpu::passPixels();
        const uint64_t pixels = exported(c.start + 3);
        const uint64_t drawn = Platform::Gpu::passPixels() - before;
        Platform::Gpu::setPassCounting(false);
        ASSERT_EQ(pixels, uint64_t(Width) * 16) << c.name;
        const double passes = double(drawn) / double(pixels);
        EXPECT_GE(passes, 1.0) << c.name; // the picture is drawn
        EXPECT_LE(passes, 1.5) << c.name;
    }
}

// The export's next frame made ahead: a movie blurred frame after frame takes the conversion and the
// walks posted for it while its frames go forward, and every frame is the one the engine makes
// without them; a change at the next frame (the blur's range, the colour table, a seek backwards,
// another file, another size) takes nothing posted for it and still gives that frame.
TEST_F(MediaRenderTest, AMovieBlurredFrameAfterFrameTakesTheWorkMadeAheadOnlyForItsOwnInputs) {
    if (!Media::PixelConvert::available())
        GTEST_SKIP() << "no processor conversion on this machine";
    const std::wstring narrow = (folder_->path() / "narrow.avi").wstring();
    ASSERT_TRUE(::Test::runFfmpeg("-f lavfi -i testsrc2=s=64x16:r=30 -frames:v 40 -c:v mjpeg -q:v 2 " +
                                  ::Test::quoted(std::filesystem::path(narrow).string())));
    auto movie = std::make_shared<Effect::MovieLoad>();
    movie->file.path = moviePath(30);
    auto blur = std::make_shared<Effect::BokashiFilter>();
    place(scene(), 0, 39, {movie, std::make_shared<Effect::VideoOutput>(), blur});
    struct Step {
        const char* name;
        int frame;
        std::function<void()> change;
        uint64_t taken; // the conversion's and the walks' results taken
    };
    auto file = [&](const std::wstring& path) {
        return [&movie, path] {
            movie->file.path = path;
            movie->infoGeneration = 0;
        };
    };
    const std::vector<Step> steps = {
        {"the first frame", 0, file(moviePath(30)), 0},
        {"the second (nothing posted at the first)", 1, {}, 0},
        {"forward", 2, {}, 2},
        {"the blur's range changed", 3, [&] { blur->range.setValue(6, 0); }, 1},
        {"forward after the change", 4, {}, 2},
        {"the colour table changed", 5, [&] { movie->yuv.range = 1; }, 0},
        {"forward after that change", 6, {}, 2},
        {"a seek backwards", 3, {}, 0},
        {"forward again (nothing posted at the seek)", 4, {}, 0},
        {"forward after the seek", 5, {}, 2},
        {"another file of the same size", 6, file(moviePath(60)), 0},
        {"its next frame", 7, {}, 0},
        {"forward in it", 8, {}, 2},
        {"another size", 9, file(narrow), 0},
        {"its next frame", 10, {}, 0},
        {"forward in that one", 11, {}, 2},
    };
    auto reset = [&] {
        blur->range.setValue(4, 0);
        movie->yuv.range = 0;
    };
    auto render = [&](const Step& step, std::vector<Pixels>& frames, std::vector<uint64_t>& taken) {
        if (step.change)
            step.change();
        // The next frame is decoded already, as the cache's read-ahead has it while a movie plays.
        for (const int n : {step.frame, step.frame + 1})
            caches->imageCache.getVideoFrame(movie->file.path, 0, n / 30.0);
        const uint64_t before = Media::RowsAhead::counts().taken;
        frames.push_back(frame(step.frame));
        taken.push_back(Media::RowsAhead::counts().taken - before);
    };
    std::vector<Pixels> made, ahead;
    std::vector<uint64_t> takenMade, takenAhead;
    reset();
    Media::RowsAhead::enabled() = false;
    for (const Step& step : steps)
        render(step, made, takenMade);
    Media::RowsAhead::enabled() = true;
    reset();
    for (const Step& step : steps)
        render(step, ahead, takenAhead);
    // The frames differ from each other (the narrow movie's first ones excepted), so a frame made
    // from another frame's work would show.
    for (size_t i = 1; i + 2 < steps.size(); ++i)
        EXPECT_NE(made[i].data, made[i - 1].data) << steps[i].name;
    for (size_t i = 0; i < steps.size(); ++i) {
        const std::string name = std::string(steps[i].name) + ", frame " + std::to_string(steps[i].frame);
        EXPECT_EQ(takenMade[i], 0u) << name;
        EXPECT_EQ(takenAhead[i], steps[i].taken) << name;
        ASSERT_EQ(ahead[i].width, made[i].width) << name;
        ASSERT_EQ(ahead[i].height, made[i].height) << name;
        ASSERT_FALSE(made[i].data.empty()) << name;
        EXPECT_TRUE(std::memcmp(ahead[i].data.data(), made[i].data.data(), made[i].data.size() * sizeof(made[i].data[0])) == 0)
            << name;
    }
}

// The engine, its caches and the reader go while the next frame's work is posted and running: the
// work holds what it reads and writes, and runs or is skipped without them.
TEST_F(MediaRenderTest, TheEngineGoesWithTheNextFramesWorkInFlight) {
    if (!Media::PixelConvert::available())
        GTEST_SKIP() << "no processor conversion on this machine";
    auto movie = std::make_shared<Effect::MovieLoad>();
    movie->file.path = moviePath(30);
    auto blur = std::make_shared<Effect::BokashiFilter>();
    blur->range.setValue(4, 0);
    auto object = place(scene(), 0, 39, {movie, std::make_shared<Effect::VideoOutput>(), blur});
    const uint64_t posted = Media::RowsAhead::counts().posted;
    for (const int n : {0, 1, 2, 3}) {
        for (const int k : {n, n + 1})
            caches->imageCache.getVideoFrame(movie->file.path, 0, k / 30.0);
        frame(n);
    }
    // Frames 2, 3 and 4 were posted: a conversion and the walks each.
    EXPECT_EQ(Media::RowsAhead::counts().posted - posted, 6u);
    caches->setRenderWorkers(nullptr, nullptr);
    audio.reset();
    video.reset();
    caches.reset();
    Media::RowsAhead::waitIdle();
    // The steps the inputs still keep went to the end; then they go with the scene's objects.
    const Media::RowsAhead::Counts after = Media::RowsAhead::counts();
    EXPECT_EQ(after.posted - posted, 6u);
    scene().removeObject(*object);
    object.reset();
    movie.reset();
    blur.reset();
    caches = std::make_unique<Cache::CacheService>(&input.get(), nullptr);
    video = std::make_unique<Render::RenderVideoWorker>(&edit(), Render::RenderVideoWorker::Config{});
    audio = std::make_unique<Render::RenderAudioWorker>(&edit());
    caches->setRenderWorkers(video.get(), audio.get());
}

} // namespace
