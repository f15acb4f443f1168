// Load and save of a project of 10,000 objects (100 layers of 100 objects, each an input with its
// output and a filter, three section points), as objects per second; against reading and writing the
// same bytes alone and against parsing them as ini text alone, in the same run. Also one object of
// 200,000 section points listed descending, against the same points listed ascending; and an ini file
// whose 50,000 keys each stand twice (a warning per repeat), against 100,000 different keys. Before
// those, a project of 100,000 objects is loaded once in a process of its own, which reports its peak
// resident memory ("Large"; left out by a --benchmark_filter that does not name it). Ends with the
// ratio of the ini parse's processor time to the load's, and of the load's ini side alone (the file
// indexed and its sections read as the loader asks for them) to the parse, both from the three taken
// in turns in one benchmark (LoadParseInTurns).

#include "core/ini_file.h"
#include "core/log.h"
#include "core/text.h"
#include "edit/effect_manager.h"
#include "edit/object.h"
#include "edit/object_section.h"
#include "edit/project.h"
#include "edit/scene.h"
#include "effect/builtin_names.h"
#include "effect/effect_base.h"
#include "effect/effect_block.h"
#include "effect/effect_item.h"
#include "effect/effect_item_number.h"
#include "effect/effect_service.h"
#include "effect/movement.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace Effect;

constexpr int Layers = 100;
constexpr int PerLayer = 100;
constexpr int Objects = Layers * PerLayer;

inline constexpr wchar_t InputName[] = L"計測入力";
inline constexpr wchar_t FilterName[] = L"計測フィルタ";

template <const wchar_t* Name, uint8_t Kind, uint8_t Media>
struct Valued : EffectBase {
    Valued() : EffectBase(Name, Kind, Media) { value.setMovement(findBuiltInMovement(L"直線移動")); }
    EffectItemNumber value{items, L"値", 0, -10000, 10000, 0.1};
    EffectItemNumber other{items, L"別の値", 100, 0, 1000, 0.01};
    EffectItemInteger size{items, L"サイズ", 10, 0, 100};
    EffectItemText text{items, L"テキスト", L"見出し"};
    std::shared_ptr<EffectBase> create() override { return makeEffect<Valued>(); }
};

// The effects the projects are made of, and a silent log.
EffectService& registry() {
    static std::unique_ptr<EffectService> instance = [] {
        System::Log::sink = [](const System::Log::Type&, const char*, const char*) {};
        auto made = std::make_unique<EffectService>();
        made->registerEffect<Valued<InputName, KindInput, MediaVideo>>();
        made->registerEffect<Valued<FilterName, KindFilter, MediaVideo>>();
        return made;
    }();
    return *instance;
}

// A file of this process's own in the temporary folder: bench processes of other builds run beside
// this one, and one's file removed or rewritten under another's reads changed its figures.
std::filesystem::path ownTempFile(const std::string& name) {
    return std::filesystem::temp_directory_path() / (std::to_string(::getpid()) + "-" + name);
}

// A project of layers x PerLayer objects saved to path.
void saveProject(int layers, const std::wstring& path) {
    Edit::Project project;
    auto scene = project.getOrCreateScene(0);
    for (int layer = 0; layer < layers; ++layer)
        for (int i = 0; i < PerLayer; ++i) {
            auto object = scene->createEmptyObject(&registry(), layer, i * 100, i * 100 + 89);
            Edit::EffectManager::setEffectByName(*object, InputName);
            Edit::EffectManager::setEffectByName(*object, FilterName);
            for (int frame : {i * 100 + 30, i * 100 + 60})
                Edit::ObjectSection::addSection(*object, frame, nullptr);
        }
    scene->updateLayers();
    project.saveProjectFile(path);
}

struct Fixture {
    Fixture() {
        registry();
        path = ownTempFile("korvel-project-bench.kvp2");
        wpath = System::toWide(path.string());
        saveProject(Layers, wpath);
        std::ifstream in(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        text = bytes.str();
    }
    ~Fixture() { std::filesystem::remove(path); }
    std::filesystem::path path;
    std::wstring wpath;
    std::string text;
};

Fixture& fixture() {
    static Fixture instance;
    return instance;
}

void rate(benchmark::State& state) {
    state.counters["objects/s"] = benchmark::Counter(Objects, benchmark::Counter::kIsIterationInvariantRate);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fixture().text.size()));
}

void BM_LoadProject(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state) {
        Edit::Project project;
        benchmark::DoNotOptimize(project.loadProjectFile(f.wpath));
    }
    rate(state);
}

void BM_SaveProject(benchmark::State& state) {
    auto& f = fixture();
    Edit::Project project;
    project.loadProjectFile(f.wpath);
    const std::wstring target = f.wpath + L".out";
    for (auto _ : state)
        project.saveProjectFile(target);
    std::filesystem::remove(System::toUtf8(target));
    rate(state);
}

