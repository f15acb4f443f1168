// The number item: stored units, its text form (with the round trip of every scale), value edits
// by point, section and for all points, resizing and the group siblings.

#include "effect/effect_item_number.h"
#include "effect/movement.h"
#include "effect/time_curve.h"
#include "tests/core/decimal_comma.h"
#include "tests/effect/number_track.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using Effect::EffectItemNumber;
using ::Test::NumberTrack;


TEST(EffectItemNumber, ConstructionStoresStepUnitsAndStartsWithoutMovement) {
    std::vector<Effect::EffectItem*> items;
    EffectItemNumber item(items, L"拡大率", 100.0, 0.0, 5000.0, 0.01);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0], &item);
    EXPECT_EQ(item.type, 1);
    EXPECT_EQ(item.scale, 100);
    EXPECT_EQ(item.defaultValue, 10000);
    EXPECT_EQ(item.minValue, 0);
    EXPECT_EQ(item.maxValue, 500000);
    EXPECT_EQ(item.values, std::vector<int32_t>{10000});
    EXPECT_EQ(item.movement, Effect::noMoveMovement());
    EXPECT_EQ(item.toString(), "100.00");
}

// Items made with the same figures but one take the steps of their own figures, whichever was made
// before (the steps of figures are kept per thread once worked out).
TEST(EffectItemNumber, FiguresDifferingInOneTakeTheirOwnSteps) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Figures {
        double value, min, max, step;
    };
    const Figures figures[] = {
        {0, -100, 100, 0.01}, {0, -100, 100, 0.1}, {0, -100, 100, 1},   {0.5, -100, 100, 1},
        {-0.5, -100, 100, 1}, {0, -100, 50, 1},    {0, -50, 100, 1},    {-0.0, -100, 100, 1},
        {0, 0, 10, nan},      {0, 0, 10, 0},       {1.25, 0, 10, 3},    {1.25, 0, 10, 0.001},
        {1.2345, -1e9, 1e9, 0.0001}, {1.2345, -1e9, 1e9, 0.001}, {7, 1, 9, 0.25}, {7, 1, 9, 0.2},
    };
    const auto steps = [](double x, int32_t scale) {
        const double r = std::round(x * scale);
        return static_cast<int32_t>(std::clamp<double>(r, std::numeric_limits<int32_t>::min(),
                                                       std::numeric_limits<int32_t>::max()));
    };
    std::vector<Effect::EffectItem*> owner;
    std::vector<std::unique_ptr<EffectItemNumber>> items;
    std::vector<const Figures*> made;
    for (int pass = 0; pass < 3; ++pass)
        for (size_t i = 0; i < std::size(figures); ++i) {
            const Figures& f = figures[pass == 1 ? std::size(figures) - 1 - i : i];
            items.push_back(std::make_unique<EffectItemNumber>(owner, L"値", f.value, f.min, f.max, f.step));
            made.push_back(&f);
        }
    for (size_t i = 0; i < items.size(); ++i) {
        const Figures& f = *made[i];
        const int32_t scale = f.step > 0 ? std::max<int32_t>(1, steps(1.0 / f.step, 1)) : 1;
        EXPECT_EQ(items[i]->scale, scale) << i;
        EXPECT_EQ(items[i]->defaultValue, steps(f.value, scale)) << i;
        EXPECT_EQ(items[i]->minValue, steps(f.min, scale)) << i;
        EXPECT_EQ(items[i]->maxValue, steps(f.max, scale)) << i;
        EXPECT_EQ(items[i]->values, std::vector<int32_t>{steps(f.value, scale)}) << i;
    }
}

// The steps of an item's figures are worked out where the item is declared: folded for constant
// figures (the built-in items), computed for figures known at run time (script headers). Both give
// what rounding half away from zero, held within int's range with NaN as the lowest, gives.
static_assert(Effect::numberSteps(0, -100000, 100000, 0.01).scale == 100);
static_assert(Effect::numberSteps(100, 0, 10000, 0.001).defaultValue == 100000);
static_assert(Effect::numberSteps(0, -3600, 3600, 0.01).minValue == -360000);
static_assert(Effect::numberSteps(0.5, -2.5, 1e12, 1).defaultValue == 1);
static_assert(Effect::numberSteps(0.5, -2.5, 1e12, 1).minValue == -3);
static_assert(Effect::numberSteps(0.5, -2.5, 1e12, 1).maxValue == std::numeric_limits<int32_t>::max());
static_assert(Effect::numberSteps(1, 0, 10, 3).scale == 1);

