// The project a user makes, rendered the ways a user renders it: a full-frame 1920x1080 H.264 movie
// in AVI (made here by the ffmpeg command: testsrc2, 30 fps, key frame every 30 frames, 10 s) with "ぼかし"
// 10, a 300-pixel white "円" and a line of text, each object made through the edit commands.
//
// - Export: the whole scene through the AVI writer's job with the engine already up (after a
//   warm-up export), against the ffmpeg command writing the same raw BGR24 AVI with the same silent
//   audio from the same graph (boxblur, overlay of a 300-pixel disc, drawtext), its -benchmark loop
//   time. The middle frame of both files is compared (mean difference and PSNR), so the two did the
//   same work.
// - Playback: frames per second of player-style requests (type 2, read back as the player reads
//   them) of the project at 1920x1080 and of the same project at 960x540 (every object at half
//   zoom).
// - Scrubbing: a preview request of a random frame in a fresh engine (cold) and of another one right
//   after it (warm).
// - Passes: with the pass counters on, the pixels that draws and dispatches wrote for each exported
//   frame, divided by the frame's pixels (full-frame passes per frame), and beside them the pixels the
//   processor's passes wrote (the blur's running sums, the movie frame's conversion before its
//   upload, the read-back's conversion), so the figure shows which side a frame's time goes to.
// KORVEL_BENCH_FRAMES sets the exported frame count (default 300); KORVEL_BENCH_PLAYBACK=1 runs only
// playback at 960x540 and the random frames (quick turns when working on those). KORVEL_BENCH_KEEP=path keeps the
// export; KORVEL_BENCH_REFERENCE=path compares the first 60 frames of this run's export with that file
// (an export kept by an earlier build) and prints how many bytes differ.
// Run with LIBGL_ALWAYS_SOFTWARE=1 EGL_PLATFORM=surfaceless QT_QPA_PLATFORM=offscreen.

#include "bench/ffmpeg_timing.h"
#include "bench/render_engine.h"
#include "core/performance_counter.h"
#include "edit/edit_command.h"
#include "edit/effect_manager.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "edit/update_section.h"
#include "effect/builtin_names.h"
#include "effect/effect_service.h"
#include "effects/filter/bokashi_filter.h"
#include "effects/object/basic_output.h"
#include "effects/object/figure_load.h"
#include "effects/object/text_input.h"
#include "media/image_buffer.h"
#include "media/render_buffer.h"
#include "media/resource_service.h"
#include "media/rows_ahead.h"
#include "platform/gpu/pass_counter.h"
#include "platform/window/message_loop.h"
#include "plugin/avi_file_save.h"
#include "plugin/file_output_renderer.h"
#include "plugin/input_service.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include <time.h>

namespace {

constexpr int Width = 1920, Height = 1080, Rate = 30, Seconds = 10, AudioRate = 48000;
constexpr int BlurRange = 10;
constexpr int Disc = 300, DiscX = 400, DiscY = -200; // from the frame's middle, y down
constexpr int TextSize = 60, TextY = 400;
const wchar_t* const FontName = L"Noto Sans CJK JP";
const char* const Text = "Korvel Zandri2 user composite";

using Clock = std::chrono::steady_clock;
double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }
// The calling thread's processor seconds (the export's writer runs on it).
double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

Effect::VideoOutput* outputOf(Edit::Object& object) {
    return object.effects.size() > 1 ? dynamic_cast<Effect::VideoOutput*>(object.effects[1].get()) : nullptr;
}

// The project, at `scale` of 1920x1080 (every object's zoom and place scaled with it).
struct Engine : Bench::RenderEngine {
    std::unique_ptr<System::Singleton<Resource::ResourceService>> resources;
    std::unique_ptr<Effect::EffectService> registry;
    Plugin::VideoOutputCache videoCache;
    Plugin::AudioOutputCache audioCache;
    int width, height;