// The reference points: the same bytes parsed as ini text, and read and written as a plain file.
void BM_ParseIniOnly(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state) {
        System::IniFile ini;
        ini.loadMemory(f.text.data(), f.text.size());
        benchmark::DoNotOptimize(ini.sectionCount());
    }
    rate(state);
}

// The load's ini side alone: the file indexed, and each object's section and its effects' sections
// asked for as the loader asks for them (".0", ".1", ... up to the first missing), then dropped.
void indexedRead(const Fixture& f) {
    System::IniFile ini;
    ini.indexFile(f.wpath.c_str());
    size_t keys = ini.getSection("project").section->size();
    for (int n = 0; ini.getSection("scene", n).exists(); ++n)
        ini.dropSections();
    for (int k = 0;; ++k) {
        const std::string name = std::to_string(k);
        const auto section = ini.getSection(name.c_str());
        if (!section.exists())
            break;
        keys += section.section->size();
        for (int e = 0;; ++e) {
            const auto effect = ini.getSection(name.c_str(), e);
            if (!effect.exists())
                break;
            keys += effect.section->size();
        }
        ini.dropSections();
    }
    benchmark::DoNotOptimize(keys);
}

void BM_IndexedReadOnly(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state)
        indexedRead(f);
    rate(state);
}

// The load, the ini parse and the load's ini side of the same file taken in turns in one run, each
// timed in processor time, the order rotating from turn to turn: the machine's load and the heap's
// state change during a run, and a ratio of two runs taken apart moved with them. The ratios are
// the medians of the turns' own.
struct Turns {
    std::vector<double> load, parse, indexed; // seconds, one per turn
};

Turns& turns() {
    static Turns instance;
    return instance;
}

double processorSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

template <typename Work>
double processorTime(const Work& work) {
    const double start = processorSeconds();
    work();
    return processorSeconds() - start;
}

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void BM_LoadParseInTurns(benchmark::State& state) {
    auto& f = fixture();
    Turns& t = turns();
    const std::function<void()> works[] = {
        [&] {
            t.load.push_back(processorTime([&] {
                Edit::Project project;
                benchmark::DoNotOptimize(project.loadProjectFile(f.wpath));
            }));
        },
        [&] {
            t.parse.push_back(processorTime([&] {
                System::IniFile ini;
                ini.loadMemory(f.text.data(), f.text.size());
                benchmark::DoNotOptimize(ini.sectionCount());
            }));
        },
        [&] { t.indexed.push_back(processorTime([&] { indexedRead(f); })); },
    };
    size_t turn = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < std::size(works); ++i)
            works[(turn + i) % std::size(works)]();
        ++turn;
    }
    state.counters["load_ms"] = median(t.load) * 1e3;
    state.counters["parse_ms"] = median(t.parse) * 1e3;
    state.counters["indexed_ms"] = median(t.indexed) * 1e3;
}

void BM_ReadWriteBytesOnly(benchmark::State& state) {
    auto& f = fixture();
    const auto target = f.path.string() + ".raw";
    for (auto _ : state) {
        std::ifstream in(f.path, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        out << bytes.str();
        out.flush();
    }
    std::filesystem::remove(target);
    rate(state);
}

// One object whose section points are listed in the given order.
struct PointsFile {
    explicit PointsFile(bool descending) {
        fixture();
        constexpr int Points = 200000;
        std::string frames = "0";
        for (int i = 1; i < Points; ++i)
            frames += "," + std::to_string(descending ? Points - i : i);
        frames += "," + std::to_string(Points);
        path = ownTempFile(descending ? "korvel-points-down.kvp2" : "korvel-points-up.kvp2");
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << "[0]\nlayer=0\nframe=" << frames << "\n[0.0]\neffect.name=" << System::toUtf8(InputName) << "\n";
        out.close();
        wpath = System::toWide(path.string());
    }
    ~PointsFile() { std::filesystem::remove(path); }
    std::filesystem::path path;
    std::wstring wpath;
};

void loadPoints(benchmark::State& state, bool descending) {
    static PointsFile up(false), down(true);
    const PointsFile& file = descending ? down : up;
    for (auto _ : state) {
        Edit::Project project;
        benchmark::DoNotOptimize(project.loadProjectFile(file.wpath));
    }
}

void BM_LoadPointsDescending(benchmark::State& state) { loadPoints(state, true); }
void BM_LoadPointsAscending(benchmark::State& state) { loadPoints(state, false); }

// An ini file of one section with 100,000 lines: every key written twice, or all different.
struct KeysFile {
    explicit KeysFile(bool repeated) {
        constexpr int Lines = 100000;
        path = ownTempFile(repeated ? "korvel-keys-repeated.ini" : "korvel-keys-different.ini");
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << "[keys]\n";
        for (int i = 0; i < Lines; ++i)
            out << "k" << (repeated ? i / 2 : i) << "=" << i << "\n";
        out.close();
        wpath = System::toWide(path.string());
    }
    ~KeysFile() { std::filesystem::remove(path); }
    std::filesystem::path path;
    std::wstring wpath;
};

void loadKeys(benchmark::State& state, bool repeated) {
    fixture(); // the silent log sink
    static KeysFile different(false), twice(true);
    const KeysFile& file = repeated ? twice : different;
    for (auto _ : state) {
        System::IniFile ini;
        ini.loadFile(file.wpath.c_str());
        benchmark::DoNotOptimize(ini.sectionCount());
    }
}

void BM_LoadIniRepeatedKeys(benchmark::State& state) { loadKeys(state, true); }
void BM_LoadIniDifferentKeys(benchmark::State& state) { loadKeys(state, false); }

BENCHMARK(BM_LoadProject)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveProject)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseIniOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexedReadOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadParseInTurns)->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_ReadWriteBytesOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPointsDescending)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPointsAscending)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadIniRepeatedKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadIniDifferentKeys)->Unit(benchmark::kMillisecond);

