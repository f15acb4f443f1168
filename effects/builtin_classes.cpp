// The built-in effect classes of the subsystems above the effect framework, for the rows of the
// built-in table (effect/builtin_registration.h). It lives here, above the classes it names, so the
// framework below knows none of them.
#include "effect/builtin_registration.h"

#include "effect/effect_item_media.h"
#include "effect/effect_service.h"
#include "effects/filter/blur_filter.h"
#include "effects/filter/bokashi_filter.h"
#include "effects/filter/clip_filter.h"
#include "effects/filter/composite_filter.h"
#include "effects/filter/fade_filter.h"
#include "effects/filter/border_filter.h"
#include "effects/filter/distortion_filter.h"
#include "effects/filter/edge_filter.h"
#include "effects/filter/bokeh_filter.h"
#include "effects/filter/color_filter.h"
#include "effects/filter/key_filter.h"
#include "effects/filter/light_filter.h"
#include "effects/filter/noise_filter.h"
#include "effects/filter/mask_filter.h"
#include "effects/filter/placement_filter.h"
#include "effects/filter/scene_change.h"
#include "effects/filter/motion_blur_filter.h"
#include "effects/filter/shape_filter.h"
#include "effects/object/input_common.h"
#include "effects/object/audio_filters.h"
#include "effects/object/audio_output.h"
#include "effects/object/basic_output.h"
#include "effects/object/basic_transforms.h"
#include "effects/object/camera_control.h"
#include "effects/object/buffer_inputs.h"
#include "effects/object/camera_lights.h"
#include "effects/object/figure_load.h"
#include "effects/object/filter_object.h"
#include "effects/object/group_control.h"
#include "effects/object/image_load.h"
#include "effects/object/media_inputs.h"
#include "effects/object/particle_output.h"
#include "effects/object/text_input.h"
#include "effects/object/time_control.h"
#include "effects/object/wave_image_input.h"
#include "script/script_effect.h"

#include <cwchar>

