#pragma once
// The playback level meter: every audio block the player receives is measured per channel as a
// decaying peak with a peak hold and a sliding RMS, in dB (-60 standing for silence), and queued with
// its frame; the preview takes the records as their frames are shown, so the meter moves with the
// picture rather than with the rendering.
//
// Threads: update on the audio request worker, take and clear on the UI thread; all under the
// meter's own mutex (the player's level mutex).

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace Media {
class AudioBuffer;
}

namespace Render {

// One record, as queued per block and as the meter shows it.
struct PlayerLevels {
    int32_t frame = 0;
    float leftPeak = -60, leftRms = -60, leftPeakHold = -60, leftSpare = -60;
    float rightPeak = -60, rightRms = -60, rightPeakHold = -60, rightSpare = -60;
};

struct RmsWindow {
    int32_t index = 0;
    int32_t length = 1;
    std::vector<float> values; // squared block RMS values
};

class LevelMeter {
public:
    static constexpr float Silence = -60.0f;

    // Playback begins at rate / scale frames a second: holds of three seconds, a fall of 60 dB a
    // second, an RMS window of 0.4 s (its values zeroed, so no earlier playback shows in it).
    void reset(int32_t rate, int32_t scale);
    // Playback stopped or the sound ran dry: no records, every level at silence.
    void clear();
    // One block's magnitude peak (max |x|) and RMS per channel (a mono block gives both the same).
    struct BlockLevels {
        float peak[2] = {0, 0};
        float rms[2] = {0, 0};
    };
    static BlockLevels measureBlock(const Media::AudioBuffer& buffer);
    // 20 log10(x) clamped to -60..+60; -60 when x is not above 0.
    static float toDecibels(float value);
    // Measures a block of frame f and queues its record.
    void update(int32_t frame, const Media::AudioBuffer& buffer);
    // Moves the records of frames up to playFrame into the current record and returns it.
    PlayerLevels take(int32_t playFrame);
    PlayerLevels current();
    size_t queued();

private:
    struct Channel {
        float peak = Silence;
        float hold = Silence;
        int32_t holdStart = 0;
        int32_t holdLength = 90;
        float decay = 2;
        RmsWindow rms;
    };
    // Applies one block's measures (peak magnitude, mean square) to a channel: its peak, RMS and
    // hold in dB.
    static void measure(Channel& channel, int32_t frame, float peak, float rms, float& peakDb, float& rmsDb,
                        float& holdDb);

    std::mutex mutex_;
    Channel left_, right_;
    std::deque<PlayerLevels> queue_;
    PlayerLevels current_;
};

} // namespace Render
