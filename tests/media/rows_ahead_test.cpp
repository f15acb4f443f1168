// Processor steps posted ahead: a step runs once, on the prepare thread or on the thread that takes
// it first; a step that reads another's rows runs after it and fails with it; a step nobody keeps is
// skipped; a movie frame's conversion posted ahead is taken only by the upload of that very image with
// the same colour table, and gives the bytes of the upload that converts it itself.

#include "media/direct3d_service.h"
#include "media/image_buffer.h"
#include "media/pixel_convert.h"
#include "media/resource_buffer.h"
#include "media/rows_ahead.h"
#include "platform/gpu/resource_pool.h"
#include "tests/support/gpu_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace Media;

namespace {

class RowsAheadTest : public ::Test::GpuFixture {
protected:
    void TearDown() override {
        RowsAhead::waitIdle();
        Platform::Gpu::ResourcePool::current().clear();
        ::Test::GpuFixture::TearDown();
    }
    static std::shared_ptr<Platform::Gpu::Texture2D> rows() {
        return CpuAccessBuffer(4, 4, Platform::Gpu::Dxgi::R16G16B16A16_FLOAT).shared();
    }
};

// A gate the prepare thread waits at, so that the steps posted after it are still queued.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false, open = false;
    void hold() {
        std::unique_lock lock(mutex);
        entered = true;
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(10), [this] { return open; });
    }
    void waitEntered() {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(10), [this] { return entered; });
    }
    void release() {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
};

TEST_F(RowsAheadTest, AStepRunsOnceWhereverItIsTakenAndAfterTheStepItReads) {
    Gate gate;
    auto holding = RowsAhead::post({rows(), {}}, rows(), [&] {
        gate.hold();
        return true;
    });
    ASSERT_TRUE(holding);
    gate.waitEntered();
    // Queued behind the held step: taken here, it runs on this thread at once.
    std::atomic<int> runs{0};
    std::thread::id ranOn;
    auto first = RowsAhead::post({rows(), {1}}, rows(), [&] {
        ++runs;
        ranOn = std::this_thread::get_id();
        return true;
    });
    const uint64_t taken = RowsAhead::counts().taken;
    EXPECT_EQ(first->take(), first->rows());
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_EQ(RowsAhead::counts().taken - taken, 1u);
    // A step reading a failed one fails without running; one reading a written one runs after it.
    auto failing = RowsAhead::post({rows(), {2}}, rows(), [] { return false; });
    std::atomic<int> dependentRuns{0};
    auto dependent = RowsAhead::post({failing->rows(), {3}}, rows(), [&] {
        ++dependentRuns;
        return true;
    }, failing);
    bool firstWritten = false;
    auto reader = RowsAhead::post({first->rows(), {4}}, rows(), [&] {
        firstWritten = first->finished();
        return true;
    }, first);
    // Dropped before its turn: skipped.
    const uint64_t skipped = RowsAhead::counts().skipped;
    std::atomic<int> droppedRuns{0};
    RowsAhead::post({rows(), {5}}, rows(), [&] {
        ++droppedRuns;
        return true;
    }).reset();
    gate.release();
    EXPECT_EQ(holding->take(), holding->rows());
    EXPECT_EQ(dependent->take(), nullptr);
    EXPECT_EQ(reader->take(), reader->rows());
    RowsAhead::waitIdle();
    EXPECT_EQ(runs.load(), 1) << "the prepare thread ran the taken step again";
    EXPECT_EQ(dependentRuns.load(), 0);
    EXPECT_TRUE(firstWritten);
    EXPECT_EQ(droppedRuns.load(), 0);
    EXPECT_EQ(RowsAhead::counts().skipped - skipped, 1u);
    // Posting off: nothing is posted.
    RowsAhead::enabled() = false;
    EXPECT_EQ(RowsAhead::post({rows(), {}}, rows(), [] { return true; }), nullptr);
    RowsAhead::enabled() = true;
}

