// The section gauge's mapping between frames and track pixels and its 8-pixel hit test, as tables.

#include "edit/object.h"
#include "ui/setting/setting_header_gauge_control.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Control::SettingGaugeSpan;

struct FrameCase {
    SettingGaugeSpan span;
    int x;
    int frame;
};

TEST(SettingGaugeSpan, FrameAtPixel) {
    const SettingGaugeSpan one{100, 100, 100, 12};   // one frame per pixel, start 100
    const SettingGaugeSpan wide{1000, 300, 101, 30}; // three frames per pixel
    const SettingGaugeSpan narrow{5, 40, 200, 9};    // five pixels per frame
    const std::vector<FrameCase> cases = {
        {one, 12, 100},  {one, 111, 199},   {one, 62, 150},   {one, 112, 200},
        // Left of the track the quotient is truncated toward zero, not floored.
        {one, 7, 96},    {one, 4, 93},
        {wide, 30, 1000}, {wide, 40, 1030}, {wide, 80, 1150}, {wide, 130, 1299}, {wide, 20, 971},
        {narrow, 9, 5},  {narrow, 11, 5},   {narrow, 13, 6},  {narrow, 100, 23}, {narrow, 208, 44},
        // Degenerate spans give the start frame.
        {{7, 100, 1, 12}, 60, 7}, {{7, 1, 100, 12}, 60, 7}, {{7, 100, 0, 12}, 60, 7},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.span.frameAt(c.x), c.frame)
            << "start " << c.span.startFrame << " length " << c.span.length << " width " << c.span.trackWidth
            << " x " << c.x;
}

TEST(SettingGaugeSpan, PixelOfFrame) {
    const SettingGaugeSpan one{100, 100, 100, 12};
    const SettingGaugeSpan wide{1000, 300, 101, 30};
    const SettingGaugeSpan narrow{5, 40, 200, 9};
    const std::vector<FrameCase> cases = {
        {one, 0, 100},    {one, 50, 150},   {one, 99, 199},   {one, -1, 200},  {one, -1, 99},
        {wide, 0, 1000},  {wide, 10, 1030}, {wide, 50, 1150}, {wide, 100, 1299}, {wide, 1, 1003}, {wide, 0, 1002},
        {narrow, 0, 5},   {narrow, 5, 6},   {narrow, 102, 25}, {narrow, 199, 44}, {narrow, -1, 45},
        {{7, 100, 1, 12}, 0, 50}, {{7, 1, 100, 12}, 0, 7},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.span.px(c.frame), c.x) << "start " << c.span.startFrame << " length " << c.span.length
                                           << " width " << c.span.trackWidth << " frame " << c.frame;
}

struct HitCase {
    int x;
    int point;
};

TEST(SettingGaugeSpan, HitTestWithinEightPixels) {
    Edit::Object object(nullptr, 0, 100, 199);
    object.boundaries = {50};
    const SettingGaugeSpan span{100, 100, 100, 12}; // the mid-point (frame 150) is at x 62
    const std::vector<HitCase> cases = {
        {62, 1}, {67, 1}, {70, 1}, {71, -1}, // pointer right of the mid-point
        {57, 1}, {54, 1}, {53, -1},          // pointer left of it
        {15, 0}, {20, 0}, {21, -1},          // the start point
        {111, 2}, {115, 2}, {104, 2}, {103, -1}, // the end point (end + 1 = 200)
        {86, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(span.hitTest(object, c.x), c.point) << "x " << c.x;
}

TEST(SettingGaugeSpan, HitTestPicksTheNearerOfTwoPoints) {
    Edit::Object object(nullptr, 0, 0, 299);
    object.boundaries = {100, 110};
    const SettingGaugeSpan span{0, 300, 300, 10}; // frame f at x 10 + f
    EXPECT_EQ(span.hitTest(object, 10 + 104), 1);
    EXPECT_EQ(span.hitTest(object, 10 + 106), 2);
    EXPECT_EQ(span.hitTest(object, 10 + 105), 1); // a tie goes to the earlier point
    EXPECT_EQ(span.hitTest(object, 10 + 119), -1);
    EXPECT_EQ(span.hitTest(object, 10 + 118), 2);
    EXPECT_EQ(SettingGaugeSpan::pointFrame(object, 0), 0);
    EXPECT_EQ(SettingGaugeSpan::pointFrame(object, 2), 110);
    EXPECT_EQ(SettingGaugeSpan::pointFrame(object, 3), 300);
}

} // namespace
