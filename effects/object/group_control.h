#pragma once
// The group controls of the category "オブジェクト制御": control objects that act on the objects of
// the following "対象レイヤー数" layers (0: every following layer) as one body.
//
// "グループ制御(音声)" sets the volume and balance of the audio objects in its range: its
// controlAudio computes a gain pair from "音量" and "左右" times the gains of the audio group that
// encloses it, and the audio outputs multiply each object's gains by those of its innermost group.
//
// The render section writes the enclosing group's layer into the state and names the enclosing
// group in the context (context.audioGroup) before the control's task runs; groups above it have
// already run for the frame, so nested groups multiply all the way up.
//
// Threads: controlAudio runs on the audio object worker before the tasks of the objects in range,
// which read the gains on that same thread.

#include "effect/builtin_names.h"
#include "effect/effect_base.h"
#include "effect/effect_item.h"
#include "effect/effect_item_number.h"
#include "render/control_state.h"

namespace Effect {

class GroupAudioControl : public EffectBase, public Render::GroupAudioControlState {
public:
    static constexpr const wchar_t* Name = BuiltinName::GroupAudioControl;
    GroupAudioControl();

    void controlAudio(Render::RenderingObject& context) override;
    EffectItem* getLayerRange() override { return &layerRange; }
    std::shared_ptr<EffectBase> create() override;

    EffectItemNumber volume{items, L"音量", 100, 0, 1000, 0.01};
    EffectItemNumber pan{items, L"左右", 0, -100, 100, 0.01};
    EffectItemLayerRange layerRange{items, L"対象レイヤー数", 0, 0, 1000};
};

} // namespace Effect
