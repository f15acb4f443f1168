/*
 * Caches audio blocks of input files and scenes and resamples them into stereo float buffers.
 * getAudio maps a scene sample position through offset and speed to a source block and sample. It
 * then copies at the same rate, interpolates when the step is below the scene rate, or averages
 * when the step is above it, walking the blocks with BlockCursor. File blocks load on demand
 * through loadBlock. Scene blocks are only rendered by the audio worker that preLoadAudio asks.
 * Reverse speeds read forward, then reverse the filled samples.
 */
#include "render/audio_cache.h"

#include "core/ini_file.h"
#include "edit/scene.h"
#include "media/audio_buffer.h"
#include "media/input_plugin.h"
#include "media/input_plugin.h"
#include "render/image_cache.h"
#include "render/render_audio_worker.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Cache {

namespace {

// Walks the source one sample at a time across its blocks; key.index is the current block.
class BlockCursor {
public:
    // key is held by reference, so advancing moves the caller's key.index too.
    BlockCursor(AudioCache& cache, AudioCacheKey& key, const AudioBlockPosition& position)
        : cache_(cache), key_(key), sample_(position.sampleInBlock), rate_(static_cast<int32_t>(position.sourceRate)) {}

    // Fetches the current block; false when it is missing or empty.
    bool load() {
        block_ = cache_.getBlock(key_);
        return block_ && block_->samples > 0;
    }
    // One source sample on; false when that needed a block that is missing.
    bool advance() {
        // A block holds rate_ samples, one second of source: at 48000 Hz, sample 47999 advances to
        // sample 0 of the next block.
        if (++sample_ < rate_)
            return true;
        sample_ = 0;
        ++key_.index;
        return load();
    }
    // Channel 1 of a mono block is its one plane; past a short block: silence.
    float at(int channel) const {
        if (sample_ < 0 || sample_ >= block_->samples)
            return 0.0f;
        return block_->getChannel(channel)[sample_];
    }

private:
    AudioCache& cache_;
    AudioCacheKey& key_;
    std::shared_ptr<Media::AudioBlockBuffer> block_;
    int32_t sample_;
    int32_t rate_;
};

// Reverses the first count samples of both channels in place.
void reverseFirst(Media::AudioBuffer& out, int32_t count) {
    for (int ch = 0; ch < 2; ++ch)
        std::reverse(out.getChannel(ch), out.getChannel(ch) + count);
}

// A block was missing while output sample `completed` was due: under reverse play the part made so
// far is reversed, and the rest is silence.
void endEarly(Media::AudioBuffer& out, int32_t completed, bool reverse) {
    if (reverse)
        reverseFirst(out, std::min(out.samples, completed));
    out.clearFrom(static_cast<uint32_t>(completed));
}

void finish(Media::AudioBuffer& out, bool reverse) {
    if (reverse)
        reverseFirst(out, out.samples);
}

} // namespace

// The settings binding exists only when an ini file is given. The budget from cacheSize applies at
// once, and the loader thread is given a maximum of 16.
AudioCache::AudioCache(Plugin::InputFileSource* input, System::IniFile* settings) : input(input) {
    if (settings)
        binding_ = std::make_unique<System::Config::Binding>(settings_, *settings);
    setCacheSize(cacheSize);
    cache.loaderThread().setMax(16);
}

// Pending loads are cancelled before the members go, since their callables capture this.
AudioCache::~AudioCache() { cache.cancelAll(); }

void AudioCache::setCacheSize(int32_t megabytes) {
    cacheSize = megabytes;
    cache.setBudget(budgetOfMegabytes(megabytes));
}

uint64_t AudioCache::blockCost(const Media::AudioBlockBuffer& block) {
    // Each plane is 4 bytes per sample, rounded up to a multiple of 32. For example, 1000 samples
    // give 4000 bytes, while 1001 give 4004, rounded to 4032. Channels multiply this, and a
    // negative sample count costs nothing.
    const uint64_t plane = (static_cast<uint64_t>(std::max(block.samples, 0)) * 4 + 31) & ~uint64_t{31};
    return static_cast<uint64_t>(block.channels) * plane;
}

// A scene name reads the scene's audio rate and any other name the input file's sample rate. A
// missing source or a negative rate gives 0, which getAudio and preLoadAudio treat as no audio.
uint32_t AudioCache::getSourceRate(const std::wstring& name) {
    if (isSceneName(name)) {
        Edit::Scene* scene = getSceneFromFileName(name);
        return scene ? static_cast<uint32_t>(std::max(scene->audioRate, 0)) : 0;
    }
    auto file = input ? input->getInputFile(name, Plugin::InputFileSource::KindAudio) : nullptr;
    return file ? static_cast<uint32_t>(std::max(file->sampleRate, 0)) : 0;
}

