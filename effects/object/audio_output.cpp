/*
 * Implements the audio output. outputAudio scales the context's gain pair by the output's volume
 * and pan. mixAudio then multiplies in the group control and layer volume and adds the object's
 * block into the scene block with those gains. A null block adds nothing.
 */
#include "effects/object/audio_output.h"

#include "effect/effect_block.h"
#include "media/audio_buffer.h"
#include "render/control_state.h"
#include "render/rendering_object.h"

namespace Effect {

void OutputAudioEffect::applyVolumePan(Render::RenderingObject& context, double volume, double pan) {
    const float a = static_cast<float>(volume / 100.0);
    context.leftGain *= a;
    context.rightGain *= a;
    const float p = static_cast<float>(pan / 100.0);
    if (p > 0)
        context.leftGain *= 1 - p;
    else if (p < 0)
        context.rightGain *= 1 + p;
}

void OutputAudioEffect::mixAudio(Render::RenderingObject& context, Media::AudioBuffer& scene,
                                 const Media::AudioBuffer& object) {
    float left = context.leftGain;
    float right = context.rightGain;
    // The group gains apply only when the context's audio group has a control state; otherwise the
    // context's gains are used as they are.
    if (const auto* group = Render::GroupAudioControlState::find(context.audioGroup.get())) {
        left *= group->leftGain;
        right *= group->rightGain;
    }
    // Example: context gains 0.5/0.5, group 1/0.8 and layer 0.5/1 give 0.25 on the left and 0.4 on
    // the right.
    if (context.layerVolume) {
        left *= context.layerVolume->left;
        right *= context.layerVolume->right;
    }
    // The media layer's mix adds exactly min(scene, object) samples; the planes' padding stays out.
    scene.mix(object, left, right);
}

AudioOutput::AudioOutput() : EffectBase(Name, KindOutput, MediaAudio) {}

void AudioOutput::outputAudio(Render::RenderingObject& context, Media::AudioBuffer& target, const Audio& audio) {
    if (!audio)
        return;
    applyVolumePan(context, audioItems.volume.getValue(context), audioItems.pan.getValue(context));
    mixAudio(context, target, *audio);
}

std::shared_ptr<EffectBase> AudioOutput::create() { return makeEffect<AudioOutput>(); }

} // namespace Effect
