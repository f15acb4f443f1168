// The built-in effect classes of the subsystems above the effect framework, for the rows of the
// built-in table (effect/builtin_registration.h).
#include "effect/builtin_registration.h"

#include "effect/effect_service.h"
#include "effects/object/audio_output.h"
#include "effects/object/basic_output.h"
#include "effects/object/basic_transforms.h"
#include "effects/object/camera_control.h"
#include "effects/object/camera_lights.h"
#include "effects/object/particle_output.h"

#include <cwchar>

namespace Effect {

namespace {

template <typename T>
void registerBuiltinEffect(EffectService& registry) {
    registry.registerEffect<T>();
}

} // namespace

BuiltinClassRegistration builtinClass(const wchar_t* name) {
    struct Entry {
        const wchar_t* name;
        BuiltinClassRegistration registration;
    };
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
    };
    for (const Entry& entry : entries)
        if (entry.name == name || std::wcscmp(entry.name, name) == 0)
            return entry.registration;
    return nullptr;
}

} // namespace Effect