// A kB figure of /proc/self/status ("VmRSS", "VmHWM").
long statusKb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.compare(0, prefix.size(), prefix) == 0)
            return std::atol(line.c_str() + prefix.size());
    return -1;
}

// In the child: loads the project and prints "<rss before kB> <peak kB> <seconds> <ok>".
int loadForPeak(const char* file) {
    registry();
    const long before = statusKb("VmHWM");
    const auto start = std::chrono::steady_clock::now();
    bool ok = false;
    {
        Edit::Project project;
        ok = project.loadProjectFile(System::toWide(file));
        const long peak = statusKb("VmHWM");
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%ld %ld %f %d\n", before, peak, seconds, ok ? 1 : 0);
    }
    return ok ? 0 : 1;
}

// 100,000 objects loaded in a fresh process of this program, so that its peak is the load's alone.
constexpr int LargeLayers = 1000;

void reportLargeLoad(const char* self) {
    const auto path = ownTempFile("korvel-project-bench-100k.kvp2");
    saveProject(LargeLayers, System::toWide(path.string()));
    const std::string command = std::string(self) + " --load-peak " + path.string();
    FILE* child = ::popen(command.c_str(), "r");
    long before = -1, peak = -1;
    double seconds = 0;
    int ok = 0;
    if (!child || std::fscanf(child, "%ld %ld %lf %d", &before, &peak, &seconds, &ok) != 4)
        std::printf("100,000 objects: the loading process failed\n");
    else
        std::printf("100,000 objects (%.1f MB file): load %.2f s, peak resident %.0f MB (%.0f MB before the load)%s; "
                    "goal under 600 MB\n",
                    static_cast<double>(std::filesystem::file_size(path)) / 1e6, seconds, peak / 1024.0,
                    before / 1024.0, ok ? "" : ", some objects failed");
    if (child)
        ::pclose(child);
    std::filesystem::remove(path);
}

// The console's table, and after it the load's speed against the ini parse of the same bytes, from
// the turns.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Color : OO_None) {}
    void Finalize() override {
        ConsoleReporter::Finalize();
        const Turns& t = turns();
        const size_t n = std::min({t.load.size(), t.parse.size(), t.indexed.size()});
        if (n == 0)
            return;
        std::vector<double> parseToLoad, indexedToParse;
        for (size_t i = 0; i < n; ++i) {
            parseToLoad.push_back(t.parse[i] / t.load[i]);
            indexedToParse.push_back(t.indexed[i] / t.parse[i]);
        }
        const auto [low, high] = std::minmax_element(parseToLoad.begin(), parseToLoad.end());
        std::printf("ini parse / load (processor time, %zu turns): %.3f (turns from %.3f to %.3f); goal at least 0.5\n",
                    n, median(parseToLoad), *low, *high);
        std::printf("the load's ini side alone / ini parse (processor time, %zu turns): %.3f\n", n,
                    median(indexedToParse));
    }
};

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--load-peak")
        return loadForPeak(argv[2]);
    if (argc == 3 && std::string(argv[1]) == "--write-large") { // the large project alone, for profiling
        saveProject(LargeLayers, System::toWide(argv[2]));
        return 0;
    }
    // The timed runs take their blocks from a heap kept whole: otherwise a run's time depends on the
    // free blocks the fixture and earlier runs happened to leave (a block of a few MB that finds none
    // is mapped and unmapped in each run, and each of its pages costs a fault), which the effects' own
    // slabs changed for the ini parse. The 100,000 objects' child above keeps the allocator's defaults.
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 1 << 30);
    // Left out when a filter names other benchmarks alone.
    bool large = true;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).rfind("--benchmark_filter=", 0) == 0)
            large = std::string(argv[i]).find("Large") != std::string::npos;
    if (large)
        reportLargeLoad(argv[0]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
