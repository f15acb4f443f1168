// The preview's arithmetic in tables: where the picture goes for a zoom, the zoom list of
// system.conf, the anchors laid out in pixels and the one under the mouse, and the levels of a
// preview frame's audio.

#include "core/setting_service.h"
#include "edit/object.h"
#include "media/audio_buffer.h"
#include "ui/preview/anchor_control.h"
#include "ui/preview/level_meter_control.h"
#include "ui/preview/preview_control.h"
#include "ui/preview/preview_edit_component.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using Component::placeImage;

TEST(PreviewPlacement, FitAndZoomPlaceThePictureAndAskForScrollBars) {
    struct Row {
        const char* name;
        int w, h, W, H, zoom, scrollX, scrollY;
        float left, top, right, bottom;
        bool bars;
        int rangeX, rangeY;
    } rows[] = {
        {"fit, wider frame", 640, 360, 400, 400, 0, 0, 0, 0, 87, 400, 312, false, 0, 0},
        {"fit, taller frame", 360, 640, 400, 300, 0, 0, 0, 116, 0, 284, 300, false, 0, 0},
        {"fit, exactly as wide", 400, 100, 400, 300, 0, 0, 0, 0, 100, 400, 200, false, 0, 0},
        {"100 %, smaller than the area: centred by integer halves", 101, 51, 400, 300, 100, 0, 0, 149, 124, 250, 175,
         false, 0, 0},
        {"100 %, larger: bars, scrolled on both axes", 1920, 1080, 800, 600, 100, 30, 40, -30, -40, 1890, 1040, true,
         1920, 1080},
        {"50 %, wider only: the other axis stays centred", 1920, 400, 800, 600, 50, 12, 99, -12, 200, 948, 400, true,
         960, 200},
        {"no bitmap", 0, 0, 800, 600, 100, 0, 0, 0, 0, 0, 0, false, 0, 0},
    };
    for (const Row& r : rows) {
        const auto p = placeImage(r.w, r.h, r.W, r.H, r.zoom, r.scrollX, r.scrollY);
        EXPECT_FLOAT_EQ(p.rect.left, r.left) << r.name;
        EXPECT_FLOAT_EQ(p.rect.top, r.top) << r.name;
        EXPECT_FLOAT_EQ(p.rect.right, r.right) << r.name;
        EXPECT_FLOAT_EQ(p.rect.bottom, r.bottom) << r.name;
        EXPECT_EQ(p.scrollBars, r.bars) << r.name;
        EXPECT_EQ(p.rangeX, r.rangeX) << r.name;
        EXPECT_EQ(p.rangeY, r.rangeY) << r.name;
    }
}

TEST(PreviewPlacement, ZoomListKeepsIntegersOfZeroOrMore) {
    EXPECT_EQ(Setting::parsePreviewZoom(L"0, 25,50 ,100,x,-5,1.5,,400"), (std::vector<int>{0, 25, 50, 100, 400}));
    EXPECT_TRUE(Setting::parsePreviewZoom(L"").empty());
}

Anchor::AnchorItem& add(Anchor::AnchorList& list, int kind, std::vector<Anchor::Point2> points, int section = 0,
                        uint32_t flags = 0) {
    auto& item = list.add(std::make_unique<Anchor::AnchorItem>(kind, flags, nullptr, nullptr, section));
    item.points = std::move(points);
    return item;
}

