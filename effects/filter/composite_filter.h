#pragma once
// "オフスクリーン描画": draws the object with its placement at this point of the chain into a
// frame-sized picture; the filters after it work on the placed picture, and the output copies it
// pixel for pixel. Video object worker only (filter_effect.h).

#include "effect/builtin_names.h"
#include "effects/filter/filter_effect.h"
#include "effects/object/output_shader_effect.h"

namespace Effect {

class TempDraw : public EffectBase, public OutputShaderEffect {
public:
    static constexpr const wchar_t* Name = BuiltinName::TempDraw;
    TempDraw();
    // A new frame-sized picture with the object placed in it, the context's placement made neutral
    // and marked placed; the picture itself when the chain placed it already (or without a frame).
    Image filterVideo(Render::RenderingObject& context, const Image& image) override;
    std::shared_ptr<EffectBase> create() override;
};

} // namespace Effect
