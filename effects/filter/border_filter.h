#pragma once
// The decorations drawn around an object's shape: "縁取り" (a soft outline of the opaque shape in a
// colour or a tiled pattern, under the object), "ドロップシャドウ" (a blurred, offset silhouette,
// in the picture or drawn as an object of its own) and "枠線" (a rectangular, optionally rounded
// frame line around the picture, which is clipped to its inside).
// Filters as effects/filter/filter_effect.h describes them (video object worker only); the outline
// and the shadow also write the common constant block of the shader list.

#include "effect/builtin_names.h"
#include "effect/effect_item.h"
#include "effect/effect_item_media.h"
#include "effect/effect_item_number.h"
#include "effects/filter/compiled_variants.h"
#include "effects/filter/filter_effect.h"
#include "media/direct3d_service.h"
#include "media/shader.h"

#include <memory>
#include <string>

namespace Effect {

// Outline passes (integer loads, sampled, pattern with integer loads, pattern sampled) and their
// block {color float4, offset float2, step float2, ratio float2, range int, inverseRange float,
// limit float}.
struct BorderFilterResource {
    BorderFilterResource();
    Media::PixelShader outline;
    Media::PixelShader outlineSampled;
    Media::PixelShader patternOutline;
    Media::PixelShader patternOutlineSampled;
    Media::ComputeShader outlineTiles;
    Media::ConstantBufferCommon constants;
    // The colour outline's pass made for its window's size (its weights a table in its code), one
    // per size (compiled_variants.h); past the bound the tile pass.
    CompiledVariants<int32_t, std::unique_ptr<Media::ComputeShader>> outlineKernels;
};

// The HLSL text of the colour outline's pass for a window reaching range texels each way (up to
// BorderFilter::TileWindowSize), the block of outline_tile_cs.hlsl; groups of OutlineGroupWidth x
// OutlineGroupHeight pixels. Each pixel's taps, weights and the order of its sum are the pixel
// pass's (outline.hlsli), so the picture is the same.
std::string outlineKernelSource(int32_t range);
inline constexpr uint32_t OutlineGroupWidth = 64, OutlineGroupHeight = 16;

class BorderFilter : public CommonResourceEffect<EffectBase, BorderFilterResource> {
public:
    using CommonResource = BorderFilterResource;
    static constexpr const wchar_t* Name = BuiltinName::BorderFilter;
    // Up to this size the outline reads every texel of its window; above, a reduced copy.
    static constexpr int32_t FullWindowSize = 40;
    // Up to this size a colour outline runs in tiles of the alpha in shared memory (the compute
    // pass); tests turn tiles off to compare with the pixel pass.
    static constexpr int32_t TileWindowSize = 16;
    bool tiles = true;
    // Tiled sizes run the pass compiled for their window (outlineKernelSource); tests turn it off
    // to compare with the tile pass.
    bool compiled = true;

    BorderFilter();
    // Grows the canvas by the size on every side (size 0: the picture itself); an unreadable
    // pattern falls back to the colour.
    Image filterVideo(Render::RenderingObject& context, const Image& image) override;
    void preInputVideo(Render::RenderingObject& context) override;
    bool acceptsFile(Edit::Object& object, const std::wstring& path) override;
    std::shared_ptr<EffectBase> create() override;

    EffectItemNumber size{items, L"サイズ", 5, 0, 500, 1};
    EffectItemNumber blur{items, L"ぼかし", 5, 0, 100, 1};
    EffectItemColor color{items, L"縁色", 0xFFFFFF};
    EffectItemMediaFile pattern{items, L"パターン画像"};
};

// The shadow's composite: the picture over the shadow colour times a blurred picture's alpha;
// block {color float4, shadow offset int2, picture offset int2}.
struct DropShadowFilterResource {
    DropShadowFilterResource();
    Media::PixelShader composite;
    Media::ConstantBufferCommon constants;
};

class DropShadowFilter : public CommonResourceEffect<EffectBase, DropShadowFilterResource> {
public:
    using CommonResource = DropShadowFilterResource;
    static constexpr const wchar_t* Name = BuiltinName::DropShadowFilter;
    DropShadowFilter();
    // Separately drawn: the shadow goes through the object's output now and the picture is
    // returned unchanged; otherwise the canvas grows to hold both and the centre shifts by half
    // the offset.
    Image filterVideo(Render::RenderingObject& context, const Image& image) override;
    std::shared_ptr<EffectBase> create() override;

    EffectItemNumber x{items, L"X", -40, -1000, 1000, 1};
    EffectItemNumber y{items, L"Y", 24, -1000, 1000, 1};
    EffectItemNumber density{items, L"濃さ", 40, 0, 100, 0.1};
    EffectItemNumber spread{items, L"拡散", 10, 0, 500, 1};
    EffectItemColor color{items, L"影色", 0x000000};
    EffectItemCheck separate{items, L"影を別オブジェクトで描画", false};
};

// Frame passes (colour, pattern) and their block {color float4, center float2, offset float2,
// dist float2, radius float, len float}.
struct FrameLineFilterResource {
    FrameLineFilterResource();
    Media::PixelShader frame;
    Media::PixelShader patternFrame;
    Media::ConstantBufferCommon constants;
};

class FrameLineFilter : public CommonResourceEffect<EffectBase, FrameLineFilterResource> {
public:
    using CommonResource = FrameLineFilterResource;
    static constexpr const wchar_t* Name = BuiltinName::FrameLineFilter;
    FrameLineFilter();
    // No image when the frame would be under one pixel on a side (the object is not drawn); a named
    // but unreadable pattern draws a transparent line.
    Image filterVideo(Render::RenderingObject& context, const Image& image) override;
    void preInputVideo(Render::RenderingObject& context) override;
    bool acceptsFile(Edit::Object& object, const std::wstring& path) override;
    std::shared_ptr<EffectBase> create() override;

    EffectItemNumber x{items, L"X", 0, -1000, 1000, 1};
    EffectItemNumber y{items, L"Y", 0, -1000, 1000, 1};
    EffectItemNumber size{items, L"サイズ", 10, 0, 1000, 1};
    EffectItemNumber roundness{items, L"丸み", 0, 0, 1000, 1};
    EffectItemColor color{items, L"枠色", 0xFFFFFF};
    EffectItemMediaFile pattern{items, L"パターン画像"};
};

} // namespace Effect
