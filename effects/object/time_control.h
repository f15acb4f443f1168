#pragma once
// "時間制御(オブジェクト)": a control object that renders the layers below it at another time. The
// section render calls its pre-input step when it reaches the object's layer (with the object as
// the context's current object); the step replaces the context's frame and time (and, for audio,
// the block's first sample) by the remapped time, which stays in force down to the end of the
// object's layer range.
//
// Remapping, for the context frame f of an object from s to e (L = e - s): t = f - s, stepped down
// to a multiple of "コマ落ち" (video only); k = ("繰り返し" x t) mod (L + 1); the time is
// s + "位置"(s + k) / 100 x L. The product is taken in 64 bits so long objects do not wrap.
//
// Threads: the pre-input steps run on the request workers ("RenderVideoWorker",
// "RenderAudioWorker") under the shared edit lock and write only the context.

#include "effect/builtin_names.h"
#include "effect/effect_base.h"
#include "effect/effect_item.h"
#include "effect/effect_item_number.h"

namespace Effect {

class TimeControl : public EffectBase {
public:
    static constexpr const wchar_t* Name = BuiltinName::TimeControl;
    TimeControl();

    void preInputVideo(Render::RenderingObject& context) override;
    void preInputAudio(Render::RenderingObject& context) override;
    EffectItem* getLayerRange() override { return &layerRange; }
    // "位置" runs linearly ("直線移動(時間制御)") from 0 at the start to 100 at the end, so a new
    // time control leaves the time as it is.
    void initializeNew(EffectDefine* define) override;
    std::shared_ptr<EffectBase> create() override;

    // The remapped time in frames for frame of the context's object (the time control itself),
    // holding each remapped frame for frameDrop frames.
    double remapTime(Render::RenderingObject& context, int32_t frame, int32_t frameDrop) const;

    EffectItemNumber position{items, L"位置", 0, 0, 100, 0.001};
    EffectItemInteger repeat{items, L"繰り返し", 1, 1, 100};
    EffectItemInteger frameDrop{items, L"コマ落ち", 1, 1, 100};
    EffectItemLayerRange layerRange{items, L"対象レイヤー数", 0, 0, 1000};
};

} // namespace Effect
