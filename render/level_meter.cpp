/*
 * Turns each audio block into per-channel levels in dB and queues them by frame: measureBlock sums
 * one block, measure folds it into a channel's decaying peak, peak hold and sliding RMS ring, and
 * update stores the resulting record. reset must come first, since it sizes the RMS ring and sets
 * the per-frame decay and hold length from the frame rate. take then hands out the newest record
 * whose frame has been reached. One mutex guards the channels, the queue and the current record.
 */
#include "render/level_meter.h"

#include "media/audio_buffer.h"

#include <algorithm>
#include <cmath>

namespace Render {

namespace {

// Only called with a value above 0; for example 0.5 gives about -6.0 dB.
float toDb(float value) { return std::clamp(20.0f * std::log10(value), -60.0f, 60.0f); }

} // namespace

void LevelMeter::reset(int32_t rate, int32_t scale) {
    std::lock_guard lock(mutex_);
    const double r = rate, s = std::max(scale, 1);
    // Example: rate 30000, scale 1001 gives 29.97 frames a second, so fps 30, a hold of 90 frames,
    // an RMS window of 12 blocks and a decay of 2 dB a frame.
    const auto fps = std::max<long>(1, std::lround(r / s));
    const auto three = static_cast<int32_t>(std::max<long>(1, std::lround(r * 3.0 / s)));
    const auto window = static_cast<int32_t>(std::max<long>(1, std::lround(r * 0.4 / s)));
    for (Channel* c : {&left_, &right_}) {
        c->peak = c->hold = Silence;
        c->holdStart = 0;
        c->holdLength = three;
        c->decay = 60.0f / static_cast<float>(fps);
        c->rms.index = 0;
        c->rms.length = window;
        c->rms.values.assign(static_cast<size_t>(window), 0.0f);
    }
}

void LevelMeter::clear() {
    std::lock_guard lock(mutex_);
    queue_.clear();
    current_ = PlayerLevels{current_.frame};
    for (Channel* c : {&left_, &right_}) {
        c->peak = c->hold = Silence;
        c->holdStart = 0;
        c->rms.index = 0;
    }
}

void LevelMeter::measure(Channel& c, int32_t frame, float peak, float rms, float& peakDb, float& rmsDb, float& holdDb) {
    const float blockDb = peak > 0 ? toDb(peak) : Silence;
    // Example: peak -10, decay 2, block -20 gives -12; a louder block replaces the fallen peak at
    // once.
    c.peak = std::max(c.peak - c.decay, blockDb);
    // The hold restarts once it is older than holdLength frames, taking the current decayed peak.
    if (c.holdStart < frame - c.holdLength || c.peak > c.hold) {
        c.holdStart = frame;
        c.hold = c.peak;
    }
    c.rms.values[static_cast<size_t>(c.rms.index)] = rms * rms;
    c.rms.index = (c.rms.index + 1) % c.rms.length;
    float sum = 0;
    for (float v : c.rms.values)
        sum += v;
    // Mean of the squares over the whole ring: one block at RMS 0.5 among 11 silent ones gives
    // sqrt(0.25 / 12), about -16.8 dB.
    rmsDb = sum <= 0 ? Silence : toDb(std::sqrt(sum / static_cast<float>(c.rms.length)));
    peakDb = c.peak;
    holdDb = c.hold;
}

LevelMeter::BlockLevels LevelMeter::measureBlock(const Media::AudioBuffer& buffer) {
    BlockLevels levels;
    const int32_t n = std::max(buffer.getSamples(), 0);
    for (int ch = 0; ch < 2; ++ch) {
        const float* plane = buffer.getChannel(buffer.getChannels() == 2 ? ch : 0);
        double sum = 0;
        float top = 0;
        for (int32_t i = 0; i < n && plane; ++i) {
            sum += static_cast<double>(plane[i]) * plane[i];
            // The magnitude: a block of negative samples is as loud as its mirror image.
            top = std::max(top, std::fabs(plane[i]));
        }
        levels.peak[ch] = top;
        levels.rms[ch] = sum > 0 ? static_cast<float>(std::sqrt(sum / std::max(n, 1))) : 0.0f;
    }
    return levels;
}

float LevelMeter::toDecibels(float value) { return value > 0 ? toDb(value) : Silence; }

void LevelMeter::update(int32_t frame, const Media::AudioBuffer& buffer) {
    // The sums are taken before the lock: one pass over each plane.
    const BlockLevels levels = measureBlock(buffer);
    const float* peak = levels.peak;
    const float* rms = levels.rms;
    std::lock_guard lock(mutex_);
    if (left_.rms.values.empty())
        return; // never reset: no playback
    PlayerLevels record;
    record.frame = frame;
    measure(left_, frame, peak[0], rms[0], record.leftPeak, record.leftRms, record.leftPeakHold);
    measure(right_, frame, peak[1], rms[1], record.rightPeak, record.rightRms, record.rightPeakHold);
    queue_.push_back(record);
}

PlayerLevels LevelMeter::take(int32_t playFrame) {
    std::lock_guard lock(mutex_);
    // Records arrive in frame order, so the last one at or before playFrame becomes current; with
    // none due, the previous record stays.
    while (!queue_.empty() && queue_.front().frame <= playFrame) {
        current_ = queue_.front();
        queue_.pop_front();
    }
    return current_;
}

PlayerLevels LevelMeter::current() {
    std::lock_guard lock(mutex_);
    return current_;
}

size_t LevelMeter::queued() {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

} // namespace Render