TEST(EffectItemNumber, StepsOfFiguresAreRoundedAsRoundDoes) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double values[] = {0,    0.5,  -0.5,         1.5,           -1.5,          2.5,           -2.5,
                             0.49999999999999994,      -0.49999999999999994,         1e-300,        -0.0,
                             12.345, -12.345, 2147483647.4, 2147483647.5, -2147483648.4, -2147483648.5, 1e12,
                             -1e12, inf,  -inf, nan};
    const double stepsOf[] = {1, 0.1, 0.01, 0.001, 0.25, 0.3, 1.0 / 3, 2, 2.5, 3, 0, -1, nan, 1e-12};
    const auto round = [](double x) {
        const double r = std::round(x);
        if (!(r >= std::numeric_limits<int32_t>::min()))
            return std::numeric_limits<int32_t>::min();
        if (r > std::numeric_limits<int32_t>::max())
            return std::numeric_limits<int32_t>::max();
        return static_cast<int32_t>(r);
    };
    std::vector<Effect::EffectItem*> owner;
    int checked = 0;
    for (const double step : stepsOf)
        for (size_t i = 0; i < std::size(values); ++i) {
            // Figures read at run time: nothing here is folded.
            volatile double value = values[i];
            volatile double min = values[(i + 7) % std::size(values)];
            volatile double max = values[(i + 13) % std::size(values)];
            volatile double figureStep = step;
            const EffectItemNumber item(owner, L"値", value, min, max, figureStep);
            const int32_t scale = step > 0 ? std::max<int32_t>(1, round(1.0 / step)) : 1;
            ASSERT_EQ(item.scale, scale) << step;
            EXPECT_EQ(item.defaultValue, round(value * scale)) << value << " step " << step;
            EXPECT_EQ(item.minValue, round(min * scale)) << min << " step " << step;
            EXPECT_EQ(item.maxValue, round(max * scale)) << max << " step " << step;
            EXPECT_EQ(item.values, std::vector<int32_t>{round(value * scale)}) << value << " step " << step;
            ++checked;
        }
    EXPECT_EQ(checked, static_cast<int>(std::size(values) * std::size(stepsOf)));
    // Constant figures as the built-in items declare them, folded where made.
    const EffectItemNumber zoom(owner, L"拡大率", 100, 0, 10000, 0.001);
    EXPECT_EQ(zoom.scale, 1000);
    EXPECT_EQ(zoom.defaultValue, 100000);
    EXPECT_EQ(zoom.minValue, 0);
    EXPECT_EQ(zoom.maxValue, 10000000);
    const EffectItemNumber turn(owner, L"Z軸回転", 0, -3600, 3600, 0.01);
    EXPECT_EQ(turn.scale, 100);
    EXPECT_EQ(turn.minValue, -360000);
    EXPECT_EQ(turn.maxValue, 360000);
}

TEST(EffectItemNumber, ValueTextInsertsThePointForPowersOfTen) {
    struct Case {
        double step;
        int32_t stored;
        const char* text;
    };
    const Case cases[] = {{0.01, 150, "1.50"}, {0.01, 5, "0.05"}, {0.1, -5, "-0.5"}, {1, 7, "7"},
                          {0.001, -1234, "-1.234"}, {0.01, 0, "0.00"}, {0.1, -12345, "-1234.5"}};
    for (const auto& c : cases) {
        std::vector<Effect::EffectItem*> items;
        EffectItemNumber item(items, L"v", 0, -100000, 100000, c.step);
        item.values[0] = c.stored;
        EXPECT_EQ(item.getValueText(0), c.text) << c.stored;
    }
}

TEST(EffectItemNumber, TextOfMovementsValuesFlagsParamsAndCurve) {
    NumberTrack t(0.01);
    t.setObject(0, 10);
    t.setMovement(Effect::LinearMove::Name, {0, 100});
    EXPECT_EQ(t.item.toString(), "0.00,100.00,直線移動,0");

    t.setMovement(Effect::RandomMove::Name, {10, 50});
    t.item.setParams({3.5});
    EXPECT_EQ(t.item.toString(), "10.00,50.00,ランダム移動,4|3.5");

    t.setMovement(Effect::LinearSpeed::Name, {0, 1});
    t.item.setCurve({0.25, 0.1, 0.25, 0.9});
    EXPECT_EQ(t.item.toString(), "0.00,1.00,直線移動(時間制御),0|0.25,0.1,0.25,0.9");
}

TEST(EffectItemNumber, ReadingTextForms) {
    std::vector<Effect::EffectItem*> items;
    EffectItemNumber item(items, L"v", 0, -1000, 1000, 0.1);
    item.fromString("12.5");
    EXPECT_EQ(item.values, std::vector<int32_t>{125});
    EXPECT_EQ(item.movement, Effect::noMoveMovement());

    item.fromString("1.00,2.00,3.00,直線移動,3");
    EXPECT_EQ(item.values, (std::vector<int32_t>{10, 20, 30}));
    EXPECT_STREQ(item.movement->name, Effect::LinearMove::Name);
    EXPECT_EQ(item.flags, 3u);

    item.fromString("0,1,直線移動(時間制御),0|0.5,0,0.5,1");
    EXPECT_EQ(item.curve(), (std::vector<double>{0.5, 0, 0.5, 1}));
    EXPECT_TRUE(item.params().empty());

    // Random has parameters: the first part after "|" is them, a curve is not kept.
    item.fromString("1,2,ランダム移動,4|7|0.5,0,0.5,1");
    EXPECT_EQ(item.params(), std::vector<double>{7});
    EXPECT_TRUE(item.curve().empty());

    // Out of range values are clamped, not refused.
    item.fromString("5000");
    EXPECT_EQ(item.values, std::vector<int32_t>{10000});
}

