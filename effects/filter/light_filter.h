#pragma once
// The filters of the category "光効果": "発光" (a bright pass blurred in four widening layers and
// added), "閃光" (a radial streak of the picture from a centre), "拡散光" (a soft blurred copy
// lightened over the picture), "ライト" (light from the object's own shape inside and around it)
// and "グロー" (a bright-pass glow, plain or as star-shaped streaks). They run the box blur of the
// registered "ぼかし" prototype and the radial blur of the registered "放射ブラー" prototype.
// Canvases grow evenly; past the picture limit the far edge is cut and the centre shifted.
// Filters as effects/filter/filter_effect.h describes them (video object worker only).

#include "effect/builtin_names.h"
#include "effect/effect_item.h"
#include "effect/effect_item_number.h"
#include "effect/effect_item_select.h"
#include "effects/filter/filter_effect.h"
#include "media/direct3d_service.h"
#include "media/shader.h"

#include <array>

namespace Effect {

// The halving pass (the bright pass on the first halving), the gathering pass of the reduced
// layers and the pass that adds them onto the picture, with their blocks.
struct BloomFilterResource {
    BloomFilterResource();
    Media::PixelShader reduce;
    Media::ConstantBufferCommon reduceConstants;
    Media::PixelShader gather;
    Media::ConstantBufferCommon gatherConstants;
    Media::ComputeShader onto;
    Media::ConstantBufferCommon ontoConstants;
};

class BloomFilter : public CommonResourceEffect<EffectBase, BloomFilterResource> {
public:
    using CommonResource = BloomFilterResource;
    static constexpr const wchar_t* Name = BuiltinName::BloomFilter;
    BloomFilter();
    Image filterVideo(Render::RenderingObject& context, const Image& image) override;
    std::shared_ptr<EffectBase> create() override;
    // Adds image blurred by size (same size when fixed) onto target, centre on centre.
    static void addBlurred(Media::ResourceBuffer& target, const Image& image, int32_t size, bool fixed);

    // When every layer is ReducedFrom pixels wide or more, each is blurred on the bright picture
    // reduced by 2, 4 or 8 (at most an eighth of its size), with box radii whose spread, reduction
    // and bilinear read back included, matches the whole-size blur's, and the layers are gathered
    // onto the picture in two passes. Narrower layers keep the whole-size blurs. Tests move
    // reducedFrom to run one path alone.
    static constexpr int32_t ReducedFrom = 16;
    int32_t reducedFrom = ReducedFrom;

    EffectItemNumber strength{items, L"強さ", 100, 0, 500, 0.1};
    EffectItemNumber spread{items, L"拡散", 250, 10, 1000, 1};
    EffectItemNumber threshold{items, L"しきい値", 80, 0, 200, 0.1};
    EffectItemNumber spreadSpeed{items, L"拡散速度", 0, 0, 60, 1};
    EffectItemColor color{items, L"光色", 0xFFFFFF, true, true};
    EffectItemCheck fixedSize{items, L"サイズ固定", false};

private:
    // The reduced path; null when the canvas does not lie on whole pixels of the picture.
    Image reduced(const Image& image, Filter::CanvasSize canvas, const std::array<int32_t, 4>& sizes,
                  float threshold, float gain, const float (&tint)[4]);
};

class FlashFilter : public EffectBase {
public:
    static constexpr const wchar_t* Name = BuiltinName::FlashFilter;
    FlashFilter();
    Image filterVideo(Render::RenderingObject& context, const Image& image) override;
    std::shared_ptr<EffectBase> create() override;

    EffectItemNumber strength{items, L"強さ", 100, 0, 100, 0.1};
    EffectItemNumber x{items, L"X", 0, -2000, 2000, 0.1};
    EffectItemNumber y{items, L"Y", 0, -2000, 2000, 0.1};
    static std::shared_ptr<SelectSharedList> blendModeList();
    EffectItemSelect blendMode{items, L"合成モード", 0, blendModeList()}; // 前方に合成, 後方に合成, 光成分のみ
    EffectItemColor color{items, L"光色", 0xFFFFFF, true, true};
    EffectItemCheck fixedSize{items, L"サイズ固定", false};
};

// The diffusion pass (texture0 the blur, frameBuffer the picture; {offset int2, level float} in
// the common block).
struct DiffusionFilterResource {
    DiffusionFilterResource();
    Media::PixelShader diffusion;
};

class DiffusionFilter : public CommonResourceEffect<EffectBase, DiffusionFilterResource> {
public:
    using CommonResource = DiffusionFilterResource;
    static constexpr const wchar_t* Name = BuiltinName::DiffusionFilter;
    DiffusionFilter();
    Image filterVideo(Render::RenderingObject& context, const Image& image) override;
    std::shared_ptr<EffectBase> create() override;

    EffectItemNumber strength{items, L"強さ", 50, 0, 100, 0.1};
    EffectItemNumber spread{items, L"拡散", 12, 0, 500, 1};
    EffectItemCheck fixedSize{items, L"サイズ固定", false};
};

// Five box sums with the block {color float4, range int, divide float}: horizontal grown,
// vertical grown alpha, horizontal fixed, vertical fixed alpha, vertical fixed inverted alpha (the
// vertical ones tinted by the colour).
struct LightFilterResource {
    LightFilterResource();
    Media::PixelShader horizontalGrow;
    Media::PixelShader verticalGrowAlpha;
    Media::PixelShader horizontalFixed;
    Media::PixelShader verticalFixedAlpha;
    Media::PixelShader verticalFixedInverseAlpha;
    Media::ConstantBufferCommon constants;
};

class LightFilter : public CommonResourceEffect<EffectBase, LightFilterResource> {
public:
    using CommonResource = LightFilterResource;
    static constexpr const wchar_t* Name = BuiltinName::LightFilter;
    LightFilter();
    // The inner light lands on a copy: the picture handed in may be held elsewhere.
    Image filterVideo(Render::RenderingObject& context, const Image& image) override;
    std::shared_ptr<EffectBase> create() override;

