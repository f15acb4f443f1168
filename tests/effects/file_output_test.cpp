// A scene exported through the output service on the real render engine: 64x48, 24 frames at
// 30000/1001, 48 kHz, a square moving on a linear movement over a coloured background and a sine
// sound made by the ffmpeg command. The file is read back by ffprobe, the ffmpeg command and the
// input service and compared with frames and audio rendered directly; a numbered PNG series of the
// same scene, exported under the window framework's main window, holds the same frames.

#include "core/event_service.h"
#include "core/text.h"
#include "edit/layer.h"
#include "edit/project.h"
#include "effect/movement.h"
#include "effects/object/audio_output.h"
#include "effects/object/basic_output.h"
#include "effects/object/figure_load.h"
#include "effects/object/media_inputs.h"
#include "media/audio_buffer.h"
#include "media/figure_list.h"
#include "media/render_buffer.h"
#include "platform/window/file_dialog.h"
#include "platform/window/message_loop.h"
#include "plugin/avi_file_save.h"
#include "plugin/input_service.h"
#include "plugin/output_service.h"
#include "render/cache_service.h"
#include "plugin/file_output_renderer.h"
#include "render/render_audio_worker.h"
#include "render/render_video_worker.h"
#include "window/window_mouse.h"
#include "window/window_service.h"
#include "tests/edit/edit_fixture.h"
#include "tests/effects/input_gpu.h"
#include "tests/mediafiles/media_fixtures.h"
#include "tests/support/riff_tree.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <regex>
#include <thread>

