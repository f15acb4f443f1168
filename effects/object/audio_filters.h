#pragma once
// The audio filters of the category "音声効果": "音量調整" (volume and balance through the render
// context's gains), "音量フェード" (a ramp in after the object's start and out before its end) and
// "モノラル化" (both channels mixed into one with a balance). Each filterAudio takes the block of one
// frame and returns the block to pass on; the filter object runs them over the scene's audio too.
//
// Only the block's own samples are read and written: the planes' padding up to their 32-byte
// capacity is never touched, so a later mix or read of the padding sees what the producer left.
// Threads: the audio object worker ("RenderObjectWorkerAudio"), one block at a time.

#include "effect/builtin_names.h"
#include "effect/effect_base.h"
#include "effect/effect_item_number.h"

namespace Effect {

class AudioVolume : public EffectBase {
public:
    static constexpr const wchar_t* Name = BuiltinName::AudioVolume;
    AudioVolume();
    // Multiplies the context's gains; the samples pass unchanged.
    Audio filterAudio(Render::RenderingObject& context, const Audio& audio) override;
    std::shared_ptr<EffectBase> create() override;

    EffectItemNumber volume{items, L"音量", 100, 0, 1000, 0.01};
    EffectItemNumber pan{items, L"左右", 0, -100, 100, 0.01};
};

class AudioFadeFilter : public EffectBase {
public:
    static constexpr const wchar_t* Name = BuiltinName::AudioFadeFilter;
    AudioFadeFilter();
    Audio filterAudio(Render::RenderingObject& context, const Audio& audio) override;
    std::shared_ptr<EffectBase> create() override;

    // The gains at the first sample and one block after it, for a block starting at time (frames)
    // of an object from start to end, fades of fadeIn and fadeOut seconds, frames of
    // scale / rate seconds.
    struct Ramp {
        double first = 1;
        double last = 1;
    };
    static Ramp rampOf(double time, int32_t start, int32_t end, int32_t rate, int32_t scale, double fadeIn,
                       double fadeOut);

    EffectItemNumber fadeIn{items, L"イン", 0.5, 0, 10, 0.01};
    EffectItemNumber fadeOut{items, L"アウト", 0.5, 0, 10, 0.01};
};

class AudioMonoFilter : public EffectBase {
public:
    static constexpr const wchar_t* Name = BuiltinName::AudioMonoFilter;
    AudioMonoFilter();
    Audio filterAudio(Render::RenderingObject& context, const Audio& audio) override;
    std::shared_ptr<EffectBase> create() override;

    EffectItemNumber ratio{items, L"比率", 0, -100, 100, 0.01};
};

} // namespace Effect
