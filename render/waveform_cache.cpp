/*
 * Keeps one built waveform per file and track in a budgeted preload cache, and builds the missing
 * ones away from the caller. getWaveform answers from the cache and queues buildWaveform for a key
 * while fewer than QueueBound builds wait. A build reads one audio-cache block per second of
 * audio, stores the result and posts Event::PreLoad. The atomics clearing, playing and
 * outputRunning are read by isBuildCancelled between steps; when any of them is set, the build
 * gives up without storing anything.
 */
#include "render/waveform_cache.h"

#include "core/event_service.h"
#include "core/ini_file.h"
#include "media/audio_buffer.h"
#include "media/input_plugin.h"
#include "media/input_plugin.h"
#include "render/audio_cache.h"
#include "render/image_cache.h"

#include <algorithm>
#include <cmath>

namespace Cache {

namespace {
constexpr size_t QueueBound = 2;
}

WaveformCache::WaveformCache(Plugin::InputFileSource* input, AudioCache* audio, System::IniFile* settings)
    : input(input), audio(audio) {
    if (settings)
        binding_ = std::make_unique<System::Config::Binding>(settings_, *settings);
    setCacheSize(cacheSize);
    cache.loaderThread().setMax(static_cast<int>(QueueBound));
}

WaveformCache::~WaveformCache() {
    clearing = true;
    cache.cancelAll();
}

void WaveformCache::setCacheSize(int32_t megabytes) {
    cacheSize = megabytes;
    cache.setBudget(budgetOfMegabytes(megabytes));
}

std::shared_ptr<Media::WaveformBuffer> WaveformCache::getWaveform(const std::wstring& path, uint32_t track) {
    // The track is folded into the name, so each track of one file gets its own entry.
    const WaveformCacheKey key{Plugin::InputFileSource::MakeMultiTrackFileName(path, track).name, 0};
    if (auto built = cache.find(key))
        return built;
    // A full queue would block the UI thread in request: ask again on a later paint instead.
    if (cache.loaderThread().queuedCount() < QueueBound)
        cache.request(key, [this, key] { buildWaveform(key); });
    return {};
}

bool WaveformCache::isBuildCancelled() {
    return !cache.loaderThread().isRunning() || clearing.load() || outputRunning.load() || playing.load();
}

void WaveformCache::buildWaveform(const WaveformCacheKey& key) {
    if (isBuildCancelled())
        return;
    auto file = input ? input->getInputFile(key.name, Plugin::InputFileSource::KindAudio) : nullptr;
    if (!file || isBuildCancelled())
        return;
    // One block per second of audio, rounded up: 4,000,000 samples at 44100 Hz give ceil(90.7) =
    // 91 blocks. A rate of 0 gives no blocks.
    const int32_t blocks = file->sampleRate > 0
                               ? static_cast<int32_t>(std::ceil(static_cast<double>(file->sampleCount) / file->sampleRate))
                               : 0;
    auto waveform = std::make_shared<Media::WaveformBuffer>();
    waveform->allocate(blocks);
    for (int32_t i = 0; i < blocks; ++i) {
        // With no audio cache the block pointer is null, and setBlock still gets called for that
        // index.
        auto block = audio ? audio->getBlock({key.name, i}) : nullptr;
        waveform->setBlock(block.get(), i);
        if (isBuildCancelled())
            return;
    }
    // Each block is charged 256, so 91 blocks cost 23296. A cancelled build returns before this
    // line and stores nothing.
    cache.store(key, waveform, 256 * static_cast<uint64_t>(std::max(blocks, 0)));
    Event::postEventCommand(Event::PreLoad, 0);
}

void WaveformCache::clear() {
    clearing = true;
    cache.clear();
    clearing = false;
}

void WaveformCache::flush() {
    clearing = true;
    // clearing stays set while waiting, so the running build returns at its next check instead of
    // finishing.
    cache.loaderThread().waitTask();
    clearing = false;
}

void WaveformCache::stopBuilding() {
    clearing = true;
    // clearing is left set, so any build the loader still starts returns at once.
    cache.cancelAll();
}

} // namespace Cache
