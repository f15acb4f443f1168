/*
 * Holds the fixed list of built-in effect rows and built-in movement names, and registers both
 * into EffectService. registerBuiltinMovements registers the nine movements one call after
 * another, in the same sequence that builtinMovementNames lists them. registerBuiltinEffects walks
 * builtinEffectTable once. For each row it either calls the row's registration function or, when
 * there is none, has the service skip that row's slot, so every row keeps the same position
 * whether or not its class is linked. The registration pointers come from builtinClass when the
 * table is first built.
 */
#include "effect/builtin_registration.h"

#include "effect/effect_service.h"
#include "effect/movement.h"

namespace Effect {

// The rows are built on the first call and kept for the program's lifetime. Building them calls
// builtinClass once for each row that names a class, so the lookup cost is paid only once. The
// order field rises by exactly one per row, so a row's index plus nine equals its order: index 0
// is MovieLoad at 9 and index 83 is FilterObject at 92. A row inserted in the middle would shift
// every later order value.
const std::vector<BuiltinEffectRow>& builtinEffectTable() {
    // order, name, class, kind, media, menu media, category, filter object, registration
    static const std::vector<BuiltinEffectRow> table{
        {9, BuiltinName::MovieLoad, "Effect::MovieLoad", KindInput, 3, 3, L"", false, nullptr},
        {10, BuiltinName::ImageLoad, "Effect::ImageLoad", KindInput, 1, 1, L"", false, nullptr},
        {11, BuiltinName::AudioLoad, "Effect::AudioLoad", KindInput, 2, 2, L"", false, nullptr},
        {12, BuiltinName::ModelLoad, "Effect::ModelLoad", KindInput, 1, 1, L"", false, nullptr},
        {13, BuiltinName::TextInput, "Effect::TextInput", KindInput, 1, 1, L"", false, nullptr},
        {14, BuiltinName::FigureLoad, "Effect::FigureLoad", KindInput, 1, 1, L"", false, nullptr},
        {15, BuiltinName::SceneLoad, "Effect::SceneLoad", KindInput, 3, 3, L"", false, nullptr},
        {16, BuiltinName::FrameLoad, "Effect::FrameLoad", KindInput, 1, 1, L"", false, nullptr},
        {17, BuiltinName::AudioBufferLoad, "Effect::AudioBufferLoad", KindInput, 2, 2, L"", false, nullptr},
        {18, BuiltinName::BeforeObjectLoad, "Effect::BeforeObjectLoad", KindInput, 1, 1, L"", false, nullptr},
        {19, BuiltinName::VideoOutput, "Effect::VideoOutput", KindOutput, 1, 1, L"", false, builtinClass(BuiltinName::VideoOutput)},
        {20, BuiltinName::AudioOutput, "Effect::AudioOutput", KindOutput, 2, 2, L"", false, builtinClass(BuiltinName::AudioOutput)},
        {21, BuiltinName::MovieOutput, "Effect::MovieOutput", KindOutput, 3, 3, L"", false, builtinClass(BuiltinName::MovieOutput)},
        {22, BuiltinName::SimpleOutput, "Effect::SimpleOutput", KindOutput, 1, 1, L"", false, builtinClass(BuiltinName::SimpleOutput)},
        {23, BuiltinName::ParticleOutput, "Effect::ParticleOutput", KindOutput, 1, 1, L"", false, builtinClass(BuiltinName::ParticleOutput)},
        {24, BuiltinName::PartEffect, "Effect::PartEffect", KindControl, 1, 1, L"画面効果", false, nullptr},
        {25, BuiltinName::GroupControl, "Effect::GroupControl", KindControl, 1, 1, L"オブジェクト制御", false, nullptr},
        {26, BuiltinName::GroupAudioControl, "Effect::GroupAudioControl", KindControl, 2, 2, L"オブジェクト制御", false, nullptr},
        {27, BuiltinName::CameraControl, "Effect::CameraControl", KindControl, 1, 4, L"オブジェクト制御", false, builtinClass(BuiltinName::CameraControl)},
        {28, BuiltinName::TimeControl, "Effect::TimeControl", KindControl, 3, 5, L"オブジェクト制御", false, nullptr},
        {29, BuiltinName::WaveImageInput, "Effect::WaveImageInput", KindInput, 1, 1, L"カスタムオブジェクト", false, nullptr},
        {30, BuiltinName::ColorFilter, "Effect::ColorFilter", KindFilter, 1, 1, L"色調整", true, builtinClass(BuiltinName::ColorFilter)},
        {31, BuiltinName::GradationFilter, "Effect::GradationFilter", KindFilter, 1, 1, L"色調整", true, builtinClass(BuiltinName::GradationFilter)},
        {32, BuiltinName::MonochromeFilter, "Effect::MonochromeFilter", KindFilter, 1, 1, L"色調整", true, builtinClass(BuiltinName::MonochromeFilter)},
        {33, BuiltinName::ColorChangeFilter, "Effect::ColorChangeFilter", KindFilter, 1, 1, L"色調整", true, nullptr},
        {34, BuiltinName::ExpandedColorFilter, "Effect::ExpandedColorFilter", KindFilter, 1, 1, L"色調整", true, builtinClass(BuiltinName::ExpandedColorFilter)},
        {35, BuiltinName::ClipFilter, "Effect::ClipFilter", KindFilter, 1, 1, L"クリッピング", true, nullptr},
        {36, BuiltinName::LineClipFilter, "Effect::LineClipFilter", KindFilter, 1, 1, L"クリッピング", true, nullptr},
        {37, BuiltinName::AngleClipFilter, "Effect::AngleClipFilter", KindFilter, 1, 1, L"クリッピング", true, nullptr},
        {38, BuiltinName::MaskFilter, "Effect::MaskFilter", KindFilter, 1, 1, L"クリッピング", true, nullptr},
        {39, BuiltinName::BokashiFilter, "Effect::BokashiFilter", KindFilter, 1, 1, L"ぼかし", true, builtinClass(BuiltinName::BokashiFilter)},
        {40, BuiltinName::BokehFilter, "Effect::BokehFilter", KindFilter, 1, 1, L"ぼかし", true, nullptr},
        {41, BuiltinName::BlurFilter, "Effect::BlurFilter", KindFilter, 1, 1, L"ぼかし", true, builtinClass(BuiltinName::BlurFilter)},
        {42, BuiltinName::BlurDirectionFilter, "Effect::BlurDirectionFilter", KindFilter, 1, 1, L"ぼかし", true, builtinClass(BuiltinName::BlurDirectionFilter)},
        {43, BuiltinName::MotionBlurFilter, "Effect::MotionBlurFilter", KindFilter, 1, 1, L"ぼかし", true, nullptr},
        {44, BuiltinName::BorderBlurFilter, "Effect::BorderBlurFilter", KindFilter, 1, 1, L"ぼかし", false, builtinClass(BuiltinName::BorderBlurFilter)},
        {45, BuiltinName::GlowFilter, "Effect::GlowFilter", KindFilter, 1, 1, L"光効果", true, builtinClass(BuiltinName::GlowFilter)},
        {46, BuiltinName::BloomFilter, "Effect::BloomFilter", KindFilter, 1, 1, L"光効果", true, builtinClass(BuiltinName::BloomFilter)},
        {47, BuiltinName::FlashFilter, "Effect::FlashFilter", KindFilter, 1, 1, L"光効果", true, builtinClass(BuiltinName::FlashFilter)},
        {48, BuiltinName::DiffusionFilter, "Effect::DiffusionFilter", KindFilter, 1, 1, L"光効果", true, builtinClass(BuiltinName::DiffusionFilter)},
        {49, BuiltinName::LightFilter, "Effect::LightFilter", KindFilter, 1, 1, L"光効果", false, builtinClass(BuiltinName::LightFilter)},
        {50, BuiltinName::ColorShiftFilter, "Effect::ColorShiftFilter", KindFilter, 1, 1, L"光効果", true, builtinClass(BuiltinName::ColorShiftFilter)},
        {51, BuiltinName::BorderFilter, "Effect::BorderFilter", KindFilter, 1, 1, L"装飾", false, builtinClass(BuiltinName::BorderFilter)},
        {52, BuiltinName::FrameLineFilter, "Effect::FrameLineFilter", KindFilter, 1, 1, L"装飾", false, builtinClass(BuiltinName::FrameLineFilter)},
        {53, BuiltinName::DropShadowFilter, "Effect::DropShadowFilter", KindFilter, 1, 1, L"装飾", false, builtinClass(BuiltinName::DropShadowFilter)},
        {54, BuiltinName::BevelFilter, "Effect::BevelFilter", KindFilter, 1, 1, L"装飾", false, builtinClass(BuiltinName::BevelFilter)},
        {55, BuiltinName::ChromaKeyFilter, "Effect::ChromaKeyFilter", KindFilter, 1, 1, L"抽出", false, nullptr},
        {56, BuiltinName::LuminanceKeyFilter, "Effect::LuminanceKeyFilter", KindFilter, 1, 1, L"抽出", false, nullptr},
        {57, BuiltinName::ColorKeyFilter, "Effect::ColorKeyFilter", KindFilter, 1, 1, L"抽出", false, nullptr},
        {58, BuiltinName::EdgeFilter, "Effect::EdgeFilter", KindFilter, 1, 1, L"抽出", true, builtinClass(BuiltinName::EdgeFilter)},
        {59, BuiltinName::RippleFilter, "Effect::RippleFilter", KindFilter, 1, 1, L"変形", true, builtinClass(BuiltinName::RippleFilter)},
        {60, BuiltinName::RasterFilter, "Effect::RasterFilter", KindFilter, 1, 1, L"変形", true, builtinClass(BuiltinName::RasterFilter)},
        {61, BuiltinName::PolarFilter, "Effect::PolarFilter", KindFilter, 1, 1, L"変形", false, builtinClass(BuiltinName::PolarFilter)},
        {62, BuiltinName::DisplacementFilter, "Effect::DisplacementFilter", KindFilter, 1, 1, L"変形", true, nullptr},
        {63, BuiltinName::ResizeFilter, "Effect::ResizeFilter", KindFilter, 1, 1, L"変形", false, nullptr},
        {64, BuiltinName::ImageComposite, "Effect::ImageComposite", KindFilter, 1, 1, L"加工", true, nullptr},
        {65, BuiltinName::ShapeFilter, "Effect::ShapeFilter", KindFilter, 1, 1, L"加工", true, builtinClass(BuiltinName::ShapeFilter)},
        {66, BuiltinName::NoiseReductionFilter, "Effect::NoiseReductionFilter", KindFilter, 1, 1, L"加工", true, nullptr},
        {67, BuiltinName::DeinterlaceFilter, "Effect::DeinterlaceFilter", KindFilter, 1, 1, L"加工", true, nullptr},
        {68, BuiltinName::NoiseFilter, "Effect::NoiseFilter", KindFilter, 1, 1, L"加工", true, nullptr},
        {69, BuiltinName::MosaicFilter, "Effect::MosaicFilter", KindFilter, 1, 1, L"加工", true, nullptr},
        {70, BuiltinName::TempDraw, "Effect::TempDraw", KindFilter, 1, 1, L"", false, nullptr},
        {71, BuiltinName::ImageLoop, "Effect::ImageLoop", KindFilter, 1, 1, L"配置", false, nullptr},
        {72, BuiltinName::ObjectDivide, "Effect::ObjectDivide", KindFilter, 1, 1, L"配置", false, nullptr},
        {73, BuiltinName::FadeFilter, "Effect::FadeFilter", KindFilter, 1, 1, L"切り替え効果", false, nullptr},
        {74, BuiltinName::WipeFilter, "Effect::WipeFilter", KindFilter, 1, 1, L"切り替え効果", false, nullptr},
        {75, BuiltinName::SceneChange, "Effect::SceneChange", KindControl, 1, 5, L"シーンチェンジ", true, nullptr},
        {76, BuiltinName::QuakeFilter, "Effect::QuakeFilter", KindFilter, 1, 1, L"アニメーション効果", false, nullptr},
        {77, BuiltinName::ScriptEdit, "Effect::ScriptEdit", KindFilter, 1, 1, L"アニメーション効果", false, nullptr},
        {78, BuiltinName::CameraLight, "Effect::CameraLight", KindFilter, 4, 4, L"カメラ制御", false, builtinClass(BuiltinName::CameraLight)},
        {79, BuiltinName::CameraLightAmbient, "Effect::CameraLightAmbient", KindFilter, 4, 4, L"カメラ制御", false, builtinClass(BuiltinName::CameraLightAmbient)},
        {80, BuiltinName::CameraLightBloom, "Effect::CameraLightBloom", KindFilter, 4, 4, L"カメラ制御", false, builtinClass(BuiltinName::CameraLightBloom)},
        {81, BuiltinName::MaterialSetting, "Effect::MaterialSetting", KindFilter, 1, 1, L"カメラ制御", false, builtinClass(BuiltinName::MaterialSetting)},
        {82, BuiltinName::CameraOption, "Effect::CameraOption", KindFilter, 1, 1, L"カメラ制御", false, builtinClass(BuiltinName::CameraOption)},
        {83, BuiltinName::BasicMove, "Effect::BasicMove", KindFilter, 1, 1, L"基本効果", false, builtinClass(BuiltinName::BasicMove)},
        {84, BuiltinName::BasicScale, "Effect::BasicScale", KindFilter, 1, 1, L"基本効果", false, builtinClass(BuiltinName::BasicScale)},
        {85, BuiltinName::BasicAlpha, "Effect::BasicAlpha", KindFilter, 1, 1, L"基本効果", false, builtinClass(BuiltinName::BasicAlpha)},
        {86, BuiltinName::BasicAngle, "Effect::BasicAngle", KindFilter, 1, 1, L"基本効果", false, builtinClass(BuiltinName::BasicAngle)},
        {87, BuiltinName::BasicExpand, "Effect::BasicExpand", KindFilter, 1, 1, L"基本効果", false, builtinClass(BuiltinName::BasicExpand)},
        {88, BuiltinName::BasicInvert, "Effect::BasicInvert", KindFilter, 1, 1, L"基本効果", true, builtinClass(BuiltinName::BasicInvert)},
        {89, BuiltinName::AudioFadeFilter, "Effect::AudioFadeFilter", KindFilter, 2, 2, L"音声効果", true, nullptr},
        {90, BuiltinName::AudioMonoFilter, "Effect::AudioMonoFilter", KindFilter, 2, 2, L"音声効果", true, nullptr},
        {91, BuiltinName::AudioVolume, "Effect::AudioVolume", KindFilter, 2, 2, L"音声効果", true, nullptr},
        {92, BuiltinName::FilterObject, "Effect::FilterObject", KindControl, 3, 3, L"", true, nullptr},    };
    // Returns a reference to the static vector, so every caller sees the one shared, unchanging
    // table.
    return table;
}

// Lists the movement names index for index with the calls in registerBuiltinMovements, from NoMove
// at index 0 to SpeedMove at index 8. Adding, removing or reordering a movement means changing
// both places the same way, because nothing here checks that they agree.
const std::vector<const wchar_t*>& builtinMovementNames() {
    // Stores each movement class's Name pointer; like the effect table, the list is built on the
    // first call and kept for the program's lifetime.
    static const std::vector<const wchar_t*> names{
        NoMove::Name,     MovieRange::Name, LinearMove::Name,        LinearSpeed::Name, InterpolationMove::Name,
        InterpolationSpeed::Name, RandomMove::Name, TeleportationMove::Name, SpeedMove::Name,
    };
    return names;
}

// Registers the nine movements one at a time; each call's place in this sequence is that
// movement's registration position, which builtinMovementNames mirrors.
void EffectService::registerBuiltinMovements() {
    // NoMove goes first, matching index 0 of builtinMovementNames.
    registerMovement<NoMove>();
    registerMovement<MovieRange>();
    registerMovement<LinearMove>();
    registerMovement<LinearSpeed>();
    registerMovement<InterpolationMove>();
    registerMovement<InterpolationSpeed>();
    registerMovement<RandomMove>();
    registerMovement<TeleportationMove>();
    // SpeedMove is the ninth and last, matching index 8; the effect rows' order values start at 9,
    // one past it.
    registerMovement<SpeedMove>();
}

// Only each row's registerClass is read here; kind, media, menuMedia, category and filterObject
// are not passed to the service by this loop. Each row leads to exactly one call, either its
// registration function or skipOrder, in table order.
void EffectService::registerBuiltinEffects() {
    // The first iteration also builds the table, which in turn runs builtinClass for each row that
    // names a class.
    for (const auto& row : builtinEffectTable()) {
        // A null pointer means the class is not linked, and skipOrder lets the service pass over
        // that row's slot so later rows keep their orders. For example, the ten input rows 9 to 18
        // are all null, so ten skips come before VideoOutput, the eleventh row, which keeps its
        // order 19. Likewise ColorChangeFilter at 33 is skipped, so ExpandedColorFilter still
        // lands on 34.
        if (row.registerClass)
            row.registerClass(*this);
        else
            skipOrder();
    }
}

} // namespace Effect
