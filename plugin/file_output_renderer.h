#pragma once
// The render engine's side of a file output: a frame or the audio of a frame rendered with request
// type 3 (never dropped by newer requests) and converted in the render callback to what the writer
// asked for. Each call blocks its caller (an output cache's loader thread) until the render worker
// has run the request, so each cache renders one frame at a time while video and audio render in
// parallel. The video images come back to the renderer when their last holder drops them (any
// thread) and are filled again by a later frame; at most KeptImages wait there.
//
// It lives in the plug-in layer, above the render engine whose workers it drives, so the engine
// knows nothing of the writers.
//
// Lifetime: made by the program once the render service exists and handed to the output service;
// the workers must outlive it. Threads: any but the render workers' own.

#include "plugin/output_file.h"

#include <memory>

namespace Render {
class RenderAudioWorker;
class RenderVideoWorker;
} // namespace Render

namespace Plugin {

class FileOutputRenderer : public OutputRenderer {
public:
    FileOutputRenderer(Render::RenderVideoWorker& video, Render::RenderAudioWorker& audio) : video_(video), audio_(audio) {}

    std::shared_ptr<Media::ImageBuffer> renderVideoFrame(int frame, int32_t format, bool flag) override;
    std::shared_ptr<Media::RawAudioBuffer> renderAudioBlock(int frame, int32_t formatTag) override;
    void waitIdle() override;

    // Frame images kept for the next renders once their last holder let go of them.
    static constexpr size_t KeptImages = 2;
    // How many video images were made new rather than taken again (tests).
    size_t imagesMade() const { return images_->made(); }

private:
    // An image of the kept ones (or a new one) that goes back to them when its last holder drops it.
    // A frame read into a new image took fresh pages from the system each frame (megabytes, one
    // fault a page) on the object worker; a kept image is filled again. An image still held anywhere
    // is never handed out.
    std::shared_ptr<Media::ImageBuffer> spareImage();

    Render::RenderVideoWorker& video_;
    Render::RenderAudioWorker& audio_;
    std::shared_ptr<Media::ImageBufferPool> images_ = std::make_shared<Media::ImageBufferPool>(KeptImages);
};

} // namespace Plugin
