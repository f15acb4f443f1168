#pragma once
// What the object reader fuzz targets share: test effects (an image input with a number, an integer
// and a text item, the video output, a video filter, a camera effect and a group control), the
// registry holding them, and the checks every scene must pass after a reader ran.

#include "core/log.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "effect/builtin_names.h"
#include "effect/effect_base.h"
#include "effect/effect_item.h"
#include "effect/effect_item_number.h"
#include "effect/effect_service.h"
#include "effect/movement.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace ReaderFuzz {

using namespace Effect;

inline constexpr wchar_t ImageName[] = L"テスト画像入力";
inline constexpr wchar_t FilterName[] = L"テスト映像フィルタ";
inline constexpr wchar_t CameraName[] = L"テストカメラ効果";

template <const wchar_t* Name, uint8_t Kind, uint8_t Media>
struct Valued : EffectBase {
    Valued() : EffectBase(Name, Kind, Media) { value.setMovement(findBuiltInMovement(L"直線移動")); }
    EffectItemNumber value{items, L"値", 0, -10000, 10000, 0.1};
    EffectItemInteger size{items, L"サイズ", 10, 0, 100};
    EffectItemText text{items, L"テキスト", L""};
    std::shared_ptr<EffectBase> create() override { return std::make_shared<Valued>(); }
};

struct Group : EffectBase {
    Group() : EffectBase(BuiltinName::GroupControl, KindControl, MediaVideo) {}
    EffectItemLayerRange range{items, L"対象レイヤー数", 0, 0, 100};
    EffectItem* getLayerRange() override { return &range; }
    std::shared_ptr<EffectBase> create() override { return std::make_shared<Group>(); }
};

// The registry of the test effects, made once; log lines go nowhere.
inline EffectService& makeRegistry() {
    static std::unique_ptr<EffectService> registry;
    if (!registry) {
        System::Log::sink = [](const System::Log::Type&, const char*, const char*) {};
        registry = std::make_unique<EffectService>();
        registry->registerEffect<Valued<ImageName, KindInput, MediaVideo>>();
        registry->registerEffect<Valued<BuiltinName::VideoOutput, KindOutput, MediaVideo>>();
        registry->registerEffect<Valued<FilterName, KindFilter, MediaVideo>>();
        registry->registerEffect<Valued<CameraName, KindFilter, MediaCamera>>();
        registry->registerEffect<Group>();
    }
    return *registry;
}

[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

inline void checkObject(const Edit::Object& object) {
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
inline size_t checkScene(Edit::Scene& scene) {
    scene.updateLayers();
    size_t count = 0;
    for (int i = 0; i < scene.getLayerCount(); ++i) {
        const auto& objects = scene.getLayer(i).objects;
        for (size_t k = 0; k < objects.size(); ++k) {
            checkObject(*objects[k]);
            if (objects[k]->layer != i || (k > 0 && objects[k - 1]->end >= objects[k]->start))
                fail("objects of a layer out of order or overlapping");
        }
        count += objects.size();
    }
    return count;
}

} // namespace ReaderFuzz