    Engine(const std::filesystem::path& movie, double scale)
        : width(int(std::lround(Width * scale))), height(int(std::lround(Height * scale))) {
        gpu->lists.reset(); // the resource service holds the program's lists itself
        resources = std::make_unique<System::Singleton<Resource::ResourceService>>();
        registry = std::make_unique<Effect::EffectService>();
        Edit::EditService& service = edit->get();
        Edit::Scene& scene = service.currentScene();
        scene.width = width;
        scene.height = height;
        scene.rate = Rate;
        scene.scale = 1;
        scene.audioRate = AudioRate;
        const int last = Rate * Seconds - 1;
        auto place = [&](Edit::Object& object, double x, double y) {
            object.end = last;
            if (auto* output = outputOf(object)) {
                output->zoomItem.setValue(100 * scale, 0);
                output->x.setValue(x * scale, 0);
                output->y.setValue(y * scale, 0);
            }
        };
        const auto fileGiven = Edit::EditCommand::fileInitialiser(movie.wstring());
        Edit::EditCommand::createObject(service, Effect::BuiltinName::MovieLoad, 0, 0,
                                        [&](const std::shared_ptr<Edit::Object>& object, Edit::UpdateSection& section) {
                                            fileGiven(object, section);
                                            place(*object, 0, 0);
                                            Edit::EffectManager::setEffectByName(*object, Effect::BuiltinName::BokashiFilter);
                                            auto* blur = dynamic_cast<Effect::BokashiFilter*>(object->effects.back().get());
                                            if (blur)
                                                blur->range.setValue(BlurRange, 0);
                                        });
        Edit::EditCommand::createObject(service, Effect::BuiltinName::FigureLoad, 1, 0,
                                        [&](const std::shared_ptr<Edit::Object>& object, Edit::UpdateSection&) {
                                            auto* figure = dynamic_cast<Effect::FigureLoad*>(object->effects.front().get());
                                            if (figure) {
                                                figure->figure.index = resources->get().figures.find(L"円");
                                                figure->size.setValue(Disc, 0);
                                            }
                                            place(*object, DiscX, DiscY);
                                        });
        Edit::EditCommand::createObject(service, Effect::BuiltinName::TextInput, 2, 0,
                                        [&](const std::shared_ptr<Edit::Object>& object, Edit::UpdateSection&) {
                                            auto* text = dynamic_cast<Effect::TextInput*>(object->effects.front().get());
                                            if (text) {
                                                int32_t key = 0;
                                                if (!text->font.list->find(FontName, key))
                                                    std::fprintf(stderr, "font %ls not found\n", FontName);
                                                text->font.selected = key;
                                                text->size.setValue(TextSize, 0);
                                                text->alignment.selected = 4; // centred on its point
                                                text->text.text = std::wstring(Text, Text + std::strlen(Text));
                                            }
                                            place(*object, 0, TextY);
                                        });
        scene.updateLayers();
    }
    ~Engine() {
        caches->setRenderWorkers(nullptr, nullptr);
        audio.reset();
        video.reset();
        registry.reset();
        resources.reset();
    }

    // The whole scene exported to path; seconds, or negative when the export failed.
    double exportTo(const std::filesystem::path& path) {
        Plugin::AviFileSave settings;
        Plugin::AviFileSaveFile job(path.wstring(), settings, Plugin::OutputScene::current(), videoCache, audioCache,
                                    std::make_shared<Plugin::FileOutputRenderer>(*video, *audio));
        const auto start = Clock::now();
        bool saved = false;
        try {
            saved = job.save();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "export failed: %s\n", e.what());
        }
        return saved ? since(start) : -1.0;
    }

    // Frames first .. first + count - 1 requested as `type`, each read back as `format`; seconds from the
    // first request to the last callback (cpu: the process's processor seconds over the same time).
    double requestFrames(Render::RenderTaskType type, int first, int count, int32_t format, bool straight,
                         double* cpu = nullptr) {
        std::mutex mutex;
        std::condition_variable done;
        int finished = 0;
        std::shared_ptr<Media::ImageBuffer> image;
        const auto start = Clock::now();
        const double cpuStart = Bench::processSeconds();
        for (int n = first; n < first + count; ++n)
            video->requestRenderingFrame(type, n, [&](int, Media::RenderBuffer& buffer, Anchor::AnchorList&) {
                buffer.convertToImageBuffer(image, format, straight);
                std::lock_guard lock(mutex);
                ++finished;
                done.notify_all();
            });
        std::unique_lock lock(mutex);
        if (!done.wait_for(lock, std::chrono::minutes(10), [&] { return finished == count; }))
            return -1.0;
        if (cpu)
            *cpu = Bench::processSeconds() - cpuStart;
        return since(start);
    }
};

// Differences of frames read through the input service: the largest, the count of differing bytes
// and the PSNR over the colour bytes.
struct Difference {
    int largest = -1;
    uint64_t differing = 0, bytes = 0;
    double squared = 0;
    double psnr() const { return squared > 0 ? 10 * std::log10(255.0 * 255.0 * double(bytes) / squared) : 999; }
};

