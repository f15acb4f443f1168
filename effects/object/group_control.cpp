#include "effects/object/group_control.h"

#include "render/rendering_object.h"

namespace Effect {

// ---- グループ制御(音声) ----

GroupAudioControl::GroupAudioControl() : EffectBase(Name, KindControl, MediaAudio) { category = L"オブジェクト制御"; }

void GroupAudioControl::controlAudio(Render::RenderingObject& context) {
    const float v = static_cast<float>(volume.getValue(context) / 100.0);
    float left = v;
    float right = v;
    const float p = static_cast<float>(pan.getValue(context));
    if (p > 0)
        left = v * (100 - p) / 100;
    else if (p < 0)
        right = v * (100 + p) / 100;
    if (const auto* enclosing = GroupAudioControlState::find(context.audioGroup.get())) {
        left *= enclosing->leftGain;
        right *= enclosing->rightGain;
    }
    leftGain = left;
    rightGain = right;
}

std::shared_ptr<EffectBase> GroupAudioControl::create() { return std::make_shared<GroupAudioControl>(); }

} // namespace Effect
