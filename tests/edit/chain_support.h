#pragma once
// Test effects for the edit model: inputs, filters of every media, control effects, and a fixture
// with a registry holding them (every registry also holds the built-in classes).

#include "effect/builtin_names.h"
#include "effect/effect_service.h"
#include "effect/movement.h"
#include "effects/object/filter_object.h"
#include "effects/object/group_control.h"
#include "effects/object/time_control.h"
#include "tests/effect/effect_test_support.h"

#include <memory>

namespace EditTest {

using namespace Effect;

inline constexpr wchar_t ImageInputName[] = L"テスト画像入力";
inline constexpr wchar_t SoundInputName[] = L"テスト音声入力";
inline constexpr wchar_t MovieInputName[] = L"テスト動画入力";
inline constexpr wchar_t VideoFilterName[] = L"テスト映像フィルタ";
inline constexpr wchar_t SoundFilterName[] = L"テスト音声フィルタ";
inline constexpr wchar_t BothFilterName[] = L"テスト両用フィルタ";
inline constexpr wchar_t CameraEffectName[] = L"テストカメラ効果";

// An effect whose items are one number "値" (linear movement: one value per point) and one file.
template <const wchar_t* Name, uint8_t Kind, uint8_t Media, uint8_t FilterMedia = Media>
struct Valued : EffectBase {
    Valued() : EffectBase(Name, Kind, Media) {
        menuMedia = FilterMedia;
        value.setMovement(findBuiltInMovement(L"直線移動"));
    }
    EffectItemNumber value{items, L"値", 0, -10000, 10000, 0.1};
    EffectItemInteger size{items, L"サイズ", 10, 0, 100};
    std::shared_ptr<EffectBase> create() override { return std::make_shared<Valued>(); }
};

using ImageInput = Valued<ImageInputName, KindInput, MediaVideo>;
using SoundInput = Valued<SoundInputName, KindInput, MediaAudio>;
using MovieInput = Valued<MovieInputName, KindInput, MediaVideoAudio>;
using VideoFilter = Valued<VideoFilterName, KindFilter, MediaVideo>;
using SoundFilter = Valued<SoundFilterName, KindFilter, MediaAudio>;
using BothFilter = Valued<BothFilterName, KindFilter, MediaVideoAudio>;
using CameraEffect = Valued<CameraEffectName, KindFilter, MediaCamera>;
// The control objects ("時間制御", "フィルタオブジェクト", "グループ制御") are the built-in classes
// every registry holds.

// A media input with a file.
inline constexpr wchar_t FileInputName[] = L"テストファイル入力";
struct FileInput : EffectBase {
    FileInput() : EffectBase(FileInputName, KindInput, MediaVideo) {}
    EffectItemFile file{items, L"ファイル", L"", L"*.*"};
    std::shared_ptr<EffectBase> create() override { return std::make_shared<FileInput>(); }
};

// A registry with every test effect, for the lifetime of the fixture.
class ChainFixture : public EffectTest::HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        registry = std::make_unique<EffectService>();
        registry->registerEffect<ImageInput>();
        registry->registerEffect<SoundInput>();
        registry->registerEffect<MovieInput>();
        registry->registerEffect<VideoFilter>();
        registry->registerEffect<SoundFilter>();
        registry->registerEffect<BothFilter>();
        registry->registerEffect<CameraEffect>();
        registry->registerEffect<FileInput>();
    }
    void TearDown() override {
        registry.reset();
        HostFixture::TearDown();
    }
    std::unique_ptr<EffectService> registry;
};

} // namespace EditTest