// A picture drawn at (100, 50) .. (500, 250): centre (300, 150), 200 x 100 pixels per unit.
TEST(AnchorLayout, PointsGoToPixelsCornersSeparateSegmentsScaleAndThinPolygonsWiden) {
    Anchor::AnchorControl control;
    auto& point = add(control.displayed, Anchor::KindPoint, {{0.5f, 0.5f}});
    auto& corner = add(control.displayed, Anchor::KindCorner, {{0, 0}, {0.02f, 0}, {0, -0.5f}});
    auto& segment = add(control.displayed, Anchor::KindSegment, {{0, 0}, {0.5f, 0}, {0.1f, 0}});
    auto& line = add(control.displayed, Anchor::KindOutline, {{-0.5f, 0}, {0.5f, 0}, {0.5f, 0.001f}, {-0.5f, 0.001f}});
    auto& button = add(control.displayed, Anchor::KindObject, {{0, 0}, {32, 32}}, 0, Anchor::FlagObjectButton);
    auto& grid = add(control.displayed, Anchor::KindGridLine, {{0.25f, -1}, {0.25f, 1}}, 0, Anchor::FlagGrid);
    control.projectAnchors({100, 50, 500, 250}, 450);

    EXPECT_FLOAT_EQ(point.screenPoints[0].x, 400);
    EXPECT_FLOAT_EQ(point.screenPoints[0].y, 100);
    // The corner's first neighbour is 4 pixels away: the corner moves 6 pixels away from it.
    EXPECT_FLOAT_EQ(corner.screenPoints[0].x, 300 - 6);
    EXPECT_FLOAT_EQ(corner.screenPoints[0].y, 150);
    // The unit point is 20 pixels from the start: the end becomes start + (end - start) / 20, and the
    // effects read 40 / |end - start| as the scale.
    EXPECT_FLOAT_EQ(segment.screenPoints[1].x, 305);
    EXPECT_FLOAT_EQ(segment.oppositePosition[0], 8);
    // A line-thin outline is hit within 8 pixels of it.
    ASSERT_EQ(line.screenPoints.size(), 4u);
    float top = 1e9f, bottom = -1e9f;
    for (const auto& p : line.screenPoints)
        top = std::min(top, p.y), bottom = std::max(bottom, p.y);
    EXPECT_NEAR(bottom - top, 16, 1e-3);
    EXPECT_NEAR((top + bottom) / 2, 150 - 0.05f, 1e-3);
    // The button stacks at the right edge, limited by the control's width.
    EXPECT_FLOAT_EQ(button.screenPoints[0].x, 450 - 32);
    EXPECT_FLOAT_EQ(button.screenPoints[0].y, 50);
    // Grid points and the picture's corners are snap targets.
    ASSERT_EQ(control.snapTargets.size(), 4u);
    EXPECT_FLOAT_EQ(control.snapTargets[0].x, 0.25f);
    EXPECT_FLOAT_EQ(control.snapTargets[3].y, -1);
    (void)grid;
}

struct FakeEffect : Effect::EffectBase {
    FakeEffect() : EffectBase(L"テスト", Effect::KindFilter, Effect::MediaVideo) {}
    std::shared_ptr<EffectBase> create() override { return std::make_shared<FakeEffect>(); }
};

