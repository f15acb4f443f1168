#pragma once
// The switching filters: "フェード" scales the object's opacity at its start and end, "ワイプ" masks
// it there with a transition shape that grows or shrinks. Both measure the fade-in from the object's
// first frame and the fade-out to its last, in seconds. Video object worker only (filter_effect.h).

#include "effect/builtin_names.h"
#include "effect/effect_item.h"
#include "effect/effect_item_number.h"
#include "effect/effect_item_select.h"
#include "effects/filter/filter_effect.h"
#include "media/resource_service.h"

namespace Effect {

// The factor 0 .. 1 of the fade at the context's time and whether the fade-out set it last.
struct FadeFactor {
    double factor = 1.0;
    bool outPhase = false;
};
FadeFactor fadeFactor(const Render::RenderingObject& context, double in, double out);

class FadeFilter : public EffectBase {
public:
    static constexpr const wchar_t* Name = BuiltinName::FadeFilter;
    FadeFilter();
    // Multiplies the context's alpha by the factor; the picture passes unchanged.
    Image filterVideo(Render::RenderingObject& context, const Image& image) override;
    std::shared_ptr<EffectBase> create() override;

    EffectItemNumber in{items, L"イン", 0.5, 0, 10, 0.01};
    EffectItemNumber out{items, L"アウト", 0.5, 0, 10, 0.01};
};

class WipeFilter : public EffectBase, public Resource::TransitionResource {
public:
    static constexpr const wchar_t* Name = BuiltinName::WipeFilter;
    WipeFilter();
    // A copy of the picture multiplied by the mask's alpha (by its complement when inverted); the
    // picture itself at factor 1, for an unknown kind, or when no mask can be made.
    Image filterVideo(Render::RenderingObject& context, const Image& image) override;
    std::shared_ptr<EffectBase> create() override;

    // The list the kinds index; null: the picture passes unchanged.
    const Resource::TransitionList* transitionList() const { return transitions; }
    void setTransitionList(Resource::TransitionList* list) { transitions = list; }

    EffectItemNumber in{items, L"イン", 0.5, 0, 10, 0.01};
    EffectItemNumber out{items, L"アウト", 0.5, 0, 10, 0.01};
    EffectItemNumber blur{items, L"ぼかし", 2, 0, 100, 1};
    EffectItemSelect kind;
    EffectItemCheck keepAspect{items, L"縦横比固定", true};
    EffectItemCheck invertIn{items, L"反転(イン)", false};
    EffectItemCheck invertOut{items, L"反転(アウト)", false};
};

} // namespace Effect