namespace {

using InputTest::Pixels;
using Render::RenderTaskType;

constexpr int Width = 64;
constexpr int Height = 48;
constexpr int Frames = 24;

std::string run(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (size_t n = std::fread(buffer, 1, sizeof(buffer), pipe))
            out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

// The real renderer at the pace of a slow scene: each frame takes at least the delay.
class PacedRenderer : public Plugin::OutputRenderer {
public:
    PacedRenderer(std::shared_ptr<Plugin::OutputRenderer> inner, std::chrono::milliseconds delay)
        : inner_(std::move(inner)), delay_(delay) {}
    std::shared_ptr<Media::ImageBuffer> renderVideoFrame(int frame, int32_t format, bool flag) override {
        std::this_thread::sleep_for(delay_);
        return inner_->renderVideoFrame(frame, format, flag);
    }
    std::shared_ptr<Media::RawAudioBuffer> renderAudioBlock(int frame, int32_t formatTag) override {
        return inner_->renderAudioBlock(frame, formatTag);
    }
    void waitIdle() override { inner_->waitIdle(); }

private:
    std::shared_ptr<Plugin::OutputRenderer> inner_;
    std::chrono::milliseconds delay_;
};

class FileOutputTest : public InputTest::GpuInputTest, public ::Test::EditServices {
protected:
    static void SetUpTestSuite() {
        folder_ = new ::Test::TempDir();
        ASSERT_TRUE(::Test::runFfmpeg("-f lavfi -i \"aevalsrc=0.5*sin(2*PI*440*t)|0.4*sin(2*PI*660*t):s=48000:d=2\" "
                                      "-c:a pcm_s16le " + ::Test::quoted(folder_->path() / "tone.wav")));
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }

    void SetUp() override {
        GpuInputTest::SetUp();
        ::Test::ensureUiThread();
        Platform::restartMessageQueue();
        mainWindow = Platform::createWindow(
            [](Platform::WindowHandle, uint32_t message, Platform::WPARAM w, Platform::LPARAM l) -> Platform::LRESULT {
                Event::dispatchEventCommand(message, w, l);
                return 0;
            });
        Platform::setMainWindow(mainWindow);
        caches = std::make_unique<Cache::CacheService>(&input.get(), nullptr);
        video = std::make_unique<Render::RenderVideoWorker>(&edit(), Render::RenderVideoWorker::Config{});
        audio = std::make_unique<Render::RenderAudioWorker>(&edit());
        caches->setRenderWorkers(video.get(), audio.get());
        output = std::make_unique<Plugin::OutputService>();
        output->setRenderer(std::make_shared<Plugin::FileOutputRenderer>(*video, *audio));
        buildScene();
    }
    void TearDown() override {
        Platform::setFileDialogHook(nullptr);
        output.reset();
        caches->setRenderWorkers(nullptr, nullptr);
        audio.reset();
        video.reset();
        caches.reset();
        Platform::setMainWindow(0);
        Platform::destroyWindow(mainWindow);
        GpuInputTest::TearDown();
    }

    void buildScene() {
        Edit::Scene& s = scene();
        s.rate = 30000;
        s.scale = 1001;
        s.audioRate = 48000;
        s.width = Width;
        s.height = Height;
        s.background = {0.2f, 0.4f, 0.6f, 1};
        figures.load(paths, (figureDir / "Figure").wstring());
        auto square = std::make_shared<Effect::FigureLoad>(&figures);
        square->figure.index = figures.find(L"四角形");
        square->size.setValue(10, 0);
        square->color.red = 255;
        square->color.green = 200;
        square->color.blue = 0;
        auto placement = std::make_shared<Effect::VideoOutput>();
        placement->x.setMovement(Effect::findBuiltInMovement(L"直線移動"));
        placement->x.resizeValues(2);
        placement->x.setValue(-16, 0);
        placement->x.setValue(16, 1);
        place(0, {square, placement});
        auto sound = std::make_shared<Effect::AudioLoad>();
        sound->file.path = (folder_->path() / "tone.wav").wstring();
        place(1, {sound, std::make_shared<Effect::AudioOutput>()});
        ASSERT_EQ(s.lastFrame, Frames - 1);
    }
    void place(int layer, std::vector<std::shared_ptr<Effect::EffectBase>> effects) {
        auto o = std::make_shared<Edit::Object>(nullptr, layer, 0, Frames - 1);
        o->effects = std::move(effects);
        scene().insertObject(o, layer);
        scene().updateLayers();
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
    std::vector<float> block(int n) { // interleaved left, right
        auto result = std::make_shared<std::vector<float>>();
        audio->requestRenderingAudio(RenderTaskType::FileOutput, n, [result](int, Media::AudioBuffer& buffer) {
            for (int i = 0; i < buffer.samples; ++i) {
                result->push_back(buffer.getChannel(0)[i]);
                result->push_back(buffer.getChannel(1)[i]);
            }
        });
        audio->requestWorker().waitTask();
        return *result;
    }

    // rgb24 rows of frame k as the ffmpeg command decoded them equal the frame rendered directly.
    void expectRendered(const uint8_t* decoded, int k) {
        const Pixels direct = frame(k);
        ASSERT_EQ(direct.width, uint32_t(Width)) << k;
        ASSERT_EQ(direct.height, uint32_t(Height)) << k;
        for (uint32_t y = 0; y < uint32_t(Height); ++y)
            for (uint32_t x = 0; x < uint32_t(Width); ++x) {
                const auto& want = direct.at(x, y);
                const uint8_t* got = &decoded[(size_t(y) * Width + x) * 3];
                for (int c = 0; c < 3; ++c)
                    ASSERT_NEAR(got[c], want[size_t(c)] * 255.0f, 1.01f)
                        << "frame " << k << " at " << x << "," << y << " channel " << c;
            }
    }
    // The input service reads frame k as the same pixels.
    void expectReadByInputService(Plugin::InputFile& file, const uint8_t* decoded, int k) {
        auto image = file.readVideo(k);
        ASSERT_TRUE(image) << k;
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x) {
                const uint8_t* p = image->row(y) + x * 4;
                const uint8_t* q = &decoded[(size_t(y) * Width + x) * 3];
                ASSERT_TRUE(p[2] == q[0] && p[1] == q[1] && p[0] == q[2]) << "frame " << k << " at " << x << "," << y;
            }
    }
    // A 16-bit "01wb" chunk holds frame k's mix as the render engine makes it.
    void expectMix(const std::string& bytes, const ::Test::AviChunk& chunk, int k) {
        const std::vector<float> mix = block(k);
        ASSERT_EQ(mix.size() * 2, size_t(chunk.size)) << k;
        for (size_t i = 0; i < mix.size(); ++i) {
            int16_t s;
            std::memcpy(&s, bytes.data() + chunk.data + 2 * i, 2);
            ASSERT_NEAR(s, mix[i] * 32767.0f, 1.5f) << k << " " << i;
        }
    }

    // Exports with writer index to path; the progress counts seen while it ran.
    std::vector<int> exportTo(int index, const std::filesystem::path& path) {
        Platform::setFileDialogHook([path](const Platform::FileDialogOptions&, std::wstring& chosen) {
            chosen = path.wstring();
            return true;
        });
        output->outputFile(index);
        std::vector<int> progress;
        EXPECT_TRUE(::Test::pumpUntil(
            [&] {
                if (output->currentJob)
                    progress.push_back(output->currentJob->progressFrame);
                return !output->isOutputting();
            },
            120000));
        return progress;
    }

    ::Test::TempDir dir;
    ::Test::TempDir figureDir;
    // The list's built-in entries point into paths, so it is declared first and goes last.
    const std::vector<Resource::PathData> paths = Resource::createBuiltinPaths();
    Resource::FigureList figures;
    Platform::WindowHandle mainWindow = 0;
    System::Singleton<Plugin::InputService> input;
    std::unique_ptr<Cache::CacheService> caches;
    std::unique_ptr<Render::RenderVideoWorker> video;
    std::unique_ptr<Render::RenderAudioWorker> audio;
    std::unique_ptr<Plugin::OutputService> output;
    static ::Test::TempDir* folder_;
};

::Test::TempDir* FileOutputTest::folder_ = nullptr;

// The export's frame images are filled again once their holders let go: a frame still held (by the
// writer or the look-ahead cache) is never written over, and a later frame reuses a dropped one's
// storage with the same bytes a new image gets.
TEST_F(FileOutputTest, AFrameImageIsFilledAgainOnlyOnceItsHoldersLetGo) {
    Plugin::FileOutputRenderer renderer(*video, *audio);
    auto bytesOf = [](const Media::ImageBuffer& image) {
        return std::vector<uint8_t>(image.data.data(), image.data.data() + image.data.size);
    };
    auto first = renderer.renderVideoFrame(3, 88, true);
    ASSERT_TRUE(first);
    const std::vector<uint8_t> firstBytes = bytesOf(*first);
    auto second = renderer.renderVideoFrame(9, 88, true);
    ASSERT_TRUE(second);
    EXPECT_NE(second->data.data(), first->data.data());
    EXPECT_EQ(bytesOf(*first), firstBytes);
    const std::vector<uint8_t> secondBytes = bytesOf(*second);
    EXPECT_NE(secondBytes, firstBytes); // the square moved: a mix-up would show
    const uint8_t* storage = first->data.data();
    first.reset();
    auto third = renderer.renderVideoFrame(9, 88, true);
    ASSERT_TRUE(third);
    EXPECT_EQ(third->data.data(), storage);
    EXPECT_EQ(bytesOf(*third), secondBytes);
    EXPECT_EQ(renderer.imagesMade(), 2u);
}

TEST_F(FileOutputTest, AnAviExportHoldsTheRenderedFramesAndTheMixedSound) {
    const auto path = dir / "clip.avi";
    ::Test::LogRecorder log;
    const std::vector<int> progress = exportTo(0, path);
    ASSERT_TRUE(std::filesystem::exists(path));
    bool complete = false;
    for (const auto& line : log.lines())
        complete = complete || line.text == "export file complete";
    EXPECT_TRUE(complete);
    ASSERT_FALSE(progress.empty());
    for (size_t i = 1; i < progress.size(); ++i)
        EXPECT_LE(progress[i - 1], progress[i]);

    // What ffprobe reads.
    const std::string probe = run("ffprobe -v error -count_frames -show_entries "
                                  "stream=codec_name,width,height,pix_fmt,nb_read_frames,sample_rate,channels "
                                  "-of default=nw=1 " + ::Test::quoted(path));
    for (const char* line : {"codec_name=rawvideo", "width=64", "height=48", "pix_fmt=bgr24", "nb_read_frames=24",
                             "codec_name=pcm_s16le", "sample_rate=48000", "channels=2"})
        EXPECT_NE(probe.find(line), std::string::npos) << line << " in\n" << probe;

    // Frame 12 as the ffmpeg command decodes it equals the frame rendered directly; the square stands
    // where the movement puts it.
    const auto raw = dir / "frame12.rgb";
    ASSERT_TRUE(::Test::runFfmpeg("-i " + ::Test::quoted(path) + " -vf \"select=eq(n\\,12)\" -frames:v 1 -f rawvideo "
                                  "-pix_fmt rgb24 " + ::Test::quoted(raw)));
    const std::vector<uint8_t> decoded = ::Test::readBytes(raw);
    ASSERT_EQ(decoded.size(), size_t(Width * Height * 3));
    InputTest::dumpPicture(frame(12), "file_output_12");
    expectRendered(decoded.data(), 12);
    double sumX = 0;
    int covered = 0;
    for (uint32_t y = 0; y < uint32_t(Height); ++y)
        for (uint32_t x = 0; x < uint32_t(Width); ++x)
            if (decoded[(size_t(y) * Width + x) * 3] > 200) { // the square's red
                sumX += x + 0.5;
                ++covered;
            }
    ASSERT_GT(covered, 0);
    const double expectedX = Width / 2.0 + (-16 + 32 * 12.0 / (Frames - 1));
    EXPECT_NEAR(sumX / covered, expectedX, 1.5);

    // The input service reads the same frame.
    auto file = input.get().openFile(path.wstring(), 1);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->frameCount, Frames);
    expectReadByInputService(*file, decoded.data(), 12);

    // The audio chunks hold each frame's samples, equal to the render engine's mix.
    const std::string bytes = ::Test::readFile(path);
    const std::vector<::Test::AviPiece> pieces = ::Test::expectAviPieces(bytes);
    ASSERT_EQ(pieces.size(), 1u);
    const std::vector<::Test::AviChunk>& sound = pieces[0].audio;
    ASSERT_EQ(sound.size(), size_t(Frames));
    for (int k = 0; k < Frames; ++k) {
        const int64_t first = std::llround(48000.0 * k * 1001 / 30000);
        const int64_t next = std::llround(48000.0 * (k + 1) * 1001 / 30000);
        ASSERT_EQ(sound[size_t(k)].size, uint32_t((next - first) * 4)) << k;
    }
    EXPECT_EQ(sound[0].size / 4, 1602u);
    EXPECT_EQ(sound[1].size / 4, 1601u);
    for (int k : {0, 5, 23})
        expectMix(bytes, sound[size_t(k)], k);
    EXPECT_GT(std::fabs(block(5)[0]) + std::fabs(block(5)[100]), 0.0f); // the sound is there
}

TEST_F(FileOutputTest, AnExportPastALoweredPieceLimitIsOpenDmlAndReadsBackWhole) {
    // About ten frames a piece: the 24 frames cross the limit twice.
    dynamic_cast<Plugin::AviFileSave&>(*output->plugins[0]).pieceLimit = 150000;
    const auto path = dir / "pieces.avi";
    exportTo(0, path);
    const std::string bytes = ::Test::readFile(path);
    const std::vector<::Test::AviPiece> pieces = ::Test::expectAviPieces(bytes);
    ASSERT_EQ(pieces.size(), 3u);
    std::vector<int> firstFrames;
    int frames = 0;
    int64_t samples = 0;
    std::string sound; // the audio chunks' bytes in file order
    for (const ::Test::AviPiece& piece : pieces) {
        EXPECT_FALSE(piece.video.empty());
        ASSERT_EQ(piece.audio.size(), piece.video.size());
        firstFrames.push_back(frames);
        frames += int(piece.video.size());
        samples += piece.samples;
        for (const ::Test::AviChunk& chunk : piece.audio)
            sound.append(bytes, chunk.data, chunk.size);
    }
    EXPECT_EQ(frames, Frames);
    EXPECT_EQ(samples, std::llround(48000.0 * Frames * 1001 / 30000));
    // Each piece begins with the mix of its own first frame: audio did not drift at the change.
    for (size_t p = 0; p < pieces.size(); ++p)
        expectMix(bytes, pieces[p].audio[0], firstFrames[p]);

    const std::string probe = run("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                  "stream=nb_read_frames -of default=nw=1 " + ::Test::quoted(path));
    EXPECT_NE(probe.find("nb_read_frames=24"), std::string::npos) << probe;

    // Every frame the ffmpeg command decodes equals the render, and the input service reads the same.
    const auto raw = dir / "pieces.rgb";
    ASSERT_TRUE(::Test::runFfmpeg("-i " + ::Test::quoted(path) + " -f rawvideo -pix_fmt rgb24 " + ::Test::quoted(raw)));
    const std::vector<uint8_t> decoded = ::Test::readBytes(raw);
    const size_t frameSize = size_t(Width * Height * 3);
    ASSERT_EQ(decoded.size(), Frames * frameSize);
    auto file = input.get().openFile(path.wstring(), 1);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->frameCount, Frames);
    for (int k = 0; k < Frames; ++k) {
        expectRendered(decoded.data() + k * frameSize, k);
        expectReadByInputService(*file, decoded.data() + k * frameSize, k);
    }

    // The ffmpeg command reads the whole sound across the pieces.
    const auto pcm = dir / "pieces.pcm";
    ASSERT_TRUE(::Test::runFfmpeg("-i " + ::Test::quoted(path) + " -map 0:a -f s16le " + ::Test::quoted(pcm)));
    EXPECT_TRUE(::Test::readFile(pcm) == sound) << "the decoded sound differs from the chunks";
}

TEST_F(FileOutputTest, APngSequenceHoldsTheAviFramesWhileTheFooterCountsUp) {
    const auto avi = dir / "clip.avi";
    exportTo(0, avi);
    const auto aviFrames = dir / "avi.rgb";
    ASSERT_TRUE(::Test::runFfmpeg("-i " + ::Test::quoted(avi) + " -f rawvideo -pix_fmt rgb24 " + ::Test::quoted(aviFrames)));

    // The sequence is exported with the main window of the window framework, whose footer shows the
    // progress; the frames come at a pace that lets its 500 ms timer tick a few times.
    System::Singleton<Window::WindowMouseService> mouse;
    System::Singleton<Window::WindowService> windows;
    output->setRenderer(std::make_shared<PacedRenderer>(output->renderer(), std::chrono::milliseconds(80)));
    Platform::setFileDialogHook([&](const Platform::FileDialogOptions&, std::wstring& chosen) {
        chosen = (dir / "clip.png").wstring();
        return true;
    });
    output->outputFile(3);
    std::vector<std::wstring> footers;
    ASSERT_TRUE(::Test::pumpUntil(
        [&] {
            const std::wstring& text = windows.get().footer.statusText;
            if (!text.empty() && (footers.empty() || footers.back() != text))
                footers.push_back(text);
            return !output->isOutputting();
        },
        120000));
    EXPECT_TRUE(windows.get().footer.statusText.empty());

    // The total is known from the first text on.
    const std::wregex shape(LR"(ファイル出力中 (\d+\.\d\d)% \((\d+)/24\))");
    std::vector<int> counts;
    for (const std::wstring& text : footers) {
        std::wsmatch m;
        ASSERT_TRUE(std::regex_match(text, m, shape)) << System::toUtf8(text);
        const int done = std::stoi(m[2].str());
        wchar_t percent[32];
        std::swprintf(percent, 32, L"%3.2f", double(float(done) / 24.0f * 100));
        EXPECT_EQ(m[1].str(), percent) << System::toUtf8(text);
        counts.push_back(done);
    }

    ASSERT_GE(counts.size(), 2u);
    EXPECT_EQ(counts.front(), 0); // the text shown as the export starts
    for (size_t i = 1; i < counts.size(); ++i)
        EXPECT_LT(counts[i - 1], counts[i]);
    EXPECT_GT(counts.back(), 0);
    EXPECT_LT(counts.back(), 24);

    // clip00.png .. clip23.png hold the AVI's frames (the background is opaque).
    for (int i = 0; i < Frames; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "clip%02d.png", i);
        ASSERT_TRUE(std::filesystem::exists(dir / name)) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "clip24.png"));
    const auto pngFrames = dir / "png.rgb";
    ASSERT_TRUE(::Test::runFfmpeg("-i " + ::Test::quoted(dir / "clip%02d.png") + " -f rawvideo -pix_fmt rgb24 " +
                                  ::Test::quoted(pngFrames)));
    const std::vector<uint8_t> fromAvi = ::Test::readBytes(aviFrames);
    const std::vector<uint8_t> fromPng = ::Test::readBytes(pngFrames);
    ASSERT_EQ(fromAvi.size(), size_t(Frames * Width * Height * 3));
    ASSERT_EQ(fromPng.size(), fromAvi.size());
    for (size_t i = 0; i < fromAvi.size(); ++i)
        ASSERT_EQ(fromPng[i], fromAvi[i]) << "frame " << i / (Width * Height * 3) << " byte " << i % (Width * Height * 3);
}

} // namespace