TEST(AnchorLayout, HitOrderIsKindThenDistanceThenFocusThenSection) {
    auto effect = std::make_shared<FakeEffect>();
    auto focus = std::make_shared<Edit::Object>(nullptr, 0, 0, 10);
    auto other = std::make_shared<Edit::Object>(nullptr, 1, 0, 10);
    struct Candidate {
        int kind;
        Anchor::Point2 at;
        std::shared_ptr<Edit::Object> object;
        int section;
    };
    struct Row {
        const char* name;
        std::vector<Candidate> anchors;
        size_t winner;
    } rows[] = {
        {"a control point beats an object point over it", {{8, {0, 0}, other, 0}, {6, {0, 0}, other, 0}}, 1},
        {"the nearer of one kind", {{8, {0.1f, 0}, other, 0}, {8, {0.05f, 0}, other, 0}}, 1},
        {"the focus object's at the same distance", {{8, {0, 0}, other, 0}, {8, {0, 0}, focus, 5}}, 1},
        {"then the lower section", {{8, {0, 0}, other, 3}, {8, {0, 0}, other, 1}}, 1},
    };
    for (const Row& row : rows) {
        Anchor::AnchorControl control;
        for (const Candidate& c : row.anchors) {
            auto& item = control.displayed.add(
                std::make_unique<Anchor::AnchorItem>(c.kind, 0, c.object, effect, c.section));
            item.points = {c.at};
        }
        control.projectAnchors({0, 0, 200, 200}, 200);
        EXPECT_EQ(control.hitTest(100, 100, focus.get()), control.displayed.items[row.winner].get()) << row.name;
    }
    // The never-hit flag, and anchors without an effect, are never found.
    Anchor::AnchorControl control;
    control.displayed.add(std::make_unique<Anchor::AnchorItem>(8, 0x10000000, focus, effect, 0));
    control.displayed.add(std::make_unique<Anchor::AnchorItem>(8, 0, focus, nullptr, 0));
    for (auto& item : control.displayed.items)
        item->points = {{0, 0}};
    control.projectAnchors({0, 0, 200, 200}, 200);
    EXPECT_EQ(control.hitTest(100, 100, nullptr), nullptr);
    // The hover is found again in a new list by effect, section and flags.
    Anchor::AnchorControl hovered;
    auto& first = hovered.displayed.add(std::make_unique<Anchor::AnchorItem>(8, 4, focus, effect, 2));
    first.points = {{0, 0}};
    EXPECT_TRUE(hovered.setHoverAnchor(&first));
    EXPECT_FALSE(hovered.setHoverAnchor(&first));
    Anchor::AnchorList next;
    next.add(std::make_unique<Anchor::AnchorItem>(8, 4, focus, effect, 3));
    auto& again = next.add(std::make_unique<Anchor::AnchorItem>(8, 4, focus, effect, 2));
    hovered.displayed.swap(next);
    hovered.projectAnchors({0, 0, 200, 200}, 200);
    EXPECT_EQ(hovered.hover.item, &again);
}

// Section points of the object the setting window shows: the point its section starts at is drawn
// in AnchorIn, the next one in AnchorOut while it shows only between the two points.
TEST(AnchorLayout, TheShownSectionsPointsAreInAndTheNextOneOut) {
    auto effect = std::make_shared<FakeEffect>();
    auto shown = std::make_shared<Edit::Object>(nullptr, 0, 0, 10);
    auto other = std::make_shared<Edit::Object>(nullptr, 1, 0, 10);
    auto& access = Effect::anchorEditAccess();
    const Effect::AnchorEditAccess saved = access;
    int mode = 2;
    access.shownObject = [&]() -> const Edit::Object* { return shown.get(); };
    access.shownSection = [] { return 2; };
    access.sectionViewMode = [&] { return mode; };
    struct Row {
        int32_t section;
        int mode;
        bool ofShown;
        const char* key;
    } rows[] = {{2, 2, true, "AnchorIn"},   {3, 2, true, "AnchorOut"}, {3, 1, true, "Anchor"},
                {2, 1, true, "AnchorIn"},   {1, 2, true, "Anchor"},    {4, 2, true, "Anchor"},
                {2, 2, false, "Anchor"},    {Effect::AnchorAllPoints, 2, true, "Anchor"}};
    for (const Row& row : rows) {
        mode = row.mode;
        Anchor::AnchorItem item(Anchor::KindPoint, 0, row.ofShown ? shown : other, effect, row.section);
        EXPECT_STREQ(Anchor::sectionColourKey(item), row.key) << row.section << " " << row.mode << row.ofShown;
    }
    access = saved;
}

