/*
 * Builds the frame callback that reads a rendered frame back as an image and posts it to the UI
 * thread through an event command.
 */
#include "edit/clipboard_frame.h"

#include "core/event_service.h"
#include "media/image_buffer.h"
#include "media/render_buffer.h"

#include <memory>

namespace Edit {

RenderFrameCallback makeClipboardFrameCallback(int32_t pixelFormat) {
    return [pixelFormat](int, Media::RenderBuffer& buffer, Anchor::AnchorList&) {
        std::shared_ptr<Media::ImageBuffer> image;
        // Clipboard pictures carry straight alpha.
        buffer.convertToImageBuffer(image, pixelFormat, true);
        if (!image)
            return;
        // The shared pointer is boxed on the heap so its address fits the event's integer
        // argument; a post that fails deletes the box here.
        auto* posted = new std::shared_ptr<Media::ImageBuffer>(std::move(image));
        if (!Event::postEventCommand(Event::ClipboardImage, reinterpret_cast<intptr_t>(posted)))
            delete posted; // no main window: nothing reaches the clipboard
    };
}

} // namespace Edit
