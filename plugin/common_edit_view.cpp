// The EDIT_SECTION functions of the scene values, the selection, the cursor, the timeline's view and
// media files.

#include "plugin/common_edit_section.h"

#include "core/log.h"
#include "core/setting_service.h"
#include "core/singleton.h"
#include "core/text.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "edit/update_section.h"
#include "effect/effect_service.h"
#include "plugin/input_service.h"
#include "plugin/timeline_view.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Plugin::CommonEditSection {

namespace {

// Upper bounds for the view functions below, taken from the layer object manager's file limits;
// they cap scroll positions and selection ends so no value goes past what a project file can hold.
constexpr int ViewMaxLayer = Edit::LayerObjectManager::MaxFileLayer;
constexpr int ViewMaxFrame = Edit::LayerObjectManager::MaxFileFrame;

// Every function in this file goes through this wrapper. With no open section it returns failure
// without running body. Otherwise any exception from body is logged as a warning under place and
// becomes failure, so nothing crosses back into the plug-in. The void functions pass 0 as a
// placeholder failure and drop the result.
template <typename Result, typename Body>
Result runView(const char* place, Result failure, Body&& body) noexcept {
    if (!state().section)
        return failure;
    try {
        return body(*state().section);
    } catch (const std::exception& e) {
        System::Log::warn(place, "%s", e.what());
    } catch (...) {
        System::Log::warn(place, "unknown exception");
    }
    return failure;
}

// Answers the scene's focus object only while it sits on a layer (layer >= 0). No focus, or a
// focus with a negative layer, gives null.
OBJECT_HANDLE get_focus_object() {
    return runView("Plugin::CommonEditSection::get_focus_object", static_cast<OBJECT_HANDLE>(nullptr),
               [](Edit::UpdateSection& section) {
                   const auto& focus = section.scene().focusObject;
                   return focus && focus->layer >= 0 ? handleOf(focus.get()) : nullptr;
               });
}

// Only handles the host itself made resolve to an owner name. That name is stored in the shared
// state, so later PROJECT_FILE calls read and write that plug-in's data. Every successful call
// returns the same single table, so the owner is whichever handle was asked for last.
PROJECT_FILE* get_project_file(EDIT_HANDLE* handle) {
    return runView("Plugin::CommonEditSection::get_project_file", static_cast<PROJECT_FILE*>(nullptr),
               [&](Edit::UpdateSection&) -> PROJECT_FILE* {
                   if (!handle)
                       return nullptr;
                   const std::string owner = handleOwnerName(handle);
                   if (owner.empty())
                       return nullptr;
                   state().projectDataOwner = owner;
                   return &projectFile();
               });
}

// Negative or past-the-end indexes answer null; e.g. with 3 objects selected, index 3 gives null.
OBJECT_HANDLE get_selected_object(int index) {
    return runView("Plugin::CommonEditSection::get_selected_object", static_cast<OBJECT_HANDLE>(nullptr),
               [&](Edit::UpdateSection& section) -> OBJECT_HANDLE {
                   const auto& selection = section.scene().selection;
                   if (index < 0 || static_cast<size_t>(index) >= selection.size())
                       return nullptr;
                   return handleOf(selection[static_cast<size_t>(index)].get());
               });
}

int get_selected_object_num() {
    return runView("Plugin::CommonEditSection::get_selected_object_num", 0, [](Edit::UpdateSection& section) {
        return static_cast<int>(section.scene().selection.size());
    });
}

// Converts client coordinates through the timeline view's hook, and fails before touching the
// outputs when there is no hook. Negative results are raised to 0. The outputs are written even
// when the point lies outside the timeline, in which case the return is false. Either output
// pointer may be null.
bool clientToLayerFrame(int x, int y, int* layer, int* frame) {
    const auto& hooks = timelineViewHooks();
    int l = 0, f = 0;
    if (!hooks.clientToLayerFrame)
        return false;
    const bool inside = hooks.clientToLayerFrame(x, y, l, f);
    if (layer)
        *layer = std::max(0, l);
    if (frame)
        *frame = std::max(0, f);
    return inside;
}

// The mouse position comes from the view hook in client coordinates. A missing hook, or a hook
// that reports no position, answers false.
bool get_mouse_layer_frame(int* layer, int* frame) {
    return runView("Plugin::CommonEditSection::get_mouse_layer_frame", false, [&](Edit::UpdateSection&) {
        int x = 0, y = 0;
        const auto& hooks = timelineViewHooks();
        if (!hooks.mousePosition || !hooks.mousePosition(x, y))
            return false;
        return clientToLayerFrame(x, y, layer, frame);
    });
}

// x and y are screen coordinates. screenToClient rewrites them in place before the shared
// conversion runs.
bool pos_to_layer_frame(int x, int y, int* layer, int* frame) {
    return runView("Plugin::CommonEditSection::pos_to_layer_frame", false, [&](Edit::UpdateSection&) {
        const auto& hooks = timelineViewHooks();
        if (!hooks.screenToClient || !hooks.screenToClient(x, y))
            return false;
        return clientToLayerFrame(x, y, layer, frame);
    });
}

// When strict is set, the file must map to a registered effect name; otherwise it only has to
// count as a supported media file.
bool is_support_media_file(const char16_t* file, bool strict) {
    return runView("Plugin::CommonEditSection::is_support_media_file", false, [&](Edit::UpdateSection&) {
        if (!file)
            return false;
        const std::wstring path = System::fromUtf16(file);
        return strict ? Effect::EffectService::getEffectNameForFile(path.c_str()) != nullptr
                      : Effect::EffectService::isSupportedMediaFile(path.c_str());
    });
}

// Opens the file as video and, unless that reader already carries audio, opens it again as audio.
// The values are built in a zeroed local and then copied up to size bytes, so a smaller caller
// struct gets only its leading fields. A size of 0 copies nothing but still answers true.
bool get_media_info(const char16_t* file, MEDIA_INFO* info, int size) {
    return runView("Plugin::CommonEditSection::get_media_info", false, [&](Edit::UpdateSection&) {
        auto* input = System::Singleton<InputService>::instance();
        if (!file || !info || size < 0 || !input)
            return false;
        const std::wstring path = System::fromUtf16(file);
        auto video = input->getInputFile(path, InputFileSource::KindVideo);
        auto audio = video && video->hasAudio() ? video : input->getInputFile(path, InputFileSource::KindAudio);
        if (!video && !audio)
            return false;
        MEDIA_INFO values{};
        double videoTime = 0, audioTime = 0;
        if (video && video->hasVideo()) {
            // A stream that reports 0 tracks still counts as one track.
            values.video_track_num = std::max(1, video->videoTrackCount);
            values.width = video->width;
            values.height = video->height;
            // Video length is frameCount * scale / rate; e.g. 300 frames at rate 30 and scale 1
            // give 10 seconds. A single frame leaves the length at 0.
            if (video->frameCount > 1 && video->rate > 0)
                videoTime = double(video->frameCount) * video->scale / video->rate;
        }
        if (audio && audio->hasAudio()) {
            values.audio_track_num = std::max(1, audio->audioTrackCount);
            if (audio->sampleRate > 0)
                audioTime = double(audio->sampleCount) / audio->sampleRate;
        }
        // The longer stream wins; e.g. 10 s of video and 10.5 s of audio give 10.5.
        values.total_time = std::max(videoTime, audioTime);
        std::memcpy(info, &values, std::min(static_cast<size_t>(size), sizeof values));
        return true;
    });
}

// The layer is clamped into the scene's layers and the frame into 0 .. lastFrame; e.g. with 100
// layers, layer 250 becomes 99. Both the cursor-layer and frame events are marked on the section.
void set_cursor_layer_frame(int layer, int frame) {
    runView("Plugin::CommonEditSection::set_cursor_layer_frame", 0, [&](Edit::UpdateSection& section) {
        Edit::Scene& scene = section.scene();
        scene.cursorLayer = std::clamp(layer, 0, std::max(0, scene.getLayerCount() - 1));
        section.cursorLayerEvent = true;
        scene.cursorFrame = std::clamp(frame, 0, std::max(0, scene.lastFrame));
        section.frameEvent = true;
        return 0;
    });
}

// Without the scrollRanges hook, the ranges default to the file limits with nothing visible. The
// start is clamped so the last visible row or frame stays in range; e.g. a layer range of 10000
// with 40 visible layers allows layers 0 .. 9960. The view's scroll hook is used when present;
// otherwise the values go straight into the scene.
void set_display_layer_frame(int layer, int frame) {
    runView("Plugin::CommonEditSection::set_display_layer_frame", 0, [&](Edit::UpdateSection& section) {
        const auto& hooks = timelineViewHooks();
        int layerRange = ViewMaxLayer + 1, visibleLayers = 0, frameRange = ViewMaxFrame, visibleFrames = 0;
        if (hooks.scrollRanges)
            hooks.scrollRanges(layerRange, visibleLayers, frameRange, visibleFrames);
        layer = std::clamp(layer, 0, std::max(0, layerRange - visibleLayers));
        frame = std::clamp(frame, 0, std::max(0, frameRange - visibleFrames));
        if (hooks.setScroll) {
            hooks.setScroll(layer, frame);
        } else {
            section.scene().displayLayer = layer;
            section.scene().displayFrame = frame;
        }
        return 0;
    });
}

// Both ends are first capped at the frame limit. With the view hook the ends are passed on as
// given. Otherwise they are swapped into order only when both are non-negative, and any negative
// end is stored as -1; e.g. (50, 20) becomes 20 .. 50 and (-5, 20) becomes -1 .. 20.
void set_select_range(int start, int end) {
    runView("Plugin::CommonEditSection::set_select_range", 0, [&](Edit::UpdateSection& section) {
        start = std::min(start, ViewMaxFrame);
        end = std::min(end, ViewMaxFrame);
        const auto& hooks = timelineViewHooks();
        if (hooks.selectFrameRange) {
            hooks.selectFrameRange(start, end);
            return 0;
        }
        Edit::Scene& scene = section.scene();
        if (start >= 0 && end >= 0 && start > end)
            std::swap(start, end);
        scene.rangeStart = std::max(-1, start);
        scene.rangeEnd = std::max(-1, end);
        return 0;
    });
}

void set_grid_bpm(float tempo, int beat, float offset) {
    runView("Plugin::CommonEditSection::set_grid_bpm", 0, [&](Edit::UpdateSection& section) {
        // A NaN tempo fails the > test, so a tempo of NaN or one that is not positive, a beat of 0
        // or less, or a NaN offset each leave everything unchanged.
        if (!(tempo > 0.0f) || beat <= 0 || std::isnan(offset))
            return 0;
        section.objectEvent = section.timeWindow = true;
        Edit::Scene& scene = section.scene();
        scene.tempoBpm = tempo;
        scene.tempoBeat = beat;
        scene.tempoOffset = offset;
        // New scenes start from the last values set, as from the tempo dialog's.
        if (auto* settings = System::Singleton<Setting::SettingService>::instance()) {
            settings->tempoBeatPerMinute = tempo;
            settings->tempoBeatTime = beat;
            settings->tempoOffsetTime = offset;
        }
        return 0;
    });
}

} // namespace

