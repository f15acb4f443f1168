// A 1920x1080 scene of one still image (a generated PNG, drawn by "画像ファイル" through the standard
// output) exported to an uncompressed AVI through the AVI writer's job on the render engine: the
// frames rendered, read back, converted to bottom-up BGR24 rows and written with their silent
// 48 kHz audio, as the export road runs them. The anchor, measured in the same run, is the ffmpeg
// command writing as many raw BGR24 frames of the same image to AVI with the same PCM audio (its
// -benchmark loop time, so its start-up is left out). The middle frame of both files is read back
// through the input service and compared, so a broken export cannot look fast. Prints frames per
// second of both and their ratio (export / ffmpeg).
// Run with LIBGL_ALWAYS_SOFTWARE=1 EGL_PLATFORM=surfaceless QT_QPA_PLATFORM=offscreen.
// KORVEL_BENCH_FRAMES sets the frame count (default 120).

#include "bench/ffmpeg_timing.h"
#include "bench/render_engine.h"
#include "bench/temp_folder.h"
#include "core/performance_counter.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "effects/object/basic_output.h"
#include "effects/object/image_load.h"
#include "media/image_buffer.h"
#include "platform/window/message_loop.h"
#include "plugin/avi_file_save.h"
#include "plugin/input_service.h"
#include "plugin/file_output_renderer.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

constexpr int Width = 1920, Height = 1080, Rate = 30, AudioRate = 48000;

struct Engine : Bench::RenderEngine {
    Plugin::VideoOutputCache videoCache;
    Plugin::AudioOutputCache audioCache;

    Engine(const std::filesystem::path& still, int frames) {
        Edit::Scene& scene = edit->get().currentScene();
        scene.width = Width;
        scene.height = Height;
        scene.rate = Rate;
        scene.scale = 1;
        scene.audioRate = AudioRate;
        auto object = std::make_shared<Edit::Object>(nullptr, 0, 0, frames - 1);
        auto image = std::make_shared<Effect::ImageLoad>();
        image->file.path = still.wstring();
        object->effects = {image, std::make_shared<Effect::VideoOutput>()};
        scene.insertObject(object, 0);
        scene.updateLayers();
    }

    // The whole scene exported to path; seconds, or negative when the export failed.
    double exportTo(const std::filesystem::path& path) {
        Plugin::AviFileSave settings;
        Plugin::AviFileSaveFile job(path.wstring(), settings, Plugin::OutputScene::current(), videoCache, audioCache,
                                    std::make_shared<Plugin::FileOutputRenderer>(*video, *audio));
        System::PerformanceCounter counter;
        counter.start();
        bool saved = false;
        try {
            saved = job.save();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "export failed: %s\n", e.what());
        }
        counter.stop();
        return saved ? counter.getElapsedMilliseconds() / 1000.0 : -1.0;
    }
};

// The same frames rendered and read back as the export asks for them (format 88, straight alpha),
// nothing converted or written: what the export adds is the rest. Seconds.
double renderOnly(Engine& engine, int frames) {
    Plugin::FileOutputRenderer renderer(*engine.video, *engine.audio);
    System::PerformanceCounter counter;
    counter.start();
    for (int n = 0; n < frames; ++n)
        if (!renderer.renderVideoFrame(n, 88, true))
            return -1.0;
    counter.stop();
    return counter.getElapsedMilliseconds() / 1000.0;
}

// The largest difference of one byte between frame n of the two files, read through the input
// service; negative when either cannot be read.
int largestDifference(Plugin::InputService& service, const std::filesystem::path& a, const std::filesystem::path& b,
                      int n, int frames) {
    auto first = service.openFile(a.wstring(), 1);
    auto second = service.openFile(b.wstring(), 1);
    if (!first || !second || first->frameCount != frames || second->frameCount != frames)
        return -1;
    auto x = first->readVideo(n);
    auto y = second->readVideo(n);
    if (!x || !y || x->width != Width || y->width != Width || x->height != Height || y->height != Height)
        return -1;
    int largest = 0;
    for (int row = 0; row < Height; ++row)
        for (int i = 0; i < Width * 4; ++i)
            if (i % 4 != 3)
                largest = std::max(largest, std::abs(int(x->row(row)[i]) - int(y->row(row)[i])));
    return largest;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    Platform::attachUiThread();
    const char* count = std::getenv("KORVEL_BENCH_FRAMES");
    const int frames = count ? std::max(1, std::atoi(count)) : 120;
    const Bench::TempFolder temp("korvel_avi_export_bench");
    const std::filesystem::path& folder = temp.path();
    const auto still = folder / "still.png";
    const auto exported = folder / "export.avi";
    const auto anchor = folder / "ffmpeg.avi";
    const std::string size = std::to_string(Width) + "x" + std::to_string(Height);
    if (std::system(("ffmpeg -nostdin -hide_banner -v error -y -f lavfi -i testsrc2=size=" + size +
                     ":rate=1 -frames:v 1 '" + still.string() + "'")
                        .c_str()) != 0) {
        std::fprintf(stderr, "could not make the still image\n");
        return 1;
    }

    double exportSeconds = -1, renderSeconds = -1;
    {
        Engine engine(still, frames);
        engine.exportTo(folder / "warm-up.avi"); // programs, targets and the decoded image made once
        std::filesystem::remove(folder / "warm-up.avi");
        exportSeconds = engine.exportTo(exported);
        renderSeconds = renderOnly(engine, frames);
    }

    const std::string command = "ffmpeg -nostdin -hide_banner -benchmark -y -loop 1 -framerate " + std::to_string(Rate) +
                                " -i '" + still.string() + "' -f lavfi -i anullsrc=r=" + std::to_string(AudioRate) +
                                ":cl=stereo -frames:v " + std::to_string(frames) + " -shortest -c:v rawvideo " +
                                "-pix_fmt bgr24 -c:a pcm_s16le -f avi '" + anchor.string() + "'";
    std::printf("command: %s\n", command.c_str());
    const double ffmpegSeconds = Bench::ffmpegLoopSeconds(command);

    Plugin::InputService service;
    const int difference = largestDifference(service, exported, anchor, frames / 2, frames);
    std::printf("export: %d frames in %.3f s = %.2f fps, %.1f MB\n", frames, exportSeconds, frames / exportSeconds,
                exportSeconds > 0 ? double(std::filesystem::file_size(exported)) / 1e6 : 0.0);
    std::printf("of which render and read-back alone: %.3f s = %.2f fps\n", renderSeconds, frames / renderSeconds);
    if (ffmpegSeconds > 0)
        std::printf("ffmpeg: %d frames in %.3f s = %.2f fps\n", frames, ffmpegSeconds, frames / ffmpegSeconds);
    else
        std::printf("ffmpeg: failed\n");
    std::printf("middle frame: largest byte difference %d\n", difference);
    if (exportSeconds > 0 && ffmpegSeconds > 0)
        std::printf("ratio export / ffmpeg: %.2f\n", ffmpegSeconds / exportSeconds);
    return exportSeconds > 0 && ffmpegSeconds > 0 && difference >= 0 && difference <= 2 ? 0 : 1;
}
