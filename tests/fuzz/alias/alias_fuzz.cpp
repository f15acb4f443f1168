// Fuzzes the alias file readers: any input either loads or fails with an exception, never crashes or
// reads out of bounds; what loads stands within the layers and frames a file may hold without
// overlapping anything on its layer, and a failed read leaves the scene as it was.

#include "core/ini_file.h"
#include "core/log.h"
#include "edit/effect_manager.h"
#include "edit/object.h"
#include "edit/object_copy_buffer.h"
#include "edit/scene.h"
#include "effect/builtin_names.h"
#include "effect/effect_base.h"
#include "effect/effect_item.h"
#include "effect/effect_item_number.h"
#include "effect/effect_service.h"
#include "effect/movement.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Effect;

// The effect names the registry registers; createObject below builds the scene's starting objects
// from ImageName.
inline constexpr wchar_t ImageName[] = L"テスト画像入力";
inline constexpr wchar_t FilterName[] = L"テスト映像フィルタ";

// Each Name, Kind and Media triple is its own effect type, with a number item carrying a movement,
// an integer item and a text item, so loaded parameter sections have several item kinds to fill;
// create returns a fresh instance of the same type.
template <const wchar_t* Name, uint8_t Kind, uint8_t Media>
struct Valued : EffectBase {
    Valued() : EffectBase(Name, Kind, Media) { value.setMovement(findBuiltInMovement(L"直線移動")); }
    EffectItemNumber value{items, L"値", 0, -10000, 10000, 0.1};
    EffectItemInteger size{items, L"サイズ", 10, 0, 100};
    EffectItemText text{items, L"テキスト", L""};
    std::shared_ptr<EffectBase> create() override { return std::make_shared<Valued>(); }
};

// Group answers getLayerRange with its layer range item, so a loaded group control has that kind
// of item to read into.
struct Group : EffectBase {
    Group() : EffectBase(BuiltinName::GroupControl, KindControl, MediaVideo) {}
    EffectItemLayerRange range{items, L"対象レイヤー数", 0, 0, 100};
    EffectItem* getLayerRange() override { return &range; }
    std::shared_ptr<EffectBase> create() override { return std::make_shared<Group>(); }
};

// Built once in LLVMFuzzerInitialize and used by every run.
std::unique_ptr<EffectService> registry;

// Aborts instead of throwing, so a broken check is a crash the fuzzer reports rather than an
// exception the attempt lambda would catch.
[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "alias fuzz check failed: %s\n", what);
    std::abort();
}

// Example: start 100, end 150 gives offsets the open range 0..50, so boundaries {10, 30} pass
// while {30, 30} or {50} fail.
void checkObject(const Edit::Object& object) {
    if (object.start < 0 || object.start > object.end || object.end > Edit::LayerObjectManager::MaxFileFrame)
        fail("object frames out of the file limits");
    if (object.layer < 0 || object.layer > Edit::LayerObjectManager::MaxFileLayer)
        fail("object layer out of the file limits");
    int32_t previous = 0;
    for (int32_t offset : object.boundaries) {
        if (offset <= previous || offset >= object.end - object.start)
            fail("section points out of order");
        previous = offset;
    }
    if (object.effects.empty())
        fail("an object without effects");
}

// Every object of every layer ordered, apart and within the limits; returns their count.
size_t checkScene(Edit::Scene& scene) {
    scene.updateLayers();
    size_t count = 0;
    for (int i = 0; i < scene.getLayerCount(); ++i) {
        const auto& objects = scene.getLayer(i).objects;
        for (size_t k = 0; k < objects.size(); ++k) {
            checkObject(*objects[k]);
            // An object whose start equals the previous end counts as overlapping, because the
            // test is end >= start.
            if (objects[k]->layer != i || (k > 0 && objects[k - 1]->end >= objects[k]->start))
                fail("objects of a layer out of order or overlapping");
        }
        count += objects.size();
    }
    return count;
}

} // namespace

// The fuzz tree has no Qt: the interface language the translation asks for is none.
namespace Platform {
std::string userInterfaceLanguage() { return {}; }
} // namespace Platform

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    System::Log::sink = [](const System::Log::Type&, const char*, const char*) {};
    registry = std::make_unique<EffectService>();
    registry->registerEffect<Valued<ImageName, KindInput, MediaVideo>>();
    registry->registerEffect<Valued<BuiltinName::VideoOutput, KindOutput, MediaVideo>>();
    registry->registerEffect<Valued<FilterName, KindFilter, MediaVideo>>();
    registry->registerEffect<Group>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first bytes choose where the alias is dropped; the rest is the file.
    if (size < 4)
        return 0;
    // data[0] picks layer 0..7, and data[1..2] form a 16-bit frame. The top bit of data[3]
    // multiplies that frame by 16384, up to 65535 * 16384 = 1073725440, which pushes drops toward
    // and beyond the frame limit. The low bit of data[3] sets findFree.
    const int layer = data[0] % 8;
    const int frame = (data[1] << 8 | data[2]) * ((data[3] & 0x80) ? 16384 : 1);
    const bool findFree = data[3] & 1;
    System::IniFile ini;
    ini.loadMemory(reinterpret_cast<const char*>(data + 4), size - 4);

    // Four image objects, one on each of layers 0..3 at frames 100i to 100i + 50, give each drop
    // something to collide with.
    Edit::Scene scene(0, 0);
    for (int i = 0; i < 4; ++i)
        scene.createObject(ImageName, i, 100 * i, 100 * i + 50, registry.get());
    const size_t before = checkScene(scene);
    // A load must add exactly one object, or throw and leave the count as it was. After a success,
    // the scene is rebuilt to the same four objects so the next load starts from the same state.
    const auto attempt = [&](auto&& load) {
        try {
            load();
            if (checkScene(scene) != before + 1)
                fail("a load made other than one object");
        } catch (const std::exception&) {
            if (checkScene(scene) != before)
                fail("a failed load left an object behind");
            return;
        }
        scene.clearLayers();
        for (int i = 0; i < 4; ++i)
            scene.createObject(ImageName, i, 100 * i, 100 * i + 50, registry.get());
        checkScene(scene);
    };
    // Both loads drop onto a span of 60 frames starting at frame.
    attempt([&] { scene.loadObjectAliasFile(ini, layer, frame, frame + 60, findFree); });
    attempt([&] { scene.loadObjectAliasFileEffect(ini, layer, frame, frame + 60); });
    // Sections read into a copy buffer must give only objects that pass checkObject; a thrown
    // exception is an accepted outcome.
    try {
        const Edit::ObjectCopyBuffer buffer = Edit::ObjectCopyBuffer::loadIniSections(ini);
        for (const auto& object : buffer.objects)
            checkObject(*object);
    } catch (const std::exception&) {
    }
    return 0;
}
