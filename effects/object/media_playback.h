#pragma once
// Where a time-based media input is in its source: the playback position, speed, loop and range of
// "動画ファイル", "音声ファイル", "シーン" and "音声波形表示" turned into seconds of the source for a
// frame of the object. A MediaPlayback is a view over the effect's "再生位置", "再生速度" and
// "ループ再生" items and the source's length; it keeps nothing and changes nothing.
//
// "再生位置" holds the start and end of the play range (movement "再生範囲"; an end of 0 plays to the
// end of the source) or follows a movement of its own, in which case the speed is ignored for the
// picture. "再生速度" is a percentage, constant within each section when it has a movement. A
// negative first speed plays backwards from the range end; "ループ再生" repeats the range.
//
// Threads: any; the items are read under the edit lock the caller holds.

#include "effect/section_position.h"

#include <cstdint>

namespace Render {
class RenderingObject;
}

namespace Effect {

class EffectItemCheck;
class EffectItemNumber;

class MediaPlayback {
public:
    struct Range {
        double low = 0;
        double high = 0;
    };

    // loop may be null (an input without a loop item). length: seconds of the source.
    MediaPlayback(const EffectItemNumber& position, const EffectItemNumber& speed, const EffectItemCheck* loop,
                  double length);

    // Whether an item's movement is the no-move or the play-range movement.
    static bool isNoMove(const EffectItemNumber& item);
    static bool isPlayRange(const EffectItemNumber& item);

    // The position follows the source (no movement or the play range), so speed and sections apply.
    bool followsSource() const;
    // Playing backwards: the first speed is negative and the position follows the source.
    bool isReverse() const;
    // The speed ratio at point i (clamped to the values): value x 0.01.
    double speedRatio(int i) const;

    // (0, length) without the play range; else start and end of the range clamped to the source.
    Range getPlayRange() const;
    // Seconds of source at frame position x (frames of the scene, fractional) before wrapping, for
    // an object of span in a scene of rate / scale frames per second.
    double getSourcePosition(const Render::ObjectSpan& span, int32_t rate, int32_t scale, double x) const;
    // Loops the position into the range (loop on) and turns it around for reverse play.
    double wrapPosition(double x, const Range& range) const;
    // The picture's position at the context: past the range end it holds the end, and an object
    // rendered past its own end (overrun) may go on to the end of the source.
    double getVideoPosition(const Render::RenderingObject& context) const;
    // The sound's position at the context, or length + 1 (silence) outside the range.
    double getAudioPosition(const Render::RenderingObject& context) const;
    // The signed speed of the context's section; negated when the position runs backwards through
    // a movement of its own.
    double getPlaySpeed(const Render::RenderingObject& context) const;
    // Seconds of source played since the object's start at the current section's speed.
    double getElapsedPlayTime(const Render::RenderingObject& context) const;

private:
    double unwrappedPosition(const Render::RenderingObject& context) const;
    int sectionSpeedIndex(const Render::RenderingObject& context) const;

    const EffectItemNumber& position_;
    const EffectItemNumber& speed_;
    const EffectItemCheck* loop_;
    double length_;
};

} // namespace Effect
