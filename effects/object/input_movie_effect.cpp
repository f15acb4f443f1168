/*
 * Shared behaviour of the media input effects. updateMediaInfo reads a file's or scene's streams,
 * length and rate, caching file results per cache generation. The playback items (position, speed,
 * loop) turn render time into source positions for audio reads and preloads through the cache
 * service. Object-edit events refit the object's length or move the play range so the source shown
 * at each frame stays put. notifyFileEvent routes UI-thread events into these handlers inside the
 * caller's update section, and a scene item, when present, takes the file's place.
 */
#include "effects/object/input_movie_effect.h"

#include "core/file_name.h"
#include "core/singleton.h"
#include "core/text.h"
#include "core/wide_format.h"
#include "edit/edit_service.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "edit/undo_service.h"
#include "edit/update_section.h"
#include "effect/effect_base.h"
#include "effect/effect_item.h"
#include "effect/effect_item_number.h"
#include "effect/effect_service.h"
#include "effect/movement.h"
#include "effects/object/input_common.h"
#include "media/audio_buffer.h"
#include "media/input_plugin.h"
#include "plugin/input_service.h"
#include "render/cache_keys.h"
#include "render/cache_service.h"
#include "render/rendering_object.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Effect {

namespace {

// The smallest speed a fit accepts: 0.0999999 rounded to a 32-bit float.
constexpr double MinFitSpeed = static_cast<double>(0.0999999f);

// std::lround rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
int32_t roundHalfAway(double x) { return static_cast<int32_t>(std::lround(x)); }

Plugin::InputService* inputService() { return System::Singleton<Plugin::InputService>::instance(); }

// The edit section's refresh requests after the object or its items changed.
void requestRefresh(Edit::UpdateSection& section, bool layers) {
    section.layerRefresh = section.layerRefresh || layers;
    section.settingValues = section.timeWindow = section.colorWindow = section.objectEvent = true;
}

const wchar_t* pixelFormatName(uint32_t format) {
    switch (format) {
    case 10: return L"RGBA64bit(HF64)";
    case 11: return L"RGBA64bit(PA64)";
    case 13: return L"YC48";
    case 87: return L"RGB32bit";
    case 88: return L"RGB24bit";
    case 107: return L"YUY2";
    default: return L"";
    }
}

// The summary length of a file read for kind.
double fileLength(const Plugin::InputFile& file, int32_t kind) {
    // Audio length is samples over rate: 96000 samples at 48000 Hz give 2 s. Video length is
    // frames times scale over rate: 300 frames at 30000/1001 give 10.01 s. A zero rate gives 0.
    if (kind == InputMovieEffect::MediaKindAudio)
        return file.sampleRate > 0 ? static_cast<double>(file.sampleCount) / file.sampleRate : 0;
    return file.rate > 0 ? static_cast<double>(file.frameCount) * file.scale / file.rate : 0;
}

} // namespace

// Never 0: an input's generation of 0 asks for a new read even before the first clear.
int32_t currentCacheGeneration() { return static_cast<int32_t>(Cache::cacheGeneration.load() & 0x3fffffff) + 1; }

void InputMovieEffect::initializePositionItem() {
    // A preset default range comes first; otherwise the built-in range movement is looked up by
    // name.
    const MovementBase* range = defaultMovieRange ? defaultMovieRange : findBuiltInMovement(MovieRange::Name);
    positionItem->setMovement(range);
    // The playback range is not listed for other items, so the position item offers it itself.
    positionItem->setOfferedMovements([](std::vector<MovementDefine*>& list) {
        if (EffectService* registry = EffectService::instance())
            list.push_back(&registry->findMovement(MovieRange::Name));
    });
}

Edit::Scene* InputMovieEffect::findScene() const {
    // A scene number of 0 is treated as no scene.
    if (!sceneItem || sceneItem->value == 0)
        return nullptr;
    auto* edit = System::Singleton<Edit::EditService>::instance();
    if (!edit)
        return nullptr;
    return edit->project.getScene(sceneItem->value).get();
}

