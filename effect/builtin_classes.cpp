// The built-in effect classes of the subsystems above the effect framework, for the rows of the
// built-in table (effect/builtin_registration.h).
#include "effect/builtin_registration.h"

#include "effect/effect_service.h"
#include "effects/filter/blur_filter.h"
#include "effects/filter/bokashi_filter.h"
#include "effects/filter/border_filter.h"
#include "effects/filter/distortion_filter.h"
#include "effects/filter/edge_filter.h"
#include "effects/filter/color_filter.h"
#include "effects/filter/light_filter.h"
#include "effects/filter/shape_filter.h"
#include "effects/object/audio_output.h"
#include "effects/object/basic_output.h"
#include "effects/object/basic_transforms.h"
#include "effects/object/camera_control.h"
#include "effects/object/camera_lights.h"
#include "effects/object/particle_output.h"

#include <cwchar>

namespace Effect {

namespace {

// Wraps the member template registerEffect<T> in a free function with the BuiltinClassRegistration
// signature. Each class in the lookup below then has one function address that a table row can
// store and call later.
template <typename T>
void registerBuiltinEffect(EffectService& registry) {
    // The order value the class receives depends on when this runs, and registerBuiltinEffects
    // fixes that by walking the table rows in sequence.
    registry.registerEffect<T>();
}

} // namespace

// Scans the entries linearly and returns the first whose name matches; name must point to a
// terminated wide string. The 40 entries match the 40 table rows that carry a registration but are
// listed in a different order, which is harmless because matching is by name.
BuiltinClassRegistration builtinClass(const wchar_t* name) {
    // Pairs a registry name with the function that registers that class; the array below is built
    // once and lives for the whole program.
    struct Entry {
        const wchar_t* name;
        BuiltinClassRegistration registration;
    };
    // Adding a class means adding one entry here and passing its BuiltinName constant to
    // builtinClass in its table row; a class absent here leaves that row's registration null.
    static const Entry entries[] = {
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
        {BorderFilter::Name, &registerBuiltinEffect<BorderFilter>},
        {DropShadowFilter::Name, &registerBuiltinEffect<DropShadowFilter>},
        {FrameLineFilter::Name, &registerBuiltinEffect<FrameLineFilter>},
        {RasterFilter::Name, &registerBuiltinEffect<RasterFilter>},
        {RippleFilter::Name, &registerBuiltinEffect<RippleFilter>},
        {PolarFilter::Name, &registerBuiltinEffect<PolarFilter>},
        {ColorFilter::Name, &registerBuiltinEffect<ColorFilter>},
        {GradationFilter::Name, &registerBuiltinEffect<GradationFilter>},
        {MonochromeFilter::Name, &registerBuiltinEffect<MonochromeFilter>},
        {ExpandedColorFilter::Name, &registerBuiltinEffect<ExpandedColorFilter>},
        {ColorShiftFilter::Name, &registerBuiltinEffect<ColorShiftFilter>},
    };
    // The address test matches when the caller passes the very array the entry holds. Otherwise
    // wcscmp compares the text, so an equal string stored at another address still matches.
    for (const Entry& entry : entries)
        if (entry.name == name || std::wcscmp(entry.name, name) == 0)
            return entry.registration;
    // An unknown name yields null, which the table stores as a row with no registration, so
    // registerBuiltinEffects skips that row's order instead of registering anything.
    return nullptr;
}

} // namespace Effect
