/*
 * Remaps the render time of the layers under a time control object. initializeNew gives "位置" a
 * linear movement from 0 to 100, which leaves time unchanged. remapTime turns the context frame
 * into a remapped time, and the video and audio pre-input steps write that time and its frame into
 * the context; the audio step also moves the block's first sample.
 */
#include "effects/object/time_control.h"

#include "edit/object.h"
#include "edit/scene.h"
#include "effect/effect_block.h"
#include "effect/effect_service.h"
#include "effect/movement.h"
#include "render/rendering_object.h"

#include <cmath>

namespace Effect {

TimeControl::TimeControl() : EffectBase(Name, KindControl, MediaVideoAudio) {
    menuMedia = MediaTimeControl;
    category = L"オブジェクト制御";
}

void TimeControl::initializeNew(EffectDefine*) {
    // Without an effect service, the built-in linear movement is used.
    const MovementBase* linear =
        EffectService::instance() ? EffectService::instance()->findMovement(LinearSpeed::Name).movement.get()
                                  : findBuiltInMovement(LinearSpeed::Name);
    position.setMovement(linear);
    position.values = {0, 100 * position.scale};
}

double TimeControl::remapTime(Render::RenderingObject& context, int32_t frame, int32_t drop) const {
    const Edit::Object& object = *context.object;
    const int32_t s = object.start;
    const int32_t length = object.end - s;
    const int32_t t = frame - s;
    // s 100, e 200, f 150, drop 4, repeat 2: t 50 steps to 48, k = 96 mod 101 = 96, and linear 96
    // gives time 196.
    const int32_t stepped = t - (drop > 0 ? t % drop : 0);
    const int64_t k = int64_t{repeat.value} * stepped % (int64_t{length} + 1);
    const double p = position.getValueAtFrame(context, s + static_cast<int32_t>(k));
    return s + p * 0.01 * length;
}

namespace {

// The frame of a remapped time. The linear default lands on whole frames only up to rounding
// (59 comes back as 58.999999...), so a millionth of a frame is allowed before truncating.
int32_t frameOfTime(double time) { return static_cast<int32_t>(std::trunc(time + 1e-6)); }

} // namespace

void TimeControl::preInputVideo(Render::RenderingObject& context) {
    if (!context.object)
        return;
    const double time = remapTime(context, context.frame, frameDrop.value);
    context.time = time;
    context.frame = frameOfTime(time);
}

void TimeControl::preInputAudio(Render::RenderingObject& context) {
    if (!context.object || !context.scene)
        return;
    // Audio never drops frames: a step of 1 keeps every frame.
    const double time = remapTime(context, context.frame, 1);
    context.time = time;
    context.frame = frameOfTime(time);
    const Edit::Scene& scene = *context.scene;
    // Time in frames becomes a sample index at the scene's audio rate.
    context.audioRange.sample = std::llround(time * scene.audioRate * scene.scale / scene.rate);
}

std::shared_ptr<EffectBase> TimeControl::create() { return makeEffect<TimeControl>(); }

} // namespace Effect
