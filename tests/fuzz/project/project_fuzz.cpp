// Fuzzes the project file reader: any input either loads or fails with an exception, never crashes
// or reads out of bounds, never makes the model allocate beyond a bound proportional to the input;
// and whatever loads can be written again, reads back whole and writes the same bytes again.

#include "core/ini_file.h"
#include "core/log.h"
#include "edit/effect_manager.h"
#include "edit/object.h"
#include "edit/project.h"
#include "edit/scene.h"
#include "effect/builtin_names.h"
#include "effect/effect_base.h"
#include "effect/effect_item.h"
#include "effect/effect_item_number.h"
#include "effect/effect_service.h"
#include "effect/movement.h"

#include <cstddef>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

using namespace Effect;

inline constexpr wchar_t ImageName[] = L"テスト画像入力";
inline constexpr wchar_t FilterName[] = L"テスト映像フィルタ";

// One effect type per name, kind and media, each with a number, an integer and a text item, so
// that every object the reader builds from these names has values of all three kinds to load and
// save.
template <const wchar_t* Name, uint8_t Kind, uint8_t Media>
struct Valued : EffectBase {
    // The number item is already built when the body runs, so the built-in movement can be set on
    // it here. Each instance then starts with a movement that a save writes out and a load must
    // read back.
    Valued() : EffectBase(Name, Kind, Media) { value.setMovement(findBuiltInMovement(L"直線移動")); }
    EffectItemNumber value{items, L"値", 0, -10000, 10000, 0.1};
    EffectItemInteger size{items, L"サイズ", 10, 0, 100};
    EffectItemText text{items, L"テキスト", L""};
    std::shared_ptr<EffectBase> create() override { return std::make_shared<Valued>(); }
};

// The group control answers getLayerRange with its own item, so a file that names this effect gets
// a layer range the reader can fill.
struct Group : EffectBase {
    Group() : EffectBase(BuiltinName::GroupControl, KindControl, MediaVideo) {}
    EffectItemLayerRange range{items, L"対象レイヤー数", 0, 0, 100};
    EffectItem* getLayerRange() override { return &range; }
    std::shared_ptr<EffectBase> create() override { return std::make_shared<Group>(); }
};

// The registry is built once in LLVMFuzzerInitialize and shared by every input. savePath is the
// one file that each save overwrites.
std::unique_ptr<EffectService> registry;
std::wstring savePath;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "project fuzz check failed: %s\n", what);
    std::abort();
}

} // namespace

// The fuzz tree has no Qt: the interface language the translation asks for is none.
namespace Platform {
std::string userInterfaceLanguage() { return {}; }
} // namespace Platform

// The four registrations must come before any input is read, so that effect names in a file
// resolve. mkstemp creates the file, and its descriptor is closed at once because later saves
// reopen the file by path.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    System::Log::sink = [](const System::Log::Type&, const char*, const char*) {};
    registry = std::make_unique<EffectService>();
    registry->registerEffect<Valued<ImageName, KindInput, MediaVideo>>();
    registry->registerEffect<Valued<BuiltinName::VideoOutput, KindOutput, MediaVideo>>();
    registry->registerEffect<Valued<FilterName, KindFilter, MediaVideo>>();
    registry->registerEffect<Group>();
    char name[] = "/tmp/project-fuzz-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0)
        fail("mkstemp");
    close(fd);
    // The template is plain ASCII and mkstemp fills it with ASCII, so widening each byte gives the
    // same path. The size minus one drops the terminating null.
    savePath = std::wstring(name, name + sizeof(name) - 1);
    return 0;
}

namespace {

std::string readBack(const std::wstring& path) {
    // Narrowing each unit back is only sound because savePath holds ASCII alone.
    std::FILE* file = std::fopen(std::string(path.begin(), path.end()).c_str(), "rb");
    if (!file)
        fail("the saved project cannot be opened");
    std::string bytes;
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), file)) > 0;)
        bytes.append(buffer, n);
    std::fclose(file);
    return bytes;
}

void save(const Edit::Project& project) {
    try {
        project.saveProjectFile(savePath);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        fail("a loaded project cannot be saved");
    }
}

} // namespace