bool InputMovieEffect::updateMediaInfo() {
    if (sceneItem) {
        hasVideo = hasAudio = true;
        isYuy2 = isYc48 = false;
        trackCount = 0;
        if (const Edit::Scene* scene = findScene(); scene && scene->rate > 0) {
            // Frames 0..lastFrame count inclusively: lastFrame 299 at rate 30, scale 1 gives 10 s
            // and a frame rate of 30.
            length = (scene->lastFrame + 1.0) * scene->scale / scene->rate;
            frameRate = static_cast<double>(scene->rate) / scene->scale;
        } else {
            length = frameRate = 0;
        }
        infoGeneration = currentCacheGeneration();
        // Scenes return before the generation check, so they are re-read on every call; a missing
        // scene or a zero rate counts as no media.
        return length != 0;
    }
    const int32_t generation = currentCacheGeneration();
    // File info is reused until the cache generation changes; setting infoGeneration to 0 forces a
    // re-read, since currentCacheGeneration never returns 0.
    if (infoGeneration == generation)
        return mediaKind == MediaKindAudio ? hasAudio : hasVideo;
    auto* input = inputService();
    std::shared_ptr<Plugin::InputFile> file = input ? input->getInputFile(path(), mediaKind) : nullptr;
    if (!file) {
        // A failed read still stamps the generation, so it is not retried until the next cache
        // clear or an explicit reset.
        hasVideo = hasAudio = isYuy2 = isYc48 = false;
        infoGeneration = generation;
        return false;
    }
    hasVideo = file->hasVideo();
    hasAudio = file->hasAudio();
    isYuy2 = hasVideo && file->format == 107;
    isYc48 = hasVideo && file->format == 13;
    trackCount = 0;
    // The track count stays 0 unless the reader reports several tracks; video inputs take the
    // larger of the video and audio track counts.
    if (file->flags & Plugin::InputFile::FlagMultiTrack)
        trackCount = static_cast<uint32_t>(mediaKind == MediaKindAudio
                                               ? file->audioTrackCount
                                               : std::max(file->videoTrackCount, file->audioTrackCount));
    length = fileLength(*file, mediaKind);
    frameRate = mediaKind == MediaKindVideo && file->rate > 0 ? static_cast<double>(file->rate) / file->scale : 0;
    infoGeneration = generation;
    return true;
}

MediaPlayback InputMovieEffect::playback() const { return MediaPlayback(*positionItem, *speedItem, loopItem, length); }

std::wstring InputMovieEffect::path() const { return fileItem ? fileItem->path : std::wstring(); }

uint32_t InputMovieEffect::readTrack() {
    if (!trackItem || !updateMediaInfo() || trackCount <= 1)
        return 0;
    // Clamped into 0..trackCount-1: value 5 with 3 tracks reads track 2. A single-track file or
    // failed info reads track 0.
    return static_cast<uint32_t>(std::clamp<int64_t>(trackItem->value, 0, trackCount - 1));
}

std::wstring InputMovieEffect::sourceName() {
    if (sceneItem)
        return Cache::makeSceneFileName(sceneItem->value);
    // The input service combines the path and track into the cache name.
    return Plugin::InputService::MakeMultiTrackFileName(path(), readTrack()).name;
}

void InputMovieEffect::updateTrackItemState() {
    if (!trackItem)
        return;
    // The row's shown flag: the item's hidden flag is its fold state, kept in the project file.
    if (updateMediaInfo() && trackCount > 1) {
        // max follows the track count, so 4 tracks allow 0..3.
        trackItem->showControl = 1;
        trackItem->max = static_cast<int32_t>(trackCount) - 1;
    } else {
        trackItem->showControl = 0;
        trackItem->max = 0;
    }
}

std::shared_ptr<Media::AudioBuffer> InputMovieEffect::readAudio(Render::RenderingObject& context) {
    if (!updateMediaInfo() || (sceneItem && sceneItem->value == 0))
        return nullptr;
    const double x = getAudioPosition(context);
    // Positions at or past the media length read nothing.
    if (x >= length)
        return nullptr;
    auto* caches = Cache::CacheService::current();
    if (!caches)
        return nullptr;
    const double speed = getPlaySpeed(context);
    // x0 is the source position where play began (current position minus elapsed play time); the
    // cache takes it with the speed and the context's sample range.
    const double x0 = x - getElapsedPlayTime(context);
    const Render::AudioSampleRange range = context.getAudioSampleRange();
    const std::wstring name = sceneItem ? Cache::makeSceneFileName(sceneItem->value) : path();
    const uint32_t track = sceneItem ? 0 : readTrack();
    return caches->audioCache.getAudio(name, track, {range.position, static_cast<uint32_t>(range.rate)},
                                       static_cast<uint32_t>(range.count), x0, speed);
}