// The preview frame's levels: the peak is the largest magnitude, so a block of negative samples is as
// loud as its mirror image; silence is -60 dB; mono shows on both bars.
TEST(PreviewLevels, PeakIsTheLargestMagnitudeAndSilenceIsMinus60) {
    struct Row {
        const char* name;
        int channels;
        std::vector<float> left, right;
        float leftPeak, leftRms, rightPeak;
    } rows[] = {
        {"silence", 2, {0, 0, 0, 0}, {0, 0, 0, 0}, -60, -60, -60},
        {"full scale positive", 2, {1, 0, 0, 0}, {0.5f, 0, 0, 0}, 0, -6.0206f, -6.0206f},
        {"all negative", 2, {-0.5f, -0.25f, -0.5f, -0.25f}, {0, 0, 0, 0}, -6.0206f, -8.0618f, -60},
        {"mono on both bars", 1, {0.1f, -0.1f, 0.1f, -0.1f}, {}, -20, -20, -20},
    };
    for (const Row& row : rows) {
        Media::AudioBuffer buffer;
        buffer.allocate(int32_t(row.left.size()), row.channels);
        std::copy(row.left.begin(), row.left.end(), buffer.getChannel(0));
        if (row.channels == 2)
            std::copy(row.right.begin(), row.right.end(), buffer.getChannel(1));
        const auto record = Component::PreviewEditComponent::levelsOf(7, buffer);
        EXPECT_EQ(record.frame, 7);
        EXPECT_NEAR(record.left[0], row.leftPeak, 1e-3) << row.name;
        EXPECT_NEAR(record.left[1], row.leftRms, 1e-3) << row.name;
        EXPECT_EQ(record.left[2], record.left[0]) << row.name;
        EXPECT_EQ(record.left[3], record.left[1]) << row.name;
        EXPECT_NEAR(record.right[0], row.rightPeak, 1e-3) << row.name;
    }
}

// The grid lines of a frame: the XY grid from the centre outwards while within the frame, and the
// custom lines counted from the left (top) edge, or from the right (bottom) edge when negative.
TEST(PreviewGrid, IntervalsAndCustomLines) {
    auto xs = [](const Anchor::AnchorList& list) {
        std::vector<float> v;
        for (const auto& item : list.items) {
            EXPECT_EQ(item->kind, Anchor::KindGridLine);
            EXPECT_EQ(item->flags, Anchor::FlagGrid);
            EXPECT_EQ(item->planePoints, item->points);
            if (item->points[0].y == -1 && item->points[1].y == 1)
                v.push_back(item->points[0].x);
        }
        return v;
    };
    struct Row {
        const char* name;
        int ix;
        std::vector<int32_t> customX;
        std::vector<float> lines;
    } rows[] = {
        {"interval 7: none", 7, {}, {}},
        {"interval 8 over 16 pixels: centre and both edges", 8, {}, {0, 1, -1}},
        {"custom 0 is the left edge, -1 one pixel in from the right, 17 is outside", 7, {0, -1, 17}, {-1, 1 - 1 / 8.0f}},
    };
    for (const Row& row : rows) {
        Anchor::AnchorList list;
        Component::PreviewEditComponent::addGridLines(16, 10, row.ix, 0, row.customX, {}, list);
        EXPECT_EQ(xs(list), row.lines) << row.name;
    }
    // 1920 wide, every 100 pixels: the centre and nine lines to each side (up to 900 from it).
    Anchor::AnchorList list;
    Component::PreviewEditComponent::addGridLines(1920, 1080, 100, 0, {}, {}, list);
    EXPECT_EQ(list.size(), 19u);
    EXPECT_FLOAT_EQ(list.items.back()->points[0].x, -900 / 960.0f);
    // Custom Y lines: positive offsets count down from the top edge.
    list.clear();
    Component::PreviewEditComponent::addGridLines(1920, 1080, 0, 0, {}, {270}, list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_FLOAT_EQ(list.items[0]->points[0].y, 0.5f);
}

TEST(PreviewLevels, MeterHeightsMarksAndBars) {
    struct Row {
        float d;
        int height, pixels;
    } rows[] = {{-60, 600, 0}, {0, 600, 600}, {-20, 600, 400}, {12, 600, 600}, {-30, 101, 51}};
    for (const Row& r : rows)
        EXPECT_EQ(Component::LevelMeterControl::levelHeight(r.d, r.height), r.pixels) << r.d;
}

} // namespace
