/*
 * Works out where in the source a render context plays. It takes the play range from the position
 * item's range movement. It gets the raw position either from elapsed frames times the section
 * speeds, or from the position item's own value. It then wraps for loops, shifts for reverse play,
 * and either clamps for the picture or moves sound outside the range past the source end. A
 * MediaPlayback holds only the items and length it is built with, and InputMovieEffect builds one
 * for each query.
 */
#include "effects/object/media_playback.h"

#include "edit/scene.h"
#include "effect/effect_item.h"
#include "effect/effect_item_number.h"
#include "effect/movement.h"
#include "render/rendering_object.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

namespace Effect {

namespace {

bool movementNamed(const EffectItemNumber& item, const wchar_t* name) {
    // The pointer test catches a movement that uses the same name constant, and the string compare
    // catches equal names stored elsewhere. With no movement the answer is false.
    return item.movement && (item.movement->name == name || std::wcscmp(item.movement->name, name) == 0);
}

} // namespace

MediaPlayback::MediaPlayback(const EffectItemNumber& position, const EffectItemNumber& speed,
                             const EffectItemCheck* loop, double length)
    : position_(position), speed_(speed), loop_(loop), length_(length) {}

bool MediaPlayback::isNoMove(const EffectItemNumber& item) { return movementNamed(item, NoMove::Name); }

bool MediaPlayback::isPlayRange(const EffectItemNumber& item) { return movementNamed(item, MovieRange::Name); }

// With no movement or the range movement, time and speed drive the position. Any other movement
// makes the position item itself give the source time.
bool MediaPlayback::followsSource() const { return isNoMove(position_) || isPlayRange(position_); }

// Only the first speed value decides reverse play.
bool MediaPlayback::isReverse() const { return speed_.getUnitValue(0) < 0 && followsSource(); }

// Speed is stored in percent: 100 gives 1.0 and -50 gives -0.5.
double MediaPlayback::speedRatio(int i) const { return speed_.getUnitValue(i) * 0.01; }

MediaPlayback::Range MediaPlayback::getPlayRange() const {
    if (!isPlayRange(position_))
        return {0, length_};
    const double a = position_.getUnitValue(0);
    const double b = position_.getUnitValue(1);
    Range range;
    // Example with a 10 s source: start 2 and end 0 give 2 to 10, and start 12 gives 10 to 10.
    // Start 3 and end 1 give 3 to 3, because the end never falls below the start.
    range.low = length_ < a ? length_ : std::max(a, 0.0);
    range.high = b > 0 && b <= length_ ? std::max(b, range.low) : length_;
    return range;
}

double MediaPlayback::getSourcePosition(const Render::ObjectSpan& span, int32_t rate, int32_t scale,
                                        double x) const {
    const double p0 = position_.getUnitValue(0);
    const double secondsPerFrame = static_cast<double>(scale) / rate;
    // Example at rate 30 and scale 1: 60 frames after the object start at speed 200 gives p0 + 4
    // s.
    if (isNoMove(speed_))
        return p0 + (x - span.start) * secondsPerFrame * speedRatio(0);
    // The speed holds within a section: whole sections before the one of x, then the part of it.
    const int32_t local = static_cast<int32_t>(std::trunc(x)) - span.start;
    // k counts the section boundaries at or before the frame, so it is the index of x's section.
    const int32_t k =
        static_cast<int32_t>(std::upper_bound(span.offsets.begin(), span.offsets.end(), local) - span.offsets.begin());
    double sum = 0;
    for (int32_t i = 0; i < k; ++i)
        sum += speedRatio(i) * span.sectionLength(i) * secondsPerFrame;
    const int32_t count = span.boundaryCount();
    // A section past the last counted boundary is measured from span.end + 1.
    const double first = k == 0 ? span.start : (k - 1 < count ? span.start + span.offsets[k - 1] : span.end + 1.0);
    sum += speedRatio(k) * (x - first) * secondsPerFrame;
    return p0 + sum;
}

double MediaPlayback::wrapPosition(double x, const Range& range) const {
    const bool reverse = isReverse();
    // Forward example with range 2 to 10 and x 13: 11 mod 8 is 3, giving 5. An empty or inverted
    // range pins the position to its start.
    if (loop_ && loop_->value) {
        const double d = range.high - range.low;
        if (d <= 0)
            return range.low;
        const double a = std::fmod(x - range.low, d);
        if (reverse)
            x = a > 0 ? a - d + range.low : a + range.low;
        else
            x = a < 0 ? a + d + range.low : a + range.low;
    }
    // Reverse play counts down from p0, so shifting by the range length starts it at the range
    // end: range 0 to 10 and x -3 give 7.
    return reverse ? x + (range.high - range.low) : x;
}

double MediaPlayback::unwrappedPosition(const Render::RenderingObject& context) const {
    if (followsSource()) {
        const Edit::Scene& scene = *context.scene;
        return getSourcePosition(context.objectSpan(), scene.rate, scene.scale, context.timeOverrun + context.time);
    }
    // A moving position item gives the source time directly, narrowed to float precision.
    return static_cast<float>(position_.getValue(context));
}

double MediaPlayback::getVideoPosition(const Render::RenderingObject& context) const {
    const Range range = getPlayRange();
    const double b = wrapPosition(unwrappedPosition(context), range);
    // With an overrun, a time-driven picture may pass the range end up to the source length;
    // otherwise it is clamped to the range.
    const double upper = context.timeOverrun > 0 && followsSource() ? length_ : range.high;
    return b > upper ? upper : std::max(b, range.low);
}

double MediaPlayback::getAudioPosition(const Render::RenderingObject& context) const {
    const Range range = getPlayRange();
    const double b = wrapPosition(unwrappedPosition(context), range);
    // Outside the half-open range, the position is moved one second past the source length.
    return b < range.low || b >= range.high ? length_ + 1 : b;
}

int MediaPlayback::sectionSpeedIndex(const Render::RenderingObject& context) const {
    const int count = static_cast<int>(speed_.values.size());
    // The section index is clamped to the speed values present, so a single speed value serves
    // every section.
    return std::clamp(context.sectionPosition.index, 0, std::max(0, count - 1));
}

double MediaPlayback::getPlaySpeed(const Render::RenderingObject& context) const {
    const int k = sectionSpeedIndex(context);
    const double c = speedRatio(k);
    // When the position item moves and its next key is lower than the current one, the source runs
    // backwards, so the speed is reported negated.
    if (!followsSource() && position_.getUnitValue(k + 1) < position_.getUnitValue(k))
        return -c;
    return c;
}

double MediaPlayback::getElapsedPlayTime(const Render::RenderingObject& context) const {
    const Edit::Scene& scene = *context.scene;
    // Elapsed source time ignores direction: 90 frames at 30 fps at speed -50 give 1.5 s.
    return std::abs(speedRatio(sectionSpeedIndex(context))) * (context.time - context.objectSpan().start) *
           scene.scale / scene.rate;
}

} // namespace Effect
