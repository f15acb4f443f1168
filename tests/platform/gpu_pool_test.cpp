/*
 * Tests the per-thread texture and buffer pool. A texture whose last owner lets go becomes idle
 * and is handed out again only for a request with the same size, format and bind flags. A Cleared
 * request reads back zeros even from a reused texture, and idle textures are freed by byte budget
 * and by age. A texture dropped on another thread is freed instead of pooled, and buffers come
 * back with their new contents. The fixture empties the pool and saves its limits before each test
 * and restores both afterwards, so each test reads counters as differences from a snapshot it
 * takes itself.
 */
#include "platform/gpu/context.h"
#include "platform/gpu/device.h"
#include "platform/gpu/resource_pool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

using namespace Platform::Gpu;

namespace {

// Fills only size, format and bind flags; every other field keeps TextureDesc's own default, so
// two calls with equal arguments describe the same use.
TextureDesc describe(uint32_t w, uint32_t h, Format format = Dxgi::R16G16B16A16_FLOAT,
                     uint32_t bind = BindShaderResource | BindRenderTarget) {
    TextureDesc desc;
    desc.width = w;
    desc.height = h;
    desc.format = format;
    desc.bindFlags = bind;
    return desc;
}

// Each test starts from an empty pool with the default limits, and leaves it so.
class GpuPool : public ::testing::Test {
protected:
    // Clearing first drops idle textures left by earlier tests, so idle counts start at zero.
    void SetUp() override {
        pool().clear();
        saved_ = pool().limits();
    }
    void TearDown() override {
        pool().setLimits(saved_);
        pool().clear();
    }
    static ResourcePool& pool() { return ResourcePool::current(); }
    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions
    // returning void.
    std::shared_ptr<Texture2D> acquire(const TextureDesc& desc, TextureContents contents = TextureContents::Undefined) {
        std::shared_ptr<Texture2D> texture;
        EXPECT_EQ(pool().acquireTexture(desc, contents, nullptr, texture), S_Ok);
        return texture;
    }

private:
    // setLimits changes the shared pool, so the limits in force before the test are put back in
    // TearDown.
    ResourcePool::Limits saved_;
};

} // namespace

TEST_F(GpuPool, ADroppedTextureServesTheNextRequestOfTheSameUseOnly) {
    const auto before = pool().counters();
    uint32_t name = 0;
    {
        // Leaving the inner scope drops the only reference, which turns the texture idle in the
        // pool.
        auto first = acquire(describe(64, 32));
        name = first->name();
    }
    EXPECT_EQ(pool().counters().idleCount, 1u);
    // Four 16-bit channels make 8 bytes a texel, so 64 x 32 x 8 = 16384 bytes.
    EXPECT_EQ(pool().counters().idleBytes, 64u * 32 * 8);

    // Another size, format or use gets a texture of its own.
    auto otherSize = acquire(describe(32, 64));
    auto otherFormat = acquire(describe(64, 32, Dxgi::R8G8B8A8_UNORM));
    // Same size and format as the idle one but without the render target flag, so bind flags take
    // part in the match.
    auto otherUse = acquire(describe(64, 32, Dxgi::R16G16B16A16_FLOAT, BindShaderResource));
    EXPECT_NE(otherSize->name(), name);
    EXPECT_NE(otherFormat->name(), name);
    EXPECT_NE(otherUse->name(), name);
    auto again = acquire(describe(64, 32));
    EXPECT_EQ(again->name(), name);
    // Four creations (the first, otherSize, otherFormat, otherUse) and one reuse (again).
    EXPECT_EQ(pool().counters().created - before.created, 4u);
    EXPECT_EQ(pool().counters().reused - before.reused, 1u);
    EXPECT_EQ(pool().counters().idleCount, 0u);
}

