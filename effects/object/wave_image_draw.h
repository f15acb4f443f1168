#pragma once
// The pictures of "音声波形表示": one frame's audio block drawn as a line waveform or as spectrum
// bars (plain or mirrored about the middle row) in a grid of cells with gaps, in one colour. Three
// pixel passes do the drawing over a W x H picture; the block's values come to them as one row of
// 32-bit floats (at most 8000) read by position.
//
// Threads: the video object worker, which issues all GPU work of frame rendering: the constant
// block of the class-wide resource is written and uploaded right before its pass without a lock.

#include "effect/effect_base.h"
#include "media/direct3d_service.h"
#include "media/shader.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

namespace Media {
class AudioBuffer;
}

namespace Effect {

// The passes and their 48-byte constant block, made once for the effect class at its first draw:
// registering the class (at start-up) neither translates the passes nor waits for the GPU device.
struct WaveImageResource {
    // Loads the three passes once; a pass that cannot load throws, and the next call tries again.
    void loadPasses();
    bool passesLoaded() const { return line.shader && bar.shader && mirrorBar.shader; }
    Media::PixelShader line;
    Media::PixelShader bar;
    Media::PixelShader mirrorBar;
    Media::ConstantBufferCommon constant0;
    std::once_flag passesOnce;
    std::once_flag constantOnce;
};

// The layout of the block, as the passes declare it.
struct WaveImageConstants {
    float color[4];
    int32_t size[2];
    int32_t res[2];
    float pad[2];
    float vol;
    float unused;
};
static_assert(sizeof(WaveImageConstants) == 48);

// What one picture is drawn with: the items' values at the frame.
struct WaveImageSettings {
    std::array<float, 4> color{1, 1, 1, 1}; // premultiplied, alpha 1
    int32_t width = 800;                     // "横幅", "高さ" rounded
    int32_t height = 400;
    int32_t cellsAcross = 0; // "横解像度": 0 automatic
    int32_t cellsDown = 0;   // "縦解像度": 0 automatic
    int32_t spaceAcross = 0; // "横スペース", percent of a cell left empty
    int32_t spaceDown = 0;   // "縦スペース"
    double volume = 100;     // "音量", percent
    bool spectrum = false;   // "スペクトラム表示"
    bool mirror = false;     // "ミラー表示"
};

// A preset of the grid and kind of picture ("波形のプリセット").
struct WaveImagePreset {
    const wchar_t* name;
    int32_t cellsAcross, cellsDown, spaceAcross, spaceDown;
    bool spectrum, mirror;
};
extern const std::array<WaveImagePreset, 5> WaveImagePresets;

// The source values and the constants of a block: the sum of both channels per sample for the
// waveform, the band levels for the spectrum; at most 8000 values.
struct WaveImageSource {
    std::vector<float> values;
    WaveImageConstants constants{};
};
WaveImageSource prepareWaveImage(const Media::AudioBuffer& block, const WaveImageSettings& settings);

// The picture of a block; null when the size is not positive.
EffectBase::Image drawWaveImage(WaveImageResource& resource, const Media::AudioBuffer& block,
                                const WaveImageSettings& settings);

} // namespace Effect
