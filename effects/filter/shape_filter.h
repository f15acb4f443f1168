#pragma once
// "シャープ": unsharp masking. A copy is blurred by the box blur of the registered "ぼかし" prototype
// (same size, edges repeated) and every pixel is pushed away from its blurred value, its colour kept
// within 0 .. its alpha. The canvas never grows. Video object worker only (filter_effect.h).

#include "effect/builtin_names.h"
#include "effect/effect_item_number.h"
#include "effects/filter/filter_effect.h"
#include "media/shader.h"

namespace Effect {

// The one pass (texture0 the picture, blurBuffer its blur; `level` in the common block).
struct ShapeFilterResource {
    ShapeFilterResource();
    Media::PixelShader sharpen;
};

class ShapeFilter : public CommonResourceEffect<EffectBase, ShapeFilterResource> {
public:
    using CommonResource = ShapeFilterResource;
    static constexpr const wchar_t* Name = BuiltinName::ShapeFilter;
    ShapeFilter();
    Image filterVideo(Render::RenderingObject& context, const Image& image) override;
    std::shared_ptr<EffectBase> create() override;

    EffectItemNumber strength{items, L"強さ", 50, 0, 800, 0.1};
    EffectItemNumber range{items, L"範囲", 5, 0, 100, 1};
};

} // namespace Effect
