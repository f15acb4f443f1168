#include "effect/anchor_effect.h"
#include "effect/effect_item.h"
#include "effect/effect_item_number.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace Effect;

inline constexpr wchar_t OutputName[] = L"テスト出力";
inline constexpr wchar_t MaskName[] = L"テストマスク";

struct TestOutput : MoveEffect {
    TestOutput() : MoveEffect(OutputName, KindOutput, MediaVideo) {
        position = &xyz;
        zoom = &scale;
        rotation = &angle;
    }
    EffectItemNumber x{items, L"X", 0, -10000, 10000, 0.01};
    EffectItemNumber y{items, L"Y", 0, -10000, 10000, 0.01};
    EffectItemNumber z{items, L"Z", 0, -10000, 10000, 0.01};
    EffectItemNumberGroup xyz{items, L"座標", {&x, &y, &z}};
    EffectItemNumber scale{items, L"拡大率", 100, 0, 5000, 0.01};
    EffectItemNumber angle{items, L"回転", 0, -3600, 3600, 0.01};
    std::shared_ptr<EffectBase> create() override { return std::make_shared<TestOutput>(); }
    void drawAnchors(Render::RenderingObject&, const std::shared_ptr<EffectBase>&, int, int) override { ++drawn; }
    std::array<float, 4> getAnchorPosition(Render::RenderingObject&, double) override { return {0, 0, 0, 1}; }
    int drawn = 0;
};

struct TestMask : MoveXYAnchorEffect {
    TestMask() : MoveXYAnchorEffect(MaskName, KindFilter, MediaVideo) { position = &xy; }
    EffectItemNumber x{items, L"X", 0, -10000, 10000, 1};
    EffectItemNumber y{items, L"Y", 0, -10000, 10000, 1};
    EffectItemNumberGroup xy{items, L"位置", {&x, &y}};
    std::shared_ptr<EffectBase> create() override { return std::make_shared<TestMask>(); }
    void drawAnchors(Render::RenderingObject&, const std::shared_ptr<EffectBase>&, int, int) override { ++drawn; }
    std::array<float, 4> getAnchorPosition(Render::RenderingObject&, double) override { return {0, 0, 0, 1}; }
    int drawn = 0;
};

// An object with three mid-points; the tests' objects and contexts are opaque tokens.
class Anchors : public ::testing::Test {
protected:
    void SetUp() override {
        savedEdit_ = anchorEditAccess();
        savedRender_ = anchorRenderAccess();
        auto& edit = anchorEditAccess();
        edit.getObjectFrames = [](Edit::Object&) { return AnchorEditAccess::ObjectFrames{100, 400, {30, 60, 90}}; };
        edit.setCurrentFrame = [this](int32_t frame) { frames.push_back(frame); };
        edit.toggleClippingView = [this] { ++toggles; };
        edit.selectSectionByFrame = [this](Edit::Object&, int32_t frame) { selected.push_back(frame); };
        edit.editSetting = [](const char*) { return 1; };
    }
    void TearDown() override {
        anchorEditAccess() = savedEdit_;
        anchorRenderAccess() = savedRender_;
    }
    Edit::Object* object() { return reinterpret_cast<Edit::Object*>(&objectToken_); }
    Render::RenderingObject& context() { return reinterpret_cast<Render::RenderingObject&>(contextToken_); }
    // A drag of a whole-object anchor on a picture two pixels wide seen through the identity: one
    // pixel is one unit, y up.
    Anchor::AnchorEvent drag() {
        Anchor::AnchorEvent event;
        event.object = object();
        event.type = Anchor::AnchorEvent::Drag;
        event.section = AnchorAllPoints;
        event.matrix = Matrix::identity();
        event.imageRect = {0, 0, 2, 2};
        return event;
    }

    std::vector<int32_t> frames;
    std::vector<int32_t> selected;
    int toggles = 0;

private:
    AnchorEditAccess savedEdit_;
    AnchorRenderAccess savedRender_;
    int objectToken_ = 0;
    int contextToken_ = 0;
};

TEST_F(Anchors, CursorRequestsMoveToTheSectionPointOfFlaggedAnchors) {
    TestOutput output;
    Anchor::AnchorEvent event;
    event.object = object();
    event.type = Anchor::AnchorEvent::CursorRequest;
    event.flags = AnchorSectionPoint;
    struct Case {
        int32_t section;
        int32_t frame;
    };
    for (const Case& c : {Case{0, 100}, Case{1, 130}, Case{2, 160}, Case{3, 190}, Case{4, 400}, Case{9, 400}}) {
        event.section = c.section;
        EXPECT_TRUE(output.anchorEvent(event));
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(frames.back(), c.frame) << c.section;
    }
    size_t count = frames.size();
    event.section = -1;
    output.anchorEvent(event);
    event.section = 2;
    event.flags = 0; // not a section anchor
    output.anchorEvent(event);
    EXPECT_EQ(frames.size(), count);
    event.type = 4;
    EXPECT_FALSE(output.anchorEvent(event));
}

TEST_F(Anchors, ClicksSelectSectionsOrFlipTheClippingView) {
    TestOutput output;
    Anchor::AnchorEvent event;
    event.object = object();
    event.type = Anchor::AnchorEvent::Click;
    event.section = AnchorClippingView;
    output.anchorEvent(event);
    EXPECT_EQ(toggles, 1);
    event.section = 2;
    output.anchorEvent(event);
    event.section = AnchorAllPoints; // larger indices do nothing
    output.anchorEvent(event);
    EXPECT_EQ(selected, std::vector<int32_t>{160});
}

