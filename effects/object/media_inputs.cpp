/*
 * Implements the three time-based inputs over their shared InputMovieEffect part. Each constructor
 * points that part at its own items before setting up the position item. The render calls refresh
 * the source summary, turn the context into a source position, and then read pictures from the
 * image cache through frameAt and sound through the shared audio read. MovieLoad also chains frame
 * conversions ahead through its Ahead record, keeps "音声付き" in step with the summary when the file
 * changes, and offers frame-numbered position display and the YUV menu. SceneLoad answers its
 * events itself instead of through notifyFileEvent.
 */
#include "effects/object/media_inputs.h"

#include "core/file_name.h"
#include "core/singleton.h"
#include "edit/edit_service.h"
#include "edit/object.h"
#include "edit/update_section.h"
#include "effect/effect_block.h"
#include "effects/object/input_common.h"
#include "media/audio_buffer.h"
#include "media/image_buffer.h"
#include "media/resource_buffer.h"
#include "media/input_plugin.h"
#include "plugin/input_service.h"
#include "render/cache_keys.h"
#include "render/cache_service.h"
#include "render/rendering_object.h"
#include "window/window_menu.h"

#include <cmath>
#include <utility>

namespace Effect {

// The qualified call skips virtual dispatch, so an override of getDisplayName that calls this
// function gets the base name instead of recursing into itself. The name is stored in `keep`,
// which the caller owns, so the returned pointer stays valid after this call.
const wchar_t* fileDisplayName(EffectBase& effect, const std::wstring& path, std::wstring& keep) {
    // An empty path means no file is chosen yet.
    if (path.empty())
        return effect.EffectBase::getDisplayName();
    keep = fileNameOf(path);
    return keep.c_str();
}

namespace {

// A picture of the cache's frame at x seconds of source (null: none). With `ahead`, a conversion
// posted ahead for this frame is taken when it is this one, and while the frames go forward by a
// steady step the next one's conversion is posted when the cache holds it already.
EffectBase::Image frameAt(const std::wstring& name, uint32_t track, double x, int32_t colorSpace, int32_t range,
                          MovieLoad::Ahead* ahead = nullptr) {
    auto* caches = Cache::CacheService::current();
    // Without a cache service there is nothing to read from, so every caller gets an empty
    // picture.
    if (!caches)
        return {};
    std::shared_ptr<Media::ImageBuffer> image = caches->imageCache.getVideoFrame(name, track, x);
    const int32_t yuv[2] = {colorSpace, range};
    if (!ahead) {
        if (!image)
            return {};
        // This plain path, used by the scene input, hands the frame to the VRAM cache with no
        // conversion chained ahead.
        return EffectBase::Image(caches->vramCache.createResourceBuffer(image, yuv));
    }
    // Taken or not, the step posted for this frame is done with.
    const std::shared_ptr<Media::RowsAhead::Step> prepared = std::exchange(ahead->step, nullptr);
    const int32_t index = image ? caches->imageCache.videoFrameIndex(name, track, x) : -1;
    // The step is the frame-index distance from the last frame of the same source: last 10 and now
    // 12 give 2. A different source or a first frame gives 0, and a backward move gives a negative
    // step. A missing frame stores index -1, so the next call starts over.
    const int32_t step = ahead->name == name && ahead->index >= 0 ? index - ahead->index : 0;
    ahead->name = name;
    ahead->index = index;
    if (!image)
        return {};
    auto picture = std::make_shared<Media::ResourceBuffer>(*image, yuv, prepared.get());
    // Only forward steps within the image cache's read-ahead distance are chained, and only when
    // this picture converts rows on the processor. With step 2 at frame 12, frame 14 is looked up
    // and its conversion is posted, ready to be handed to the next call's picture.
    if (index >= 0 && step >= 1 && step <= Cache::ImageCache::ReadAhead && picture->processorRows()) {
        if (auto next = caches->imageCache.findVideoFrame(name, track, index + step)) {
            ahead->step = Media::ResourceConvert::convertAhead(std::move(next), yuv);
            picture->setRowsAhead(ahead->step);
        }
    }
    return picture;
}

void preLoadFrameAt(const std::wstring& name, uint32_t track, double x) {
    if (auto* caches = Cache::CacheService::current())
        caches->imageCache.preLoadVideoFrame(name, track, x);
}

} // namespace

// ---- 動画ファイル ----

MovieLoad::MovieLoad()
    : EffectBase(Name, KindInput, MediaVideoAudio), file(items, L"ファイル", L"", inputFileFilter(InputFilter::Video)) {
    // Only these three items raise change events. The speed refits the object, the track rereads
    // the summary, and the file takes the new source.
    speed.notify = file.notify = track.notify = 1;
    // "音声付き" is not shown; notifyEvent writes it from the source summary.
    withAudio.hidden = 1;
    positionItem = &position;
    speedItem = &speed;
    fileItem = &file;
    loopItem = &loop;
    trackItem = &track;
    mediaKind = MediaKindVideo;
    // Runs after the item pointers are set, as InputMovieEffect expects of its inputs.
    initializePositionItem();
}

EffectBase::Image MovieLoad::inputVideo(Render::RenderingObject& context) {
    // Without a source that has a picture, the input draws nothing.
    if (!updateMediaInfo())
        return {};
    // ahead_ is passed only from this call, so frame chaining follows this effect's own playback
    // order.
    return frameAt(path(), readTrack(), getVideoPosition(context), yuv.colorSpace, yuv.range, &ahead_);
}

void MovieLoad::preInputVideo(Render::RenderingObject& context) {
    // Asks the cache for the same frame inputVideo will read, without converting it.
    if (updateMediaInfo())
        preLoadFrameAt(path(), readTrack(), getVideoPosition(context));
}

EffectBase::Audio MovieLoad::inputAudio(Render::RenderingObject& context) { return readAudio(context); }

void MovieLoad::preInputAudio(Render::RenderingObject& context) { preLoadAudio(context); }

const wchar_t* MovieLoad::getDisplayName() { return fileDisplayName(*this, path(), displayName_); }

int MovieLoad::getTrackCount(int kind) {
    // Kind 0 answers from "音声付き" without reading the file, and gives 0 when no file is chosen.
    // Kind 1 asks the input service on every call, and a source with sound but a track count of 0
    // still counts as one track.
    if (kind == 0)
        return path().empty() ? 0 : withAudio.value;
    if (kind != 1)
        return 0;
    auto* input = System::Singleton<Plugin::InputService>::instance();
    auto source = input ? input->getInputFile(path(), Plugin::InputService::KindAudio) : nullptr;
    if (!source || !source->hasAudio())
        return 0;
    return std::max(1, source->audioTrackCount);
}

std::shared_ptr<Media::WaveformBuffer> MovieLoad::getWaveform() { return readWaveform(); }

double MovieLoad::getWaveformPosition(Render::RenderingObject& context) { return waveformPosition(context); }

bool MovieLoad::notifyEvent(EffectEvent& event) {
    // The item rows depend on the file's streams; "音声付き" records whether it has sound.
    const bool takesFile = event.kind == EffectEvent::FileGiven ||
                           (event.kind == EffectEvent::ItemChanged && event.item != &speed && event.item != &track);
    // A change of file can change which streams exist, so the setting window rebuilds its rows and
    // the time, colour and text windows refresh. A speed or track change leaves the rows alone.
    if (event.kind == EffectEvent::ItemChanged && takesFile && event.section) {
        Edit::UpdateSection& section = *event.section;
        section.settingRebuild = section.timeWindow = section.colorWindow = section.textWindow = true;
    }
    // When the sound is split off into its own object, this object refreshes the summary and keeps
    // the track the event gives. It skips the usual file handling and reports the event as not
    // handled.
    if (event.kind == EffectEvent::AudioSeparated) {
        updateMediaInfo();
        track.value = event.track;
        return false;
    }
    const bool result = notifyFileEvent(event);
    if (takesFile)
        withAudio.value = infoGeneration == currentCacheGeneration() && hasAudio ? 1 : 0;
    // A given file counts as handled even when notifyFileEvent declined it.
    return event.kind == EffectEvent::FileGiven || result;
}

bool MovieLoad::acceptsFile(Edit::Object&, const std::wstring& candidate) {
    // A nonzero filter index means the name matches one of the file item's patterns.
    return System::FileName::findFilterIndex(file.filter, candidate.c_str()) != 0;
}

void MovieLoad::updateItemState() { updateTrackItemState(); }

void MovieLoad::customizeSettingControls(Component::EffectSettingPanel& panel) {
    const SettingControlAccess& access = settingControlAccess();
    // The frame converter is installed only when the setting window shows positions by frame and
    // offers every hook it needs.
    if (access.displayPositionByFrame && access.displayPositionByFrame() && access.findItemControl &&
        access.setValueConverter) {
        if (ItemControl control = access.findItemControl(panel, position)) {
            // Source frames counted from 1 (the flag clear) or from 0.
            auto toDisplay = [this](double value, bool flag) {
                if (!updateMediaInfo() || frameRate == 0)
                    return value;
                return std::round(frameRate * value) + (flag ? 0 : 1);
            };
            auto toValue = [this](double value, bool flag) {
                if (!updateMediaInfo() || frameRate == 0)
                    return value;
                return (flag ? value : value - 1) / frameRate;
            };
            access.setValueConverter(control, toDisplay, toValue, 1);
        }
    }
    notifyOnHover(panel, file);
    // The YUV button needs a video source stored as YUY2 or YC48. The focused object's first
    // effect must also be video only, or be video and sound with a second effect whose media
    // includes video.
    if (!updateMediaInfo() || !hasVideo || !(isYuy2 || isYc48) || !access.focusedObject || !access.findItemControl ||
        !access.setSecondButton)
        return;
    const std::shared_ptr<Edit::Object> focused = access.focusedObject();
    if (!focused || focused->effects.empty())
        return;
    const uint8_t first = focused->effects[0]->media;
    const bool showsPicture =
        first == MediaVideo ||
        (first == MediaVideoAudio && focused->effects.size() > 1 &&
         (focused->effects[1]->media == MediaVideo || focused->effects[1]->media == MediaVideoAudio));
    if (!showsPicture)
        return;
    // The button sits beside the file item and opens showYuvMenu.
    if (ItemControl control = access.findItemControl(panel, file))
        access.setSecondButton(control, L"YUVの設定", [this] { showYuvMenu(); });
}

bool MovieLoad::setYuv(int32_t colorSpace, int32_t range) {
    return editFocusedEffect(*this, false, [&] {
        yuv.colorSpace = colorSpace;
        yuv.range = range;
    });
}

void MovieLoad::showYuvMenu() {
    Window::PopupMenu menu;
    Window::BaseMenu spaces(menu, L"YUV色空間");
    // A missing name table leaves only "自動" in the colour space list.
    const std::vector<std::wstring>& names = EffectItemYUV::colorSpaceNames()
                                                 ? EffectItemYUV::colorSpaceNames()()
                                                 : std::vector<std::wstring>{};
    spaces.insertItem(L"自動", [this] { setYuv(0, yuv.range); }).check(yuv.colorSpace == 0);
    for (size_t i = 0; i < names.size(); ++i) {
        // Table entry i is stored as colour space i + 1, because 0 means automatic: the first name
        // becomes 1.
        const int32_t entry = static_cast<int32_t>(i) + 1;
        spaces.insertItem(names[i].c_str(), [this, entry] { setYuv(entry, yuv.range); })
            .check(yuv.colorSpace == entry);
    }
    Window::BaseMenu ranges(menu, L"YUVレンジ");
    const auto limited = ranges.insertItem(L"Limited", [this] { setYuv(yuv.colorSpace, 0); });
    const auto full = ranges.insertItem(L"Full", [this] { setYuv(yuv.colorSpace, 1); });
    limited.check(yuv.range == 0);
    full.check(yuv.range == 1);
    // A YC48 source still shows the range entries, but they are disabled.
    if (isYc48) {
        limited.enable(false);
        full.enable(false);
    }
    menu.show();
}

std::shared_ptr<EffectBase> MovieLoad::create() { return makeEffect<MovieLoad>(); }

// ---- 音声ファイル ----

AudioLoad::AudioLoad()
    : EffectBase(Name, KindInput, MediaAudio), file(items, L"ファイル", L"", inputFileFilter(InputFilter::Audio)) {
    // Wired like MovieLoad, with sound as the media kind and no "音声付き" item to keep.
    speed.notify = file.notify = track.notify = 1;
    positionItem = &position;
    speedItem = &speed;
    fileItem = &file;
    loopItem = &loop;
    trackItem = &track;
    mediaKind = MediaKindAudio;
    initializePositionItem();
}

EffectBase::Audio AudioLoad::inputAudio(Render::RenderingObject& context) { return readAudio(context); }

void AudioLoad::preInputAudio(Render::RenderingObject& context) { preLoadAudio(context); }

const wchar_t* AudioLoad::getDisplayName() { return fileDisplayName(*this, path(), displayName_); }

// The audio file input reports no tracks for any kind.
int AudioLoad::getTrackCount(int) { return 0; }

std::shared_ptr<Media::WaveformBuffer> AudioLoad::getWaveform() { return readWaveform(); }

double AudioLoad::getWaveformPosition(Render::RenderingObject& context) { return waveformPosition(context); }

// Every event goes through the shared file handling.
bool AudioLoad::notifyEvent(EffectEvent& event) { return notifyFileEvent(event); }

bool AudioLoad::acceptsFile(Edit::Object&, const std::wstring& candidate) {
    return System::FileName::findFilterIndex(file.filter, candidate.c_str()) != 0;
}

void AudioLoad::updateItemState() { updateTrackItemState(); }

void AudioLoad::customizeSettingControls(Component::EffectSettingPanel& panel) { notifyOnHover(panel, file); }

std::shared_ptr<EffectBase> AudioLoad::create() { return makeEffect<AudioLoad>(); }

// ---- シーン ----

SceneLoad::SceneLoad() : EffectBase(Name, KindInput, MediaVideoAudio) {
    // The scene input has no file or track item; its scene item raises the change events instead.
    speed.notify = scene.notify = 1;
    positionItem = &position;
    speedItem = &speed;
    sceneItem = &scene;
    loopItem = &loop;
    mediaKind = MediaKindVideo;
    initializePositionItem();
}

EffectBase::Image SceneLoad::inputVideo(Render::RenderingObject& context) {
    // Scene 0 means no scene is chosen.
    if (!updateMediaInfo() || scene.value == 0)
        return {};
    // Scene frames are read under the scene's cache name on track 0, with YUV values 0 and 0 and
    // no conversion chained ahead.
    return frameAt(Cache::makeSceneFileName(scene.value), 0, getVideoPosition(context), 0, 0);
}

void SceneLoad::preInputVideo(Render::RenderingObject& context) {
    if (updateMediaInfo() && scene.value != 0)
        preLoadFrameAt(Cache::makeSceneFileName(scene.value), 0, getVideoPosition(context));
}

EffectBase::Audio SceneLoad::inputAudio(Render::RenderingObject& context) { return readAudio(context); }

void SceneLoad::preInputAudio(Render::RenderingObject& context) { preLoadAudio(context); }

const wchar_t* SceneLoad::getDisplayName() {
    // The name is fetched on every call. Scene 0, a missing edit service or an empty name falls
    // back to the effect's own name.
    if (scene.value != 0) {
        if (auto* edit = System::Singleton<Edit::EditService>::instance()) {
            displayName_ = edit->getSceneName(scene.value);
            if (!displayName_.empty())
                return displayName_.c_str();
        }
    }
    return EffectBase::getDisplayName();
}

int SceneLoad::getTrackCount(int kind) { return kind == 0 ? 1 : 0; }

bool SceneLoad::notifyEvent(EffectEvent& event) {
    switch (event.kind) {
    case EffectEvent::ItemChanged:
        if (event.item == &speed)
            return fitObjectToSpeed(event);
        // Clearing the generation forces the summary to be reread for the new scene before the
        // object is fitted to its length.
        infoGeneration = 0;
        // With no usable scene, the event is not handled and the object keeps its length.
        if (!updateMediaInfo())
            return false;
        // The fit is asked with reset set. Its result is ignored, and the change counts as
        // handled.
        fitObjectToMedia(event, true);
        return true;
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

void SceneLoad::customizeSettingControls(Component::EffectSettingPanel& panel) { notifyOnHover(panel, scene); }

std::shared_ptr<EffectBase> SceneLoad::create() { return makeEffect<SceneLoad>(); }

} // namespace Effect
