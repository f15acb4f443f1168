#pragma once
// The frame callback of the preview's copy-frame commands: handed to a video render request, it runs
// on the render worker, reads the rendered frame back in the pixel format the command chose (87
// B8G8R8A8 with straight alpha, 88 B8G8R8X8) and posts it, with ownership, to the UI thread, which
// puts it on the clipboard. It never waits for the UI thread: the render holds the edit lock shared
// while the callback runs, and the UI thread may be waiting for that lock.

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