TEST(EffectItemNumber, NegativeFlagsWriteBackReadable) {
    // Flags come from files as signed numbers; whatever was read must save as a text that reads again.
    std::vector<Effect::EffectItem*> items;
    EffectItemNumber item(items, L"v", 0, -1000, 1000, 0.01);
    item.fromString("1.00,2.00,補間移動,-6");
    const std::string text = item.toString();
    EXPECT_EQ(text, "1.00,2.00,補間移動,-6");
    std::vector<Effect::EffectItem*> others;
    EffectItemNumber loaded(others, L"v", 0, -1000, 1000, 0.01);
    ASSERT_NO_THROW(loaded.fromString(text)) << text;
    EXPECT_TRUE(loaded.equals(item)) << text;
}

TEST(EffectItemNumber, TextThatDoesNotReadLeavesTheItemUnchanged) {
    NumberTrack t(0.1);
    t.setObject(0, 10);
    t.setMovement(Effect::LinearMove::Name, {1, 2});
    const std::string before = t.item.toString();
    const char* bad[] = {"直線移動,0", "abc", "1,2,未知の移動,0", "1,x,直線移動,0", "1,2,直線移動,z",
                         "1,2,ランダム移動,4|q", "1e999", "0,1,直線移動(時間制御),0|nan,0,0.5,1",
                         "1,2,ランダム移動,4|inf", "1,2,ランダム移動,4|-inf"};
    for (const char* text : bad) {
        EXPECT_THROW(t.item.fromString(text), std::exception) << text;
        EXPECT_EQ(t.item.toString(), before) << text;
    }
    try {
        t.item.fromString("直線移動,0");
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("invalid effect parameter."), std::string::npos);
    }
    try {
        t.item.fromString("1,2,未知の移動,0");
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("not found movement."), std::string::npos);
    }
}

// Every scale, powers of ten or not, reads back what it wrote: the same stored steps, movement,
// flags, parameters and curve.
class ScaleRoundTrip : public testing::TestWithParam<double> {};

TEST_P(ScaleRoundTrip, SaveAndLoadKeepEveryStoredValue) {
    const double step = GetParam();
    NumberTrack t(step, -3000, 3000);
    const int32_t scale = t.item.scale;
    ASSERT_GE(scale, 1);
    const int32_t samples[] = {t.item.minValue, -3001, -7, -1, 0, 1, 2, 3, 13, 99, 1001, t.item.maxValue};
    for (int32_t stored : samples) {
        if (stored < t.item.minValue || stored > t.item.maxValue)
            continue;
        t.item.setMovement(Effect::noMoveMovement());
        t.item.values = {stored};
        std::vector<Effect::EffectItem*> items;
        EffectItemNumber loaded(items, L"X", 0, -3000, 3000, step);
        loaded.fromString(t.item.toString());
        EXPECT_EQ(loaded.values, t.item.values) << "scale " << scale << " text " << t.item.toString();
    }
    t.setObject(0, 30, {10, 20});
    t.setMovement(Effect::InterpolationMove::Name, {0, 0, 0, 0}, EffectItemNumber::FlagAccelerate);
    t.item.values = {t.item.minValue, -1, 7, t.item.maxValue};
    std::vector<Effect::EffectItem*> items;
    EffectItemNumber loaded(items, L"X", 0, -3000, 3000, step);
    loaded.fromString(t.item.toString());
    EXPECT_TRUE(loaded.equals(t.item)) << t.item.toString();
}

INSTANTIATE_TEST_SUITE_P(EffectItemNumber, ScaleRoundTrip,
                         testing::Values(1.0, 0.1, 0.01, 0.001, 0.5, 0.25, 0.2, 1.0 / 3, 1.0 / 7, 0.05, 0.04,
                                         1.0 / 30, 0.0025, 2.0, 3.0));

TEST(EffectItemNumber, RoundTripDoesNotDependOnTheLocale) {
    ::Test::DecimalCommaLocale locale;
    if (!locale.active())
        GTEST_SKIP() << "no decimal-comma locale";
    NumberTrack t(1.0 / 3, -100, 100);
    t.setObject(0, 10);
    t.setMovement(Effect::RandomMove::Name, {1.5, -2.25});
    t.item.setParams({2.5});
    const std::string text = t.item.toString();
    EXPECT_EQ(text.find(",5"), std::string::npos) << text;
    std::vector<Effect::EffectItem*> items;
    EffectItemNumber loaded(items, L"X", 0, -100, 100, 1.0 / 3);
    loaded.fromString(text);
    EXPECT_TRUE(loaded.equals(t.item)) << text;
    loaded.fromString("0.5,1.25,直線移動,0");
    EXPECT_DOUBLE_EQ(loaded.getUnitValue(1), 4.0 / 3);
}

