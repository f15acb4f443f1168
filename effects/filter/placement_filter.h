#pragma once
// Placement filters that keep one picture: "リサイズ" resamples the picture to a new pixel size,
// smooth or nearest; "振動" shakes the object's position with a half sine per period, optionally
// with random strengths per period and several octaves. Video object worker only (filter_effect.h).

#include "effect/builtin_names.h"
#include "effect/effect_item.h"
#include "effect/effect_item_number.h"
#include "effects/filter/filter_effect.h"
#include "media/shader.h"

#include <cstdint>

namespace Effect {

namespace Filter {
// Pieces beyond this many per object are not drawn (nested divisions and loops multiply), logged
// once per run.
inline constexpr int32_t MaxPieces = 65536;
} // namespace Filter

class ObjectDivide : public EffectBase {
public:
    static constexpr const wchar_t* Name = BuiltinName::ObjectDivide;
    ObjectDivide();
    // Cuts the picture into a grid; each piece runs the rest of the chain and the output as its own
    // object (consecutive indexes in row order, placed where it was). Returns no picture.
    Image filterVideo(Render::RenderingObject& context, const Image& image) override;
    std::shared_ptr<EffectBase> create() override;

    EffectItemNumber columns{items, L"横分割数", 10, 1, 100, 1};
    EffectItemNumber rows{items, L"縦分割数", 10, 1, 100, 1};
};

// The repeating pass and its block {shift float2, count float2}.
struct ImageLoopResource {
    ImageLoopResource();
    Media::PixelShader loop;
};

class ImageLoop : public CommonResourceEffect<EffectBase, ImageLoopResource> {
public:
    using CommonResource = ImageLoopResource;
    static constexpr const wchar_t* Name = BuiltinName::ImageLoop;
    ImageLoop();
    // One picture of nx × ny repetitions, or (each on) every repetition drawn as its own object
    // through the rest of the chain and the output, returning no picture.
    Image filterVideo(Render::RenderingObject& context, const Image& image) override;
    std::shared_ptr<EffectBase> create() override;

    EffectItemNumber columns{items, L"横回数", 1, 1, 100, 1};
    EffectItemNumber rows{items, L"縦回数", 1, 1, 100, 1};
    EffectItemNumber offsetX{items, L"オフセットX", 0, -10000, 10000, 0.001};
    EffectItemNumber offsetY{items, L"オフセットY", 0, -10000, 10000, 0.001};
    EffectItemCheck each{items, L"個別オブジェクト", false};

private:
    // A w × h picture showing the source repeated (nx, ny) times from the shift (du, dv).
    Image repeat(const Image& image, uint32_t w, uint32_t h, float du, float dv, float nx, float ny);
};

class ResizeFilter : public EffectBase {
public:
    static constexpr const wchar_t* Name = BuiltinName::ResizeFilter;
    ResizeFilter();
    // A new picture of round(W × sx) × round(H × sy); the picture itself at a scale of exactly 1;
    // none for a scale of 0 or less or a side below one pixel.
    Image filterVideo(Render::RenderingObject& context, const Image& image) override;
    std::shared_ptr<EffectBase> create() override;

    EffectItemNumber zoom{items, L"拡大率", 100, 0, 10000, 0.001};
    EffectItemNumber x{items, L"X", 100, 0, 10000, 0.001};
    EffectItemNumber y{items, L"Y", 100, 0, 10000, 0.001};
    EffectItemCheck nearest{items, L"補間なし", false};
    EffectItemCheck byPixels{items, L"ピクセル数でサイズ指定", false};
};

class QuakeFilter : public EffectBase {
public:
    static constexpr const wchar_t* Name = BuiltinName::QuakeFilter;
    QuakeFilter();
    // Adds the shake of the context's time to its position; the picture passes unchanged.
    Image filterVideo(Render::RenderingObject& context, const Image& image) override;
    std::shared_ptr<EffectBase> create() override;

    struct Offset {
        double x = 0, y = 0, z = 0;
    };
    // The shake of an object (first and last frame, layer, piece index) at time frames for the
    // scene's rate / scale. The same arguments always give the same shake.
    Offset shake(double time, int32_t first, int32_t last, int32_t layer, int32_t index, int32_t rate,
                 int32_t scale, const Offset& amplitude, int32_t period, bool random, bool complex) const;

    // The 64-bit pseudo-random step shared with the noise filter and the particles: the new state,
    // which is also the output; and a value in [0, 1) from an output.
    static uint64_t nextRandom(uint64_t state);
    static double randomValue(uint64_t output);
    // The seed of period n for an object key.
    static uint64_t periodHash(uint64_t key, uint64_t n);

    EffectItemNumber x{items, L"X", 10, -500, 500, 1};
    EffectItemNumber y{items, L"Y", 10, -500, 500, 1};
    EffectItemNumber z{items, L"Z", 0, -500, 500, 1};
    EffectItemNumber period{items, L"周期", 1, 1, 100, 1};
    EffectItemCheck random{items, L"ランダムに強さを変える", true};
    EffectItemCheck complex{items, L"複雑に振動", false};
};

} // namespace Effect
