/*
 * Implements the three audio filters. The volume filter only multiplies the render context's gain
 * pair and returns the block untouched. The fade filter works out a linear gain ramp across the
 * block from the object's position in time and scales the samples in place. The mono filter
 * weights and sums the channels in place. Each returns the block it was given.
 */
#include "effects/object/audio_filters.h"

#include "edit/object.h"
#include "edit/scene.h"
#include "effect/effect_block.h"
#include "media/audio_buffer.h"
#include "render/rendering_object.h"

#include <algorithm>

namespace Effect {

namespace {

constexpr const wchar_t* AudioCategory = L"音声効果";

void setAudioFilterHeader(EffectBase& effect) {
    effect.category = AudioCategory;
    effect.filterObject = 1;
}

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

} // namespace

// ---- 音量調整 ----

AudioVolume::AudioVolume() : EffectBase(Name, KindFilter, MediaAudio) { setAudioFilterHeader(*this); }

EffectBase::Audio AudioVolume::filterAudio(Render::RenderingObject& context, const Audio& audio) {
    // Example: volume 50 and pan 40 leave the left gain at 0.5 × 0.6 = 0.3 and the right at 0.5; a
    // pan only ever lowers one side.
    const float v = static_cast<float>(volume.getValue(context) / 100.0);
    context.leftGain *= v;
    context.rightGain *= v;
    const float p = static_cast<float>(pan.getValue(context) / 100.0);
    if (p > 0)
        context.leftGain *= 1 - p;
    else if (p < 0)
        context.rightGain *= 1 + p;
    return audio;
}

std::shared_ptr<EffectBase> AudioVolume::create() { return makeEffect<AudioVolume>(); }

// ---- 音量フェード ----

AudioFadeFilter::AudioFadeFilter() : EffectBase(Name, KindFilter, MediaAudio) { setAudioFilterHeader(*this); }

AudioFadeFilter::Ramp AudioFadeFilter::rampOf(double time, int32_t start, int32_t end, int32_t rate, int32_t scale,
                                              double fadeIn, double fadeOut) {
    // frame is one frame in seconds, t the seconds since the object's start, u the seconds left to
    // its end. Example: rate 30, scale 1, start 0, end 90, time 15 give t = 0.5 and u = 2.5.
    const double frame = static_cast<double>(scale) / rate;
    const double t = scale * (time - start) / rate;
    const double u = static_cast<double>(end - start) * scale / rate - t;
    Ramp ramp;
    // With fadeIn 0.5 and t = 0.5 the ramp stays 1. At time 3, t = 0.1 gives first 0.2 and last
    // (0.1 + 1/30) / 0.5 ≈ 0.267.
    if (fadeIn > 0 && t < fadeIn) {
        ramp.first = clamp01(t / fadeIn);
        ramp.last = clamp01((frame + t) / fadeIn);
    }
    // The fade-out end uses u - frame. Where both fades overlap on a short object, min keeps the
    // lower gain at each end.
    if (fadeOut > 0 && u < fadeOut) {
        ramp.first = std::min(ramp.first, clamp01(u / fadeOut));
        ramp.last = std::min(ramp.last, clamp01((u - frame) / fadeOut));
    }
    return ramp;
}

EffectBase::Audio AudioFadeFilter::filterAudio(Render::RenderingObject& context, const Audio& audio) {
    if (!audio || !context.scene || !context.object || audio->samples <= 0)
        return audio;
    const Ramp ramp = rampOf(context.time, context.object->start, context.object->end, context.scene->rate,
                             context.scene->scale, fadeIn.getValue(context), fadeOut.getValue(context));
    // A ramp of 1 at both ends leaves the samples alone, as in the middle of an object.
    if (ramp.first == 1 && ramp.last == 1)
        return audio;
    const int32_t n = audio->samples;
    const float g0 = static_cast<float>(ramp.first);
    // The gain rises by step per sample, so the last sample falls one step short of ramp.last, the
    // gain the next block's ramp starts from.
    const float step = static_cast<float>((ramp.last - ramp.first) / n);
    // A mono block has one plane, which both channel indexes name.
    const int32_t planes = audio->channels == 2 ? 2 : 1;
    for (int32_t c = 0; c < planes; ++c) {
        float* samples = audio->getChannel(c);
        for (int32_t i = 0; i < n; ++i)
            samples[i] *= g0 + static_cast<float>(i) * step;
    }
    return audio;
}

std::shared_ptr<EffectBase> AudioFadeFilter::create() { return makeEffect<AudioFadeFilter>(); }

// ---- モノラル化 ----

AudioMonoFilter::AudioMonoFilter() : EffectBase(Name, KindFilter, MediaAudio) { setAudioFilterHeader(*this); }

EffectBase::Audio AudioMonoFilter::filterAudio(Render::RenderingObject& context, const Audio& audio) {
    if (!audio || audio->samples <= 0)
        return audio;
    const float r = static_cast<float>(ratio.getValue(context) / 100.0);
    // A positive ratio lowers the left weight and a negative one the right. At 0 both weights are
    // 1, so the result is the sum of the channels, not their average.
    const float leftWeight = r > 0 ? 1 - r : 1.0f;
    const float rightWeight = r < 0 ? 1 + r : 1.0f;
    const int32_t n = audio->samples;
    float* left = audio->getChannel(0);
    if (audio->channels != 2) {
        // A block without two channels has its first plane scaled by the sum of the weights, as if
        // both sides carried the same signal.
        const float weight = leftWeight + rightWeight;
        for (int32_t i = 0; i < n; ++i)
            left[i] *= weight;
        return audio;
    }
    float* right = audio->getChannel(1);
    for (int32_t i = 0; i < n; ++i) {
        const float m = leftWeight * left[i] + rightWeight * right[i];
        left[i] = m;
        right[i] = m;
    }
    return audio;
}

std::shared_ptr<EffectBase> AudioMonoFilter::create() { return makeEffect<AudioMonoFilter>(); }

} // namespace Effect
