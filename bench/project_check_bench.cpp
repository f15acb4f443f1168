// Whether a file is a project, told for a text of 1 MiB and one of 256 MiB (plain lines, no project),
// against reading the 64 KiB head alone, in the same run: the check costs the same whatever the size.
// And a project of a small head followed by 64 MiB of one key repeated, loaded, against reading its
// bytes alone: the repeats cost about their reading. Ends with the three ratios.

#include "core/log.h"
#include "core/text.h"
#include "edit/project.h"
#include "temp_folder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Files {
    Files() : folder("korvel-project-check-bench") {
        System::Log::sink = [](const System::Log::Type&, const char*, const char*) {};
        small = write("small.txt", "", 1 << 20, "a plain line of notes, no project\n");
        large = write("large.txt", "", size_t(256) << 20, "a plain line of notes, no project\n");
        repeats = write("repeats.kvp2", "[project]\nversion=2002500\ndisplay.scene=0\n", size_t(64) << 20,
                        "display.scene=1\n");
    }
    // A file of head and then line repeated until it holds size bytes or more.
    std::wstring write(const char* name, const std::string& head, size_t size, const std::string& line) {
        const auto path = folder.path() / name;
        std::string block;
        while (block.size() < (1 << 20))
            block += line;
        std::ofstream out(path, std::ios::binary);
        out << head;
        for (size_t written = head.size(); written < size; written += block.size())
            out << block;
        return System::toWide(path.string());
    }
    Bench::TempFolder folder;
    std::wstring small, large, repeats;
};

Files& files() {
    static Files instance;
    return instance;
}

// Seconds per iteration of each benchmark, kept for the ratios printed at the end.
double checkSmall = 0, checkLarge = 0, readHead = 0, loadRepeats = 0, readRepeats = 0;

template <class Body>
void timed(benchmark::State& state, double& perIteration, Body body) {
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        body();
    perIteration = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                   static_cast<double>(state.iterations());
}

void check(benchmark::State& state, const std::wstring& path, double& perIteration) {
    timed(state, perIteration, [&] {
        if (Edit::Project::checkProjectFile(path) != Edit::Project::FileKind::NotProject) {
            std::fprintf(stderr, "a text was taken for a project\n");
            std::exit(1);
        }
    });
}

// Reads count bytes of the file from its start (all of it for SIZE_MAX); returns how many it read.
size_t readBytes(const std::wstring& path, size_t count, std::vector<char>& buffer) {
    const int fd = ::open(System::toUtf8(path).c_str(), O_RDONLY | O_CLOEXEC);
    size_t total = 0;
    while (fd >= 0 && total < count) {
        const ssize_t n = ::read(fd, buffer.data(), std::min(buffer.size(), count - total));
        if (n <= 0)
            break;
        total += static_cast<size_t>(n);
    }
    if (fd >= 0)
        ::close(fd);
    return total;
}

void CheckSmallText(benchmark::State& state) { check(state, files().small, checkSmall); }
void CheckLargeText(benchmark::State& state) { check(state, files().large, checkLarge); }

void ReadHeadAlone(benchmark::State& state) {
    std::vector<char> buffer(Edit::Project::ProjectHeadBytes + 1);
    timed(state, readHead, [&] { benchmark::DoNotOptimize(readBytes(files().large, buffer.size(), buffer)); });
}

void LoadRepeatedKeys(benchmark::State& state) {
    timed(state, loadRepeats, [&] {
        Edit::Project project;
        if (!project.loadProjectFile(files().repeats) || project.currentSceneId != 0) {
            std::fprintf(stderr, "the project of repeated keys did not load as its first values\n");
            std::exit(1);
        }
    });
}

void ReadRepeatedKeys(benchmark::State& state) {
    std::vector<char> buffer(1 << 16);
    timed(state, readRepeats, [&] { benchmark::DoNotOptimize(readBytes(files().repeats, SIZE_MAX, buffer)); });
}

} // namespace

BENCHMARK(CheckSmallText)->Unit(benchmark::kMicrosecond);
BENCHMARK(CheckLargeText)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReadHeadAlone)->Unit(benchmark::kMicrosecond);
BENCHMARK(LoadRepeatedKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadRepeatedKeys)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    files();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (checkSmall > 0 && checkLarge > 0 && readHead > 0)
        std::printf("project check of 256 MiB / of 1 MiB: %.2f; of 256 MiB / reading its 64 KiB head: %.2f\n",
                    checkLarge / checkSmall, checkLarge / readHead);
    if (loadRepeats > 0 && readRepeats > 0)
        std::printf("loading 64 MiB of one key repeated / reading its bytes: %.2f\n", loadRepeats / readRepeats);
    return 0;
}
