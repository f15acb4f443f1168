// The GPU side of the caches: the VRAM cache's keeping and stepping aside, effect temporaries, and
// the media and mask items' pictures through the caches.

#include "edit/edit_service.h"
#include "edit/object.h"
#include "edit/project.h"
#include "effect/effect_item.h"
#include "effect/effect_item_media.h"
#include "media/image_buffer.h"
#include "media/resource_buffer.h"
#include "render/cache_service.h"
#include "render/media_item_access.h"
#include "render/resource_cache.h"
#include "tests/edit/edit_fixture.h"
#include "tests/render/media_fakes.h"
#include "tests/render/render_fakes.h"
#include "tests/support/gpu_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

using namespace RenderTest;

// Fixture on the GPU test base with a 512×512 test reader and a cache service over its input. The
// service is reset in TearDown before the GPU is torn down.
class CacheGpuTest : public Test::GpuFixture, public Test::EditServices {
protected:
    void SetUp() override {
        GpuFixture::SetUp();
        media.reader->shape.width = 512;
        media.reader->shape.height = 512;
        service = std::make_unique<Cache::CacheService>(media.input.get(), nullptr);
    }
    void TearDown() override {
        service.reset();
        GpuFixture::TearDown();
    }
    Cache::VramCache& vram() { return service->vramCache; }

    TestMedia media;
    std::unique_ptr<Cache::CacheService> service;
    ::Test::TempDir dir;
    std::wstring picture = (dir / "picture.kvt").wstring();
};

TEST_F(CacheGpuTest, AnImageShownTwiceIsUploadedOnce) {
    auto first = vram().getResource(picture);
    auto second = vram().getResource(picture);
    ASSERT_TRUE(first && second);
    // getResource gives each caller its own copy, yet only one upload is kept and the file is read
    // once.
    EXPECT_NE(first.get(), second.get()); // each caller owns its copy
    EXPECT_EQ(first->width, 512u);
    EXPECT_EQ(vram().size(), 1u);
    EXPECT_EQ(media.reader->counts.videoReads, 1);
    EXPECT_EQ(vram().getSharedResource(picture), vram().getSharedResource(picture));
    // 512 × 512 pixels at 8 bytes a pixel is 2 MB per getResource call, so the two calls count 4
    // MB this frame.
    EXPECT_EQ(vram().bytesThisFrame(), 2u * 512 * 512 * 8); // getResource counts, getSharedResource does not

    vram().clear();
    EXPECT_EQ(vram().size(), 0u);
    EXPECT_TRUE(vram().getResource(picture));
    EXPECT_EQ(vram().size(), 1u); // uploaded and kept again
}

TEST_F(CacheGpuTest, AFrameOverTheBudgetMakesTheNextOneStepAside) {
    vram().setCacheSize(1); // 1 MB; one picture is 2 MB
    vram().beginFrame();
    EXPECT_TRUE(vram().inUse());
    EXPECT_TRUE(vram().getResource(picture));
    // The resource is stored and trimmed at once, because it alone exceeds the 1 MB budget.
    EXPECT_EQ(vram().size(), 0u); // put and trimmed at once
    vram().beginFrame();
    // The frame that went over the budget makes the next frame bypass the cache.
    EXPECT_FALSE(vram().inUse());
    auto fresh = vram().getSharedResource(picture);
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh, vram().getSharedResource(picture)); // nothing kept: every call uploads
    // The cache stays aside after a frame that only used getSharedResource. It returns once a
    // frame has used nothing.
    vram().beginFrame();
    EXPECT_FALSE(vram().inUse());
    vram().beginFrame(); // a frame that used nothing
    EXPECT_TRUE(vram().inUse());
}

TEST_F(CacheGpuTest, ASizeOfZeroKeepsNothingButStillPreloads) {
    vram().setCacheSize(0);
    EXPECT_FALSE(vram().inUse());
    // With size 0 the cache is never in use: resources still load but are not kept.
    EXPECT_TRUE(vram().getResource(picture));
    EXPECT_EQ(vram().size(), 0u);
    const std::wstring other = (dir / "other.kvt").wstring();
    vram().preLoadResource(other);
    service->imageCache.cache.loaderThread().waitTask();
    // The preload goes through the image cache's loader thread, so the frame lands there under key
    // (path, 0) even though the VRAM cache keeps nothing.
    EXPECT_TRUE(service->imageCache.cache.find({other, 0}));
}

