/*
 * Builds the records and host tables a filter plug-in receives, and carries out the host functions
 * it calls back during one processing call. A FilterVideoCall or FilterAudioCall lives on the
 * stack around the plug-in call. Its constructor fills the scene and object records, points the
 * table at the static host functions and publishes itself in a thread-local slot. Its destructor
 * puts back the slot value it replaced, so nested calls unwind in order. The static functions read
 * that slot, check it and work on its picture or block, and hostFunction turns every exception
 * into a log line.
 */
#include "plugin/filter_plugin_call.h"

#include "core/log.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "media/audio_buffer.h"
#include "media/direct3d_service.h"
#include "media/render_buffer.h"
#include "media/resource_buffer.h"
#include "media/shader.h"
#include "platform/gpu/formats.h"
#include "render/rendering_object.h"

#include <algorithm>
#include <cstring>

namespace Plugin {

namespace {

// The innermost live call of each kind on this thread; each call saves the value it replaced in
// previous_ and restores it on destruction.
thread_local FilterVideoCall* currentVideo = nullptr;
thread_local FilterAudioCall* currentAudio = nullptr;

// Entries of the common shader list: straight RGBA from the pipeline's premultiplied pixels and back.
constexpr int PremultiplyPass = 12;
constexpr int UnpremultiplyPass = 13;
// The largest width or height setImageData accepts; a side of 0 or past 16384 is logged and
// ignored.
constexpr int MaxImageSide = 16384;

// Runs a host function's body; what it throws is logged, never passed to the plug-in.
template <typename Body>
void hostFunction(const char* place, const Body& body) {
    try {
        body();
    } catch (const std::exception& e) {
        System::Log::error(place, "%s", e.what());
    } catch (...) {
        System::Log::error(place, "unknown exception");
    }
}

} // namespace

// A missing or non-positive scene rate or scale falls back to 30 and 1, so the divisions below
// never see zero. Frame and time count from the object's start plus frameOffset. With start 100,
// offset 0, end 199, context.frame 150, context.time 150.0, rate 30 and scale 1: frame is 50,
// frame_total 100, time 50/30 ≈ 1.67 and time_total 100/30 ≈ 3.33.
void fillFilterRecords(FILTER_SCENE_INFO& scene, FILTER_OBJECT_INFO& object, const Render::RenderingObject& context,
                       int64_t effectId) {
    const Edit::Scene* s = context.scene;
    const int32_t rate = s && s->rate > 0 ? s->rate : 30;
    const int32_t scale = s && s->scale > 0 ? s->scale : 1;
    scene = {s ? s->width : 0, s ? s->height : 0, rate, scale, s ? s->audioRate : 0};
    const Edit::Object* o = context.object.get();
    // A piece drawn later than its object (a delayed character) counts from its own appearance.
    const int64_t start = int64_t(o ? o->start : 0) + context.frameOffset;
    const int64_t end = o ? o->end : 0;
    object.id = o ? int64_t(o->id) : 0;
    object.frame = int32_t(context.frame - start);
    object.frame_total = int32_t(end - start + 1);
    object.time = (context.time - double(start)) * scale / rate;
    object.time_total = double(scale) * object.frame_total / rate;
    object.effect_id = effectId;
}

// ---- video ----

FilterVideoCall::FilterVideoCall(Render::RenderingObject& context, Effect::EffectBase::Image image, int64_t effectId)
    : context_(context), image_(std::move(image)), previous_(currentVideo) {
    fillFilterRecords(scene_, object_, context, effectId);
    // These follow the given picture, or stay 0 for objects that start with none; setImageData
    // updates them when the plug-in replaces the picture.
    object_.width = image_ ? int32_t(image_->width) : 0;
    object_.height = image_ ? int32_t(image_->height) : 0;
    table_ = {&scene_, &object_, getImageData, setImageData, getImageTexture2d, getFramebufferTexture2d};
    // The state is captured before the call becomes current and before the plug-in can run, so
    // restore in the destructor returns the context to what the host had.
    gl_.capture();
    currentVideo = this;
}

FilterVideoCall::~FilterVideoCall() {
    // The slot is restored first, so the host functions stop acting on this call while it is torn
    // down. A nonzero restore result is the first GL error the plug-in left, and it is only
    // logged.
    currentVideo = previous_;
    image_.reset();
    if (uint32_t error = gl_.restore())
        System::Log::warn("Plugin::FilterVideoCall", "the plug-in left GL error 0x%04X", error);
    forgetBindings();
}

// After a successful plug-in call the caller moves the picture out here, and the destructor then
// finds image_ empty.
Effect::EffectBase::Image FilterVideoCall::takeImage() { return std::move(image_); }

void FilterVideoCall::forgetBindings() {
    // Emptying the service's binding cache makes the host bind its resources again on the next
    // pass, since the plug-in may have rebound GL objects in between.
    if (auto* d3d = Media::Direct3DService::instance())
        d3d->bindingCache() = {};
}

Media::ResourceBuffer* FilterVideoCall::writableImage() {
    if (!image_)
        return nullptr;
    // The first call clones the given picture and sets own_, so later calls return the same copy
    // and the caller's picture stays untouched.
    if (!own_) {
        image_ = std::shared_ptr<Media::ResourceBuffer>(image_->clone());
        own_ = true;
    }
    return image_.get();
}

void FilterVideoCall::getImageData(void* buffer) {
    hostFunction("Plugin::FilterVideoCall::getImageData", [&] {
        FilterVideoCall* call = currentVideo;
        if (!call || !call->image_ || !buffer)
            return;
        Media::ResourceBuffer& image = *call->image_;
        // The premultiplied picture is drawn through the unpremultiply pass into a temporary
        // R8G8B8A8 buffer of the same size, whose pixels are then copied into buffer. Nothing is
        // written without a current call, a picture or a buffer.
        Media::RenderBuffer straight(Platform::Gpu::Dxgi::R8G8B8A8_UNORM, 1, 0);
        straight.createTexture2D(int32_t(image.width), int32_t(image.height), Platform::Gpu::TextureContents::Undefined);
        Media::Direct3DService::Get().commonPixelShader(UnpremultiplyPass).draw(straight, image.getShaderResourceView(),
                                                                                nullptr);
        straight.copyToRGBA(buffer);
    });
}

void FilterVideoCall::setImageData(const void* buffer, int width, int height) {
    constexpr const char* place = "Plugin::FilterVideoCall::setImageData";
    hostFunction(place, [&] {
        FilterVideoCall* call = currentVideo;
        if (!call)
            return;
        if (width < 1 || height < 1 || width > MaxImageSide || height > MaxImageSide) {
            System::Log::warn(place, "invalid image size %dx%d", width, height);
            return;
        }
        // A new size, or no picture yet, always needs a new target; at the same size a null buffer
        // asks for nothing.
        const bool resize = !call->image_ || call->image_->width != uint32_t(width) ||
                            call->image_->height != uint32_t(height);
        if (!resize && !buffer)
            return;
        // The given picture is never written: a write goes into a picture of this call.
        std::shared_ptr<Media::ResourceBuffer> target = call->own_ && !resize ? call->image_ : nullptr;
        if (!target) {
            auto& d3d = Media::Direct3DService::Get();
            target = std::make_shared<Media::ResourceBuffer>(
                uint32_t(width), uint32_t(height), d3d.pixelFormat,
                buffer ? Platform::Gpu::TextureContents::Undefined : Platform::Gpu::TextureContents::Cleared);
        }
        if (buffer) {
            // The plug-in's straight RGBA bytes go into a temporary source and are drawn through
            // the premultiply pass into the target, the reverse of getImageData.
            Media::ResourceBuffer source(0, 0);
            source.copyFromRGBA(Platform::Gpu::Dxgi::R8G8B8A8_UNORM, buffer, uint32_t(width), uint32_t(height));
            Media::Direct3DService::Get().commonPixelShader(PremultiplyPass).draw(*target, source.getShaderResourceView(),
                                                                                  nullptr, nullptr);
        }
        // Only a complete write replaces the picture the plug-in had.
        call->image_ = std::move(target);
        call->own_ = true;
        call->object_.width = width;
        call->object_.height = height;
    });
}

ID3D11Texture2D FilterVideoCall::getImageTexture2d() {
    ID3D11Texture2D name = 0;
    hostFunction("Plugin::FilterVideoCall::getImageTexture2d", [&] {
        FilterVideoCall* call = currentVideo;
        if (!call)
            return;
        // The plug-in may write this texture with GL, so it gets the call's own copy from
        // writableImage, and the host's bindings are dropped. The result is 0 without a call, a
        // picture or a texture.
        call->forgetBindings();
        if (Media::ResourceBuffer* image = call->writableImage())
            name = image->texture ? image->texture->name() : 0;
    });
    return name;
}

ID3D11Texture2D FilterVideoCall::getFramebufferTexture2d() {
    ID3D11Texture2D name = 0;
    hostFunction("Plugin::FilterVideoCall::getFramebufferTexture2d", [&] {
        FilterVideoCall* call = currentVideo;
        if (!call)
            return;
        call->forgetBindings();
        Media::RenderBuffer* target = call->context_.outputView.target;
        // The output target's texture is handed out only while the call holds a picture; otherwise
        // the result is 0.
        if (call->image_ && target && target->texture)
            name = target->texture->name();
    });
    return name;
}

// ---- audio ----

FilterAudioCall::FilterAudioCall(Render::RenderingObject& context, Effect::EffectBase::Audio block, int64_t effectId)
    : block_(std::move(block)), previous_(currentAudio) {
    fillFilterRecords(scene_, object_, context, effectId);
    // The context's explicit range wins when it has samples; otherwise the range is computed from
    // the context.
    const Render::AudioSampleRange range =
        context.audioRange.count > 0 ? context.audioRange : context.getAudioSampleRange();
    object_.sample_index = range.position;
    if (const Edit::Object* o = context.object.get())
        object_.sample_total = Render::firstSampleOfFrame(scene_.sample_rate, int64_t(o->end) + 1, scene_.rate, scene_.scale) -
                               Render::firstSampleOfFrame(scene_.sample_rate, o->start, scene_.rate, scene_.scale);
    // Without a block, two channels of range.count samples are announced, and block() makes a
    // matching silent buffer only when the plug-in asks for samples.
    object_.channel_num = block_ ? block_->channels : 2;
    object_.sample_num = block_ ? block_->samples : range.count;
    table_ = {&scene_, &object_, getSampleData, setSampleData};
    currentAudio = this;
}

// Only the slot is restored; a block that was not taken is released with the member.
FilterAudioCall::~FilterAudioCall() { currentAudio = previous_; }

Media::AudioBuffer* FilterAudioCall::block() {
    // Objects that never touch samples allocate nothing; with sample_num 0 there is no block and
    // the host functions return without copying.
    if (!block_ && object_.sample_num > 0) {
        auto made = std::make_shared<Media::AudioBuffer>();
        made->allocate(object_.sample_num, 2);
        made->clear();
        block_ = std::move(made);
    }
    return block_.get();
}

void FilterAudioCall::getSampleData(float* buffer, int channel) {
    hostFunction("Plugin::FilterAudioCall::getSampleData", [&] {
        FilterAudioCall* call = currentAudio;
        Media::AudioBuffer* block = call && buffer ? call->block() : nullptr;
        if (!block)
            return;
        // Channel 0 selects the first plane and any other number the second, so channel 5 reads
        // the second plane. The copy length is the smaller of sample_num and the block's own
        // length, so the copy never runs past the plane.
        const float* plane = block->getChannel(channel == 0 ? 0 : 1);
        std::copy_n(plane, std::min(call->object_.sample_num, block->samples), buffer);
    });
}

void FilterAudioCall::setSampleData(const float* buffer, int channel) {
    hostFunction("Plugin::FilterAudioCall::setSampleData", [&] {
        FilterAudioCall* call = currentAudio;
        Media::AudioBuffer* block = call && buffer ? call->block() : nullptr;
        if (!block)
            return;
        // Same channel mapping and length as getSampleData, writing into the block in place,
        // including a block the effect was given.
        float* plane = block->getChannel(channel == 0 ? 0 : 1);
        std::copy_n(buffer, std::min(call->object_.sample_num, block->samples), plane);
    });
}

} // namespace Plugin
