// Opening an AVI without an index, whose "movi" list the reader walks chunk by chunk, in chunks per
// second:
//   ScanSmallChunks   2,000,000 empty chunks and one stored frame (16 MB): the cost of each header;
//   ScanLargeFrames   2,000 stored 640x480 frames (1.8 GB, the frames holes of a sparse file): the
//                     cost of a walk that must not read the frames;
//   ReadWholeFile     the small-chunk file's bytes read in 64 KiB blocks, for the same run's disk speed.
// The files are written at start into the temporary folder and removed at the end.

#include "plugin/avi_file_reader.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::filesystem::path smallChunks;
std::filesystem::path largeFrames;
constexpr int64_t kSmallChunks = 2000000;
constexpr int64_t kLargeFrames = 2000;
constexpr uint32_t kFrameBytes = 640 * 480 * 3;

void put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(char(v >> (8 * i)));
}

std::string chunkHeader(const char* code, uint32_t size) {
    std::string h(code, 4);
    put32(h, size);
    return h;
}

// RIFF "AVI " with one stored video stream of width x height and a "movi" list of size bytes.
std::string head(int32_t width, int32_t height, uint32_t frames, uint32_t moviSize) {
    std::string strh = "vids";
    for (uint32_t v : {0u, 0u, 0u, 0u, 1u, 30u, 0u, frames, 0u, 0u, 0u, 0u, 0u})
        put32(strh, v);
    std::string strf;
    for (uint32_t v : {40u, uint32_t(width), uint32_t(height)})
        put32(strf, v);
    strf += std::string("\x01\x00\x18\x00", 4) + std::string(24, '\0');
    std::string strl = "strl" + chunkHeader("strh", 56) + strh + chunkHeader("strf", 40) + strf;
    std::string hdrl = "hdrl" + chunkHeader("avih", 56) + std::string(56, '\0') + chunkHeader("LIST", uint32_t(strl.size())) + strl;
    std::string body = "AVI " + chunkHeader("LIST", uint32_t(hdrl.size())) + hdrl;
    uint64_t total = body.size() + 12 + moviSize;
    return chunkHeader("RIFF", uint32_t(total)) + body + chunkHeader("LIST", moviSize + 4) + "movi";
}

bool makeFiles() {
    auto folder = std::filesystem::temp_directory_path();
    smallChunks = folder / "korvel-avi-scan-small.avi";
    largeFrames = folder / "korvel-avi-scan-large.avi";
    {
        std::ofstream out(smallChunks, std::ios::binary | std::ios::trunc);
        std::string frame = chunkHeader("00db", 24) + std::string(24, '\0');
        out << head(4, 2, 1, uint32_t(kSmallChunks * 8 + frame.size())) << frame;
        std::string junk;
        for (int i = 0; i < 8192; ++i)
            junk += chunkHeader("JUNK", 0);
        for (int64_t i = 0; i < kSmallChunks / 8192; ++i)
            out << junk;
        for (int64_t i = 0; i < kSmallChunks % 8192; ++i)
            out << chunkHeader("JUNK", 0);
        if (!out)
            return false;
    }
    {
        std::ofstream out(largeFrames, std::ios::binary | std::ios::trunc);
        uint64_t step = 8 + kFrameBytes;
        out << head(640, 480, kLargeFrames, uint32_t(kLargeFrames * step));
        for (int64_t i = 0; i < kLargeFrames; ++i) {
            out << chunkHeader("00db", kFrameBytes);
            out.seekp(kFrameBytes, std::ios::cur); // the frames stay holes of the sparse file
        }
        out << std::string(1, '\0');
        if (!out)
            return false;
    }
    return true;
}

void open(benchmark::State& state, const std::filesystem::path& path, int64_t chunks) {
    for (auto _ : state) {
        Plugin::AviFileInput file;
        if (!file.open(path.wstring())) {
            state.SkipWithError("the reader did not open the file");
            return;
        }
        benchmark::DoNotOptimize(file.videoIndex.data());
    }
    state.counters["chunks/s"] = benchmark::Counter(double(chunks), benchmark::Counter::kIsIterationInvariantRate);
}

void ScanSmallChunks(benchmark::State& state) { open(state, smallChunks, kSmallChunks + 1); }
void ScanLargeFrames(benchmark::State& state) { open(state, largeFrames, kLargeFrames); }

void ReadWholeFile(benchmark::State& state) {
    std::vector<char> block(64 * 1024);
    for (auto _ : state) {
        std::FILE* file = std::fopen(smallChunks.c_str(), "rb");
        while (std::fread(block.data(), 1, block.size(), file) == block.size())
            benchmark::DoNotOptimize(block.data());
        std::fclose(file);
    }
    state.counters["chunks/s"] = benchmark::Counter(double(kSmallChunks), benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

BENCHMARK(ScanSmallChunks)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(ScanLargeFrames)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(ReadWholeFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv) {
    if (!makeFiles()) {
        std::fprintf(stderr, "could not write the AVI files\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove(smallChunks);
    std::filesystem::remove(largeFrames);
    return 0;
}