// The input as a file, read by its index as the program reads projects: it fails where the document
// read whole fails, and otherwise saves the same bytes.
static void checkIndexed(const uint8_t* data, size_t size, const std::string* wholeSaved) {
    // The input gets its own file next to savePath, so that the save this check makes on success
    // does not overwrite the input before it is read.
    const std::wstring input = savePath + L".in";
    const std::string inputName(input.begin(), input.end());
    std::FILE* file = std::fopen(inputName.c_str(), "wb");
    if (!file || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0)
        fail("the input cannot be written as a file");
    Edit::Project indexed;
    bool threw = false;
    try {
        indexed.loadProjectFile(input);
    } catch (const std::exception&) {
        threw = true;
    }
    std::remove(inputName.c_str());
    // A null wholeSaved means the whole-document load threw, so the indexed load must throw in
    // exactly that case and in no other.
    if (threw != !wholeSaved)
        fail("a project read by index fails unlike the document read whole");
    if (!wholeSaved)
        return;
    save(indexed);
    if (readBack(savePath) != *wholeSaved)
        fail("a project read by index saves other bytes than the document read whole");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The same bytes are read once from memory as a whole document; checkIndexed later reads them
    // from a file by index and compares the two.
    System::IniFile ini;
    ini.loadMemory(reinterpret_cast<const char*>(data), size);
    Edit::Project project;
    try {
        project.loadProjectIni(ini);
    } catch (const std::exception&) {
        checkIndexed(data, size, nullptr);
        return 0;
    }
    // Each scene is a few slots' worth; decoded text may be half again as long as the input.
    size_t units = 0;
    for (const auto& [id, scene] : project.scenes) {
        if (id < 0)
            fail("a negative scene id");
        if (scene->getLayerCount() > Edit::LayerObjectManager::MaxFileLayer + 1)
            fail("layer count beyond the file limit");
        // Each scene counts its layers plus 8. Summed over all scenes, this measures what the
        // model allocated, to compare against the input size below.
        units += static_cast<size_t>(scene->getLayerCount()) + 8;
        if (scene->width < 1 || scene->height < 1 || scene->rate < 1 || scene->scale < 1)
            fail("scene size or rate out of range");
        if (!(scene->gridStep >= 1 && scene->gridStep <= 10000) || !(scene->gridRange >= 10 && scene->gridRange <= 100000))
            fail("camera grid step or range out of range");
        for (float v : {scene->cameraView.eye[0], scene->cameraView.eye[1], scene->cameraView.eye[2],
                        scene->cameraView.target[0], scene->cameraView.target[1], scene->cameraView.target[2]})
            if (!std::isfinite(v))
                fail("free camera not finite");
        for (int i = 0; i < scene->getLayerCount(); ++i) {
            const auto& objects = scene->getLayer(i).objects;
            for (size_t k = 0; k < objects.size(); ++k) {
                const auto& object = objects[k];
                if (object->start > object->end || object->layer != i)
                    fail("object frames or layer out of order");
                if (k > 0 && objects[k - 1]->end >= object->start)
                    fail("objects of a layer out of order or overlapping");
                // Section offsets are relative to the object's start and must rise strictly inside
                // its length. For example, start 10 and end 20 allow only offsets 1 to 9, each
                // above the one before it.
                int32_t previous = 0;
                for (int32_t offset : object->boundaries) {
                    if (offset <= previous || offset >= object->end - object->start)
                        fail("section points out of order");
                    previous = offset;
                }
            }
        }
    }
    // With a 100-byte input the total may reach four times (MaxFileLayer + 1) plus 200 plus 10008;
    // any scene count beyond that fails.
    if (units > 4 * (Edit::LayerObjectManager::MaxFileLayer + 1) + 2 * size + 10000 + 8)
        fail("the model allocated beyond the bound of the input's size");

    save(project);
    const std::string first = readBack(savePath);
    // checkIndexed saves over savePath again. When it passes, the file holds bytes equal to first,
    // so the reload below still reads the first save.
    checkIndexed(data, size, &first);
    Edit::Project again;
    try {
        if (!again.loadProjectFile(savePath))
            fail("an object that loaded once fails to load from the saved file");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        fail("the saved project does not load");
    }
    if (again.scenes.size() != project.scenes.size())
        fail("the saved project has other scenes");
    save(again);
    const std::string second = readBack(savePath);
    // A second save of the reloaded project must match the first save byte for byte. Otherwise
    // some key changes across a round trip.
    if (second != first) {
        // The first line that differs tells which key does not survive a round trip.
        size_t at = 0;
        while (at < first.size() && at < second.size() && first[at] == second[at])
            ++at;
        // Searching back from at minus one finds the newline that ends the previous line, so from
        // is the first byte of the line holding the difference. A difference at byte 0 or on the
        // first line gives from 0.
        const size_t line = first.rfind('\n', at == 0 ? 0 : at - 1);
        const size_t from = line == std::string::npos ? 0 : line + 1;
        // When no newline follows, find gives npos; the subtraction then wraps to a huge count,
        // which substr clamps to the end of the text. %.200s caps each printed line at 200 bytes.
        std::fprintf(stderr, "first:  %.200s\nsecond: %.200s\n", first.substr(from, first.find('\n', at) - from).c_str(),
                     second.substr(from, second.find('\n', at) - from).c_str());
        fail("saving the saved project again gives other bytes");
    }
    return 0;
}