// A missing file or a null block stores nothing.
void AudioCache::loadBlock(const AudioCacheKey& key) {
    auto file = input ? input->getInputFile(key.name, Plugin::InputFileSource::KindAudio) : nullptr;
    if (!file)
        return;
    if (auto block = file->readAudio(key.index))
        cache.store(key, block, blockCost(*block));
}

std::shared_ptr<Media::AudioBlockBuffer> AudioCache::getBlock(const AudioCacheKey& key) {
    if (isSceneName(key.name))
        return cache.get(key, {}); // stored or being rendered; nothing loads a scene block
    // File blocks the cache lacks are loaded through loadBlock.
    return cache.get(key, [this, key] { loadBlock(key); });
}

// The step g is the number of source samples per scene second: |sourceRate × speed| rounded. Then
// a = position × g, plus offset × sceneRate × sourceRate; a / sceneRate is the source sample and a
// % sceneRate its fraction. For example, position 48000 at scene rate 48000 and source rate 44100,
// speed 1 and no offset, gives a = 2,116,800,000, source sample 44100, block 1, sample 0 and
// fraction 0.
AudioBlockPosition AudioCache::mapPosition(int64_t position, uint32_t sceneRate, uint32_t sourceRate, double offset,
                                           double speed) {
    AudioBlockPosition result;
    result.sourceRate = sourceRate;
    result.sceneRate = sceneRate;
    result.reverse = speed < 0;
    const uint32_t g =
        speed == 1.0 ? sourceRate : static_cast<uint32_t>(std::llabs(std::llround(static_cast<double>(sourceRate) * speed)));
    result.step = g;
    // With a zero rate, only the rates, the step and the reverse flag are set.
    if (sceneRate == 0 || sourceRate == 0)
        return result;
    int64_t a = position * static_cast<int64_t>(g);
    if (offset != 0) {
        const auto rates = static_cast<uint64_t>(sceneRate) * sourceRate;
        a += std::llround(static_cast<double>(rates) * offset);
        // A negative offset that reaches before the source start is clamped to sample 0.
        if (a <= 0)
            a = 0;
    }
    const int64_t q = a / sceneRate;
    result.fraction = static_cast<int32_t>(a % sceneRate);
    result.block = static_cast<int32_t>(q / sourceRate);
    result.sampleInBlock = static_cast<int32_t>(q % sourceRate);
    return result;
}

std::shared_ptr<Media::AudioBuffer> AudioCache::getAudio(const std::wstring& path, uint32_t track, AudioPosition position,
                                                         uint32_t n, double offset, double speed) {
    // The track is part of the cache key's name, so each track is cached on its own.
    const std::wstring name = Plugin::InputFileSource::MakeMultiTrackFileName(path, track).name;
    const uint32_t rate = getSourceRate(name);
    if (rate == 0)
        return nullptr;
    auto out = std::make_shared<Media::AudioBuffer>();
    out->allocate(static_cast<int32_t>(n), 2);
    out->clear();
    const AudioBlockPosition pos = mapPosition(position.sampleIndex, position.sceneRate, rate, offset, speed);
    // A zero step (speed 0, or a product rounding to 0) returns the silent buffer.
    if (pos.step == 0 || pos.sceneRate == 0 || n == 0)
        return out;
    AudioCacheKey key{name, pos.block};
    // A step equal to sceneRate means one source sample per output sample. A smaller step
    // stretches the source (interpolate); a larger one compresses it (average).
    if (pos.step == pos.sceneRate)
        copySameRate(*out, key, pos);
    else if (pos.step < pos.sceneRate)
        copyInterpolated(*out, key, pos);
    else
        copyAveraged(*out, key, pos);
    return out;
}

void AudioCache::copySameRate(Media::AudioBuffer& out, AudioCacheKey& key, const AudioBlockPosition& position) {
    BlockCursor source(*this, key, position);
    if (!source.load()) {
        out.clear();
        return;
    }
    float* left = out.getChannel(0);
    float* right = out.getChannel(1);
    for (int32_t j = 0; j < out.samples; ++j) {
        left[j] = source.at(0);
        right[j] = source.at(1);
        if (!source.advance()) {
            endEarly(out, j + 1, position.reverse);
            return;
        }
    }
    finish(out, position.reverse);
}