std::vector<uint8_t> textureBytes(ResourceBuffer& buffer) {
    std::vector<uint8_t> pixels(size_t(buffer.width) * buffer.height * 8);
    buffer.direct3D->context()->readTexture(*buffer.texture, pixels.data(), buffer.width * 8);
    return pixels;
}

std::shared_ptr<ImageBuffer> movieFrame(int width, int height, int seed) {
    auto image = ImageBuffer::create(Platform::Gpu::Dxgi::YUY2, width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width * 2; ++x)
            image->row(y)[x] = static_cast<uint8_t>(x * 5 + y * 11 + seed * 37 + 16);
    return image;
}

// The conversion posted for an image is taken by the upload of that image with the same table only;
// either way the upload's bytes and kept rows are those of the conversion made on the spot.
TEST_F(RowsAheadTest, AConversionMadeAheadIsTakenOnlyForItsOwnImageAndTable) {
    if (!PixelConvert::available())
        GTEST_SKIP() << "no processor conversion on this machine";
    const auto posted = movieFrame(320, 180, 1);
    const int32_t limited[2] = {0, 0}, full[2] = {0, 1}, other[2] = {2, 0};
    const struct {
        const char* name;
        std::shared_ptr<ImageBuffer> image;
        const int32_t* yuv;
        bool taken;
    } cases[] = {
        {"the same image and table", posted, limited, true},
        {"another frame of the same size", movieFrame(320, 180, 2), limited, false},
        {"the same bytes in another image", movieFrame(320, 180, 1), limited, false},
        {"another size", movieFrame(322, 180, 1), limited, false},
        {"full range", posted, full, false},
        {"another colour table", posted, other, false},
    };
    for (const auto& c : cases) {
        auto step = ResourceConvert::convertAhead(posted, limited);
        ASSERT_TRUE(step) << c.name;
        const uint64_t taken = RowsAhead::counts().taken;
        ResourceBuffer ahead(*c.image, c.yuv, step.get());
        EXPECT_EQ(RowsAhead::counts().taken - taken, c.taken ? 1u : 0u) << c.name;
        ResourceBuffer made(*c.image, c.yuv);
        EXPECT_TRUE(textureBytes(ahead) == textureBytes(made)) << c.name;
        ASSERT_NE(ahead.processorRows(), nullptr) << c.name;
        for (uint32_t y = 0; y < ahead.height; ++y)
            ASSERT_EQ(std::memcmp(ahead.processorRows()->stagingData() + size_t(y) * ahead.processorRows()->rowPitch(),
                                  made.processorRows()->stagingData() + size_t(y) * made.processorRows()->rowPitch(),
                                  size_t(ahead.width) * 8),
                      0)
                << c.name << ", row " << y;
    }
}

// Steps in flight outlive whatever posted them: the image, the picture and the step's owner go at
// once, and the step still runs to its end (or is skipped) on what it holds.
TEST_F(RowsAheadTest, StepsInFlightOutliveTheirImageAndOwner) {
    if (!PixelConvert::available())
        GTEST_SKIP() << "no processor conversion on this machine";
    const int32_t yuv[2] = {0, 0};
    const uint64_t before = RowsAhead::counts().ranAhead + RowsAhead::counts().skipped;
    std::vector<std::unique_ptr<ResourceBuffer>> kept;
    for (int i = 0; i < 4; ++i) {
        auto image = movieFrame(1920, 1080, i);
        auto picture = std::make_unique<ResourceBuffer>(*movieFrame(64, 32, i), yuv);
        picture->setRowsAhead(ResourceConvert::convertAhead(image, yuv));
        ASSERT_TRUE(picture->rowsAhead());
        image.reset();
        if (i % 2)
            picture.reset();  // the step's last owner: skipped, or run to its end if started
        else
            kept.push_back(std::move(picture));
    }
    RowsAhead::waitIdle();
    EXPECT_EQ(RowsAhead::counts().ranAhead + RowsAhead::counts().skipped - before, 4u);
    for (const auto& picture : kept)
        EXPECT_TRUE(picture->rowsAhead()->finished());
}

} // namespace