// The braces follow EDIT_INFO's field order, so the 18 values must keep that order. Moving one
// would silently swap fields of the same type.
void fillInfo(const Edit::Scene& scene, EDIT_INFO& info) {
    info = EDIT_INFO{scene.width,
                     scene.height,
                     scene.rate,
                     scene.scale,
                     scene.audioRate,
                     scene.cursorFrame,
                     scene.cursorLayer,
                     scene.lastFrame,
                     scene.lastUsedLayer,
                     scene.displayFrame,
                     scene.displayLayer,
                     scene.visibleFrames,
                     scene.visibleLayers,
                     scene.rangeStart,
                     scene.rangeEnd,
                     scene.tempoBpm,
                     scene.tempoBeat,
                     scene.tempoOffset};
}

// Sets only the 12 view entries of the table; the remaining EDIT_SECTION entries are not touched
// here.
void fillViewFunctions(EDIT_SECTION& t) {
    t.get_focus_object = get_focus_object;
    t.get_project_file = get_project_file;
    t.get_selected_object = get_selected_object;
    t.get_selected_object_num = get_selected_object_num;
    t.get_mouse_layer_frame = get_mouse_layer_frame;
    t.pos_to_layer_frame = pos_to_layer_frame;
    t.is_support_media_file = is_support_media_file;
    t.get_media_info = get_media_info;
    t.set_cursor_layer_frame = set_cursor_layer_frame;
    t.set_display_layer_frame = set_display_layer_frame;
    t.set_select_range = set_select_range;
    t.set_grid_bpm = set_grid_bpm;
}

} // namespace Plugin::CommonEditSection
