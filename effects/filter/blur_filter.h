#pragma once
// "放射ブラー" smears every pixel towards a centre; its core execute also runs on the registered
// prototype for the flash filter and the radial scene change. "方向ブラー" smears along an angle.
// Both grow the canvas to hold every sample unless the size is fixed (filter_effect.h: the
// fixed-size rule, uneven growth with its centre shift, the side limit). Video object worker only.

#include "effect/builtin_names.h"
#include "effect/effect_item.h"
#include "effect/effect_item_number.h"
#include "effects/filter/direction_kernel.h"
#include "effects/filter/filter_effect.h"
#include "media/direct3d_service.h"
#include "media/shader.h"

namespace Effect {

// The radial pass and its block {sampleNum int, sampleStep float, center float2, offset float2};
// the level pass of long streaks and its block; the walk along rays and the canvas read from it.
struct BlurFilterResource {
    BlurFilterResource();
    Media::PixelShader radial;
    Media::ConstantBufferCommon constants;
    Media::PixelShader level;
    Media::ConstantBufferCommon levelConstants;
    Media::ComputeShader walk;
    Media::ConstantBufferCommon walkConstants;
    Media::PixelShader rays;
    Media::ConstantBufferCommon raysConstants;
};

class BlurFilter : public CommonResourceEffect<EffectBase, BlurFilterResource> {
public:
    using CommonResource = BlurFilterResource;
    static constexpr const wchar_t* Name = BuiltinName::BlurFilter;
    BlurFilter();
    Image filterVideo(Render::RenderingObject& context, const Image& image) override;
    std::shared_ptr<EffectBase> create() override;

    // A new picture: image (not consumed) smeared towards its centre moved by (x, y) pixels, over
    // range percent of each pixel's distance to it; range 0 or less gives a copy. A grown canvas
    // moves the context's centre offset so that the picture stays in place. When the context
    // knows its frame (outputView.targetWidth and targetHeight), the canvas reaches no further
    // than a frame's width and height from the picture's centre: an object whose centre is in the
    // frame shows nothing beyond that at a zoom of 100 % or more. drawnBy: the filter of the
    // object's chain the result belongs to; where the picture's place in the frame is known after
    // it (Filter::visibleSpan), only the canvas pixels the frame's draw reads are written (see
    // written), the rest is left undefined, and the frame is the same.
    Image execute(const Image& image, Render::RenderingObject& context, float range, float x, float y, bool fixed,
                  const EffectBase* drawnBy = nullptr);

    // The canvas pixels the last execute wrote: all of its canvas unless the frame cut them.
    Filter::CanvasSpan written;
    // Off: every canvas pixel is written (tests compare both). markUnwritten: the canvas is filled
    // with an opaque colour before a cut pass, so that a frame that reads an unwritten pixel shows it.
    bool cutToFrame = true;
    bool markUnwritten = false;

    // Long streaks (a range from LevelsFrom percent and a single pass of LevelSamplesFrom samples
    // or more) run as Levels passes of LevelTaps bilinear samples each, down to a finest pass of
    // about one sample per pixel of its short streak, instead of one pass whose sample count is
    // set by the whole canvas. Shorter ones keep the single pass: on a small picture its few
    // samples per pixel are part of its look, which the level passes would smooth.
    static constexpr float LevelsFrom = 20.0f;
    static constexpr int32_t LevelSamplesFrom = 128;
    static constexpr int32_t Levels = 4;
    static constexpr int32_t LevelTaps = 6;
    // The range and sample count from which the level passes run; tests move them to run one path
    // alone. cropLevels off gives every level the whole canvas, as a reference for the cropped ones.
    float levelsFrom = LevelsFrom;
    int32_t levelSamplesFrom = LevelSamplesFrom;
    bool cropLevels = true;

    // Where the level passes would run on a picture of RayPixelsFrom pixels or more, the streaks
    // are walked along rays from the centre instead (two loads a sample step, whatever the
    // streak's length), into a table of angle and distance with RowsPerStreak rows over a
    // streak's length, which the canvas reads filtered: a large canvas then costs one filtered
    // read a pixel instead of four level passes of six taps. On smaller pictures the levels' smooth
    // taps stay closer to the single pass. Tests move rayPixelsFrom to run either path alone.
    static constexpr int64_t RayPixelsFrom = 1280 * 720;
    static constexpr float RowsPerStreak = 16.0f;
    int64_t rayPixelsFrom = RayPixelsFrom;

    EffectItemNumber range{items, L"範囲", 20, 0, 80, 0.01};

private:
    // The level passes into a canvas of size whose pixel (0, 0) is source position (left, top), its
    // last pass over the canvas pixels of `written` only.
    Image levels(const Image& image, Filter::CanvasSize size, float rangePercent, float cx, float cy, float left,
                 float top);
    // The same through the walk along rays; null when its table would not fit a picture's side.
    Image rays(const Image& image, Filter::CanvasSize size, float rangePercent, float cx, float cy, float left,
               float top);
    // A target for a canvas of size, marked where it will not be written when markUnwritten is on.
    std::shared_ptr<Media::ResourceBuffer> canvasTarget(Filter::CanvasSize size) const;

public:
    EffectItemNumber x{items, L"X", 0, -2000, 2000, 0.1};
    EffectItemNumber y{items, L"Y", 0, -2000, 2000, 0.1};
    EffectItemCheck fixedSize{items, L"サイズ固定", false};
};

// The directional pass and its block {offset float2, step float2, stepRatio float, sampleNum int};
// the passes compiled for a kernel take {origin int2, source int2, sampleNum int} in it.
struct BlurDirectionFilterResource {
    BlurDirectionFilterResource();
    Media::PixelShader directional;
    Media::ConstantBufferCommon constants;
    DirectionVariants kernels;
};

class BlurDirectionFilter : public CommonResourceEffect<EffectBase, BlurDirectionFilterResource> {
public:
    using CommonResource = BlurDirectionFilterResource;
    static constexpr const wchar_t* Name = BuiltinName::BlurDirectionFilter;
    BlurDirectionFilter();
    Image filterVideo(Render::RenderingObject& context, const Image& image) override;
    std::shared_ptr<EffectBase> create() override;

    // A new picture: image (not consumed) smeared over range pixels along angle degrees (0 is
    // vertical), the backward samples stepRatio as far apart as the forward ones; range 0 or less
    // gives a copy. Grows evenly unless fixed.
    Image execute(const Image& image, Render::RenderingObject& context, float range, float angle, float stepRatio,
                  bool fixed);

    // Kernels whose taps are the same for every pixel run the pass compiled for them
    // (direction_kernel.h), the same picture; tests turn it off to compare with the pixel pass.
    bool compiledKernels = true;

    EffectItemNumber range{items, L"範囲", 20, 0, 1000, 1};
    EffectItemNumber angle{items, L"角度", 50, -3600, 3600, 0.01};
    EffectItemCheck fixedSize{items, L"サイズ固定", false};
};

} // namespace Effect