bool compareFrame(Plugin::InputService& service, const std::filesystem::path& a, const std::filesystem::path& b,
                  int frameA, int frameB, Difference& out) {
    auto first = service.openFile(a.wstring(), 1);
    auto second = service.openFile(b.wstring(), 1);
    if (!first || !second)
        return false;
    auto x = first->readVideo(frameA);
    auto y = second->readVideo(frameB);
    if (!x || !y || x->width != y->width || x->height != y->height)
        return false;
    out.largest = std::max(out.largest, 0);
    for (int row = 0; row < x->height; ++row)
        for (int i = 0; i < x->width * 4; ++i)
            if (i % 4 != 3) {
                const int d = std::abs(int(x->row(row)[i]) - int(y->row(row)[i]));
                out.largest = std::max(out.largest, d);
                out.differing += d != 0;
                out.squared += double(d) * d;
                ++out.bytes;
            }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    Platform::attachUiThread();
    const char* count = std::getenv("KORVEL_BENCH_FRAMES");
    const int frames = std::clamp(count ? std::atoi(count) : Rate * Seconds, 1, Rate * Seconds);
    // A folder of this run's own: two runs at once must not share the movie or the exports.
    std::string pattern = (std::filesystem::temp_directory_path() / "korvel_user_composite_bench.XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::fprintf(stderr, "could not make a temporary folder\n");
        return 1;
    }
    const std::filesystem::path folder = pattern;
    const auto movie = folder / "movie.avi";
    const auto disc = folder / "disc.png";
    const auto exported = folder / "export.avi";
    const auto anchor = folder / "ffmpeg.avi";
    const std::string size = std::to_string(Width) + "x" + std::to_string(Height);
    if (std::system(("ffmpeg -nostdin -hide_banner -v error -y -f lavfi -i testsrc2=size=" + size + ":rate=" +
                     std::to_string(Rate) + " -t " + std::to_string(Seconds) +
                     " -c:v libx264 -g 30 -pix_fmt yuv420p '" + movie.string() + "'")
                        .c_str()) != 0) {
        std::fprintf(stderr, "could not make the movie\n");
        std::filesystem::remove_all(folder);
        return 1;
    }
    {
        QImage image(Disc, Disc, QImage::Format_RGBA8888);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::white);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(0, 0, Disc, Disc);
        painter.end();
        image.save(QString::fromStdString(disc.string()));
    }
    const std::string font = Bench::commandOutput("fc-match -f '%{file}' 'Noto Sans CJK JP'");

    double exportSeconds = -1, playback1080 = -1, playback540 = -1, cold = -1, warm = -1;
    double playbackCpu1080 = 0, playbackCpu540 = 0, exportCpu = 0, writerCpu = 0;
    double passes[5] = {}, processorPasses[5] = {};
    const char* playbackOnly = std::getenv("KORVEL_BENCH_PLAYBACK");
    if (!playbackOnly || std::atoi(playbackOnly) == 0) {
        Engine engine(movie, 1.0);
        Edit::Scene& scene = engine.edit->get().currentScene();
        scene.rangeStart = 0;
        scene.rangeEnd = 4;
        engine.exportTo(folder / "warm-up.avi"); // programs, targets and the reader made once
        std::filesystem::remove(folder / "warm-up.avi");
        scene.rangeEnd = frames - 1;
        const Media::RowsAhead::Counts ahead = Media::RowsAhead::counts();
        const double cpuStart = Bench::processSeconds();
        const double writerStart = threadSeconds();
        exportSeconds = engine.exportTo(exported);
        exportCpu = Bench::processSeconds() - cpuStart;
        writerCpu = threadSeconds() - writerStart;
        const Media::RowsAhead::Counts after = Media::RowsAhead::counts();
        std::printf("export: processor steps posted ahead %llu, run ahead %llu, taken %llu, skipped %llu\n",
                    static_cast<unsigned long long>(after.posted - ahead.posted),
                    static_cast<unsigned long long>(after.ranAhead - ahead.ranAhead),
                    static_cast<unsigned long long>(after.taken - ahead.taken),
                    static_cast<unsigned long long>(after.skipped - ahead.skipped));
        playback1080 = engine.requestFrames(Render::RenderTaskType::Playback, 0, 60, 28, false, &playbackCpu1080);

        Plugin::FileOutputRenderer renderer(*engine.video, *engine.audio);
        Platform::Gpu::setPassCounting(true);
        for (int n = 0; n < 5; ++n) {
            const uint64_t before = Platform::Gpu::passPixels();
            const uint64_t processorBefore = Platform::Gpu::processorPassPixels();
            renderer.renderVideoFrame(40 + n, 88, true);
            passes[n] = double(Platform::Gpu::passPixels() - before) / (double(Width) * Height);
            processorPasses[n] = double(Platform::Gpu::processorPassPixels() - processorBefore) / (double(Width) * Height);
        }
        Platform::Gpu::setPassCounting(false);
    }
    {
        Engine engine(movie, 0.5);
        engine.requestFrames(Render::RenderTaskType::Playback, 0, 1, 28, false);
        playback540 = engine.requestFrames(Render::RenderTaskType::Playback, 0, 60, 28, false, &playbackCpu540);
    }
    {
        Engine engine(movie, 1.0);
        cold = engine.requestFrames(Render::RenderTaskType::Preview, 157, 1, 28, false);
        warm = engine.requestFrames(Render::RenderTaskType::Preview, 83, 1, 28, false);
    }
    if (playbackOnly && std::atoi(playbackOnly) != 0) {
        std::printf("playback 960x540: %.2f fps (goal: at least 12), %.1f ms processor time a frame\n", 60 / playback540,
                    playbackCpu540 * 1000 / 60);
        std::printf("random frame: cold %.3f s, warm %.3f s\n", cold, warm);
        std::filesystem::remove_all(folder);
        return playback540 > 0 && cold > 0 && warm > 0 ? 0 : 1;
    }

    char blur[64];
    std::snprintf(blur, sizeof blur, "boxblur=%d:2", BlurRange / 2);
    const std::string graph = "[0:v]" + std::string(blur) + "[b];[b][1:v]overlay=x=" +
                              std::to_string(Width / 2 + DiscX - Disc / 2) + ":y=" +
                              std::to_string(Height / 2 + DiscY - Disc / 2) + ",drawtext=fontfile='" + font +
                              "':text='" + Text + "':fontsize=" + std::to_string(TextSize) +
                              ":fontcolor=white:x=(w-tw)/2:y=" + std::to_string(Height / 2 + TextY) + "-th/2";
    const std::string command = "ffmpeg -nostdin -hide_banner -benchmark -y -i '" + movie.string() + "' -loop 1 -i '" +
                                disc.string() + "' -f lavfi -i anullsrc=r=" + std::to_string(AudioRate) +
                                ":cl=stereo -filter_complex \"" + graph + "\" -frames:v " + std::to_string(frames) +
                                " -shortest -c:v rawvideo -pix_fmt bgr24 -c:a pcm_s16le -f avi '" + anchor.string() + "'";
    std::printf("command: %s\n", command.c_str());
    double ffmpegCpu = -1;
    const double ffmpegSeconds = Bench::ffmpegLoopSeconds(command, &ffmpegCpu);

    Plugin::InputService service;
    Difference middle;
    const bool compared = compareFrame(service, exported, anchor, frames / 2, frames / 2, middle);
    std::printf("export: %d frames in %.3f s = %.2f fps, %.1f ms processor time a frame\n", frames, exportSeconds,
                frames / exportSeconds, exportCpu * 1000 / frames);
    std::printf("export: the writer's thread (its conversion and writes) %.1f ms processor time a frame\n",
                writerCpu * 1000 / frames);
    if (ffmpegSeconds > 0)
        std::printf("ffmpeg: %d frames in %.3f s = %.2f fps, %.1f ms processor time a frame\n", frames, ffmpegSeconds,
                    frames / ffmpegSeconds, ffmpegCpu * 1000 / frames);
    else
        std::printf("ffmpeg: failed\n");
    if (compared)
        std::printf("middle frame against ffmpeg's: largest byte difference %d, PSNR %.1f dB\n", middle.largest,
                    middle.psnr());
    else
        std::printf("middle frame: not compared\n");
    if (exportSeconds > 0 && ffmpegSeconds > 0)
        std::printf("ratio export / ffmpeg: %.2f (goal: at least 1)\n", ffmpegSeconds / exportSeconds);
    std::printf("playback 1920x1080: %.2f fps, %.1f ms processor time a frame\n", 60 / playback1080,
                playbackCpu1080 * 1000 / 60);
    std::printf("playback 960x540: %.2f fps (goal: at least 12), %.1f ms processor time a frame\n", 60 / playback540,
                playbackCpu540 * 1000 / 60);
    std::printf("random frame: cold %.3f s, warm %.3f s\n", cold, warm);
    std::printf("full-frame passes per exported frame: GPU");
    for (double p : passes)
        std::printf(" %.2f", p);
    std::printf(" (goal: at most 6), processor");
    for (double p : processorPasses)
        std::printf(" %.2f", p);
    std::printf("\n");

    int status = exportSeconds > 0 && ffmpegSeconds > 0 && compared ? 0 : 1;
    if (const char* reference = std::getenv("KORVEL_BENCH_REFERENCE")) {
        Difference against;
        bool read = true;
        for (int n = 0; n < std::min(frames, 60) && read; ++n)
            read = compareFrame(service, exported, reference, n, n, against);
        if (read)
            std::printf("first %d frames against %s: %llu of %llu bytes differ, largest %d, PSNR %.1f dB\n",
                        std::min(frames, 60), reference, static_cast<unsigned long long>(against.differing),
                        static_cast<unsigned long long>(against.bytes), against.largest, against.psnr());
        else
            std::printf("reference %s not read\n", reference);
        status |= read ? 0 : 1;
    }
    if (const char* keep = std::getenv("KORVEL_BENCH_KEEP"))
        std::filesystem::copy_file(exported, keep, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove_all(folder);
    return status;
}