void InputMovieEffect::preLoadAudio(Render::RenderingObject& context) {
    // Uses the same checks and arguments as readAudio, so the preload targets the entry the later
    // read asks for.
    if (!updateMediaInfo() || (sceneItem && sceneItem->value == 0))
        return;
    const double x = getAudioPosition(context);
    if (x >= length)
        return;
    auto* caches = Cache::CacheService::current();
    if (!caches)
        return;
    const double speed = getPlaySpeed(context);
    const double x0 = x - getElapsedPlayTime(context);
    const Render::AudioSampleRange range = context.getAudioSampleRange();
    const std::wstring name = sceneItem ? Cache::makeSceneFileName(sceneItem->value) : path();
    const uint32_t track = sceneItem ? 0 : readTrack();
    caches->audioCache.preLoadAudio(name, track, {range.position, static_cast<uint32_t>(range.rate)},
                                    static_cast<uint32_t>(range.count), x0, speed);
}

std::shared_ptr<Media::WaveformBuffer> InputMovieEffect::readWaveform() {
    if (!updateMediaInfo() || !hasAudio)
        return nullptr;
    auto* caches = Cache::CacheService::current();
    return caches ? caches->waveformCache.getWaveform(path(), readTrack()) : nullptr;
}

bool InputMovieEffect::playsStraight() const {
    // Fitting applies only when the position follows the source, the speed item does not move and
    // looping is off.
    return playback().followsSource() && MediaPlayback::isNoMove(*speedItem) && !(loopItem && loopItem->value);
}

bool InputMovieEffect::fitObjectToMedia(EffectEvent& event, bool reset) {
    // Objects with any boundaries are never fitted.
    if (!event.object || !event.section || !playsStraight() || !event.object->boundaries.empty() ||
        !updateMediaInfo())
        return false;
    const bool noMove = MediaPlayback::isNoMove(*positionItem);
    const MediaPlayback::Range range = getPlayRange();
    // With a fixed position the start is the item's first value; otherwise it is the play range's
    // low end.
    double c = noMove ? positionItem->getUnitValue(0) : range.low;
    double e = range.high;
    // reset rewinds to the whole media: start 0 and, for a moving range, end at length.
    if (reset) {
        positionItem->setValue(0, 0);
        if (!noMove)
            positionItem->setValue(length, 1);
        c = 0;
        e = length;
    }
    // Speed is held in percent, so 100 gives 1.0; magnitudes at or below MinFitSpeed refuse the
    // fit.
    const double s = speedItem->getUnitValue(0) * 0.01;
    if (std::abs(s) <= MinFitSpeed)
        return false;
    Edit::UpdateSection& section = *event.section;
    Edit::Scene& scene = section.scene();
    // Example: a 10 s span at speed 1 in a 30000/1001 scene gives round(299.7) = 300 frames; the
    // result is at least 1.
    const int32_t n = std::max(1, roundHalfAway(std::abs((e - c) / s) * scene.rate / scene.scale));
    Edit::Object& object = *event.object;
    // Without reset the object is only ever shortened: a needed length not below the current one
    // leaves it alone.
    if (!reset && n >= object.end - object.start + 1)
        return false;
    // A given file pushes no undo and asks no refresh here; drags ask a refresh but push no object
    // undo; other events push the object's state first.
    if (event.kind != EffectEvent::FileGiven) {
        if (event.kind != EffectEvent::StartMoved && event.kind != EffectEvent::EndMoved) {
            if (auto* undo = System::Singleton<Undo::UndoService>::instance()) {
                section.openUndoStep();
                undo->pushObjectUpdate(object.shared_from_this());
            }
        }
        requestRefresh(section, true);
    }
    // The last argument is true only for start drags, telling fitObjectLength which edge moved.
    scene.fitObjectLength(object, n, event.kind == EffectEvent::StartMoved);
    return true;
}