TEST(EffectItemNumber, SetAndAddValueClampAndIgnoreBadIndices) {
    NumberTrack t(0.1, -10, 10);
    t.item.setValue(3, 1);
    EXPECT_EQ(t.item.values, std::vector<int32_t>{0});
    t.item.setValue(1e9, 0);
    EXPECT_EQ(t.item.values[0], t.item.maxValue);
    EXPECT_FALSE(t.item.addValue(1, 0));
    EXPECT_TRUE(t.item.addValue(-0.25, 0)); // -2.5 steps round away from zero to -3
    EXPECT_EQ(t.item.values[0], 97);
    EXPECT_FALSE(t.item.addValue(1, -1));
}

// Values become steps rounded half away from zero, as std::round rounds: at and beside the halves,
// signed, past int's limits (clamped to the item's range) and for the limits set at construction.
TEST(EffectItemNumber, ValuesRoundToStepsAsRoundDoes) {
    const double values[] = {0.5, -0.5, 1.5, -1.5, 2.5, 0.49999999999999994, -0.49999999999999994, 1.4999999999999998,
                             0.125, -0.125, 0.135, 12.345, -12.345, 1e-300, -0.0, 4503599627370495.5, 2147483647.4,
                             2147483647.5, -2147483648.4, -2147483648.5, 1e12, -1e12};
    for (const double step : {1.0, 0.01, 0.001, 0.3}) {
        const double scale = std::max(1.0, std::round(1.0 / step));
        for (const double value : values) {
            std::vector<Effect::EffectItem*> items;
            EffectItemNumber item(items, L"値", value, -3e9, 3e9, step);
            const double steps = std::round(value * scale);
            const auto expected = static_cast<int32_t>(std::clamp(steps, -2147483648.0, 2147483647.0));
            EXPECT_EQ(item.defaultValue, expected) << value << " step " << step;
            item.values.assign(1, 0);
            item.setValue(value, 0);
            EXPECT_EQ(item.values[0], std::clamp(expected, item.minValue, item.maxValue)) << value << " step " << step;
        }
    }
}

