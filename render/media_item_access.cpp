#include "render/media_item_access.h"

#include "core/log.h"
#include "core/singleton.h"
#include "core/text.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "effect/effect_item.h"
#include "effect/effect_item_media.h"
#include "media/image_buffer.h"
#include "media/resource_buffer.h"
#include "media/resource_service.h"
#include "media/input_plugin.h"
#include "render/cache_service.h"
#include "render/rendering_object.h"
#include "render/resource_cache.h"

namespace Render {

namespace {

using Image = Effect::MediaItemRenderAccess::Image;

// A decoded picture as a GPU picture of the pipeline's format.
Image upload(Cache::CacheService& caches, const std::shared_ptr<Media::ImageBuffer>& image) {
    const int32_t yuv[2] = {0, 0};
    return Image(caches.vramCache.createResourceBuffer(image, yuv));
}

// Seconds since the object's start at the context's time, at the context scene's rate.
double elapsedSeconds(const RenderingObject& context) {
    if (!context.scene || !context.object || context.scene->rate <= 0)
        return 0;
    return (context.time - context.object->start) * context.scene->scale / context.scene->rate;
}

Edit::Scene* sceneOf(int32_t id) { return id > 0 ? Cache::getSceneFromFileName(Cache::makeSceneFileName(id)) : nullptr; }

// What a media item shows: a file (its frame count) or a scene, and the time into it.
struct MediaChoice {
    bool still = false;
    std::wstring name; // file path, or the scene's cache name; empty: nothing
    double time = 0;
};

MediaChoice chooseMedia(const Effect::EffectItemMediaFile& item, const RenderingObject& context, bool loop) {
    MediaChoice choice;
    const double elapsed = elapsedSeconds(context);
    if (!item.path.empty()) {
        auto* caches = Cache::CacheService::current();
        Plugin::InputFileSource* input = caches ? caches->input : nullptr;
        choice.name = item.path;
        // A still picture is never kept open by the input service: asking it for the length would
        // open the file again at every frame. Its picture is kept by the caches, as an image
        // object's is.
        if (input && input->isStillImageFile(item.path)) {
            choice.still = true;
            choice.time = elapsed;
            return choice;
        }
        // The length is worked out here, not stored: other render threads read the item meanwhile.
        int32_t length = item.length;
        double duration = 0;
        if (auto file = input ? input->getInputFile(item.path, Plugin::InputFileSource::KindVideo) : nullptr) {
            if (length <= 0)
                length = file->frameCount;
            if (file->rate > 0)
                duration = static_cast<double>(file->frameCount) * file->scale / file->rate;
        }
        choice.still = length <= 1;
        choice.time = Effect::EffectItemMediaFile::getMediaTime(elapsed, loop, length, duration);
        return choice;
    }
    Edit::Scene* scene = item.scene > 0 ? sceneOf(item.scene) : nullptr;
    if (!scene)
        return choice;
    const int32_t length = item.length > 0 ? item.length : scene->lastFrame;
    const double duration = scene->rate > 0 ? static_cast<double>(scene->lastFrame + 1) * scene->scale / scene->rate : 0;
    choice.name = Cache::makeSceneFileName(item.scene);
    choice.time = Effect::EffectItemMediaFile::getMediaTime(elapsed, loop, length, duration);
    return choice;
}

// A named picture that could not be read: the caller goes on without it, and the log says why the
// object looks that way (the reader's own error line names the cause).
void warnUnreadable(const char* place, const std::wstring& path) {
    System::Log::warn(place, L"can not read picture [%ls]", path.c_str());
}

Image getImage(const Effect::EffectItemMediaFile& item, RenderingObject& context, bool loop) {
    auto* caches = Cache::CacheService::current();
    const MediaChoice choice = chooseMedia(item, context, loop);
    if (!caches || choice.name.empty())
        return nullptr;
    if (choice.still) {
        Image picture = caches->vramCache.getSharedResource(choice.name);
        if (!picture)
            warnUnreadable("Render::getImage", choice.name);
        return picture;
    }
    return upload(*caches, caches->imageCache.getVideoFrame(choice.name, 0, choice.time));
}

void preloadImage(const Effect::EffectItemMediaFile& item, RenderingObject& context, bool loop) {
    auto* caches = Cache::CacheService::current();
    const MediaChoice choice = chooseMedia(item, context, loop);
    if (!caches || choice.name.empty())
        return;
    if (choice.still)
        caches->vramCache.preLoadResource(choice.name);
    else
        caches->imageCache.preLoadVideoFrame(choice.name, 0, choice.time);
}

// The time of a mask scene: the object's elapsed time, or, linked, the whole scene over the object.
double maskTime(const Effect::EffectItemMaskSelect& item, const RenderingObject& context, const Edit::Scene& mask) {
    double time = elapsedSeconds(context);
    const auto* linked = dynamic_cast<const Effect::EffectItemCheck*>(item.companion);
    if (!linked || !linked->value || !context.scene || !context.object || context.scene->rate <= 0 || mask.rate <= 0)
        return time;
    const double sceneDuration = static_cast<double>(mask.lastFrame + 1) * mask.scale / mask.rate;
    const double objectDuration = static_cast<double>(context.object->end - context.object->start + 1) *
                                  context.scene->scale / context.scene->rate;
    return objectDuration <= 0 ? 0 : time * sceneDuration / objectDuration;
}

Image getMaskImage(const Effect::EffectItemMaskSelect& item, RenderingObject& context, int width, int height) {
    auto* caches = Cache::CacheService::current();
    if (item.scene < 0) {
        if (item.index >= 0) {
            auto* resources = System::Singleton<Resource::ResourceService>::instance();
            if (!resources || !context.scene)
                return nullptr;
            const Platform::ColorF white{1, 1, 1, 1};
            return Image(resources->figures.createFigureBuffer(item.index, context.scene->width, context.scene->height,
                                                               width, height, white, 0, false));
        }
        if (item.path.empty())
            return nullptr;
        if (item.path[0] == L'*')
            return context.resourceCache ? context.resourceCache->find(System::toUtf8(item.path.substr(1))) : nullptr;
        if (!caches)
            return nullptr;
        auto picture = caches->imageCache.getImage(item.path);
        if (!picture) {
            warnUnreadable("Render::getMaskImage", item.path);
            return nullptr;
        }
        return upload(*caches, picture);
    }
    Edit::Scene* mask = sceneOf(item.scene);
    if (!mask || !caches)
        return nullptr;
    return upload(*caches, caches->imageCache.getVideoFrame(Cache::makeSceneFileName(item.scene), 0,
                                                            maskTime(item, context, *mask)));
}

void preloadMaskImage(const Effect::EffectItemMaskSelect& item, RenderingObject& context) {
    auto* caches = Cache::CacheService::current();
    if (!caches)
        return;
    if (item.scene < 0) {
        if (item.index < 0 && !item.path.empty() && item.path[0] != L'*')
            caches->imageCache.preLoadImage(item.path);
        return;
    }
    if (Edit::Scene* mask = sceneOf(item.scene))
        caches->imageCache.preLoadVideoFrame(Cache::makeSceneFileName(item.scene), 0, maskTime(item, context, *mask));
}

} // namespace

void installMediaItemRenderAccess() {
    auto& access = Effect::mediaItemRenderAccess();
    access.getImage = getImage;
    access.preloadImage = preloadImage;
    access.getMaskImage = getMaskImage;
    access.preloadMaskImage = preloadMaskImage;
}

void removeMediaItemRenderAccess() { Effect::mediaItemRenderAccess() = {}; }

} // namespace Render
