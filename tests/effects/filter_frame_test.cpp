// The filter frame: class-wide resources built once and shared, item conversions, the fixed-size
// rule, canvas growth with its centre shift and the side limit.

#include "edit/object.h"
#include "effect/builtin_names.h"
#include "effect/effect_service.h"
#include "effects/filter/filter_effect.h"
#include "render/rendering_object.h"
#include "tests/support/gpu_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace Effect;

// Each construction bumps the shared counter, but id's initialiser runs before the constructor
// body, so an instance records the count before its own: the first one built has id 0.
struct CountingResource {
    static inline int built = 0;
    CountingResource() { ++built; }
    int id = built;
};

inline constexpr wchar_t CountingName[] = L"テスト共有";
// create returns a bare instance with no resource, so each instance must take the prototype's
// through shareResource before common() can reach it.
class CountingFilter : public CommonResourceEffect<EffectBase, CountingResource> {
public:
    CountingFilter() : CommonResourceEffect(CountingName, KindFilter, MediaVideo) {}
    std::shared_ptr<EffectBase> create() override { return std::make_shared<CountingFilter>(); }
};

// The prototype makes the resource once; both instances then point at that one object, and a
// single CountingResource is constructed however many share it.
TEST(FilterFrame, InstancesShareThePrototypesResourceBuiltOnce) {
    CountingResource::built = 0;
    CountingFilter prototype;
    prototype.createCommonResource();
    auto a = prototype.create();
    auto b = prototype.create();
    a->shareResource(&prototype);
    b->shareResource(&prototype);
    auto& first = static_cast<CountingFilter&>(*a).common();
    auto& second = static_cast<CountingFilter&>(*b).common();
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(&first, &prototype.common());
    EXPECT_EQ(CountingResource::built, 1);
    // A resource of another class is not taken.
    struct Other : CommonResourceEffect<EffectBase, int> {
        Other() : CommonResourceEffect(CountingName, KindFilter, MediaVideo) {}
        std::shared_ptr<EffectBase> create() override { return nullptr; }
    } other;
    other.shareResource(&prototype);
    // Other holds an int resource, so the prototype's CountingResource does not match its type and
    // its holder stays null.
    EXPECT_EQ(other.commonResource(), nullptr);
}

// Registration with a GPU present builds nothing: the first use does, once.
class FilterFrameGpu : public ::Test::GpuFixture {};

// createCommonResource only sets up the holder: nothing is constructed until the first common()
// call from any sharer, and later calls, the prototype's included, reuse that object.
TEST_F(FilterFrameGpu, ResourcesAreBuiltAtFirstUseNotAtRegistration) {
    ASSERT_TRUE(gpuAvailable());
    CountingResource::built = 0;
    CountingFilter prototype;
    prototype.createCommonResource();
    auto instance = prototype.create();
    instance->shareResource(&prototype);
    EXPECT_EQ(CountingResource::built, 0);
    ASSERT_NE(prototype.commonResource(), nullptr);
    EXPECT_FALSE(prototype.commonResource()->built());
    static_cast<CountingFilter&>(*instance).common();
    EXPECT_EQ(CountingResource::built, 1);
    EXPECT_TRUE(prototype.commonResource()->built());
    prototype.common();
    EXPECT_EQ(CountingResource::built, 1);
}

TEST(FilterFrame, ConversionsRoundHalvesAwayFromZero) {
    const std::pair<double, int32_t> cases[] = {{2.5, 3}, {-2.5, -3}, {2.4999, 2}, {0.0, 0}, {1e20, INT32_MAX},
                                                {-1e20, INT32_MIN}};
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(Filter::pixels(value), expected) << value;
    EXPECT_FLOAT_EQ(Filter::percent(250), 2.5f);
    EXPECT_FLOAT_EQ(Filter::radians(180), 3.1415927f);
}

// An object whose only effect is named BuiltinName::FilterObject is fixed-size; with another name
// it is fixed only when the second argument is true.
TEST(FilterFrame, AFilterObjectKeepsTheFrameSize) {
    static constexpr wchar_t OtherTop[] = L"テスト入力";
    struct Top : EffectBase {
        explicit Top(const wchar_t* name) : EffectBase(name, KindControl, MediaVideo) {}
        std::shared_ptr<EffectBase> create() override { return nullptr; }
    };
    auto filterObject = std::make_shared<Edit::Object>(nullptr, 0, 0, 10);
    filterObject->effects = {std::make_shared<Top>(BuiltinName::FilterObject)};
    auto plain = std::make_shared<Edit::Object>(nullptr, 0, 0, 10);
    plain->effects = {std::make_shared<Top>(OtherTop)};
    Render::RenderingObject context;
    context.setObject(filterObject);
    EXPECT_TRUE(Filter::isFixedSize(context, false));
    context.setObject(plain);
    EXPECT_FALSE(Filter::isFixedSize(context, false));
    EXPECT_TRUE(Filter::isFixedSize(context, true));
}

// Each span holds left, top, right and bottom around the w x h source: the canvas is right - left
// by bottom - top, and the centre moves by -(left + right - w) / 2 and -(top + bottom - h) / 2, so
// growth to the right gives 130 wide and cx = -(0 + 130 - 100) / 2 = -15.
TEST(FilterFrame, CanvasGrowthKeepsTheSourceInPlace) {
    struct Case {
        const char* name;
        Filter::CanvasSpan span;
        int32_t w, h;
        uint32_t width, height;
        float cx, cy;
    } cases[] = {
        {"even growth stays centred", {-10, -5, 110, 55}, 100, 50, 120, 60, 0, 0},
        {"growth to the right moves the centre left", {0, 0, 130, 50}, 100, 50, 130, 50, -15, 0},
        {"growth up and left", {-40, -20, 100, 50}, 100, 50, 140, 70, 20, 10},
        {"a span beyond the limit loses its far edge first", {-100, 0, 20000, 50}, 100, 50, 16384, 50,
         -(-100 + 16284 - 100) / 2.0f, 0},
        // 8300 x 8260 passes 8192 x 8192 pixels: 67108864 / 8300 = 8085 rows stay, the bottom ones go.
        {"a canvas beyond the pixel bound loses rows at its bottom", {-50, -30, 8250, 8230}, 8200, 8200, 8300, 8085,
         0, -(-30 + 8055 - 8200) / 2.0f},
    };
    for (const auto& c : cases) {
        Render::RenderingObject context;
        // Both centre coordinates start at 0, so the values read back are exactly the shifts
        // growCanvas applied.
        context.cx() = 0;
        context.cy() = 0;
        // In the side-limit case the width is capped at 16384, so the right edge becomes -100 +
        // 16384 = 16284 and the shift is taken from that edge, not from 20000.
        const auto size = Filter::growCanvas(context, c.span, c.w, c.h);
        EXPECT_EQ(size.width, c.width) << c.name;
        EXPECT_EQ(size.height, c.height) << c.name;
        EXPECT_FLOAT_EQ(context.cx(), c.cx) << c.name;
        EXPECT_FLOAT_EQ(context.cy(), c.cy) << c.name;
    }
}

} // namespace
