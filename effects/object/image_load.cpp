/*
 * Implements the image file and model file inputs. ImageLoad resolves the name to read: the file
 * itself or, with sequence set, one file of a numbered sequence chosen by the frame or the number
 * item. It preloads and fetches that name from the cache service's VRAM cache and checks chosen
 * files through the input service. ModelLoad fetches an OBJ model from the model cache and runs
 * any enabled filters of the chain on a 1×1 placeholder. It then draws the model into the context
 * itself and returns no picture.
 */
#include "effects/object/image_load.h"

#include "core/file_name.h"
#include "core/singleton.h"
#include "core/wide_format.h"
#include "edit/object.h"
#include "edit/update_section.h"
#include "effect/effect_block.h"
#include "effects/object/input_common.h"
#include "effects/object/media_playback.h"
#include "media/model_buffer.h"
#include "media/resource_buffer.h"
#include "media/input_plugin.h"
#include "plugin/input_service.h"
#include "render/cache_service.h"
#include "render/rendering_object.h"

#include <cmath>
#include <cstdio>

namespace Effect {

namespace {

// The model files' dialog filter: label and pattern, each NUL-ended, then an empty entry.
const wchar_t ObjFileFilter[] = L"ObjFile (*.obj)\0*.obj\0";

} // namespace

// ---- 画像ファイル ----

ImageLoad::ImageLoad()
    : EffectBase(Name, KindInput, MediaVideo), file(items, L"ファイル", L"", inputFileFilter(InputFilter::Image)) {
    file.notify = sequence.notify = 1;
}

std::wstring ImageLoad::getSequenceFile(Render::RenderingObject& context) {
    // The index is looked up by path; each file or sequence change in notifyEvent resets it so it
    // is rebuilt for the new name.
    std::shared_ptr<const ImageSequence::Index> index = index_.get(file.path);
    // A path with no numbered files is read as a single file.
    if (index->numbers.empty())
        return file.path;
    int32_t a = 0;
    // An unmoving number whose first value is 0 follows the frame: frame 130 of an object starting
    // at 100 picks index 30.
    if (MediaPlayback::isNoMove(number) && number.getUnitValue(0) == 0)
        a = context.frame - (context.object ? context.object->start : 0);
    else
        a = static_cast<int32_t>(std::lround(number.getValue(context)));
    return index->fileFor(a);
}

std::wstring ImageLoad::nameAt(Render::RenderingObject& context) {
    return sequence.value ? getSequenceFile(context) : file.path;
}

EffectBase::Image ImageLoad::inputVideo(Render::RenderingObject& context) {
    if (file.path.empty())
        return {};
    auto* caches = Cache::CacheService::current();
    // Without a cache service there is no picture.
    return caches ? Image(caches->vramCache.getResource(nameAt(context))) : nullptr;
}

void ImageLoad::preInputVideo(Render::RenderingObject& context) {
    if (file.path.empty())
        return;
    // Preloads the same name inputVideo will request for this context.
    if (auto* caches = Cache::CacheService::current())
        caches->vramCache.preLoadResource(nameAt(context));
}

const wchar_t* ImageLoad::getDisplayName() {
    if (file.path.empty())
        return EffectBase::getDisplayName();
    // Kept in a member so the returned pointer stays valid until the next call.
    displayName_ = fileNameOf(file.path);
    return displayName_.c_str();
}

std::wstring ImageLoad::imageInfoText() const {
    auto* input = System::Singleton<Plugin::InputService>::instance();
    auto info = input ? input->getInputFile(file.path, Plugin::InputService::KindVideo) : nullptr;
    if (!info)
        return file.path;
    wchar_t line[64];
    // Produces, for example, "\nImage: 640 x 480 \n" between the path and the plugin line.
    System::formatTo(line, 64, L"\nImage: %d x %d \n", info->width, info->height);
    return file.path + line + L"Plugin: " + (info->plugin ? info->plugin->name : std::wstring());
}

bool ImageLoad::notifyEvent(EffectEvent& event) {
    switch (event.kind) {
    case EffectEvent::FileGiven:
        // The path changes, so the sequence index built for the old one is dropped.
        index_.reset();
        file.path = System::FileName::expanded(event.path);
        return true;
    case EffectEvent::ItemChanged:
        if (event.item == &sequence) {
            index_.reset();
            if (event.section) {
                Edit::UpdateSection& section = *event.section;
                // Switching sequence mode marks the setting panel for rebuild and the time, colour
                // and text windows for update.
                section.settingRebuild = section.timeWindow = section.colorWindow = section.textWindow = true;
            }
            return true;
        }
        if (event.item == &file) {
            index_.reset();
            if (file.path.empty())
                return false;
            auto* input = System::Singleton<Plugin::InputService>::instance();
            // A file the input service cannot open for video is cleared and reported, and the
            // change is refused.
            if (!input || !input->getInputFile(file.path, Plugin::InputService::KindVideo)) {
                file.path = System::FileName::expanded(L"");
                postUnsupportedFile();
                return false;
            }
            return true;
        }
        return false;
    case EffectEvent::ButtonPressed:
        // The info button does nothing while no file is set.
        if (file.path.empty())
            return false;
        showToolTip(imageInfoText());
        return true;
    default:
        return false;
    }
}

bool ImageLoad::acceptsFile(Edit::Object&, const std::wstring& candidate) {
    // Accepted when the candidate matches any pattern of the file item's dialog filter, since
    // index 0 means no match.
    return System::FileName::findFilterIndex(file.filter, candidate.c_str()) != 0;
}

// The row's shown flag: the item's hidden flag is its fold state, kept in the project file.
void ImageLoad::updateItemState() { number.editable = sequence.value ? 1 : 0; }

void ImageLoad::customizeSettingControls(Component::EffectSettingPanel& panel) { notifyOnHover(panel, file); }

std::shared_ptr<EffectBase> ImageLoad::create() { return makeEffect<ImageLoad>(); }

// ---- モデルファイル ----

ModelLoad::ModelLoad() : EffectBase(Name, KindInput, MediaVideo), file(items, L"ファイル", L"", ObjFileFilter) {}

EffectBase::Image ModelLoad::inputVideo(Render::RenderingObject& context) {
    if (file.path.empty())
        return {};
    auto* caches = Cache::CacheService::current();
    if (!caches)
        return {};
    std::shared_ptr<Media::ModelBuffer> model =
        caches->modelCache.getModel(Cache::ModelCache::makeKey(file.path, adjust.value != 0));
    if (!model)
        return {};
    // The filters place the model through the context; their picture is of no use.
    bool filters = false;
    // True when any enabled filter is present in any object of the chain.
    if (context.chain)
        for (const auto& object : *context.chain)
            for (const auto& effect : object->effects)
                filters = filters || (effect->kind == KindFilter && !effect->disabled);
    if (filters) {
        Anchor::AnchorList* anchors = context.anchors;
        // Anchors are detached while the filters run on the 1×1 placeholder and restored for
        // collectImageAnchors below.
        context.anchors = nullptr;
        context.filterVideo(std::make_shared<Media::ResourceBuffer>(1, 1));
        context.anchors = anchors;
    }
    model->draw(context);
    // Set before collecting anchors, which are collected with a 0×0 size.
    context.fixedSize = true;
    context.collectImageAnchors(0, 0);
    // The model is already drawn into the context; there is no picture to return.
    return {};
}

void ModelLoad::preInputVideo(Render::RenderingObject&) {
    if (file.path.empty())
        return;
    if (auto* caches = Cache::CacheService::current())
        caches->modelCache.preLoadModel(Cache::ModelCache::makeKey(file.path, adjust.value != 0));
}

const wchar_t* ModelLoad::getDisplayName() {
    if (file.path.empty())
        return EffectBase::getDisplayName();
    displayName_ = fileNameOf(file.path);
    return displayName_.c_str();
}

bool ModelLoad::notifyEvent(EffectEvent& event) {
    if (event.kind == EffectEvent::FileGiven) {
        file.path = System::FileName::expanded(event.path);
        return true;
    }
    if (event.kind == EffectEvent::ButtonPressed) {
        showToolTip(file.path);
        return true;
    }
    return false;
}

bool ModelLoad::acceptsFile(Edit::Object&, const std::wstring& candidate) {
    // Decided by ModelBuffer::canLoadFile, not by the dialog filter's pattern.
    return Media::ModelBuffer::canLoadFile(candidate.c_str());
}

void ModelLoad::customizeSettingControls(Component::EffectSettingPanel& panel) { notifyOnHover(panel, file); }

std::shared_ptr<EffectBase> ModelLoad::create() { return makeEffect<ModelLoad>(); }

} // namespace Effect
