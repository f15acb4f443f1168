#pragma once
// "シーンチェンジ": a control object that blends the scene as it was just before the object starts
// (the layers above the object's, one frame before its first) into the frame composed so far, by one
// of the thirteen built-in transitions (core/choice_lists.h) or a wipe of the transition list.
//
// preInputVideo runs on the video render worker and queues the render of the picture before;
// controlVideo and the transitions run on the video object worker, which issues all GPU work (the
// common small block and the class's shaders are used without locks for that reason).

#include "core/choice_lists.h"
#include "effect/builtin_names.h"
#include "effect/effect_item.h"
#include "effect/effect_item_number.h"
#include "effect/effect_item_select.h"
#include "effects/filter/filter_effect.h"
#include "effects/object/output_shader_effect.h"
#include "media/resource_service.h"
#include "media/shader.h"

namespace Media {
class RenderBuffer;
class ResourceBuffer;
} // namespace Media

namespace Effect {

// The slice, offset-copy and random-line passes (constants in the common small block), and the
// random table used while no render resource service exists (tools and tests).
struct SceneChangeResource {
    SceneChangeResource();
    Media::PixelShader slice;
    Media::PixelShader offsetCopy;
    Media::PixelShader randomLine;
    std::shared_ptr<Media::ResourceBuffer> ownRandom;
};

class SceneChange;

// What one transition draws with.
struct SceneChangeParams {
    SceneChange* effect = nullptr;
    SceneChangeResource* resource = nullptr;
    Media::ResourceBuffer* before = nullptr; // the picture before; owned by controlVideo for the call
    Media::RenderBuffer* target = nullptr;   // the frame, holding the picture after
    Render::RenderingObject* context = nullptr;
    float progress = 0;
    int32_t angle = 0, divisions = 0, blur = 0;
    bool vertical = false, invert = false, keepAspect = false;
};

class SceneChange : public CommonResourceEffect<EffectBase, SceneChangeResource>,
                    public OutputShaderEffect,
                    public Resource::TransitionResource {
public:
    using CommonResource = SceneChangeResource;
    using SceneChangeDefine = Effect::SceneChangeDefine;
    using SceneChangeParams = Effect::SceneChangeParams;
    static constexpr const wchar_t* Name = BuiltinName::SceneChange;
    // The item flags of a transition-list kind ("反転", "縦横比固定").
    static constexpr int WipeFlags = 17;

    SceneChange();
    std::shared_ptr<EffectBase> create() override;
    // Asks the render engine for the scene one frame before the object's first, layers above it.
    void preInputVideo(Render::RenderingObject& context) override;
    // Draws the transition into the context's frame target; a missing picture before, or a wipe
    // without mask, is logged at WARN and leaves the frame as it is.
    void controlVideo(Render::RenderingObject& context) override;
    void updateItemState() override;
    bool notifyEvent(EffectEvent& event) override;

    // Sets the drawing functions of the built-in list (UI thread, at registration; idempotent).
    static void installTransitions();
    // The kind list: the built-ins, then the transition list's names (built once).
    static const std::shared_ptr<SelectSharedList>& kindChoices();
    // Draws transition-list entry index as a wipe.
    void wipe(SceneChangeParams& params, int32_t index);
    // The list the wipes index; null: no wipe has a mask.
    void setTransitionList(Resource::TransitionList* list) { transitions = list; }

    EffectItemSelect kind;
    EffectItemNumber angle{items, L"角度", 0, 0, 360, 1};
    EffectItemNumber divisions{items, L"分割数", 5, 2, 1000, 1};
    EffectItemNumber blur{items, L"ぼかし", 2, 0, 100, 1};
    EffectItemCheck vertical{items, L"縦方向", false};
    EffectItemCheck invert{items, L"反転", false};
    EffectItemCheck keepAspect{items, L"縦横比固定", true};
};

} // namespace Effect
