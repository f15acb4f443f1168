#include "effect/effect_base.h"

#include "core/exception.h"
#include "effect/effect_host.h"
#include "effect/effect_item.h"

namespace Effect {

namespace {

// Ids of effects; scripts may create effects on render workers, so the counter is atomic.
std::atomic<int64_t> idCounter{0};

// The item count of the effect being made by createInstance: its items then go into one list made
// at once. Per thread, as scripts create effects on render workers.
thread_local size_t expectedItems = 0;

[[noreturn]] void notImplemented(const char* place) {
    throw System::makeException(place, "not implement.");
}

} // namespace

EffectBase::EffectBase(const wchar_t* name, uint8_t kind, uint8_t media)
    : id(++idCounter), name(name), kind(kind), media(media), menuMedia(media) {
    // The items add themselves one by one: room for as many as the prototype has (the first effect
    // constructed in createInstance is the one made), else for a few, so a small effect's list is made
    // once and a large one's grows from four, not from one.
    items.reserve(expectedItems != 0 ? expectedItems : 4);
    expectedItems = 0;
}

std::shared_ptr<EffectBase> EffectBase::createInstance() {
    expectedItems = items.size();
    try {
        auto made = create();
        expectedItems = 0;
        return made;
    } catch (...) {
        expectedItems = 0;
        throw;
    }
}

// Every effect's block starts with this: a few effects per object of a project.
static_assert(sizeof(EffectBase) == 72);

EffectBase::~EffectBase() = default;

int64_t EffectBase::lastId() {
    return idCounter.load();
}

EffectBase::Image EffectBase::inputVideo(Render::RenderingObject&) {
    notImplemented("Effect::EffectBase::inputVideo");
}

void EffectBase::preInputVideo(Render::RenderingObject&) {}

void EffectBase::outputVideo(Render::RenderingObject&, Media::RenderBuffer&, const Image&) {
    notImplemented("Effect::EffectBase::outputVideo");
}

void EffectBase::collectAnchors(Render::RenderingObject&, int, int) {}

OutputView& EffectBase::getOutputView(OutputView&, Render::RenderingObject&) {
    notImplemented("Effect::EffectBase::getOutputView");
}

EffectBase::Image EffectBase::filterVideo(Render::RenderingObject&, const Image&) {
    notImplemented("Effect::EffectBase::filterVideo");
}

void EffectBase::controlVideo(Render::RenderingObject&) {}

EffectBase::Audio EffectBase::inputAudio(Render::RenderingObject&) {
    notImplemented("Effect::EffectBase::inputAudio");
}

void EffectBase::preInputAudio(Render::RenderingObject&) {}

void EffectBase::outputAudio(Render::RenderingObject&, Media::AudioBuffer&, const Audio&) {
    notImplemented("Effect::EffectBase::outputAudio");
}

EffectBase::Audio EffectBase::filterAudio(Render::RenderingObject&, const Audio&) {
    notImplemented("Effect::EffectBase::filterAudio");
}

void EffectBase::controlAudio(Render::RenderingObject&) {}

EffectDefine* EffectBase::getPairedInputEffect() {
    return nullptr;
}

const wchar_t* EffectBase::getDisplayName() {
    if (!translationActive())
        return name;
    if (!displayName_)
        displayName_ = std::make_unique<std::wstring>();
    *displayName_ = translateEffect(name);
    return displayName_->c_str();
}

int EffectBase::getTrackCount(int) {
    return 0;
}

EffectItem* EffectBase::getLayerRange() {
    notImplemented("Effect::EffectBase::getLayerRange");
}

std::shared_ptr<Media::WaveformBuffer> EffectBase::getWaveform() {
    return {};
}

double EffectBase::getWaveformPosition(Render::RenderingObject&) {
    notImplemented("Effect::EffectBase::getWaveformPosition");
}

bool EffectBase::anchorEvent(Anchor::AnchorEvent&) {
    notImplemented("Effect::EffectBase::anchorEvent");
}

bool EffectBase::notifyEvent(EffectEvent&) {
    return false;
}

bool EffectBase::acceptsFile(Edit::Object&, const std::wstring&) {
    return false;
}

void EffectBase::initializeNew(EffectDefine*) {}

void EffectBase::updateItemState() {}

void EffectBase::customizeSettingControls(Component::EffectSettingPanel&) {}

void EffectBase::createCommonResource() {}

void EffectBase::shareResource(const EffectBase*) {}

void EffectBase::notifyItemUpdate(Edit::UpdateSection* section, Edit::Object* object,
                                  const std::shared_ptr<EffectBase>& effect, EffectItem* item) {
    if (!item || !item->notify)
        return;
    EffectEvent event;
    event.kind = EffectEvent::ItemChanged;
    event.section = section;
    event.object = object;
    event.effect = effect;
    event.item = item;
    notifyEvent(event);
}

} // namespace Effect