bool InputMovieEffect::fitObjectToSpeed(EffectEvent& event) {
    if (!event.object || !event.section || !playsStraight() || !event.object->boundaries.empty() ||
        !updateMediaInfo())
        return false;
    const MediaPlayback::Range range = getPlayRange();
    const double s = speedItem->getUnitValue(0) * 0.01;
    if (std::abs(s) <= MinFitSpeed)
        return false;
    Edit::UpdateSection& section = *event.section;
    Edit::Scene& scene = section.scene();
    // Unlike fitObjectToMedia, this can also lengthen the object, and it always uses the play
    // range.
    const int32_t n = std::max(1, roundHalfAway(std::abs((range.high - range.low) / s) * scene.rate / scene.scale));
    Edit::Object& object = *event.object;
    if (auto* undo = System::Singleton<Undo::UndoService>::instance()) {
        section.openUndoStep();
        undo->pushObjectUpdate(object.shared_from_this());
    }
    requestRefresh(section, true);
    scene.fitObjectLength(object, n, false);
    return true;
}

bool InputMovieEffect::adjustToObjectEdit(EffectEvent& event) {
    if (!event.object || !event.section || !playsStraight())
        return false;
    const bool kindDrag = event.kind == EffectEvent::StartMoved || event.kind == EffectEvent::EndMoved;
    const bool playRange = MediaPlayback::isPlayRange(*positionItem);
    if (playRange && kindDrag) {
        const auto* edit = System::Singleton<Edit::EditService>::instance();
        if (edit && edit->fixedMovieTimeRange)
            return false;
    }
    if (event.kind == EffectEvent::CreatedBySplit && !event.source)
        return false;
    if (!updateMediaInfo())
        return false;
    Edit::Object& object = *event.object;
    // The layout before the edit.
    int32_t oldStart = object.start;
    int32_t oldEnd = object.end;
    std::vector<int32_t> oldOffsets = object.boundaries;
    if (event.kind == EffectEvent::CreatedBySplit) {
        oldStart = event.source->start;
        oldEnd = event.source->end;
        oldOffsets = event.source->boundaries;
    } else if (event.kind == EffectEvent::StartMoved) {
        oldStart = event.previousFrame;
    } else if (event.kind == EffectEvent::EndMoved) {
        oldEnd = event.previousFrame;
    } else {
        return false;
    }
    Edit::UpdateSection& section = *event.section;
    const Edit::Scene& scene = section.scene();
    const Render::ObjectSpan old{oldStart, oldEnd, oldOffsets};
    const MediaPlayback play = playback();
    // P maps a frame of the old layout to its source position, so a moved edge picks up the source
    // time that was shown there.
    auto P = [&](double frame) { return play.getSourcePosition(old, scene.rate, scene.scale, frame); };
    const MediaPlayback::Range range = play.getPlayRange();
    double d = playRange ? range.low : positionItem->getUnitValue(0);
    double e = range.high;
    // With negative speed playback runs backwards, so a moved end changes the range's start and a
    // moved start changes its end.
    if (speedItem->getUnitValue(0) < 0) {
        if (object.end != oldEnd)
            d = P(object.end + 1.0) + range.high - d;
        if (object.start != oldStart)
            e = P(object.start) + range.high - d;
    } else {
        // Example: speed 1 in a 30 fps scene, old start frame 0 at position 0; moving the start to
        // frame 60 gives d = P(60) = 2 s, so frame 60 shows the same picture as before.
        if (object.start != oldStart)
            d = P(object.start);
        if (object.end != oldEnd)
            e = P(object.end + 1.0);
    }
    // Splits push no undo; otherwise the effect's state is recorded before the position values
    // change.
    if (event.kind != EffectEvent::CreatedBySplit && event.effect) {
        if (auto* undo = System::Singleton<Undo::UndoService>::instance()) {
            section.openUndoStep();
            undo->pushEffectUpdate(event.effect);
        }
    }
    requestRefresh(section, false);
    // The start is clamped to 0..length, and the range end to at most length and never before the
    // start.
    const double l = d > length ? length : (d < 0 ? 0 : d);
    positionItem->setValue(l, 0);
    if (playRange)
        positionItem->setValue(e > length ? length : std::max(l, e), 1);
    if (kindDrag)
        fitObjectToMedia(event, false);
    return true;
}

