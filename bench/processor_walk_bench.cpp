// The export's processor steps on a 1920 x 1080 frame, without the GPU: the movie frame's YUY2 rows
// converted to half-float RGBA (media/pixel_convert.h, BT.709 limited range as the export's movie
// takes it), and "ぼかし" 10's two running-sum walks over those rows as the user composite runs them
// (media/box_sum_rows.h: the growing variant, boxes of 5 and 5 on each axis, 256-pixel walks, rounded
// toward zero): across the rows into the grown 1940 x 1080 middle, then down its columns into the
// 1940 x 1100 result, and both one after the other. Each on one thread (/1) and split over the row
// helpers and the calling thread (/helpers), against memcpy of the frame's half-float bytes (16.6
// MB) in the same run.
//
// The frame is testsrc2's first picture as the ffmpeg command gives it in YUY2 (a gradient where the
// command is missing). Counters: ns_px, wall nanoseconds per frame pixel (1920 x 1080); vs_memcpy,
// the wall time over memcpy's. After the table, the same two figures per row, and the calling
// thread's processor time per pixel (on one thread, what the walk costs apart from lost turns).
//
// Run with taskset -c 2-7 on this machine, like the other benches.

#include "bench/ffmpeg_timing.h"
#include "media/box_sum_rows.h"
#include "media/image_buffer.h"
#include "media/pixel_convert.h"
#include "media/row_workers.h"
#include "media/yuv_format.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr double kPixels = double(kWidth) * kHeight;
constexpr int32_t kFirst = 5, kSecond = 5; // "ぼかし" 10: r - r/2 and r/2
constexpr int32_t kSegment = 256;           // BokashiFilter::SumSegment

// Rows as the driver's staging textures lay them out: 32-byte multiples.
uint32_t pitchOf(uint32_t width) { return (width * 8 + 31) / 32 * 32; }

// The growing variant's axis, as the blur gives it to the walk.
Media::BoxSumRows::Axis axisOf(int32_t side) {
    Media::BoxSumRows::Axis a;
    a.variant = 0;
    a.first = kFirst;
    a.second = kSecond;
    a.size = side;
    a.between = side + 2 * kFirst;
    a.length = a.between + 2 * kSecond;
    a.segment = std::max(kSegment, std::min(8 * (kFirst + kSecond), a.length));
    a.divide = static_cast<float>(1.0 / (static_cast<double>(2 * kFirst + 1) * (2 * kSecond + 1)));
    return a;
}

struct Frame {
    std::shared_ptr<Media::ImageBuffer> yuy2;
    Media::YUVformat::ConstantBlock block{};
    Media::BoxSumRows::Axis across = axisOf(kWidth), down = axisOf(kHeight);
    uint32_t rowsPitch = pitchOf(kWidth), middlePitch = pitchOf(uint32_t(axisOf(kWidth).length));
    std::vector<uint8_t> rows, middle, out, copy;

