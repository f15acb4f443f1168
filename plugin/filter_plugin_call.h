#pragma once
// One processing call of a filter plug-in as the plug-in sees it: the scene and object records, the
// host table whose functions the plug-in calls back, and the picture or audio block they work on.
// A call registers itself as the calling thread's current call of its kind while it lives; the host
// functions find it there (they carry no argument that could), so they act only on the thread that
// called the plug-in and only during the call. They never throw into the plug-in: a failure is
// logged and the function returns having done nothing.
//
// Ownership: the call keeps the picture or block until the effect takes the result; whatever is still
// held when it ends is released.

#include "effect/effect_base.h"
#include "plugin/filter_plugin_gl_state.h"
#include "plugin/sdk/filter_plugin.h"

namespace Render {
class RenderingObject;
}

namespace Plugin {

// The scene record, and the object record's fields common to video and audio.
void fillFilterRecords(FILTER_SCENE_INFO& scene, FILTER_OBJECT_INFO& object, const Render::RenderingObject& context,
                       int64_t effectId);

class FilterVideoCall {
public:
    // image: the incoming picture (filters) or null (objects); it is never written.
    FilterVideoCall(Render::RenderingObject& context, Effect::EffectBase::Image image, int64_t effectId);
    // Releases the picture, puts back the GL state and forgets the context's bindings.
    ~FilterVideoCall();
    FilterVideoCall(const FilterVideoCall&) = delete;
    FilterVideoCall& operator=(const FilterVideoCall&) = delete;

    FILTER_PROC_VIDEO* table() { return &table_; }
    // The picture after the call (the plug-in's replacement, or the one given).
    Effect::EffectBase::Image takeImage();

    // The host functions (the table's entries), on the current call.
    static void getImageData(void* buffer);
    static void setImageData(const void* buffer, int width, int height);
    static ID3D11Texture2D getImageTexture2d();
    static ID3D11Texture2D getFramebufferTexture2d();

private:
    // The picture as the plug-in may write it: a copy of one that was given.
    Media::ResourceBuffer* writableImage();
    void forgetBindings();

    Render::RenderingObject& context_;
    Effect::EffectBase::Image image_;
    bool own_ = false; // image_ was made during this call
    FILTER_SCENE_INFO scene_{};
    FILTER_OBJECT_INFO object_{};
    FILTER_PROC_VIDEO table_{};
    FilterGlState gl_;
    FilterVideoCall* previous_;
};

class FilterAudioCall {
public:
    // block: the incoming block (filters, written in place) or null (objects); samples: its length or
    // the context's block length.
    FilterAudioCall(Render::RenderingObject& context, Effect::EffectBase::Audio block, int64_t effectId);
    ~FilterAudioCall();
    FilterAudioCall(const FilterAudioCall&) = delete;
    FilterAudioCall& operator=(const FilterAudioCall&) = delete;

    FILTER_PROC_AUDIO* table() { return &table_; }
    Effect::EffectBase::Audio takeBlock() { return std::move(block_); }

    static void getSampleData(float* buffer, int channel);
    static void setSampleData(const float* buffer, int channel);

private:
    // The block, made silent (2 channels, sample_num samples) when none was given.
    Media::AudioBuffer* block();

    Effect::EffectBase::Audio block_;
    FILTER_SCENE_INFO scene_{};
    FILTER_OBJECT_INFO object_{};
    FILTER_PROC_AUDIO table_{};
    FilterAudioCall* previous_;
};

} // namespace Plugin
