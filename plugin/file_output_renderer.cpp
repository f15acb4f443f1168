#include "plugin/file_output_renderer.h"

#include "core/log.h"
#include "media/render_buffer.h"
#include "render/render_audio_worker.h"
#include "render/render_video_worker.h"

namespace Plugin {

std::shared_ptr<Media::ImageBuffer> FileOutputRenderer::renderVideoFrame(int frame, int32_t format, bool flag) {
    // Filled on the object worker; read here only after the request worker has finished the frame.
    auto result = std::make_shared<std::shared_ptr<Media::ImageBuffer>>();
    video_.requestRenderingFrame(Render::RenderTaskType::FileOutput, frame,
                                 [result, format, flag](int, Media::RenderBuffer& buffer, Anchor::AnchorList&) {
                                     buffer.convertToImageBuffer(*result, format, flag);
                                 });
    if (!video_.requestWorker().waitTask())
        return nullptr;
    return *result;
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