namespace Effect {

namespace {

template <typename T>
void registerBuiltinEffect(EffectService& registry) {
    registry.registerEffect<T>();
}

// The line and fan cuts also serve the transition masks of the media layer.
template <typename T>
void registerTransitionCore(EffectService& registry) {
    registry.registerEffect<T>();
    Filter::installTransitionCores();
}

// Classes with a media file item: the item's dialog filter comes from the input readers.
template <typename T>
void registerMediaFileEffect(EffectService& registry) {
    EffectItemMediaFile::filterSource() = &mediaFileFilter;
    registry.registerEffect<T>();
}

void registerSceneChange(EffectService& registry) {
    registry.registerEffect<SceneChange>();
    SceneChange::installTransitions();
}

} // namespace

BuiltinClassRegistration builtinClass(const wchar_t* name) {
    struct Entry {
        const wchar_t* name;
        BuiltinClassRegistration registration;
    };
    static const Entry entries[] = {
        {MovieLoad::Name, &registerBuiltinEffect<MovieLoad>},
        {ImageLoad::Name, &registerBuiltinEffect<ImageLoad>},
        {AudioLoad::Name, &registerBuiltinEffect<AudioLoad>},
        {ModelLoad::Name, &registerBuiltinEffect<ModelLoad>},
        {TextInput::Name, &registerBuiltinEffect<TextInput>},
        {FigureLoad::Name, &registerBuiltinEffect<FigureLoad>},
        {SceneLoad::Name, &registerBuiltinEffect<SceneLoad>},
        {FrameLoad::Name, &registerBuiltinEffect<FrameLoad>},
        {AudioBufferLoad::Name, &registerBuiltinEffect<AudioBufferLoad>},
        {BeforeObjectLoad::Name, &registerBuiltinEffect<BeforeObjectLoad>},
        {GroupControl::Name, &registerBuiltinEffect<GroupControl>},
        {GroupAudioControl::Name, &registerBuiltinEffect<GroupAudioControl>},
        {TimeControl::Name, &registerBuiltinEffect<TimeControl>},
        {WaveImageInput::Name, &registerBuiltinEffect<WaveImageInput>},
        {AudioFadeFilter::Name, &registerBuiltinEffect<AudioFadeFilter>},
        {AudioMonoFilter::Name, &registerBuiltinEffect<AudioMonoFilter>},
        {AudioVolume::Name, &registerBuiltinEffect<AudioVolume>},
        {FilterObject::Name, &registerBuiltinEffect<FilterObject>},
        {VideoOutput::Name, &registerBuiltinEffect<VideoOutput>},
        {AudioOutput::Name, &registerBuiltinEffect<AudioOutput>},
        {MovieOutput::Name, &registerBuiltinEffect<MovieOutput>},
        {SimpleOutput::Name, &registerBuiltinEffect<SimpleOutput>},
        {ParticleOutput::Name, &registerBuiltinEffect<ParticleOutput>},
        {CameraControl::Name, &registerBuiltinEffect<CameraControl>},
        {CameraLight::Name, &registerBuiltinEffect<CameraLight>},
        {CameraLightAmbient::Name, &registerBuiltinEffect<CameraLightAmbient>},
        {CameraLightBloom::Name, &registerBuiltinEffect<CameraLightBloom>},
        {MaterialSetting::Name, &registerBuiltinEffect<MaterialSetting>},
        {CameraOption::Name, &registerBuiltinEffect<CameraOption>},
        {BasicMove::Name, &registerBuiltinEffect<BasicMove>},
        {BasicScale::Name, &registerBuiltinEffect<BasicScale>},
        {BasicAlpha::Name, &registerBuiltinEffect<BasicAlpha>},
        {BasicAngle::Name, &registerBuiltinEffect<BasicAngle>},
        {BasicExpand::Name, &registerBuiltinEffect<BasicExpand>},
        {BasicInvert::Name, &registerBuiltinEffect<BasicInvert>},
        {BokashiFilter::Name, &registerBuiltinEffect<BokashiFilter>},
        {BorderBlurFilter::Name, &registerBuiltinEffect<BorderBlurFilter>},
        {ShapeFilter::Name, &registerBuiltinEffect<ShapeFilter>},
        {BlurFilter::Name, &registerBuiltinEffect<BlurFilter>},
        {BlurDirectionFilter::Name, &registerBuiltinEffect<BlurDirectionFilter>},
        {BloomFilter::Name, &registerBuiltinEffect<BloomFilter>},
        {FlashFilter::Name, &registerBuiltinEffect<FlashFilter>},
        {DiffusionFilter::Name, &registerBuiltinEffect<DiffusionFilter>},
        {LightFilter::Name, &registerBuiltinEffect<LightFilter>},
        {GlowFilter::Name, &registerBuiltinEffect<GlowFilter>},
        {EdgeFilter::Name, &registerBuiltinEffect<EdgeFilter>},
        {BevelFilter::Name, &registerBuiltinEffect<BevelFilter>},
        {BorderFilter::Name, &registerMediaFileEffect<BorderFilter>},
        {DropShadowFilter::Name, &registerBuiltinEffect<DropShadowFilter>},
        {FrameLineFilter::Name, &registerMediaFileEffect<FrameLineFilter>},
        {RasterFilter::Name, &registerBuiltinEffect<RasterFilter>},
        {RippleFilter::Name, &registerBuiltinEffect<RippleFilter>},
        {PolarFilter::Name, &registerBuiltinEffect<PolarFilter>},
        {MotionBlurFilter::Name, &registerBuiltinEffect<MotionBlurFilter>},
        {ColorFilter::Name, &registerBuiltinEffect<ColorFilter>},
        {GradationFilter::Name, &registerBuiltinEffect<GradationFilter>},
        {MonochromeFilter::Name, &registerBuiltinEffect<MonochromeFilter>},
        {ExpandedColorFilter::Name, &registerBuiltinEffect<ExpandedColorFilter>},
        {ColorShiftFilter::Name, &registerBuiltinEffect<ColorShiftFilter>},
        {ScriptEdit::Name, &registerBuiltinEffect<ScriptEdit>},
        {NoiseReductionFilter::Name, &registerBuiltinEffect<NoiseReductionFilter>},
        {DeinterlaceFilter::Name, &registerBuiltinEffect<DeinterlaceFilter>},
        {NoiseFilter::Name, &registerBuiltinEffect<NoiseFilter>},
        {MosaicFilter::Name, &registerBuiltinEffect<MosaicFilter>},
        {ColorChangeFilter::Name, &registerBuiltinEffect<ColorChangeFilter>},
        {ChromaKeyFilter::Name, &registerBuiltinEffect<ChromaKeyFilter>},
        {LuminanceKeyFilter::Name, &registerBuiltinEffect<LuminanceKeyFilter>},
        {ColorKeyFilter::Name, &registerBuiltinEffect<ColorKeyFilter>},
        {BokehFilter::Name, &registerBuiltinEffect<BokehFilter>},
        {ClipFilter::Name, &registerBuiltinEffect<ClipFilter>},
        {LineClipFilter::Name, &registerTransitionCore<LineClipFilter>},
        {AngleClipFilter::Name, &registerTransitionCore<AngleClipFilter>},
        {FadeFilter::Name, &registerBuiltinEffect<FadeFilter>},
        {WipeFilter::Name, &registerBuiltinEffect<WipeFilter>},
        {ResizeFilter::Name, &registerBuiltinEffect<ResizeFilter>},
        {QuakeFilter::Name, &registerBuiltinEffect<QuakeFilter>},
        {ObjectDivide::Name, &registerBuiltinEffect<ObjectDivide>},
        {ImageLoop::Name, &registerBuiltinEffect<ImageLoop>},
        {SceneChange::Name, &registerSceneChange},
        {TempDraw::Name, &registerBuiltinEffect<TempDraw>},
        {ImageComposite::Name, &registerMediaFileEffect<ImageComposite>},
        {MaskFilter::Name, &registerBuiltinEffect<MaskFilter>},
        {PartEffect::Name, &registerBuiltinEffect<PartEffect>},
        {DisplacementFilter::Name, &registerBuiltinEffect<DisplacementFilter>},
    };
    for (const Entry& entry : entries)
        if (entry.name == name || std::wcscmp(entry.name, name) == 0)
            return entry.registration;
    return nullptr;
}

} // namespace Effect