TEST_F(CacheGpuTest, EffectTemporariesAreFoundByOwnerAndSize) {
    FakeEffect blur(L"モーションブラー", Effect::KindFilter, Effect::MediaVideo, "blur", nullptr);
    // Temporaries are keyed by their owning effect, and nothing is kept for this one yet.
    EXPECT_FALSE(vram().getObjectResource(blur, 0, 0));
    vram().setObjectResource(blur, 64, 32);
    auto kept = vram().getObjectResource(blur, 64, 32);
    ASSERT_TRUE(kept);
    // Asking with size 0×0 finds the owner's kept texture whatever its size, while a different
    // nonzero size finds nothing.
    EXPECT_EQ(vram().getObjectResource(blur, 0, 0), kept);
    EXPECT_FALSE(vram().getObjectResource(blur, 32, 32));
    const auto pixels = ::Test::readHalfTexture(*kept->texture);
    // A new temporary's texture starts as all zeros.
    EXPECT_TRUE(::Test::pixelsNear(pixels, std::vector<float>(pixels.size(), 0.0f))); // cleared
}

// ---- the items ----

class ItemTest : public CacheGpuTest {
protected:
    // Installs the render access that media items use and puts a 30 fps object, running from frame
    // 10 to 200, into the context.
    void SetUp() override {
        CacheGpuTest::SetUp();
        Render::installMediaItemRenderAccess();
        scene().rate = 30;
        scene().scale = 1;
        object = std::make_shared<Edit::Object>(nullptr, 0, 10, 200);
        context.scene = &scene();
        context.setObject(object);
    }
    void TearDown() override {
        // The access is removed before the base tears down the caches.
        Render::removeMediaItemRenderAccess();
        CacheGpuTest::TearDown();
    }
    // The object at frame (its start is 10).
    void at(int frame) {
        context.frame = frame;
        context.time = frame;
    }
    std::vector<Effect::EffectItem*> items;
    std::shared_ptr<Edit::Object> object;
    Render::RenderingObject context;
};

TEST_F(ItemTest, AMediaItemShowsTheFrameAtTheObjectsTime) {
    Effect::EffectItemMediaFile item(items, L"ファイル");
    item.path = picture;
    // Frame 55 is 45 frames, or 1.5 s, into the object, so the item asks the cache for movie frame
    // 45.
    at(10 + 45); // 1.5 s into the object: frame 45 of the 30 fps movie
    item.preloadImage(context, false);
    auto image = item.getImage(context, false);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 512u);
    EXPECT_TRUE(service->imageCache.cache.find({picture, 45}));
    // Looping: 100 frames last 3.333 s; 4 s in is frame 20.
    at(10 + 120);
    item.getImage(context, true);
    EXPECT_TRUE(service->imageCache.cache.find({picture, 20}));

    Effect::EffectItemMediaFile none(items, L"ファイル");
    // An item with no path gives no image.
    EXPECT_FALSE(none.getImage(context, false));
    none.scene = 0;
    EXPECT_FALSE(none.getImage(context, false)); // scene 0 is no source
}

TEST_F(ItemTest, AMaskNamedWithAStarIsABufferOfTheRender) {
    Effect::EffectItemMaskSelect item(items, L"マスク", nullptr, -1);
    Render::ResourceCache buffers(1 << 20);
    context.resourceCache = &buffers;
    // A path starting with * names a buffer of the context's resource cache, found by the rest of
    // the name.
    auto named = buffers.getOrCreate("shape", 8, 8);
    item.index = -1;
    item.path = L"*shape";
    EXPECT_EQ(item.getMaskImage(context, 8, 8), named);
    item.path = L"*absent";
    EXPECT_FALSE(item.getMaskImage(context, 8, 8));
    item.path = picture;
    item.preloadMaskImage(context);
    // A file path is read through the media caches after its preload, at the picture's own 512
    // width rather than the 8×8 asked for.
    auto image = item.getMaskImage(context, 8, 8);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 512u);
    item.path.clear();
    // An empty path yields no mask.
    EXPECT_FALSE(item.getMaskImage(context, 8, 8));
}

} // namespace
