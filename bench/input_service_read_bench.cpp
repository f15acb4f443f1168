// Every frame of a 1920x1080 MJPEG AVI read through the input service, in frames per second:
//   InputService     getInputFile and readVideo of each frame in order: the AVI reader's index, the
//                    shared read buffer, the decompressor to YUY2 and the copy into a new image, as the
//                    render caches read a movie;
//   FfmpegCommand    the ffmpeg command decoding the same file to raw YUY2 frames (-f rawvideo to
//                    /dev/null), single-threaded like the reader; the time is the one ffmpeg reports
//                    for its decoding loop (-benchmark, "rtime"), so its start-up is left out.
// The clip is made by the ffmpeg command at start. At the end the run prints the input service's rate
// divided by the command's, both measured in this run.

#include "media/image_buffer.h"
#include "plugin/input_service.h"

#include "bench/ffmpeg_timing.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

constexpr int kFrames = 60;

std::filesystem::path clipPath;
double serviceFps = 0.0;
double ffmpegFps = 0.0;

bool makeClip() {
    clipPath = std::filesystem::temp_directory_path() / "korvel-input-service-bench.avi";
    std::string command = "ffmpeg -nostdin -hide_banner -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=30 "
                          "-frames:v " + std::to_string(kFrames) + " -c:v mjpeg -q:v 3 '" + clipPath.string() + "'";
    return std::system(command.c_str()) == 0;
}

void InputService(benchmark::State& state) {
    Plugin::InputService service;
    std::wstring name = clipPath.wstring();
    int64_t read = 0;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int frame = 0; frame < kFrames; ++frame) {
            auto file = service.getInputFile(name, 1);
            if (!file) {
                state.SkipWithError("the input service did not open the clip");
                return;
            }
            auto image = file->readVideo(frame);
            benchmark::DoNotOptimize(image->data.data());
        }
        read += kFrames;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    serviceFps = double(read) / seconds;
    state.counters["fps"] = benchmark::Counter(double(read), benchmark::Counter::kIsRate);
}

void FfmpegCommand(benchmark::State& state) {
    std::string command = "ffmpeg -nostdin -hide_banner -v info -benchmark -y -threads 1 -filter_threads 1 -i '" +
                          clipPath.string() + "' -f rawvideo -pix_fmt yuyv422 /dev/null";
    int64_t decoded = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        double elapsed = Bench::ffmpegLoopSeconds(command);
        if (elapsed <= 0.0) {
            state.SkipWithError("ffmpeg failed or reported no time");
            return;
        }
        state.SetIterationTime(elapsed);
        seconds += elapsed;
        decoded += kFrames;
    }
    ffmpegFps = double(decoded) / seconds;
    state.counters["fps"] = benchmark::Counter(double(decoded), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(InputService)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(FfmpegCommand)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

int main(int argc, char** argv) {
    if (!makeClip()) {
        std::fprintf(stderr, "could not make the 1920x1080 MJPEG clip\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove(clipPath);
    if (serviceFps > 0 && ffmpegFps > 0)
        std::printf("input service %.1f fps, ffmpeg -threads 1 %.1f fps: ratio %.2f\n", serviceFps, ffmpegFps,
                    serviceFps / ffmpegFps);
    return 0;
}
