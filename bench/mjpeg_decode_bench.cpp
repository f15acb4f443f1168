// Decode throughput of a 1920x1080 MJPEG AVI in frames per second:
//   Decompressor     the media layer's video decompressor, frames read from the file beforehand and
//                    decoded one by one into YUY2 rows (the first output the AVI reader asks for);
//   FfmpegCommand    the ffmpeg command decoding the same file to raw YUY2 frames (-f rawvideo to
//                    /dev/null), single-threaded like the decompressor; the time is the one ffmpeg
//                    reports for its decoding loop (-benchmark, "rtime"), so its start-up and the
//                    probing of the file are left out;
//   FfmpegThreaded   the same with ffmpeg's default threading.
// The clip is made by the ffmpeg command at start. At the end the run prints the decompressor's rate
// divided by each ffmpeg rate, all measured in this run.

#include "media/decompressor.h"
#include "media/riff_file.h"

#include "bench/ffmpeg_timing.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kFrames = 60;

std::filesystem::path clipPath;
std::vector<std::vector<uint8_t>> frames;
std::vector<uint8_t> videoFormat;
uint32_t handler = 0;
double decompressorFps = 0.0;
double ffmpegFps = 0.0;
double ffmpegThreadedFps = 0.0;

constexpr uint32_t code(const char (&c)[5]) { return Media::RiffFile::makeCode(c[0], c[1], c[2], c[3]); }

bool makeClip() {
    clipPath = std::filesystem::temp_directory_path() / "korvel-mjpeg-bench.avi";
    std::string command = "ffmpeg -nostdin -hide_banner -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=30 -frames:v " +
                          std::to_string(kFrames) + " -c:v mjpeg -q:v 3 '" + clipPath.string() + "'";
    return std::system(command.c_str()) == 0;
}

// Reads the video format, the handler and every "00dc" frame, as the AVI reader finds them.
bool readClip() {
    Media::RiffFile file;
    file.open(clipPath.wstring().c_str(), 0);
    Media::RiffFile::Chunk body, hdrl, strl, chunk, movi;
    if (!file.getRiffChunk(code("AVI "), body) || !file.findChunk(code("hdrl"), body, hdrl) ||
        !file.findChunk(code("strl"), hdrl, strl) || !file.findChunk(code("strh"), strl, chunk))
        return false;
    file.seek(chunk.start + 4);
    file.readBlock(&handler, 4);
    strl.position = strl.start;
    if (!file.findChunk(code("strf"), strl, chunk))
        return false;
    videoFormat.resize(chunk.size);
    file.seek(chunk.start);
    file.readBlock(videoFormat.data(), static_cast<int>(chunk.size));
    if (!file.findChunk(code("movi"), body, movi))
        return false;
    while (file.findChunk(code("00dc"), movi, chunk)) {
        frames.emplace_back(chunk.size);
        file.seek(chunk.start);
        file.readBlock(frames.back().data(), static_cast<int>(chunk.size));
    }
    return frames.size() == kFrames;
}

void Decompressor(benchmark::State& state) {
    Media::VideoDecompressor decoder;
    decoder.sourceFormat.allocMemory(static_cast<uint32_t>(videoFormat.size()));
    std::memcpy(decoder.sourceFormat.data, videoFormat.data(), videoFormat.size());
    if (!decoder.openCodec(handler) || !decoder.begin(Platform::FourCCYuy2, 16)) {
        state.SkipWithError("no decoder for the clip");
        return;
    }
    int64_t decoded = 0;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (const auto& frame : frames) {
            if (!decoder.decode(frame.data(), static_cast<uint32_t>(frame.size()), false)) {
                state.SkipWithError("decode failed");
                return;
            }
            benchmark::DoNotOptimize(decoder.output.data);
        }
        decoded += kFrames;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    decompressorFps = double(decoded) / seconds;
    state.counters["fps"] = benchmark::Counter(double(decoded), benchmark::Counter::kIsRate);
}

void runFfmpeg(benchmark::State& state, const char* threads, double& fps) {
    std::string command = "ffmpeg -nostdin -hide_banner -v info -benchmark -y " + std::string(threads) + "-i '" +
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
    fps = double(decoded) / seconds;
    state.counters["fps"] = benchmark::Counter(double(decoded), benchmark::Counter::kIsRate);
}

void FfmpegCommand(benchmark::State& state) { runFfmpeg(state, "-threads 1 -filter_threads 1 ", ffmpegFps); }
void FfmpegThreaded(benchmark::State& state) { runFfmpeg(state, "", ffmpegThreadedFps); }

} // namespace

BENCHMARK(Decompressor)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(FfmpegCommand)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);
BENCHMARK(FfmpegThreaded)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

int main(int argc, char** argv) {
    if (!makeClip() || !readClip()) {
        std::fprintf(stderr, "could not make or read the 1920x1080 MJPEG clip\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove(clipPath);
    if (decompressorFps > 0 && ffmpegFps > 0)
        std::printf("decompressor %.1f fps, ffmpeg -threads 1 %.1f fps: ratio %.2f\n", decompressorFps, ffmpegFps,
                    decompressorFps / ffmpegFps);
    if (decompressorFps > 0 && ffmpegThreadedFps > 0)
        std::printf("decompressor %.1f fps, ffmpeg threaded %.1f fps: ratio %.2f\n", decompressorFps,
                    ffmpegThreadedFps, decompressorFps / ffmpegThreadedFps);
    return 0;
}