TEST_F(GpuPool, ClearedContentsAreZeroEvenWhenReused) {
    Context& context = Device::get().context();
    const auto before = pool().counters();
    // 8 x 4 texels of 4 bytes each is 128 bytes; a row is 8 x 4 = 32 bytes, the pitch passed
    // below.
    std::vector<uint8_t> rows(8 * 4 * 4, 0xAB);
    {
        auto used = acquire(describe(8, 4, Dxgi::R8G8B8A8_UNORM, BindShaderResource));
        // Writing 0xAB leaves non-zero data in the texture, so zeros read later can only come from
        // the Cleared request.
        context.updateSubresource(*used, rows.data(), 8 * 4);
    }
    auto cleared = acquire(describe(8, 4, Dxgi::R8G8B8A8_UNORM, BindShaderResource), TextureContents::Cleared);
    EXPECT_EQ(pool().counters().reused - before.reused, 1u) << "the same texture came back";
    // Prefilled with 0x55 so a read that writes nothing cannot pass as zeros.
    std::vector<uint8_t> back(rows.size(), 0x55);
    context.readTexture(*cleared, back.data(), 8 * 4);
    EXPECT_EQ(back, std::vector<uint8_t>(rows.size(), 0));

    // Initial rows replace what a reused texture held.
    cleared.reset();
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = static_cast<uint8_t>(i);
    std::shared_ptr<Texture2D> uploaded;
    const InitialData initial{rows.data(), 8 * 4};
    ASSERT_EQ(pool().acquireTexture(describe(8, 4, Dxgi::R8G8B8A8_UNORM, BindShaderResource), TextureContents::Cleared,
                                    &initial, uploaded),
              S_Ok);
    context.readTexture(*uploaded, back.data(), 8 * 4);
    EXPECT_EQ(back, rows);
}

TEST_F(GpuPool, IdleTexturesAreFreedByAgeAndBudget) {
    ResourcePool::Limits limits;
    // Each 16 x 16 half-float texture is 16 x 16 x 8 = 2048 bytes, so the budget is 4096.
    limits.budgetBytes = 2 * 16 * 16 * 8;  // two 16x16 half-float textures
    pool().setLimits(limits);
    const auto before = pool().counters();
    {
        // All three are alive together, so none can be reused; at scope end their 6144 idle bytes
        // would pass the 4096 budget.
        auto a = acquire(describe(16, 16));
        auto b = acquire(describe(16, 16));
        auto c = acquire(describe(16, 16));
    }
    // Three came back; the oldest went to keep the idle bytes within the budget.
    EXPECT_EQ(pool().counters().idleCount, 2u);
    EXPECT_LE(pool().counters().idleBytes, limits.budgetBytes);
    EXPECT_EQ(pool().counters().freed - before.freed, 1u);

    limits.maxIdle = std::chrono::milliseconds(0);
    pool().setLimits(limits);  // trims at once: nothing idle is younger than 0 ms
    // The sleep makes both idle textures clearly older than the 0 ms limit before the explicit
    // trim.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    pool().trim();
    EXPECT_EQ(pool().counters().idleCount, 0u);
    EXPECT_EQ(pool().counters().idleBytes, 0u);
}

TEST_F(GpuPool, ATextureDroppedOnAnotherThreadIsFreedNotPooled) {
    auto texture = acquire(describe(8, 8));
    // Taken after the acquire, so the returned counter compares only the drop on the other thread.
    const auto before = pool().counters();
    std::thread other([&] {
        Device::get().context();
        texture.reset();
        // The other thread's own pool got nothing either.
        EXPECT_EQ(ResourcePool::current().counters().idleCount, 0u);
    });
    // Joining before reading the counters ensures the drop has already happened.
    other.join();
    EXPECT_EQ(pool().counters().idleCount, 0u);
    // An unchanged returned count shows the texture never entered this thread's pool either.
    EXPECT_EQ(pool().counters().returned, before.returned);
}

TEST_F(GpuPool, BuffersAreReusedWithTheirNewContents) {
    const float first[4] = {1, 2, 3, 4}, second[4] = {5, 6, 7, 8};
    uint32_t name = 0;
    uint64_t version = 0;
    {
        std::shared_ptr<Buffer> buffer;
        // 16 bytes hold the four floats.
        ASSERT_EQ(pool().acquireBuffer(16, BindConstantBuffer, first, buffer), S_Ok);
        name = buffer->name();
        // The version is recorded so the reuse below can be seen to bump it.
        version = buffer->version();
    }
    std::shared_ptr<Buffer> buffer;
    ASSERT_EQ(pool().acquireBuffer(16, BindConstantBuffer, second, buffer), S_Ok);
    EXPECT_EQ(buffer->name(), name);
    EXPECT_GT(buffer->version(), version) << "programs upload the new values";
    EXPECT_EQ(std::memcmp(buffer->shadow(), second, 16), 0);
    buffer.reset();
    // The previous holder had the second values; a null source must still give zeros.
    ASSERT_EQ(pool().acquireBuffer(16, BindConstantBuffer, nullptr, buffer), S_Ok);
    EXPECT_EQ(std::memcmp(buffer->shadow(), std::vector<uint8_t>(16, 0).data(), 16), 0) << "no data means zeros";
}