void AudioCache::copyInterpolated(Media::AudioBuffer& out, AudioCacheKey& key, const AudioBlockPosition& position) {
    BlockCursor source(*this, key, position);
    if (!source.load()) {
        out.clear();
        return;
    }
    // prev and next are the two source samples around the output point.
    float prev[2] = {source.at(0), source.at(1)};
    if (!source.advance()) {
        out.clear();
        return;
    }
    float next[2] = {source.at(0), source.at(1)};
    const auto sceneRate = static_cast<int64_t>(position.sceneRate);
    const auto step = static_cast<int64_t>(position.step);
    int64_t remain = sceneRate - position.fraction;
    const float scene = static_cast<float>(sceneRate);
    for (int32_t j = 0; j < out.samples; ++j) {
        // weight is prev's share. With a source rate of 24000 at scene rate 48000, remain goes
        // 48000, then 24000: the outputs are prev, then the midpoint. remain then falls to 0, and
        // the pair moves on.
        const float weight = static_cast<float>(remain) / scene;
        for (int ch = 0; ch < 2; ++ch)
            out.getChannel(ch)[j] = (prev[ch] - next[ch]) * weight + next[ch];
        remain -= step;
        // remain below 1 means the output point has passed next, so the pair moves one source
        // sample on.
        if (remain < 1) {
            remain += sceneRate;
            prev[0] = next[0];
            prev[1] = next[1];
            if (!source.advance()) {
                endEarly(out, j + 1, position.reverse);
                return;
            }
            next[0] = source.at(0);
            next[1] = source.at(1);
        }
    }
    finish(out, position.reverse);
}

// Each output sample takes step units of source, and each source sample supplies sceneRate units.
// For example, step 96000 at scene rate 48000 weights two source samples by 0.5 each, giving their
// average.
void AudioCache::copyAveraged(Media::AudioBuffer& out, AudioCacheKey& key, const AudioBlockPosition& position) {
    BlockCursor source(*this, key, position);
    if (!source.load()) {
        out.clear();
        return;
    }
    const auto sceneRate = static_cast<int64_t>(position.sceneRate);
    const auto step = static_cast<int64_t>(position.step);
    int64_t remain = sceneRate - position.fraction;
    for (int32_t j = 0; j < out.samples; ++j) {
        int64_t need = step;
        float sum[2] = {0, 0};
        while (need > 0) {
            const int64_t take = std::min(need, remain);
            const float weight = take == step ? 1.0f : static_cast<float>(take) / static_cast<float>(step);
            sum[0] += source.at(0) * weight;
            sum[1] += source.at(1) * weight;
            need -= take;
            remain -= take;
            if (remain == 0) {
                remain = sceneRate;
                if (!source.advance()) {
                    // Output sample j is still incomplete here, so only the j finished samples are
                    // kept.
                    endEarly(out, j, position.reverse);
                    return;
                }
            }
        }
        out.getChannel(0)[j] = sum[0];
        out.getChannel(1)[j] = sum[1];
    }
    finish(out, position.reverse);
}

// Requests every block from the one at position through the one at position + n. File blocks are
// requested for background loading. For a scene block that getOrProduce returns a producer for,
// the render audio worker is asked to render it. The completion callable stores the result, or a
// null block at cost 0.
void AudioCache::preLoadAudio(const std::wstring& path, uint32_t track, AudioPosition position, uint32_t n,
                              double offset, double speed) {
    const std::wstring name = Plugin::InputFileSource::MakeMultiTrackFileName(path, track).name;
    const uint32_t rate = getSourceRate(name);
    if (rate == 0)
        return;
    const int32_t first = mapPosition(position.sampleIndex, position.sceneRate, rate, offset, speed).block;
    // position + n is one past the last output sample, so the range can reach one block beyond
    // what getAudio reads.
    const int32_t last = mapPosition(position.sampleIndex + n, position.sceneRate, rate, offset, speed).block;
    const bool scene = isSceneName(name);
    for (int32_t block = first; block <= last; ++block) {
        const AudioCacheKey key{name, block};
        if (!scene) {
            cache.request(key, [this, key] { loadBlock(key); });
            continue;
        }
        std::optional<Store::Producer> producer;
        cache.getOrProduce(key, producer);
        Render::RenderAudioWorker* worker = audioWorker.load();
        Edit::Scene* source = getSceneFromFileName(name);
        // Without a producer, a worker or the scene, nothing is rendered for this block.
        if (!producer || !worker || !source)
            continue;
        // The producer moves into a shared_ptr so the copyable completion callable can own it
        // until the worker delivers the block.
        auto duty = std::make_shared<Store::Producer>(std::move(*producer));
        worker->createSceneAudioBlock(source, block, [duty](std::shared_ptr<Media::AudioBlockBuffer> rendered) {
            const uint64_t cost = rendered ? blockCost(*rendered) : 0;
            duty->store(std::move(rendered), cost);
        });
    }
}

} // namespace Cache
