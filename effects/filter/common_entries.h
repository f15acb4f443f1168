#pragma once
// Entries of the shader list's common passes, blend states and samplers (media/shader_list.h) as
// the filters use them, and the filter categories, named once for every filter file (the files
// compile in batches, where a name given twice is an error).

#include <cstddef>

namespace Effect::Filter {

// Full-screen passes.
inline constexpr size_t CopyShader = 2;        // the texel
inline constexpr size_t FillShader = 3;        // the constant colour
inline constexpr size_t CopyOffsetShader = 5;  // texel (x + ox, y + oy), transparent outside
inline constexpr size_t DualSourceShader = 7;  // both sources, for the dual-source blends
inline constexpr size_t SilhouetteShader = 8;  // the constant colour times the texel's alpha
inline constexpr size_t OpacityShader = 9;     // texel × alpha
inline constexpr size_t SampleShader = 11;     // a sampled texel
inline constexpr size_t ReduceXShader = 17;    // each pixel the mean of `step` pixels of its row
inline constexpr size_t ReduceYShader = 18;    // the same down a column
inline constexpr size_t ResizeShader = 19;
inline constexpr size_t BrightPassShader = 20; // max(0, luma - threshold) × ratio, limited
inline constexpr size_t ExponentShader = 21;   // e^(clamp(c, 0, 1) base + 1)
inline constexpr size_t LogarithmShader = 22;  // (ln c - 1) / base
inline constexpr size_t BlendFrameShader = 24; // texture0 blended by a mode over the picture at t1

// Blend states (s drawn, d target).
inline constexpr size_t OverBlend = 0;           // colour s + d (1 - s.a), alpha s.a + d.a (1 - s.a)
inline constexpr size_t InsideBlend = 3;         // colour s d.a + d (1 - s.a), alpha d.a
inline constexpr size_t DualFrameBlend = 5;      // dual source "s1 = d": s (1 - m) + d m
inline constexpr size_t DualSourceBlend = 6;     // dual source "s1 = s"
inline constexpr size_t ScaleBlend = 8;          // colour and alpha d s.a
inline constexpr size_t MaskBlend = ScaleBlend;  // "mask the target"
inline constexpr size_t EraseBlend = 9;          // "erase from target": d (1 - s.a)
inline constexpr size_t AdditiveBlend = 12;      // colour s + d, alpha s.a + d.a (1 - s.a)
inline constexpr size_t AdditiveFrontBlend = 13; // colour s + d, alpha s.a (1 - d.a) + d.a
inline constexpr size_t TintBlend = 15;          // colour and alpha s d.a
inline constexpr size_t ScaleColorBlend = 17;    // colour d s.a, alpha kept
inline constexpr size_t AddInsideBlend = 19;     // colour s d.a + d, alpha d.a
inline constexpr size_t AccumulateBlend = 21;    // s (1 - f) + d f, f the blend factor
inline constexpr size_t MixBlend = AccumulateBlend;

// Samplers.
inline constexpr size_t LinearBorderSampler = 0; // linear, transparent outside
inline constexpr size_t LinearClampSampler = 1;
inline constexpr size_t LinearWrapSampler = 2;
inline constexpr size_t MirrorXBorderYSampler = 4;
inline constexpr size_t PointClampSampler = 6;

// Numbers several filters use.
inline constexpr float DegreeToRadian = 0.017453292f;
inline constexpr double Pi = 3.14159265358979323846;

// Menu categories.
inline constexpr const wchar_t* BlurCategory = L"ぼかし";
inline constexpr const wchar_t* DecorationCategory = L"装飾";
inline constexpr const wchar_t* ClippingCategory = L"クリッピング";
inline constexpr const wchar_t* ColorCategory = L"色調整";
inline constexpr const wchar_t* DistortionCategory = L"変形";
inline constexpr const wchar_t* TransitionCategory = L"切り替え効果";
inline constexpr const wchar_t* LightCategory = L"光効果";
inline constexpr const wchar_t* ProcessingCategory = L"加工";
inline constexpr const wchar_t* KeyCategory = L"抽出";

} // namespace Effect::Filter