bool InputMovieEffect::setFileFromEvent(EffectEvent& event) {
    // Zeroing forces updateMediaInfo to read the new file.
    infoGeneration = 0;
    if (fileItem) {
        fileItem->path = event.path;
        System::FileName::expandVariable(fileItem->path);
    }
    // reset true resets the play range to the whole media and sets the length to match.
    fitObjectToMedia(event, true);
    return true;
}

bool InputMovieEffect::onFileChanged(EffectEvent& event) {
    infoGeneration = 0;
    if (path().empty())
        return false;
    if (updateMediaInfo()) {
        fitObjectToMedia(event, true);
        return true;
    }
    if (fileItem) {
        // The unreadable path is cleared before the error is posted, so the item does not keep a
        // file no reader takes.
        fileItem->path.clear();
        System::FileName::expandVariable(fileItem->path);
    }
    postUnsupportedFile();
    return false;
}

bool InputMovieEffect::notifyFileEvent(EffectEvent& event) {
    switch (event.kind) {
    case EffectEvent::ItemChanged:
        if (event.item == speedItem)
            return fitObjectToSpeed(event);
        if (trackItem && event.item == trackItem) {
            infoGeneration = 0;
            // A track change re-reads the info; true only when a path is set and its info reads.
            return !path().empty() && updateMediaInfo();
        }
        // The track row hangs on the file's streams.
        if (trackItem && event.item == fileItem && event.section)
            event.section->settingRebuild = event.section->timeWindow = true;
        return onFileChanged(event);
    case EffectEvent::FileGiven:
        return setFileFromEvent(event);
    case EffectEvent::CreatedBySplit:
    case EffectEvent::StartMoved:
    case EffectEvent::EndMoved:
        return adjustToObjectEdit(event);
    case EffectEvent::ButtonPressed:
        return showMediaInfo();
    default:
        return false;
    }
}

std::wstring InputMovieEffect::mediaInfoText(const std::wstring& file) const {
    auto* input = inputService();
    std::shared_ptr<Plugin::InputFile> info = input ? input->getInputFile(file, mediaKind) : nullptr;
    if (!info)
        return file;
    wchar_t time[System::TimeTextSize];
    System::formatTime(time, fileLength(*info, mediaKind));
    // The text runs: the file, its total time, then Video and Audio lines for the streams present,
    // then the reader's plugin name.
    std::wstring text = file + L"\nTotalTime: " + time + L"\n";
    wchar_t line[256];
    if (info->hasVideo()) {
        const std::wstring fps = System::toStringTrimmed(Edit::Scene::frameRateToDouble(info->rate, info->scale));
        System::formatTo(line, 256, L"Video: %d x %d / %lsfps / %ls\n", info->width, info->height, fps.c_str(),
                         pixelFormatName(info->format));
        text += line;
    }
    if (info->hasAudio()) {
        const std::wstring khz = System::toStringTrimmed(info->sampleRate / 1000.0);
        // Audio formats 1 and 3 are named; any other leaves the name empty.
        const wchar_t* format = info->audioFormat == 1 ? L"PCM" : info->audioFormat == 3 ? L"PCM(float)" : L"";
        System::formatTo(line, 256, L"Audio: %lskhz / %dch / %ls%dbit\n", khz.c_str(), info->channels, format,
                         info->bitsPerSample);
        text += line;
    }
    text += L"Plugin: ";
    if (info->plugin)
        text += info->plugin->name;
    return text;
}

bool InputMovieEffect::showMediaInfo() {
    if (sceneItem) {
        const Edit::Scene* scene = findScene();
        // A missing scene reports false; otherwise the scene shows its own tool tip.
        if (!scene)
            return false;
        scene->showToolTip();
        return true;
    }
    if (path().empty())
        return false;
    showToolTip(mediaInfoText(path()));
    return true;
}

} // namespace Effect