    Frame() {
        Media::YUVformat::InitializeColorTable({{"0", "BT.601,0,1,0,1.402,1,-0.344136,-0.714136,1,1.772,0"},
                                                {"1", "BT.709,720,1,0,1.5748,1,-0.187324,-0.468124,1,1.8556,0"}},
                                               {{"0", "BT.601,0,0.299,0.587,0.114,-0.168736,-0.331264,0.5,0.5,-0.418688,-0.081312"}});
        block = Media::YUVformat::chooseEntry(Media::YUVformat::yuv2rgb(), 0, kHeight).limited;
        yuy2 = Media::ImageBuffer::create(107, kWidth, kHeight);
        const size_t rowBytes = size_t(kWidth) * 2;
        std::vector<uint8_t> picture(rowBytes * kHeight);
        bool read = false;
        if (FILE* pipe = popen("ffmpeg -v error -f lavfi -i testsrc2=size=1920x1080:rate=30 -frames:v 1 "
                               "-pix_fmt yuyv422 -f rawvideo - 2>/dev/null",
                               "r")) {
            read = std::fread(picture.data(), 1, picture.size(), pipe) == picture.size();
            pclose(pipe);
        }
        if (!read) {
            std::fprintf(stderr, "ffmpeg gave no testsrc2 picture: a gradient stands in\n");
            for (size_t i = 0; i < picture.size(); ++i)
                picture[i] = static_cast<uint8_t>(i * 7 / 3);
        }
        for (int y = 0; y < kHeight; ++y)
            std::memcpy(yuy2->row(y), picture.data() + rowBytes * y, rowBytes);
        rows.assign(size_t(rowsPitch) * kHeight, 0);
        middle.assign(size_t(middlePitch) * kHeight, 0);
        out.assign(size_t(middlePitch) * uint32_t(down.length), 0);
        copy.assign(rows.size(), 0);
        convert(1);
    }
    bool convert(unsigned threads) {
        return Media::PixelConvert::yuy2ToHalf(*yuy2, kWidth, kHeight, block.transform, block.offset,
                                               Media::PixelConvert::Sum::Forward, rows.data(), rowsPitch, threads);
    }
    bool walkAcross(unsigned threads) {
        return Media::BoxSumRows::walk(across, false, rows.data(), rowsPitch, kHeight, middle.data(), middlePitch,
                                       Media::BoxSumRows::Rounding::TowardZero, threads);
    }
    bool walkDown(unsigned threads) {
        return Media::BoxSumRows::walk(down, true, middle.data(), middlePitch, uint32_t(across.length), out.data(),
                                       middlePitch, Media::BoxSumRows::Rounding::TowardZero, threads);
    }
};

Frame& frame() {
    static Frame f;
    return f;
}

unsigned threadsOf(const benchmark::State& state) {
    return state.range(0) == 0 ? 1 : Media::RowWorkers::shared().helpers() + 1;
}

void report(benchmark::State& state) { state.counters["ns_px"] = benchmark::Counter(kPixels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert); }

void Memcpy(benchmark::State& state) {
    Frame& f = frame();
    for (auto _ : state) {
        std::memcpy(f.copy.data(), f.rows.data(), f.rows.size());
        benchmark::ClobberMemory();
    }
    report(state);
}

void Yuy2ToHalf(benchmark::State& state) {
    Frame& f = frame();
    const unsigned threads = threadsOf(state);
    for (auto _ : state)
        if (!f.convert(threads))
            state.SkipWithError("no AVX2/F16C");
    report(state);
}

void WalkAcross(benchmark::State& state) {
    Frame& f = frame();
    const unsigned threads = threadsOf(state);
    for (auto _ : state)
        f.walkAcross(threads);
    report(state);
}

void WalkDown(benchmark::State& state) {
    Frame& f = frame();
    f.walkAcross(threadsOf(state));
    const unsigned threads = threadsOf(state);
    for (auto _ : state)
        f.walkDown(threads);
    report(state);
}

void WalkBoth(benchmark::State& state) {
    Frame& f = frame();
    const unsigned threads = threadsOf(state);
    for (auto _ : state) {
        f.walkAcross(threads);
        f.walkDown(threads);
    }
    report(state);
}

void threadArgs(benchmark::internal::Benchmark* b) {
    b->ArgName("helpers")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(Memcpy)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Yuy2ToHalf)->Apply(threadArgs);
BENCHMARK(WalkAcross)->Apply(threadArgs);
BENCHMARK(WalkDown)->Apply(threadArgs);
BENCHMARK(WalkBoth)->Apply(threadArgs);

// The console's table, then each row's nanoseconds per pixel and its time over memcpy's.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Color : OO_None) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                names_.push_back(run.benchmark_name());
                wall_[run.benchmark_name()] = run.GetAdjustedRealTime();
                cpu_[run.benchmark_name()] = run.GetAdjustedCPUTime();
            }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto anchor = wall_.find("Memcpy/real_time");
        for (const std::string& name : names_) {
            const double ms = wall_[name];
            std::printf("%-34s %7.3f ns/pixel (calling thread's processor time %7.3f)", name.c_str(), ms * 1e6 / kPixels,
                        cpu_[name] * 1e6 / kPixels);
            if (anchor != wall_.end() && anchor->second > 0)
                std::printf("  %6.2fx memcpy", ms / anchor->second);
            std::printf("\n");
        }
    }

private:
    std::vector<std::string> names_;
    std::map<std::string, double> wall_, cpu_;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
