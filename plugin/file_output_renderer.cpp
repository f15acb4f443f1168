#include "plugin/file_output_renderer.h"

#include "core/log.h"
#include "media/render_buffer.h"
#include "render/render_audio_worker.h"
#include "render/render_video_worker.h"

namespace Plugin {

std::shared_ptr<Media::ImageBuffer> FileOutputRenderer::spareImage() {
    std::shared_ptr<Media::ImageBuffer> kept = images_->take();
    Media::ImageBuffer* image = kept.get();
    // The holder's handle owns nothing itself: its end gives the kept image back (when the renderer
    // still lives), where give() takes it only while nobody else holds it.
    return std::shared_ptr<Media::ImageBuffer>(
        image, [kept = std::move(kept), pool = std::weak_ptr<Media::ImageBufferPool>(images_)](Media::ImageBuffer*) mutable {
            if (auto images = pool.lock())
                images->give(std::move(kept));
        });
}

std::shared_ptr<Media::ImageBuffer> FileOutputRenderer::renderVideoFrame(int frame, int32_t format, bool flag) {
    // Filled on the object worker (into a kept image when one waits); read here only after the
    // request worker has finished the frame. A render that failed never sets filled.
    struct Result {
        std::shared_ptr<Media::ImageBuffer> image;
        bool filled = false;
    };
    auto result = std::make_shared<Result>();
    result->image = spareImage();
    video_.requestRenderingFrame(Render::RenderTaskType::FileOutput, frame,
                                 [result, format, flag](int, Media::RenderBuffer& buffer, Anchor::AnchorList&) {
                                     buffer.convertToImageBuffer(result->image, format, flag);
                                     result->filled = result->image != nullptr;
                                 });
    if (!video_.requestWorker().waitTask() || !result->filled)
        return nullptr;
    return std::move(result->image);
}

std::shared_ptr<Media::RawAudioBuffer> FileOutputRenderer::renderAudioBlock(int frame, int32_t formatTag) {
    auto result = std::make_shared<std::shared_ptr<Media::RawAudioBuffer>>();
    audio_.requestRenderingAudio(Render::RenderTaskType::FileOutput, frame, [result, formatTag](int, Media::AudioBuffer& buffer) {
        auto raw = std::make_shared<Media::RawAudioBuffer>();
        setRawAudioFormat(*raw, formatTag, 0);
        buffer.convertTo(*raw);
        *result = std::move(raw);
    });
    if (!audio_.requestWorker().waitTask())
        return nullptr;
    return *result;
}

void FileOutputRenderer::waitIdle() {
    video_.requestWorker().waitTask();
    video_.objectWorker().waitTask();
    audio_.requestWorker().waitTask();
    audio_.objectWorker().waitTask();
}

} // namespace Plugin
