#pragma once
// The frame callback of the preview's copy-frame commands: handed to a video render request, it runs
// on the render worker, reads the rendered frame back in the pixel format the command chose (87
// B8G8R8A8 with straight alpha, 88 B8G8R8X8) and sends it to the UI thread, which puts it on the
// clipboard; the send waits, so the picture is released only after it was copied.

#include <cstdint>
#include <functional>

namespace Anchor {
class AnchorList;
}
namespace Media {
class RenderBuffer;
}

namespace Edit {

using RenderFrameCallback = std::function<void(int frame, Media::RenderBuffer& buffer, Anchor::AnchorList& anchors)>;

RenderFrameCallback makeClipboardFrameCallback(int32_t pixelFormat);

} // namespace Edit
