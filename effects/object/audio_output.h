#pragma once
// Audio outputs: "音声再生" (audio objects) and the audio half of "映像再生". The object's loudness
// travels through its chain as the render context's gain pair; audio filters multiply it, the
// output applies its "音量" and "左右", and the mix multiplies in the enclosing audio group and the
// layer's volume before adding the samples. The samples themselves are never scaled before the mix.
//
// Threads: outputAudio runs on the audio object worker ("RenderObjectWorkerAudio"), one object at a
// time; the scene block is written only there.

#include "effect/effect_base.h"
#include "effect/effect_item.h"
#include "effect/effect_item_number.h"
#include "effect/builtin_names.h"

namespace Effect {

// The mixing step shared by the audio outputs.
class OutputAudioEffect {
public:
    // Final gains = context gains × the audio group control's gains (when the context has one) ×
    // the layer volume (when present); then object is added into scene over the shorter length of
    // the two (a mono block adds its one plane to both sides). Padding is never read or written.
    static void mixAudio(Render::RenderingObject& context, Media::AudioBuffer& scene, const Media::AudioBuffer& object);
    // Applies "音量" (percent) and "左右" (-100 .. 100) to the context's gains.
    static void applyVolumePan(Render::RenderingObject& context, double volume, double pan);
};

// The three audio items, in item-list order.
struct AudioOutputItems {
    explicit AudioOutputItems(std::vector<EffectItem*>& items)
        : group(items, L"音声"), volume(items, L"音量", 100, 0, 1000, 0.01), pan(items, L"左右", 0, -100, 100, 0.01) {}
    EffectItemGroupLabel group;
    EffectItemNumber volume;
    EffectItemNumber pan;
};

class AudioOutput : public EffectBase, public OutputAudioEffect {
public:
    static constexpr const wchar_t* Name = BuiltinName::AudioOutput;

    AudioOutput();
    void outputAudio(Render::RenderingObject& context, Media::AudioBuffer& target, const Audio& audio) override;
    std::shared_ptr<EffectBase> create() override;

    AudioOutputItems audioItems{items};
};

} // namespace Effect
