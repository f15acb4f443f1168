#include "core/event_service.h"
#include "core/worker_thread.h"
#include "edit/clipboard_frame.h"
#include "media/image_buffer.h"
#include "media/render_buffer.h"
#include "media/resource_buffer.h"
#include "media/shader.h"
#include "platform/window/message_loop.h"
#include "tests/support/gpu_fixture.h"
#include "tests/support/ui_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <thread>

namespace {

class ClipboardFrame : public ::Test::GpuFixture {
protected:
    void SetUp() override {
        GpuFixture::SetUp();
        ::Test::ensureUiThread();
        Platform::restartMessageQueue();
        mainWindow = Platform::createWindow(
            [](Platform::WindowHandle, uint32_t message, Platform::WPARAM w, Platform::LPARAM l) -> Platform::LRESULT {
                Event::dispatchEventCommand(message, w, l);
                return 0;
            });
        Platform::setMainWindow(mainWindow);
    }
    void TearDown() override {
        Platform::setMainWindow(0);
        Platform::destroyWindow(mainWindow);
        GpuFixture::TearDown();
    }
    Platform::WindowHandle mainWindow = 0;
    Event::EventService events;
};

TEST_F(ClipboardFrame, TheRenderedFrameIsPostedToTheClipboardWithoutWaitingForIt) {
    // A 4x2 opaque picture drawn into the frame.
    auto picture = Media::ImageBuffer::create(28, 4, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            uint8_t* p = picture->row(y) + x * 4;
            p[0] = 200, p[1] = static_cast<uint8_t>(x * 50), p[2] = 10, p[3] = 255;
        }
    const std::thread::id ui = std::this_thread::get_id();
    std::atomic<bool> copied{false}, onUi{false}, done{false};
    int format = 0, width = 0;
    uint8_t first[4] = {};
    events.commandHooks.setClipboardImage = [&](const Media::ImageBuffer& image) {
        onUi = std::this_thread::get_id() == ui;
        format = image.format;
        width = static_cast<int>(image.width);
        std::memcpy(first, image.row(0), 4);
        copied = true;
    };
    Worker::WorkerThread worker("RenderVideoWorker");
    worker.addTask(1, [&] {
        // The render worker draws the frame and calls the callback on its own thread.
        const int32_t yuv[2] = {0, 0};
        Media::ResourceBuffer source(*picture, yuv);
        Media::RenderBuffer frame(10, 1, 0);
        frame.createTexture2D(4, 2);
        service->commonPixelShader(2).draw(frame, source);
        // The callback does not look at the anchors; no anchor list type exists here yet.
        alignas(std::max_align_t) unsigned char storage[64] = {};
        auto& anchors = *reinterpret_cast<Anchor::AnchorList*>(storage);
        // The callback returns without the UI thread, which may be waiting for the edit lock the
        // render holds.
        Edit::makeClipboardFrameCallback(87)(0, frame, anchors);
        done = true;
    });
    while (!done)
        std::this_thread::yield();
    EXPECT_FALSE(copied);
    ASSERT_TRUE(::Test::pumpUntil([&] { return copied.load(); }));
    EXPECT_TRUE(onUi);
    EXPECT_EQ(format, 87);
    EXPECT_EQ(width, 4);
    // B8G8R8A8: blue, green, red, alpha.
    EXPECT_NEAR(first[0], 10, 1);
    EXPECT_NEAR(first[2], 200, 1);
    EXPECT_EQ(first[3], 255);
}

} // namespace