// Fields read from a file give the steps that the field read as a double and rounded gives, also
// where plain decimals are read as their digits: random decimals of 1 to 17 digits and the forms
// around them, alone and as the values of a movement, over scales that are powers of ten and others.
TEST(EffectItemNumber, FieldsReadAsTheirDoublesRound) {
    uint64_t seed = 0x2545F4914F6CDD1Dull;
    const auto next = [&seed](uint64_t below) {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed % below;
    };
    const auto randomField = [&] {
        std::string text;
        if (next(20) == 0)
            text += " ";
        if (next(3) == 0)
            text += "-";
        else if (next(30) == 0)
            text += "+";
        const int digits = 1 + static_cast<int>(next(17));
        const int point = next(4) == 0 ? -1 : static_cast<int>(next(digits + 1));
        for (int i = 0; i < digits; ++i) {
            if (i == point)
                text += ".";
            text += static_cast<char>('0' + (i == 0 && next(2) ? next(3) : next(10)));
        }
        if (point == digits)
            text += ".";
        switch (next(40)) {
        case 0: text += "e2"; break;
        case 1: text += "x"; break;
        case 2: text += ".5"; break;
        default: break;
        }
        return text;
    };
    std::vector<std::string> fields = {"0", "-0", "0.00", "-0.00", "5.", "2147483647", "2147483648", "-2147483648",
                                       "-2147483649", "21474836.47", "21474836.48", "-21474836.48", "0.005", "0.015",
                                       "1.25", "-1.25", "123456789012345", "1234567890123456", "99999.999"};
    for (int i = 0; i < 20000; ++i)
        fields.push_back(randomField());
    const double steps[] = {1.0, 0.1, 0.01, 0.001, 0.0001, 1e-9, 0.3, 2.0};
    const double limits[][2] = {{-100000, 100000}, {-3e9, 3e9}, {0, 10000}};
    const auto readAsDouble = [](EffectItemNumber& target, const std::string& field, int index) {
        target.setValue(Effect::readDouble(field), index);
    };
    size_t compared = 0;
    for (const double step : steps) {
        for (const auto& limit : limits) {
            std::vector<Effect::EffectItem*> items;
            EffectItemNumber item(items, L"値", 7, limit[0], limit[1], step);
            EffectItemNumber expected(items, L"期待", 7, limit[0], limit[1], step);
            for (size_t f = 0; f < fields.size(); f += 7) {
                const std::string& field = fields[f];
                double probe = 0;
                try {
                    probe = Effect::readDouble(field);
                } catch (const std::exception&) {
                    EXPECT_ANY_THROW(item.fromString(field)) << field;
                    continue;
                }
                item.fromString(field);
                expected.values.assign(1, expected.defaultValue);
                if (std::isfinite(probe))
                    readAsDouble(expected, field, 0);
                ASSERT_EQ(item.values, expected.values) << field << " step " << step;
                // The same fields as the two values of a movement.
                const std::string& other = fields[(f * 31 + 5) % fields.size()];
                double otherProbe = 0;
                try {
                    otherProbe = Effect::readDouble(other);
                } catch (const std::exception&) {
                    continue;
                }
                if (!std::isfinite(probe) || !std::isfinite(otherProbe))
                    continue;
                item.fromString(field + "," + other + ",直線移動,0");
                expected.values.assign(2, 0);
                readAsDouble(expected, field, 0);
                readAsDouble(expected, other, 1);
                ASSERT_EQ(item.values, expected.values) << field << "," << other << " step " << step;
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, size_t(40000));
}

TEST(EffectItemNumber, ResizeKeepsTheEndPoint) {
    NumberTrack t;
    t.setObject(0, 40, {10, 20});
    t.setMovement(Effect::LinearMove::Name, {1, 2, 3, 4});
    EXPECT_EQ(t.item.resizeValues(2), 2);
    EXPECT_EQ(t.item.values, (std::vector<int32_t>{1, 4}));
    EXPECT_EQ(t.item.resizeValues(4), 4);
    EXPECT_EQ(t.item.values, (std::vector<int32_t>{1, 4, 4, 4}));
}

TEST(EffectItemNumber, PointMappingOfAnchorEdits) {
    NumberTrack t;
    t.setObject(0, 30, {10, 20});
    t.setMovement(Effect::LinearMove::Name, {0, 10, 20, 30});
    EXPECT_TRUE(t.item.addValueAtPoint(2, 2, 5));
    EXPECT_EQ(t.item.values, (std::vector<int32_t>{0, 10, 25, 30}));
    EXPECT_TRUE(t.item.addValueAtPoint(3, 2, 1)); // the end point
    EXPECT_TRUE(t.item.addValueAtPoint(-4, 2, 1));
    EXPECT_EQ(t.item.values, (std::vector<int32_t>{1, 10, 25, 31}));
    t.item.setValueAtPoint(EffectItemNumber::AllPoints, 2, 7);
    EXPECT_EQ(t.item.values, (std::vector<int32_t>{7, 7, 7, 7}));
    // A mid point of an item that does not have one value per point is not touched.
    t.item.resizeValues(3);
    EXPECT_FALSE(t.item.addValueAtPoint(1, 2, 1));
}

TEST(EffectItemNumber, InsertAndResetPointValues) {
    NumberTrack t;
    t.setObject(0, 30, {10});
    t.setMovement(Effect::LinearMove::Name, {1, 2, 3});
    t.item.insertValue(0, nullptr);
    EXPECT_EQ(t.item.values, (std::vector<int32_t>{1, 0, 2, 3}));
    t.item.insertValue(10, nullptr); // never after the end point
    EXPECT_EQ(t.item.values, (std::vector<int32_t>{1, 0, 2, 0, 3}));
    const EffectItemNumber::PointValue snapshot{8, 0};
    t.item.insertValue(3, &snapshot);
    EXPECT_EQ(t.item.values, (std::vector<int32_t>{1, 8, 0, 2, 0, 3}));
    t.item.resetPointValue(2, &snapshot);
    t.item.resetPointValue(3, nullptr);
    EXPECT_EQ(t.item.values, (std::vector<int32_t>{1, 8, 8, 0, 0, 3}));
    // Fixed-count movements keep their values.
    t.setMovement(Effect::SpeedMove::Name, {1, 2});
    t.item.insertValue(0, nullptr);
    EXPECT_EQ(t.item.values.size(), 2u);
}

TEST(EffectItemNumber, CanEditAtSection) {
    NumberTrack t;
    t.setObject(0, 30, {10});
    t.setMovement(Effect::LinearMove::Name, {0, 1, 2});
    t.at(10);
    EXPECT_TRUE(t.item.canEditAtSection(t.context));
    t.at(12);
    EXPECT_FALSE(t.item.canEditAtSection(t.context));
    t.at(30);
    EXPECT_TRUE(t.item.canEditAtSection(t.context));
    t.item.resizeValues(2);
    t.at(10);
    EXPECT_FALSE(t.item.canEditAtSection(t.context));
    t.item.setMovement(Effect::noMoveMovement());
    t.at(12);
    EXPECT_TRUE(t.item.canEditAtSection(t.context));
}

TEST(EffectItemNumber, ChangingMovementSetsFlagsParamsAndValueCount) {
    NumberTrack t;
    t.setObject(0, 30, {10, 20});
    t.item.changeMovement(Effect::findBuiltInMovement(Effect::InterpolationMove::Name), 4);
    EXPECT_EQ(t.item.flags, EffectItemNumber::FlagAccelerate | EffectItemNumber::FlagDecelerate);
    EXPECT_EQ(t.item.values.size(), 4u);
    t.item.changeMovement(Effect::findBuiltInMovement(Effect::RandomMove::Name), 4);
    EXPECT_EQ(t.item.flags, EffectItemNumber::FlagIgnoreMidPoints);
    EXPECT_EQ(t.item.values.size(), 2u);
    EXPECT_EQ(t.item.params(), std::vector<double>{15});
    t.item.setParams({});
    EXPECT_EQ(t.item.getMovementParams(), std::vector<double>{15});
    t.item.setFlag(EffectItemNumber::FlagIgnoreMidPoints, false, 4);
    EXPECT_EQ(t.item.values.size(), 4u);
}

TEST(EffectItemNumber, GroupSiblingsGiveTheOtherAxes) {
    std::vector<Effect::EffectItem*> items;
    EffectItemNumber x(items, L"X", 0, -100, 100, 1), y(items, L"Y", 0, -100, 100, 1), z(items, L"Z", 0, -100, 100, 1);
    Effect::EffectItemNumberGroup group(items, L"XYZ", {&x, &y, &z});
    x.group = y.group = z.group = &group;
    EXPECT_EQ(&y.getGroupSibling(1), &z);
    EXPECT_EQ(&z.getGroupSibling(2), &y);
    // Negative offsets count backwards, also for group sizes that do not divide 2^64.
    EXPECT_EQ(&y.getGroupSibling(-1), &x);
    EXPECT_EQ(&x.getGroupSibling(-1), &z);
    EXPECT_EQ(&x.getGroupSibling(-4), &z);
    // Choosing a movement for one item of a linked group sets it on all.
    x.changeMovement(Effect::findBuiltInMovement(Effect::LinearMove::Name), 2);
    EXPECT_EQ(y.movement, x.movement);
    EXPECT_EQ(&x.getGroupSibling(1), &y);
    y.flags = EffectItemNumber::FlagAccelerate;
    EXPECT_EQ(&x.getGroupSibling(1), &x);
    group.linked = 0;
    EXPECT_EQ(&x.getGroupSibling(2), &x);
}

TEST(EffectItemNumber, GroupLabelsAndSectionEditTest) {
    std::vector<Effect::EffectItem*> items;
    EffectItemNumber x(items, L"X", 0, -100, 100, 1), y(items, L"Y", 0, -100, 100, 1);
    Effect::EffectItemNumberGroup group(items, L"XY", {&x, &y});
    x.group = y.group = &group;
    EXPECT_EQ(Effect::getNumberGroupLabelList(group), L"[X,Y]");
    std::vector<int32_t> offsets{10, 20};
    Render::ValueContext context;
    context.object = {0, 30, offsets};
    auto at = [&](int frame) {
        context.frame = frame;
        context.time = frame;
        context.updateSectionPosition();
        return Effect::canEditNumberGroupAtSection(group, context);
    };
    // One value each: every frame is fine.
    EXPECT_TRUE(at(5));
    EXPECT_TRUE(at(10));
    // The item with the most values decides for the group.
    y.changeMovement(Effect::findBuiltInMovement(Effect::LinearMove::Name), 4);
    EXPECT_EQ(x.values.size(), 4u); // the group is linked
    x.setMovement(Effect::noMoveMovement());
    x.values = {0};
    EXPECT_FALSE(at(5));
    EXPECT_TRUE(at(10));
    EXPECT_TRUE(at(30));
    y.resizeValues(3);
    EXPECT_FALSE(at(20));
    EXPECT_TRUE(at(0));
    Effect::EffectItemNumberGroup empty(items, L"none", {});
    EXPECT_TRUE(Effect::canEditNumberGroupAtSection(empty, context));
}

TEST(EffectItemNumber, InterpolationMeasuresDistanceInThreeAxes) {
    // X moves 0 -> 100 -> 0, Y and Z stay: the curve of X alone differs from that of one item on
    // all three axes only by the timing of distances, which here are equal by symmetry; a Y that
    // also moves changes the tangent weights of X.
    std::vector<Effect::EffectItem*> items;
    EffectItemNumber x(items, L"X", 0, -1000, 1000, 1), y(items, L"Y", 0, -1000, 1000, 1), z(items, L"Z", 0, -1000, 1000, 1);
    Effect::EffectItemNumberGroup group(items, L"XYZ", {&x, &y, &z});
    x.group = y.group = z.group = &group;
    x.changeMovement(Effect::findBuiltInMovement(Effect::InterpolationMove::Name), 3);
    x.flags = y.flags = z.flags = 0;
    x.values = {0, 100, 0};
    y.values = {0, 0, 300};
    z.values = {0, 0, 0};
    std::vector<int32_t> offsets{10};
    Render::ValueContext context;
    context.object = {0, 20, offsets};
    context.frame = 5;
    context.time = 5;
    context.updateSectionPosition();
    // P(-1) = P0 = (0, 0, 0) phantom (-100, -100, 0); P1 = (100, 0, 0); P2 = (0, 300, 0).
    const double u = std::hypot(-100.0, -100.0), v = 100, w = std::hypot(100.0, 300.0);
    const double c1 = 0 + (u * 100 + v * 100) / (u + v) / 3;
    const double c2 = 100 - (v * (0 - 100) + w * 100) / (v + w) / 3;
    // S = B(0, 7.5 / 20, 1 - 7.5 / 20, 1; 0.5) = 0.5 by symmetry.
    const double expected = 0.375 * c1 + 0.375 * c2 + 0.125 * 100;
    EXPECT_NEAR(x.getValue(context), expected, 1e-9);
}

TEST(EffectItemNumber, CopyEqualsAndClone) {
    NumberTrack a(0.01), b(0.01);
    a.setObject(0, 10);
    a.setMovement(Effect::LinearSpeed::Name, {1, 2});
    a.item.setCurve({0.1, 0.2, 0.3, 0.4});
    EXPECT_FALSE(b.item.equals(a.item));
    b.item.copyValue(a.item);
    EXPECT_TRUE(b.item.equals(a.item));
    auto copy = a.item.clone();
    EXPECT_TRUE(copy->equals(a.item));
    EXPECT_EQ(copy->label, a.item.label);
    EXPECT_EQ(copy->toString(), a.item.toString());
}

// The curve and the parameters sit behind one pointer made on first use: every way an item's lists
// are copied (copyValue, clone, the group toggle's assignment) gives the target lists of its own
// equal to the source's, whatever each side held; an item without lists answers with the shared
// empty list, and emptying both lists frees them.
TEST(EffectItemNumber, ListsAreCopiedWhereverTheyAreAndMadeOnlyWhenHeld) {
    using List = std::vector<double>;
    struct Lists {
        List curve, params;
    };
    const Lists cases[] = {{{}, {}}, {{0.1, 0.2, 0.3, 0.4}, {}}, {{}, {7}}, {{0.5, 0, 0.5, 1}, {2, 3}}};
    const auto give = [](EffectItemNumber& item, const Lists& lists) {
        item.setCurve(lists.curve);
        item.setParams(lists.params);
    };
    const auto holds = [](const EffectItemNumber& item, const Lists& lists) {
        return item.curve() == lists.curve && item.params() == lists.params;
    };
    for (const Lists& from : cases) {
        for (const Lists& before : cases) {
            SCOPED_TRACE(::testing::Message() << "from " << from.curve.size() << "/" << from.params.size()
                                              << ", target " << before.curve.size() << "/"
                                              << before.params.size());
            NumberTrack source, target;
            give(source.item, from);
            give(target.item, before);
            ASSERT_TRUE(holds(source.item, from));
            ASSERT_TRUE(holds(target.item, before));
            // An item that was never given a list has none of its own.
            if (from.curve.empty() && from.params.empty()) {
                EXPECT_EQ(&source.item.curve(), &Effect::noNumberList);
                EXPECT_EQ(&source.item.params(), &Effect::noNumberList);
            }

            target.item.copyValue(source.item);
            EXPECT_TRUE(holds(target.item, from));
            EXPECT_TRUE(target.item.equals(source.item));
            auto clone = source.item.clone();
            auto& cloned = static_cast<EffectItemNumber&>(*clone);
            EXPECT_TRUE(holds(cloned, from));
            NumberTrack assigned;
            give(assigned.item, before);
            assigned.item.lists = source.item.lists;
            EXPECT_TRUE(holds(assigned.item, from));
            NumberTrack moved;
            moved.item.lists = std::move(cloned.lists);
            EXPECT_TRUE(holds(moved.item, from));

            // The copies are their own: the source changed afterwards leaves them as they were.
            source.item.setCurve({9, 9, 9, 9});
            source.item.setParams({9});
            EXPECT_TRUE(holds(target.item, from));
            EXPECT_TRUE(holds(assigned.item, from));
            EXPECT_TRUE(holds(moved.item, from));
            EXPECT_FALSE(target.item.equals(source.item));
            // Copies of empty lists hold none.
            if (from.curve.empty() && from.params.empty()) {
                for (const EffectItemNumber* copy : {&target.item, &assigned.item, &moved.item})
                    EXPECT_EQ(&copy->curve(), &Effect::noNumberList);
            }
        }
    }

    NumberTrack t;
    // Empty lists given to an item without lists make none.
    t.item.setCurve({});
    t.item.setParams({});
    t.item.setLists({}, {});
    EXPECT_EQ(&t.item.curve(), &Effect::noNumberList);
    EXPECT_EQ(&t.item.params(), &Effect::noNumberList);
    // The item's own lists given back to it stay as they are.
    t.item.setLists({0.25, 0.1, 0.25, 0.9}, {4});
    t.item.setLists(t.item.curve(), t.item.params());
    EXPECT_EQ(t.item.curve(), (List{0.25, 0.1, 0.25, 0.9}));
    EXPECT_EQ(t.item.params(), List{4});
    t.item.setCurve(t.item.curve());
    EXPECT_EQ(t.item.curve(), (List{0.25, 0.1, 0.25, 0.9}));
    // A plain value read over them, and a movement without defaults, free them.
    t.item.fromString("12");
    EXPECT_EQ(&t.item.curve(), &Effect::noNumberList);
    t.item.setLists({1, 2, 3, 4}, {});
    t.item.changeMovement(Effect::findBuiltInMovement(Effect::LinearMove::Name), 2);
    EXPECT_EQ(&t.item.curve(), &Effect::noNumberList);
    EXPECT_EQ(&t.item.params(), &Effect::noNumberList);
    // A movement with default parameters gives them; the text form carries them.
    t.item.changeMovement(Effect::findBuiltInMovement(Effect::RandomMove::Name), 2);
    EXPECT_FALSE(t.item.params().empty());
    EXPECT_EQ(t.item.params(), Effect::findBuiltInMovement(Effect::RandomMove::Name)->defaultParams);
}

// The offered movements are kept with the lists but belong to the item as declared: a value copied
// over it, a plain value read and the lists emptied keep them; a clone takes them; a value copied from
// an item that offers them gives none to the target.
TEST(EffectItemNumber, OfferedMovementsStayWithTheItemThroughItsValues) {
    const Effect::NumberItemLists::OfferedMovements offer = [](std::vector<Effect::MovementDefine*>& list) {
        list.push_back(nullptr);
    };
    NumberTrack offering, plain, curved;
    EXPECT_EQ(plain.item.offeredMovements(), nullptr);
    offering.item.setOfferedMovements(offer);
    curved.item.setLists({0.1, 0.2, 0.3, 0.4}, {5});

    offering.item.fromString("3");
    offering.item.setLists({}, {});
    offering.item.changeMovement(Effect::findBuiltInMovement(Effect::LinearMove::Name), 2);
    EXPECT_EQ(offering.item.offeredMovements(), offer);
    EXPECT_TRUE(offering.item.curve().empty());

    offering.item.copyValue(curved.item);
    EXPECT_EQ(offering.item.offeredMovements(), offer);
    EXPECT_EQ(offering.item.curve(), curved.item.curve());
    EXPECT_EQ(offering.item.params(), curved.item.params());
    EXPECT_TRUE(offering.item.equals(curved.item));
    offering.item.copyValue(plain.item);
    EXPECT_EQ(offering.item.offeredMovements(), offer);
    EXPECT_TRUE(offering.item.curve().empty() && offering.item.params().empty());

    const auto clone = offering.item.clone();
    EXPECT_EQ(static_cast<const EffectItemNumber&>(*clone).offeredMovements(), offer);

    plain.item.copyValue(offering.item);
    EXPECT_EQ(plain.item.offeredMovements(), nullptr);
    EXPECT_EQ(&plain.item.curve(), &Effect::noNumberList) << "nothing to hold: no lists made";
    offering.item.setCurve({1, 2, 3, 4});
    plain.item.lists = offering.item.lists;
    EXPECT_EQ(plain.item.offeredMovements(), nullptr);
    EXPECT_EQ(plain.item.curve(), (std::vector<double>{1, 2, 3, 4}));

    offering.item.setOfferedMovements(nullptr);
    EXPECT_EQ(offering.item.offeredMovements(), nullptr);
    EXPECT_EQ(offering.item.curve(), (std::vector<double>{1, 2, 3, 4}));
}

TEST(EffectItemNumber, SectionPositionsOfShortObjectsAndBoundaries) {
    std::vector<int32_t> offsets{5};
    Render::SectionPosition r;
    Render::getSectionPosition(r, {10, 10, {}}, 10, 10);
    EXPECT_EQ(r.length, 1);
    EXPECT_EQ(r.progress, 0);
    Render::getSectionPosition(r, {10, 30, offsets}, 15, 15);
    EXPECT_EQ(r.index, 1);
    EXPECT_EQ(r.count, 2);
    EXPECT_EQ(r.time, 0);
    EXPECT_EQ(r.length, 15);
    EXPECT_DOUBLE_EQ(r.progress, 0.25);
    Render::getSectionPosition(r, {10, 30, offsets}, 14, 14.5);
    EXPECT_EQ(r.index, 0);
    EXPECT_DOUBLE_EQ(r.time, 4.5);

    NumberTrack t;
    t.setObject(10, 30, {5});
    t.setMovement(Effect::LinearMove::Name, {0, 50, 100});
    EXPECT_DOUBLE_EQ(t.item.getSectionPosition(t.context, 20), 1 + 5.0 / 15);
    EXPECT_DOUBLE_EQ(t.item.getValueAtTime(t.context, 12.5), 25);
    EXPECT_DOUBLE_EQ(t.item.getValueAtFrame(t.context, 30), 100);
}

TEST(EffectItemNumber, EmptyValuesThrowOnRead) {
    NumberTrack t;
    t.item.values.clear();
    EXPECT_THROW(t.item.clampValueIndex(0), std::exception);
}

} // namespace