    EffectItemNumber strength{items, L"強さ", 100, 0, 300, 0.1};
    EffectItemNumber spread{items, L"拡散", 25, 0, 500, 1};
    EffectItemNumber ratio{items, L"比率", 0, -100, 100, 0.1};
    EffectItemCheck backlight{items, L"逆光", false};
    EffectItemColor color{items, L"色", 0xFFFFFF};
};

// The streak pass and its block {offset float2, step float2, stepRatio float, sampleNum int}; the
// running-sum walk of long streaks, the softening and front pass, and their blocks.
struct GlowFilterResource {
    GlowFilterResource();
    Media::PixelShader streak;
    Media::ConstantBufferCommon constants;
    Media::ComputeShader walk;
    Media::ComputeShader quads;     // the samples of each walk summed four rows at a time
    Media::ComputeShader walkQuads; // the walk over those sums
    Media::ConstantBufferCommon walkConstants;
    Media::PixelShader finish;
    Media::ComputeShader finishBlocks; // a softening of 1, in blocks
    Media::ConstantBufferCommon finishConstants;
};

class GlowFilter : public CommonResourceEffect<EffectBase, GlowFilterResource> {
public:
    using CommonResource = GlowFilterResource;
    static constexpr const wchar_t* Name = BuiltinName::GlowFilter;
    GlowFilter();
    Image filterVideo(Render::RenderingObject& context, const Image& image) override;
    std::shared_ptr<EffectBase> create() override;

    // Adds image onto target, centre on centre.
    static void addCentered(Media::ResourceBuffer& target, Media::ResourceBuffer& image);
    // The light the streaks are drawn from: the picture's bright pass (threshold, ratio, limit),
    // tinted by colour when tinted; the bright picture itself is made when a streak pass needs it.
    struct Light {
        Image picture;
        float threshold, ratio, limit;
        bool tinted;
        float colour[3];
        Image bright;
    };
    // Adds one streak of the light onto target: length pixels along angle degrees forward, ratio
    // as far backward; nothing for a length of 0 or less. target may be replaced by a new picture
    // (the walk writes a new one); a null target stands for a transparent canvas of size canvas.
    // A walk draws the canvas pixels of area only (the rest keeps what the pool left); the pass
    // draws every pixel.
    void addStreak(Image& target, Filter::CanvasSize canvas, Light& light, float length, float ratio,
                   float angle, const Filter::CanvasSpan& area);

    // A streak of WalkFrom samples or more (a spread of about WalkFrom pixels) runs as running sums
    // along walked lines (three loads per pixel) instead of a pass that loads every sample, when
    // its backward samples are no denser than two a pixel and the canvas lies on whole source
    // pixels. The walk takes one sample a row (or column) of the streak, the pass one a pixel of
    // its length, each at the nearest pixel. Tests move walkFrom to run one path alone.
    static constexpr int32_t WalkFrom = 32;
    int32_t walkFrom = WalkFrom;
    // From QuadFrom samples, with the backward side as long as the forward one, on a canvas of
    // QuadPixels or more, a walk first sums its samples four rows at a time (one load each) and
    // then walks those sums, a quad a step, drawing each row between the weighted sums at the two
    // quad centres around it: under two loads a row instead of three. Each line keeps its own
    // samples, so nothing is lost across the streak; along it the weights are smooth over many
    // quads. Smaller canvases cost little and keep the row walk. Tests move quadFrom to run one
    // path alone.
    static constexpr int32_t QuadFrom = 48;
    static constexpr int64_t QuadPixels = int64_t(1) << 18;
    int32_t quadFrom = QuadFrom;
    // Where the object's place in the frame is known (Filter::visibleSpan) and the softening is at
    // most 2, the walks draw and the finish writes only what the frame can show: `drawn` holds the
    // streak canvas pixels drawn, in canvas pixels. Tests turn the cut off, and mark the pixels
    // left unwritten (opaque magenta) so that a frame reading one shows it.
    bool cutToFrame = true;
    bool markUnwritten = false;
    Filter::CanvasSpan drawn;

    EffectItemNumber strength{items, L"強さ", 40, 0, 500, 0.01};
    EffectItemNumber spread{items, L"拡散", 50, 0, 500, 1};
    EffectItemNumber angle{items, L"角度", 25, -3600, 3600, 0.01};
    EffectItemNumber threshold{items, L"しきい値", 80, 0, 200, 0.1};
    EffectItemNumber ratio{items, L"比率", 100, 0, 100, 0.1};
    EffectItemNumber blur{items, L"ぼかし", 1, 0, 50, 1};
    static std::shared_ptr<SelectSharedList> shapeList();
    EffectItemSelect shape{items, L"形状", 1, shapeList()}; // 通常, クロス(4本) .. クロス(12本), ライン
    EffectItemColor color{items, L"光色", 0xFFFFFF, true, true};
    EffectItemCheck lightOnly{items, L"光成分のみ", false};
    EffectItemCheck fixedSize{items, L"サイズ固定", false};

private:
    // With markUnwritten, target opaque magenta where area leaves some of it unwritten.
    void markOutside(Media::ResourceBuffer& target, const Filter::CanvasSpan& area) const;
};

} // namespace Effect