TEST_F(Anchors, KeypadNudgesTheValueOfTheSection) {
    TestOutput output;
    Anchor::AnchorEvent event;
    event.object = object();
    event.type = Anchor::AnchorEvent::Key;
    event.section = AnchorAllPoints;
    event.key = 100; // keypad 4: X - 1
    output.anchorEvent(event);
    EXPECT_EQ(output.x.values[0], -100); // scale 100: one unit is 100 steps
    event.key = 98;
    output.anchorEvent(event);
    EXPECT_EQ(output.y.values[0], 100);
    event.key = 107;
    output.anchorEvent(event);
    EXPECT_EQ(output.scale.values[0], 10100);
    event.key = 111;
    output.anchorEvent(event);
    EXPECT_EQ(output.angle.values[0], -100);
    event.key = 65; // other keys do nothing
    output.anchorEvent(event);
    EXPECT_EQ(output.x.values[0], -100);
}

TEST(AnchorArithmetic, SizeDragKeepsTheOppositeCornerAndClampsTheDistance) {
    // Corner c fixed at (0,0), dragged corner from (100,100) to (200,200): twice the size.
    auto drag = MoveEffect::computeSizeDrag({0, 0, 0}, {100, 100, 0}, {200, 200, 0}, {0, 0, 0}, {0, 0, 0}, 1.0);
    EXPECT_DOUBLE_EQ(drag.size, 200.0);
    EXPECT_FLOAT_EQ(drag.position.x, 100.0f); // c + f/2 (a - c) = 0 + 1 * 100
    EXPECT_FLOAT_EQ(drag.position.y, 100.0f);
    // Crossing over the reference point uses a distance of 16.
    auto crossed = MoveEffect::computeSizeDrag({0, 0, 0}, {100, 0, 0}, {-50, 0, 0}, {0, 0, 0}, {0, 0, 0}, 1.0);
    EXPECT_DOUBLE_EQ(crossed.size, 16.0);
    // Centre and base offsets.
    auto offset = MoveEffect::computeSizeDrag({0, 0, 0}, {100, 0, 0}, {100, 0, 0}, {10, 0, 0}, {5, 0, 0}, 0.5);
    EXPECT_DOUBLE_EQ(offset.size, 50.0);
    EXPECT_FLOAT_EQ(offset.position.x, 50.0f + 10.0f - 5.0f);
}

// A filter point dragged in many small steps: X and Y hold whole pixels, and each step writes what
// the whole move since the press owes them, so the point ends where the mouse did (a step of 0.3
// alone would round to nothing every time). A plane seen edge on takes nothing.
TEST_F(Anchors, AFilterPointDraggedInSmallStepsEndsUnderTheMouse) {
    struct Row {
        const char* name;
        float stepX, stepY;
        int steps;
        double x, y;
    } rows[] = {
        {"tenths of a pixel", 0.3f, -0.2f, 10, 3, 2},
        {"just under a half", 0.45f, 0.45f, 9, 4, -4},
        {"more than a pixel a step", 1.6f, 0, 5, 8, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto mask = std::make_shared<TestMask>();
        Anchor::AnchorEvent event = drag();
        for (int i = 0; i < row.steps; ++i) {
            event.moveX = row.stepX;
            event.moveY = row.stepY;
            mask->anchorEvent(event);
        }
        EXPECT_DOUBLE_EQ(mask->x.getUnitValue(0), row.x);
        EXPECT_DOUBLE_EQ(mask->y.getUnitValue(0), row.y);
    }

    // Turned a quarter about X the picture's plane is a line on the screen: no point of it lies
    // under a mouse moved up or down.
    auto mask = std::make_shared<TestMask>();
    Anchor::AnchorEvent event = drag();
    event.matrix = Matrix::rotationX(3.14159265f / 2) * Matrix::translation(0, 0, 0.5f);
    event.moveY = 1;
    mask->anchorEvent(event);
    EXPECT_EQ(mask->x.values[0], 0);
    EXPECT_EQ(mask->y.values[0], 0);
}

TEST_F(Anchors, DragsMoveXYAndCollectingRespectsLocksAndFocus) {
    auto mask = std::make_shared<TestMask>();
    Anchor::AnchorEvent event = drag();
    event.moveX = 5;
    event.moveY = 3;
    mask->anchorEvent(event);
    EXPECT_EQ(mask->x.values[0], 5);
    EXPECT_EQ(mask->y.values[0], -3);

    bool focus = false;
    bool layerLocked = false;
    int restored = 0;
    auto& render = anchorRenderAccess();
    render.findEntry = [&](Render::RenderingObject&, const EffectBase&) { return std::shared_ptr<EffectBase>(mask); };
    render.isFocusObject = [&](Render::RenderingObject&) { return focus; };
    render.isLayerLocked = [&](Render::RenderingObject&) { return layerLocked; };
    render.saveState = [&](Render::RenderingObject&) { return std::function<void()>([&] { ++restored; }); };
    mask->collectAnchors(context(), 100, 100);
    EXPECT_EQ(mask->drawn, 0); // a filter of another object than the focus one
    focus = true;
    mask->collectAnchors(context(), 100, 100);
    EXPECT_EQ(mask->drawn, 1);
    EXPECT_EQ(restored, 1);
    mask->locked = 1;
    mask->collectAnchors(context(), 100, 100);
    mask->locked = 0;
    layerLocked = true;
    mask->collectAnchors(context(), 100, 100);
    EXPECT_EQ(mask->drawn, 1);

    TestOutput output;
    EXPECT_THROW(output.setCurrentAnchor(context(), nullptr, 0, 0), std::exception);
}

} // namespace
