#pragma once
// "フィルタオブジェクト": a control object without items of its own whose only purpose is to carry
// filters and apply them to everything rendered so far on the layers above it. Its video pass runs
// the filters of its chain over a copy of the frame and puts the result back into the frame; its
// audio pass runs the audio filters over a copy of the scene's block and mixes the result back in
// place of the block. The effect is hidden from the effect menus; the filter menu of its object
// offers only the effects marked for filter objects.
//
// A result of another size than the frame (or of another length than the block), or no result at
// all, is logged; the frame is then cleared to the scene's background and the block keeps what it had.
//
// Threads: the pre-input steps on the request workers, controlVideo on the video object worker
// after every task queued before it (so the frame holds every layer above), controlAudio on the
// audio object worker likewise.

#include "effect/builtin_names.h"
#include "effect/effect_base.h"

namespace Effect {

class FilterObject : public EffectBase {
public:
    static constexpr const wchar_t* Name = BuiltinName::FilterObject;
    FilterObject();

    // Hides the effect's define from the effect menus (called on the prototype at registration).
    void initializeNew(EffectDefine* define) override;
    void preInputVideo(Render::RenderingObject& context) override;
    void controlVideo(Render::RenderingObject& context) override;
    void collectAnchors(Render::RenderingObject& context, int width, int height) override;
    // The identity placement at the context's frame: the filters' anchors are placed through it.
    OutputView& getOutputView(OutputView& view, Render::RenderingObject& context) override;
    void preInputAudio(Render::RenderingObject& context) override;
    void controlAudio(Render::RenderingObject& context) override;
    std::shared_ptr<EffectBase> create() override;
};

} // namespace Effect
