// Values of number items over time for each movement, against values worked out from the movement
// formulas by hand (the longer ones with an independent calculation whose steps are noted).

#include "effect/movement.h"
#include "tests/effect/number_track.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

namespace {

using Effect::EffectItemNumber;
using ::Test::NumberTrack;

TEST(Movement, NoMoveGivesItsOneValueEverywhere) {
    NumberTrack t(0.01);
    t.setObject(0, 10);
    t.item.setValue(12.34, 0);
    EXPECT_DOUBLE_EQ(t.at(0), 12.34);
    EXPECT_DOUBLE_EQ(t.at(7.5), 12.34);
}

struct LinearCase {
    uint32_t flags;
    double time;
    double expected;
};

void PrintTo(const LinearCase& c, std::ostream* os) { *os << "flags " << c.flags << " time " << c.time; }

class LinearMoveTest : public testing::TestWithParam<LinearCase> {};

TEST_P(LinearMoveTest, OneSectionFromZeroToHundred) {
    const auto& c = GetParam();
    NumberTrack t;
    t.setObject(0, 10);
    t.setMovement(Effect::LinearMove::Name, {0, 100}, c.flags);
    EXPECT_NEAR(t.at(c.time), c.expected, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Movement, LinearMoveTest,
                         testing::Values(LinearCase{0, 5, 50}, LinearCase{0, 10, 100}, LinearCase{0, 2.5, 25},
                                         // B(0, 0, 50, 100; 0.5) = 0.375 * 50 + 0.125 * 100
                                         LinearCase{1, 5, 31.25},
                                         // B(0, 50, 100, 100; 0.5) = 0.375 * 50 + 0.375 * 100 + 0.125 * 100
                                         LinearCase{2, 5, 68.75},
                                         // B(0, 0, 100, 100; 0.25) = 3 * 0.75 * 0.0625 * 100 + 0.015625 * 100
                                         LinearCase{3, 2.5, 15.625}));

TEST(Movement, LinearWalksEachSectionAndEasesOnlyTheOuterEnds) {
    NumberTrack t;
    t.setObject(0, 20, {10});
    t.setMovement(Effect::LinearMove::Name, {0, 100, 40});
    EXPECT_DOUBLE_EQ(t.at(10), 100); // a boundary frame starts the next section
    EXPECT_DOUBLE_EQ(t.at(15), 70);
    EXPECT_DOUBLE_EQ(t.at(20), 40);
    t.item.flags = EffectItemNumber::FlagAccelerate;
    // The second section is not the first: no easing there.
    EXPECT_DOUBLE_EQ(t.at(15), 70);
    EXPECT_DOUBLE_EQ(t.at(5), 0.6875 * 0 + 0.3125 * 100);
}

TEST(Movement, InterpolationFollowsTheSplineOfItsNeighbours) {
    // Values 0, 100, 50 over sections of 10 and 20 frames, one item on all three axes. At frame 4
    // (first section, 4 of 10 frames): Pm = 5/3 * 0 - 100 + 50/3 (the phantom point), P2 = v(2) = 50,
    // S = B(0, 7.5 / 20, 1 - 7.5 / 30, 1; 0.4), c1 and c2 from the distances of Pm, P0, P1, P2.
    NumberTrack t;
    t.setObject(0, 30, {10});
    t.setMovement(Effect::InterpolationMove::Name, {0, 100, 50});
    EXPECT_NEAR(t.at(4), 53.85019403636363, 1e-9);
    EXPECT_NEAR(t.at(10), 100, 1e-9);
    EXPECT_NEAR(t.at(18), 84.52297142857144, 1e-9);
    EXPECT_NEAR(t.at(30), 50, 1e-9);
    // With both ease flags the first section leaves 0 with zero speed (Pm stays P0).
    t.item.flags = EffectItemNumber::FlagAccelerate | EffectItemNumber::FlagDecelerate;
    EXPECT_NEAR(t.at(4), 41.3390224, 1e-9);
}

TEST(Movement, InterpolationDeceleratesOnlyIntoTheLastPoint) {
    // 減速 alone, values 0, 100, 50 over sections of 10 and 20 frames. At frame 18 (last section, 8 of
    // 20 frames): P2 stays P1 = 50 instead of the phantom 5/3 * 50 - 100 + 0; I = 10, J = H = 20,
    // S = B(0, 0.5, 0.625, 1; 0.4); the spline from 100 to 50 then gives 77.9936 (84.52297 without).
    NumberTrack t;
    t.setObject(0, 30, {10});
    t.setMovement(Effect::InterpolationMove::Name, {0, 100, 50}, EffectItemNumber::FlagDecelerate);
    EXPECT_NEAR(t.at(18), 77.9936, 1e-9);
    // The first section is untouched by 減速.
    t.item.flags = 0;
    const double plain = t.at(4);
    t.item.flags = EffectItemNumber::FlagDecelerate;
    EXPECT_DOUBLE_EQ(t.at(4), plain);
}

TEST(Movement, InterpolationOfCoincidentPointsIsThePoint) {
    NumberTrack t;
    t.setObject(0, 10);
    t.setMovement(Effect::InterpolationMove::Name, {25, 25});
    for (double time : {0.0, 3.0, 9.5, 10.0})
        EXPECT_DOUBLE_EQ(t.at(time), 25) << time;
}

TEST(Movement, LinearSpeedWalksTheWholePathAtConstantSpeed) {
    // Segments of length 30 and 60: a quarter of the object is 22.5 along the first.
    NumberTrack t;
    t.setObject(0, 40, {20});
    t.setMovement(Effect::LinearSpeed::Name, {0, 30, 90});
    EXPECT_DOUBLE_EQ(t.at(10), 22.5);
    EXPECT_DOUBLE_EQ(t.at(30), 67.5);
    EXPECT_EQ(t.item.movement->getSection(t.item, t.context.sectionPosition), 1);
    // Accelerating doubles the first segment (60 of 120): a quarter is half of it, eased.
    t.item.flags = EffectItemNumber::FlagAccelerate;
    EXPECT_DOUBLE_EQ(t.at(10), 0.375 * 15 + 0.125 * 30);
    const auto points = t.item.movement->getPointPositions(t.item, t.context.object);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_DOUBLE_EQ(points[0], 0.5);
}

TEST(Movement, LinearSpeedDoublesTheLastSegmentWhenDecelerating) {
    // 減速 doubles the last segment (120 of 150): three quarters of the object is 82.5 into it, the
    // fraction 0.6875 eased into 90: B(30, 60, 90, 90; 0.6875).
    NumberTrack t;
    t.setObject(0, 40, {20});
    t.setMovement(Effect::LinearSpeed::Name, {0, 30, 90}, EffectItemNumber::FlagDecelerate);
    EXPECT_NEAR(t.at(30), 82.12646484375, 1e-9);
    EXPECT_EQ(t.item.movement->getSection(t.item, t.context.sectionPosition), 1);
    // A quarter is 37.5 of 150: 7.5 into the last segment, eased there too: B(30, 60, 90, 90; 0.0625).
    EXPECT_NEAR(t.at(10), 35.61767578125, 1e-9);
    const auto points = t.item.movement->getPointPositions(t.item, t.context.object);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_DOUBLE_EQ(points[0], 0.2);
}

TEST(Movement, LinearSpeedSkipsAZeroLengthSegment) {
    NumberTrack t;
    t.setObject(0, 20, {10});
    t.setMovement(Effect::LinearSpeed::Name, {10, 10, 50});
    EXPECT_DOUBLE_EQ(t.at(5), 20);
    EXPECT_EQ(t.item.movement->getSection(t.item, t.context.sectionPosition), 1);
}

TEST(Movement, TimeCurveShapesTheProgressOfTimeControlledMovements) {
    // Curve (0.6, 0.1, 0.3, 0.2): progress 0.25 becomes 0.08816, 0.75 becomes 0.68961 (solved
    // independently), then the walk over the segments 30 and 60.
    NumberTrack t;
    t.setObject(0, 40, {20});
    t.setMovement(Effect::LinearSpeed::Name, {0, 30, 90});
    t.item.setCurve({0.6, 0.1, 0.3, 0.2});
    EXPECT_NEAR(t.at(10), 7.9343213620235495, 1e-6);
    EXPECT_NEAR(t.at(30), 62.06443036243498, 1e-6);
    // A movement without time control ignores the curve.
    t.setMovement(Effect::LinearMove::Name, {0, 30, 90});
    t.item.setCurve({0.6, 0.1, 0.3, 0.2});
    EXPECT_DOUBLE_EQ(t.at(10), 15);
}

TEST(Movement, InterpolationSpeedWalksTheSplineByDistance) {
    NumberTrack t;
    t.setObject(0, 30, {10});
    t.setMovement(Effect::InterpolationSpeed::Name, {0, 100, 50});
    EXPECT_NEAR(t.at(6), 33.9540743641008, 1e-9);
    EXPECT_EQ(t.item.movement->getSection(t.item, t.context.sectionPosition), 0);
    EXPECT_NEAR(t.at(21), 99.50514885464388, 1e-9);
    EXPECT_EQ(t.item.movement->getSection(t.item, t.context.sectionPosition), 1);
}

TEST(Movement, RandomFollowsItsFixedHash) {
    EXPECT_EQ(Effect::RandomMove::hash(0, 0), 16746703672083620048ull);
    EXPECT_EQ(Effect::RandomMove::hash(-1, 7), 1264708186435424072ull);

    NumberTrack t(1, -1000, 1000, L"ランダム");
    EXPECT_EQ(t.item.getRandomSeed(), -640303258);
    t.setObject(5, 100, {40});
    t.context.layer = 2;
    t.setMovement(Effect::RandomMove::Name, {10, 50});
    ASSERT_EQ(t.item.values.size(), 2u); // always the whole object
    EXPECT_NEAR(t.at(5), 19.58932101726532, 1e-9);
    EXPECT_NEAR(t.at(12), 22.573652082257013, 1e-9);
    EXPECT_NEAR(t.at(27), 30.30068429426549, 1e-9);
    EXPECT_NEAR(t.at(50), 38.555006980895996, 1e-9);
    // Another piece of the object is another sequence: seed ^= ((index << 8 ^ start) << 8) ^ layer.
    t.context.index = 1;
    EXPECT_NEAR(t.at(5), 21.983898878097534, 1e-9);
    EXPECT_NEAR(t.at(27), 23.812519546040026, 1e-9);
    t.context.index = 0;
    // Another layer is another sequence.
    t.context.layer = 3;
    EXPECT_GT(std::fabs(t.at(27) - 30.30068429426549), 1e-6);
    EXPECT_FALSE(t.item.movement->hasTrajectory());
}

TEST(Movement, RandomWithoutRangeStaysAtTheFirstValue) {
    NumberTrack t;
    t.setObject(0, 50);
    t.setMovement(Effect::RandomMove::Name, {7, 7});
    t.item.setParams({1});
    for (double time : {0.0, 1.0, 2.5, 33.0})
        EXPECT_DOUBLE_EQ(t.at(time), 7);
}

TEST(Movement, TeleportationJumpsAtSectionStartsAndNeverShowsTheEnd) {
    NumberTrack t;
    t.setObject(0, 20, {10});
    t.setMovement(Effect::TeleportationMove::Name, {1, 2, 3});
    EXPECT_DOUBLE_EQ(t.at(0), 1);
    EXPECT_DOUBLE_EQ(t.at(9.9), 1);
    EXPECT_DOUBLE_EQ(t.at(10), 2);
    EXPECT_DOUBLE_EQ(t.at(20), 2);
    EXPECT_TRUE(t.item.movement->isValueUsed(t.item, 1));
    EXPECT_FALSE(t.item.movement->isValueUsed(t.item, 2));
}

TEST(Movement, SpeedAddsSpeedTimesFramesToTheStart) {
    NumberTrack t;
    t.setObject(0, 30, {10});
    t.setMovement(Effect::SpeedMove::Name, {10, 2});
    EXPECT_DOUBLE_EQ(t.at(5), 20);
    EXPECT_DOUBLE_EQ(t.at(25), 60); // whole object: the boundary does not restart the time
    // Edits of every point move only the start.
    EXPECT_TRUE(t.item.addValueAtPoint(EffectItemNumber::AllPoints, 1, 5));
    EXPECT_DOUBLE_EQ(t.item.getUnitValue(0), 15);
    EXPECT_DOUBLE_EQ(t.item.getUnitValue(1), 2);
}

TEST(Movement, BaseThrowsAndDefaultsPointPositions) {
    Effect::MovementBase base(L"base", -1, {}, {}, -1, -1, 0, true, true, false);
    NumberTrack t;
    t.setObject(0, 40, {10, 30});
    EXPECT_THROW(base.getValue(t.item, t.context.sectionPosition, t.context), std::exception);
    const auto points = base.getPointPositions(t.item, t.context.object);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_DOUBLE_EQ(points[0], 0.25);
    EXPECT_DOUBLE_EQ(points[1], 0.75);
}

TEST(Movement, BuiltInSettingsAsRegistered) {
    struct Row {
        const wchar_t* name;
        int valueCount, accelerate, decelerate, ignoreMidPoints;
        bool pointsAtSections, listed, timeControl, trajectory;
    };
    // The path flag (pointsAtSections) and hasTrajectory answer apart: the random movement keeps the
    // flag but has no trajectory, the time-controlled ones have a trajectory but clear the flag.
    const Row rows[] = {
        {Effect::NoMove::Name, 1, -1, -1, 0, true, true, false, true},
        {Effect::MovieRange::Name, 2, -1, -1, 0, true, false, false, true},
        {Effect::LinearMove::Name, -1, 0, 0, 0, true, true, false, true},
        {Effect::LinearSpeed::Name, -1, 0, 0, 0, false, true, true, true},
        {Effect::InterpolationMove::Name, -1, 1, 1, -1, true, true, false, true},
        {Effect::InterpolationSpeed::Name, -1, -1, -1, -1, false, true, true, true},
        {Effect::RandomMove::Name, -1, -1, -1, 2, true, true, false, false},
        {Effect::TeleportationMove::Name, -1, -1, -1, -1, true, true, false, true},
        {Effect::SpeedMove::Name, -1, -1, -1, 2, true, true, false, true},
    };
    for (const auto& r : rows) {
        const auto* m = Effect::findBuiltInMovement(r.name);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->valueCount, r.valueCount);
        EXPECT_EQ(m->accelerate, r.accelerate);
        EXPECT_EQ(m->decelerate, r.decelerate);
        EXPECT_EQ(m->ignoreMidPoints, r.ignoreMidPoints);
        EXPECT_EQ(m->pointsAtSections != 0, r.pointsAtSections);
        EXPECT_EQ(m->listed != 0, r.listed);
        EXPECT_EQ(m->timeControl != 0, r.timeControl);
        EXPECT_EQ(m->hasTrajectory(), r.trajectory);
    }
    EXPECT_EQ(Effect::findBuiltInMovement(Effect::RandomMove::Name)->defaultParams, std::vector<double>{15.0});
    EXPECT_EQ(Effect::findBuiltInMovement(L"不明"), nullptr);
}

} // namespace
