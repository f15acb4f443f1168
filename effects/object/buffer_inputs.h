#pragma once
// The inputs that take what the render has made so far instead of a file:
//  - "フレームバッファ": a copy of the frame as drawn by the layers above, optionally clearing the
//    frame (the layers below then draw on an empty frame);
//  - "直前オブジェクト": the finished picture (after its filters) of the object the video object
//    worker drew last; taking it leaves the holder empty;
//  - "オーディオバッファ": a copy of the scene's audio mixed so far, optionally clearing it.
//
// Threads: inputVideo on the video object worker, inputAudio on the audio object worker; both see
// the frame or block after every task queued before the object's own.

#include "effect/builtin_names.h"
#include "effect/effect_base.h"
#include "effect/effect_item.h"

namespace Effect {

class FrameLoad : public EffectBase {
public:
    static constexpr const wchar_t* Name = BuiltinName::FrameLoad;
    FrameLoad();
    Image inputVideo(Render::RenderingObject& context) override;
    std::shared_ptr<EffectBase> create() override;

    // On: the copy keeps the frame's alpha; off: it is made opaque (a multisampled frame is always
    // resolved as it is).
    EffectItemCheck keepAlpha{items, L"アルファチャンネルを維持", true};
    EffectItemCheck clearFrame{items, L"フレームバッファをクリア", false};
};

class BeforeObjectLoad : public EffectBase {
public:
    static constexpr const wchar_t* Name = BuiltinName::BeforeObjectLoad;
    BeforeObjectLoad();
    Image inputVideo(Render::RenderingObject& context) override;
    std::shared_ptr<EffectBase> create() override;
};

class AudioBufferLoad : public EffectBase {
public:
    static constexpr const wchar_t* Name = BuiltinName::AudioBufferLoad;
    AudioBufferLoad();
    Audio inputAudio(Render::RenderingObject& context) override;
    std::shared_ptr<EffectBase> create() override;

    EffectItemCheck clearBuffer{items, L"オーディオバッファをクリア", true};
};

} // namespace Effect
