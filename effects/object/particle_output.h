#pragma once
// "パーティクル出力": a video output that emits copies of its object instead of drawing it once.
// Over the object's life it emits "出力頻度" particles a second from the emitter point (its X, Y, Z,
// which may move); each travels in a spread direction with speed, acceleration and gravity, grows,
// turns and fades with its age and dies after "生存時間". All live particles (the newest 10000) are
// built on the processor as transformed copies of the object's quads into one vertex list, drawn
// once through drawObject with the object's picture, camera, blend mode and lights.
//
// Every random choice comes from a hash of the object's layer, its start frame and the particle's
// index, so a frame renders the same particles every time and each particle keeps its choices.
// Threads: the video object worker; reading items at fractional frames changes no shared state.

#include "effect/anchor_effect.h"
#include "effect/builtin_names.h"
#include "effect/effect_item.h"
#include "effect/effect_item_number.h"
#include "effect/effect_item_select.h"
#include "effects/object/output_shader_effect.h"

#include <cstdint>

namespace Media {
class VertexList;
}

namespace Effect {

// The particles' 64-bit pseudo-random step, seeded per particle.
class ParticleRandom {
public:
    // seed: (layer × 65536) XOR start frame; index: the particle's index.
    ParticleRandom(int32_t seed, int32_t index);
    // The next value in [0, 1].
    float next();
    uint64_t state() const { return u_; }

private:
    uint64_t u_;
};

class ParticleOutput : public MoveEffect, public OutputShaderEffect {
public:
    static constexpr const wchar_t* Name = BuiltinName::ParticleOutput;
    // At most this many particles a frame, the newest ones.
    static constexpr int32_t MaxParticles = 10000;

    ParticleOutput();

    void outputVideo(Render::RenderingObject& context, Media::RenderBuffer& target, const Image& image) override;
    OutputView& getOutputView(OutputView& view, Render::RenderingObject& context) override;
    EffectDefine* getPairedInputEffect() override;
    std::shared_ptr<EffectBase> create() override;
    void drawAnchors(Render::RenderingObject& context, const std::shared_ptr<EffectBase>& entry, int width,
                     int height) override;
    std::array<float, 4> getAnchorPosition(Render::RenderingObject& context, double time) override;

    // The particles of the context's frame as copies of source (the object's quads), or null when
    // "出力頻度" is 0 or below. Items are read at each particle's emission frame.
    std::shared_ptr<Media::VertexList> buildParticles(Render::RenderingObject& context, Media::VertexList& source);

    EffectItemGroupLabel label{items, L"パーティクル"};
    EffectItemNumber x{items, L"X", 0, -100000, 100000, 0.01};
    EffectItemNumber y{items, L"Y", 0, -100000, 100000, 0.01};
    EffectItemNumber z{items, L"Z", 0, -100000, 100000, 0.01};
    EffectItemNumberGroup xyz{items, L"Group", {&x, &y, &z}};
    EffectItemNumber rate{items, L"出力頻度", 20, 0, 500, 0.1};
    EffectItemNumber speed{items, L"出力速度", 400, 0, 20000, 0.1};
    EffectItemNumber acceleration{items, L"加速度", 0, -20000, 20000, 0.1};
    EffectItemNumber emitDirection{items, L"出力方向", 0, -3600, 3600, 0.01};
    EffectItemNumber spreadAngle{items, L"拡散角度", 30, 0, 360, 0.01};
    EffectItemNumber transparency{items, L"透過率", 0, 0, 100, 0.01};
    EffectItemNumber transparencySpeed{items, L"透過速度", 0, -200, 200, 0.01};
    EffectItemNumber zoomItem{items, L"拡大率", 100, 0, 10000, 0.001};
    EffectItemNumber zoomSpeed{items, L"拡大速度", 0, -1000, 1000, 0.001};
    EffectItemNumber angle{items, L"回転角", 0, -3600, 3600, 0.01};
    EffectItemNumber angleSpeed{items, L"回転速度", 0, -10, 10, 0.01};
    EffectItemNumber gravity{items, L"重力", 0, -2000, 2000, 0.01};
    EffectItemNumber lifeTime{items, L"生存時間", 0, 0, 600, 0.1};
    EffectItemNumber endAdjust{items, L"出力終了調整", 0, 0, 600, 0.1};
    EffectItemSelect blendMode;
    EffectItemCheck randomEmitter{items, L"移動範囲の座標からランダムに出力", false};
    EffectItemCheck directionFromMotion{items, L"出力方向の基準を移動方向にする", false};
    EffectItemCheck angleFromMotion{items, L"回転角の基準を移動方向にする", false};
    EffectItemCheck randomRotation3d{items, L"3Dランダム回転", false};
};

} // namespace Effect
