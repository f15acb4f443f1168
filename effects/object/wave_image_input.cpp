/*
 * Turns each frame's audio into this effect's picture. preInputVideo either preloads the file's
 * audio or asks the audio render worker for the scene's sound at the frame, leaving the pending
 * buffer in the context. inputVideo then takes that block through sourceBlock, which waits on it
 * with a time limit, and passes it with the items' values from settingsAt to drawWaveImage.
 * createCommonResource makes one drawing holder on the prototype, and shareResource hands it to
 * each copy; when neither has run, the first draw makes one. The preset button opens a popup menu
 * whose entries set the grid and kind items in one edit.
 */
#include "effects/object/wave_image_input.h"

#include "core/log.h"
#include "core/singleton.h"
#include "effect/effect_block.h"
#include "effects/object/input_common.h"
#include "media/audio_buffer.h"
#include "media/direct3d_service.h"
#include "media/resource_buffer.h"
#include "plugin/input_service.h"
#include "render/cache_service.h"
#include "render/render_audio_worker.h"
#include "render/rendering_object.h"
#include "window/window_menu.h"

#include <cmath>

namespace Effect {

namespace {

// Upper bound, in milliseconds, on how long sourceBlock waits for the scene's audio before the
// frame is drawn as nothing.
constexpr int SceneAudioWaitMs = 10000;

} // namespace

WaveImageInput::WaveImageInput()
    : EffectBase(Name, KindInput, MediaVideo),
      file(items, L"ファイル", L"", inputFileFilter(InputFilter::Audio)),
      preset(items, L"波形のプリセット", [this] { showPresetMenu(); }) {
    category = L"カスタムオブジェクト";
    speed.notify = file.notify = 1;
    file.emptyText = L"現在のシーンの音声"; // an empty path draws the scene's own sound
    // 0 cells across: one a pixel column; 0 space: no gap between the cells.
    cellsAcross.setZeroText(L"---");
    spaceAcross.setZeroText(L"---");
    spaceDown.setZeroText(L"---");
    // The preset button and the two check buttons split the span from 0 to 1 into thirds, in this
    // order.
    preset.rowStart = 0.0f;
    preset.rowEnd = 0.333f;
    spectrum.rowStart = 0.333f;
    spectrum.rowEnd = 0.666f;
    mirror.rowStart = 0.666f;
    mirror.rowEnd = 1.0f;
    // These hand the InputMovieEffect part the items it reads position, speed and file from;
    // initializePositionItem runs only after all three are set.
    positionItem = &position;
    speedItem = &speed;
    fileItem = &file;
    mediaKind = MediaKindAudio;
    initializePositionItem();
}

// Colour, width, height and volume are read at the context's frame, while the grid and kind items
// are taken as plain values. Width and height round half away from zero, so 799.5 gives 800.
WaveImageSettings WaveImageInput::settingsAt(Render::RenderingObject& context) const {
    WaveImageSettings s;
    const auto rgba = inputColor(color, context);
    s.color = {rgba.r, rgba.g, rgba.b, rgba.a};
    s.width = static_cast<int32_t>(std::lround(width.getValue(context)));
    s.height = static_cast<int32_t>(std::lround(height.getValue(context)));
    s.cellsAcross = cellsAcross.value;
    s.cellsDown = cellsDown.value;
    s.spaceAcross = spaceAcross.value;
    s.spaceDown = spaceDown.value;
    s.volume = volume.getValue(context);
    s.spectrum = spectrum.value != 0;
    s.mirror = mirror.value != 0;
    return s;
}

// A file path reads the file's audio. Otherwise the block is the RenderingBuffer that
// preInputVideo stored in context.preInputBuffer. A missing buffer, one not ready within the wait,
// or one with no samples gives a null Audio, and inputVideo then draws nothing.
EffectBase::Audio WaveImageInput::sourceBlock(Render::RenderingObject& context) {
    if (!path().empty())
        return readAudio(context);
    auto pending = std::dynamic_pointer_cast<Render::RenderAudioWorker::RenderingBuffer>(context.preInputBuffer);
    if (!pending)
        return {};
    // The scene's sound of one frame takes milliseconds; a render that never delivers must not
    // hold the object worker.
    if (!pending->wait(SceneAudioWaitMs)) {
        System::Log::warn("Effect::WaveImageInput::inputVideo", "%s", "scene audio not ready; nothing drawn");
        return {};
    }
    if (pending->samples <= 0)
        return {};
    // The Audio gets both the owning pointer and the AudioBuffer view of the same rendered buffer.
    return Audio(pending, static_cast<Media::AudioBuffer*>(pending.get()));
}

// Runs before inputVideo for the same context. Without a cache service, an audio worker or a
// scene, nothing is requested, and sourceBlock later finds no buffer.
void WaveImageInput::preInputVideo(Render::RenderingObject& context) {
    if (!path().empty()) {
        preLoadAudio(context);
        return;
    }
    auto* caches = Cache::CacheService::current();
    Render::RenderAudioWorker* worker = caches ? caches->audioCache.audioWorker.load() : nullptr;
    if (worker && context.scene)
        context.preInputBuffer = worker->requestPreInputAudio(context.scene, context.frame);
}

// The holder is made here only when neither createCommonResource nor shareResource supplied one;
// this instance then loads its own passes at its first draw.
EffectBase::Image WaveImageInput::inputVideo(Render::RenderingObject& context) {
    Audio block = sourceBlock(context);
    if (!block)
        return {};
    if (!resource_)
        resource_ = std::make_shared<WaveImageResource>();
    return drawWaveImage(*resource_, *block, settingsAt(context));
}

// With a file, the shown name is the file's name, kept in displayName_ so the returned pointer
// stays valid until the next call.
const wchar_t* WaveImageInput::getDisplayName() {
    if (path().empty())
        return EffectBase::getDisplayName();
    displayName_ = fileNameOf(path());
    return displayName_.c_str();
}

bool WaveImageInput::notifyEvent(EffectEvent& event) { return notifyFileEvent(event); }

// A dropped file is accepted only when the input service has an audio reader for it; without the
// service, nothing is accepted.
bool WaveImageInput::acceptsFile(Edit::Object&, const std::wstring& candidate) {
    auto* input = System::Singleton<Plugin::InputService>::instance();
    return input && input->getInputFile(candidate, Plugin::InputService::KindAudio) != nullptr;
}

void WaveImageInput::customizeSettingControls(Component::EffectSettingPanel& panel) { notifyOnHover(panel, file); }

// An index past the five presets changes nothing and returns false. The six values are set inside
// editFocusedEffect, whose result is returned.
bool WaveImageInput::applyPreset(size_t index) {
    if (index >= WaveImagePresets.size())
        return false;
    const WaveImagePreset& p = WaveImagePresets[index];
    return editFocusedEffect(*this, true, [&] {
        cellsAcross.value = p.cellsAcross;
        cellsDown.value = p.cellsDown;
        spaceAcross.value = p.spaceAcross;
        spaceDown.value = p.spaceDown;
        spectrum.value = p.spectrum ? 1 : 0;
        mirror.value = p.mirror ? 1 : 0;
    });
}

void WaveImageInput::showPresetMenu() {
    Window::PopupMenu menu;
    for (size_t i = 0; i < WaveImagePresets.size(); ++i)
        menu.insertItem(WaveImagePresets[i].name, [this, i] { applyPreset(i); });
    menu.show();
}

std::shared_ptr<EffectBase> WaveImageInput::create() {
    return makeEffect<WaveImageInput>();
}

void WaveImageInput::createCommonResource() {
    // Only the holder, shared by every instance: its passes load at the first draw. Without a
    // service (a registry made by a tool or a test) the first draw makes the holder too.
    if (Media::Direct3DService::instance())
        resource_ = std::make_shared<WaveImageResource>();
}

// Copies made from a prototype share its holder, so one set of passes serves all of them; a
// prototype of another class leaves resource_ unchanged.
void WaveImageInput::shareResource(const EffectBase* prototype) {
    if (const auto* source = dynamic_cast<const WaveImageInput*>(prototype))
        resource_ = source->resource_;
}

} // namespace Effect
