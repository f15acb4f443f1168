// obj.getpoint in movement scripts and obj.setanchor in effect scripts, with the preview's anchor
// list operations replaced by recorders.

#include "edit/layer.h"
#include "effect/anchor_effect.h"
#include "effect/anchor_list.h"
#include "effect/effect_item_number.h"
#include "effect/section_position.h"
#include "script/script_movement.h"
#include "tests/script/script_fixture.h"

#include <cmath>

namespace {

using namespace ScriptTest;

class ScriptPoints : public ScriptFixture {
protected:
    // Runs code as a movement script computing item; returns what mes left and the value.
    std::pair<std::wstring, double> movement(const std::string& code, const Effect::EffectItemNumber& item,
                                             const Render::SectionPosition& position = {}) {
        // The script is set up with the same code that executeMovement later runs, and its
        // parameters are built for the engine under test (GetParam).
        Effect::ScriptMovement script(L"動き");
        script.setScript({L"動き", code}, folder);
        script.makeScriptParams(nullptr, GetParam());
        // The instance is bound to the item being computed, the section position and the fixture's
        // context, which together decide what getpoint reads.
        auto run = engine().createMovementInstance(script, item, position, context);
        double value = run->executeMovement(code);
        return {run->message, value};
    }
    double value(const std::string& code, const Effect::EffectItemNumber& item,
                 const Render::SectionPosition& position = {}) {
        return movement(code, item, position).second;
    }
    // The error text of a failing call (the chunk prefix cut).
    std::wstring failure(const std::string& call, const Effect::EffectItemNumber& item) {
        std::wstring text =
            movement("local ok, e = pcall(function() return " + call + " end) mes(tostring(e)) return 0", item).first;
        size_t colon = text.rfind(L": ");
        return colon == std::wstring::npos ? text : text.substr(colon + 2);
    }

    std::vector<Effect::EffectItem*> items;
    // The three items register themselves in items; x is the item being computed in most cases,
    // and y and z join it only in the linked-group test.
    Effect::EffectItemNumber x{items, L"X", 0, -1000, 1000, 1};
    Effect::EffectItemNumber y{items, L"Y", 0, -1000, 1000, 1};
    Effect::EffectItemNumber z{items, L"Z", 0, -1000, 1000, 1};
};

TEST_P(ScriptPoints, GetPointReadsTheItemBeingComputed) {
    // Three points with values 10, 20 and 30; indexes below 0 and above 2 clamp, so 5 and 2^40
    // read 30 and -1 reads 10, and the string '2' is taken as the number 2.
    x.values = {10, 20, 30};
    // The object runs from frame 5 to 104 without mid-points; the context stands at frame 10.
    const struct {
        const char* code;
        double expected;
    } cases[] = {
        {"return obj.getpoint(1)", 20},
        {"return obj.getpoint(5)", 30},
        {"return obj.getpoint(-1)", 10},
        {"return obj.getpoint('2')", 30},
        {"return obj.getpoint(2^40)", 30},
        {"return obj.getpoint('num')", 3},
        {"return obj.getpoint('time')", 5.0 / 30},
        {"return obj.getpoint('time', -3)", 0},
        // No mid-point 1: the frame after the end.
        {"return obj.getpoint('time', 1)", 100.0 / 30},
        {"return obj.getpoint('time', 2)", 99.0 / 30},
        {"return obj.getpoint('framerate')", 30},
        {"local p, n = obj.getpoint('link') return p * 10 + n", 1},
        {"return obj.getpoint('accelerate') and 1 or 0", 0},
        // Outside a linked group every member is the item itself.
        {"local a, b = obj.getpoint(2, 1, 2) return a * 1000 + b", 30030},
        {"return select('#', obj.getpoint(0, 1, 0))", 0},
        {"return select('#', obj.getpoint(0, 1, -5))", 0},
        {"return obj.getpoint('timecontrol', 'value', 1e6)", 1},
        {"return obj.getpoint('timecontrol', 'value', -4)", 0},
        {"return obj.getpoint('timecontrol', 'time', 99 / 30 / 2)", 99.0 / 30 / 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // The tolerance allows for times that are frame counts divided by the 30 fps rate.
        EXPECT_NEAR(value(c.code, x), c.expected, 1e-9);
    }
    Render::SectionPosition position;
    // Without a time argument, 'timecontrol', 'value' reads the section's progress, here 0.25.
    position.progress = 0.25;
    EXPECT_DOUBLE_EQ(value("return obj.getpoint('timecontrol', 'value')", x, position), 0.25);
    // With only the accelerate flag set, 'accelerate' adds 1 and 'decelerate' adds nothing, giving
    // 1.
    x.flags = Effect::EffectItemNumber::FlagAccelerate;
    EXPECT_EQ(value("return (obj.getpoint('accelerate') and 1 or 0) + (obj.getpoint('decelerate') and 2 or 0)", x),
              1);

    const struct {
        const char* call;
        const wchar_t* error;
    } errors[] = {
        {"obj.getpoint('nope')", L"invalid get point target"},
        {"obj.getpoint()", L"invalid get point target"},
        {"obj.getpoint({})", L"invalid get point target"},
        {"obj.getpoint('timecontrol', 'bad', 1)", L"invalid get point timecontrol option"},
        {"obj.getpoint(0, 0, 100000)", L"getpoint count 100000 exceeds the limit of 4096"},
    };
    for (const auto& e : errors) {
        SCOPED_TRACE(e.call);
        // The missing target, a table target, an unknown timecontrol option and a count above 4096
        // each raise an error rather than returning nil.
        EXPECT_EQ(failure(e.call, x), e.error);
    }
    // With no values, even index 0 fails; rfind(..., 0) == 0 checks only that the error begins
    // with this text.
    x.values.clear();
    EXPECT_EQ(failure("obj.getpoint(0)", x).rfind(L"item value index out of range.", 0), 0u);
}

TEST_P(ScriptPoints, GetPointWalksTheLinkedGroupBothWays) {
    x.values = {1, 100};
    y.values = {2};
    z.values = {3};
    Effect::EffectItemNumber* members[] = {&x, &y, &z};
    // The group links x, y and z in this order, and each member must point back to it for the walk
    // to find its neighbours.
    Effect::EffectItemNumberGroup group(items, L"XYZ", {&x, &y, &z}, true);
    for (auto* member : members)
        member->group = &group;
    const char* code = "local a, b = obj.getpoint(0, 1, 2) local c = obj.getpoint(0, -1, 1) return a * 100 + b * 10 + c";
    // From x, getpoint(0, 1, 2) reads the next two members, y and z (2 and 3), and the step -1
    // wraps to z (3): 200 + 30 + 3 = 233.
    EXPECT_EQ(value(code, x), 2 * 100 + 3 * 10 + 3);
    // From z, the forward walk wraps to x and y (1 and 2), and one step back gives y (2): 100 + 20
    // + 2 = 122.
    EXPECT_EQ(value(code, z), 1 * 100 + 2 * 10 + 2);
    // For y, 'link' yields 1 and 3, so 1 * 10 + 3 = 13.
    EXPECT_EQ(value("local p, n = obj.getpoint('link') return p * 10 + n", y), 13);
    EXPECT_EQ(value("return obj.getpoint(1, 3)", x), 100); // a whole turn comes back to the item
    // A member with other flags does not stand in.
    y.flags = Effect::EffectItemNumber::FlagDecelerate;
    // With y now flagged differently from x, one step forward from x reads x's own point 0, which
    // is 1.
    EXPECT_EQ(value("return obj.getpoint(0, 1)", x), 1);
}

TEST_P(ScriptPoints, GetPointNeedsAMovementScript) {
    // A plain filter effect, not a movement, so getpoint raises and the message must contain this
    // text.
    auto effect = makeEffect("local ok, e = pcall(obj.getpoint, 0) mes(tostring(e))");
    EXPECT_NE(runMessage(*effect).find(L"not movement script."), std::wstring::npos);
}

class ScriptAnchors : public ScriptFixture {
protected:
    // A control point as read back: its section, its position and its flags with the projected bit
    // removed.
    struct Point {
        int index;
        Effect::Float3 point;
        uint32_t flags;
    };
    // A coloured segment with homogeneous endpoints (z 0, w 1) and its colour packed as
    // 0xAARRGGBB.
    struct Line {
        std::array<float, 4> a, b;
        uint32_t colour;
    };

    void SetUp() override {
        // Anchors are only made for the focus object on an unlocked layer, so the object's layer 2
        // must exist and the object must be focused; tests below change both.
        scene.ensureLayer(2);
        scene.focusObject = object;
        context.anchors = &list;
        // The target size feeds the output view whose world matrix projected() uses.
        context.outputView.targetWidth = 640;
        context.outputView.targetHeight = 480;
    }
    void TearDown() override {
        scene.focusObject.reset();
    }
    // A filter of the object running code; returns what mes left.
    std::wstring run(const std::string& code) {
        // All three collections are emptied first, so after a run they hold only that run's
        // anchors.
        points.clear();
        lines.clear();
        list.clear();
        auto effect = makeEffect(code);
        object->effects.push_back(effect);
        std::wstring message = runMessage(*effect);
        object->effects.pop_back();
        read();
        return message;
    }
    // The control points (kind 6) and coloured lines (kind 10) the run left in the list.
    void read() {
        for (const auto& item : list.items) {
            if (item->kind == Anchor::KindControlPoint) {
                // Each control point must carry the projected flag, which is stripped so that
                // tests compare only the rest of the flags.
                EXPECT_NE(item->flags & Anchor::FlagProjected, 0u);
                points.push_back({item->section, item->position, item->flags & ~Anchor::FlagProjected});
            } else if (item->kind == Anchor::KindPolylineColor) {
                EXPECT_EQ(item->points.size(), 2u);
                // Channels in 0..1 are rounded to bytes and packed alpha, red, green, blue; white
                // (1, 1, 1, 1) packs to 0xFFFFFFFF.
                auto byte = [](float v) { return uint32_t(std::lround(v * 255)); };
                lines.push_back({{item->points[0].x, item->points[0].y, 0, 1},
                                 {item->points[1].x, item->points[1].y, 0, 1},
                                 byte(item->color[3]) << 24 | byte(item->color[0]) << 16 |
                                     byte(item->color[1]) << 8 | byte(item->color[2])});
            }
        }
    }
    // Where the plain projection puts an object-space point (the object at the origin), divided by w.
    std::array<float, 4> projected(float px, float py, float pz) {
        // The point goes through the view's world matrix and is divided by w, in the same form as
        // the recorded line endpoints.
        const auto p = Effect::OutputView::getWorldMatrix(context.getOutputView()).transform({px, py, pz});
        return {p[0] / p[3], p[1] / p[3], 0, 1};
    }

    Anchor::AnchorList list;
    std::vector<Point> points;
    std::vector<Line> lines;
};

TEST_P(ScriptAnchors, ATableIsPaddedAndAddsNoControlPoints) {
    // Six values make three x,y points; a count of 4 pads a fourth point at 0,0, and 'line' joins
    // the four with three segments. A table target adds no control points.
    EXPECT_EQ(run("local t = {1, 2, 3, 4, 5, 6} mes(obj.setanchor(t, 4, 'line'))"), L"4");
    EXPECT_TRUE(points.empty());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2].b, projected(0, 0, 0)); // the padded last point
    EXPECT_EQ(lines[0].a, projected(1, 2, 0));
    EXPECT_EQ(lines[0].colour, 0xFFFFFFFFu);
}

TEST_P(ScriptAnchors, ANamedValueGetsControlPointsAndItsGlobalIsWrittenBack) {
    std::string header = "--value@pos:Points,{10,20,30,40};\n";
    // The header value is a local of the script; a global table of the name receives the values.
    EXPECT_EQ(run(header + "_G.pos = {} local n = obj.setanchor('pos', 4, 'inout', 'line') "
                           "mes(n .. ':' .. #pos .. ':' .. table.concat(_G.pos, ','))"),
              L"4:4:10,20,30,40,0,0,0,0");
    ASSERT_EQ(points.size(), 4u);
    const uint32_t groups[] = {1, 1, 2, 2};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(points[size_t(i)].flags, 0x800000u | groups[i]) << i;
    EXPECT_EQ(points[1].point.x, 30);
    EXPECT_EQ(points[1].point.y, 40);
    EXPECT_EQ(points[2].point.x, 0);
    ASSERT_EQ(list.size(), 6u); // four points, then two lines
    EXPECT_EQ(list.items[0]->scriptTarget, "pos");
    // The first list item holds the target name and the count of values to write back (4 points by
    // 2).
    EXPECT_EQ(list.items[0]->scriptValueCount, 8);
    EXPECT_EQ(list.items[1]->points.size(), 1u);
    // Each group is joined on its own: 0-1 and 2-3, never 1-2.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].a, projected(10, 20, 0));
    EXPECT_EQ(lines[0].b, projected(30, 40, 0));
    EXPECT_EQ(lines[1].a, projected(0, 0, 0));
    // Three values a point.
    EXPECT_EQ(run(header + "mes(obj.setanchor('pos', 1, 'xyz'))"), L"1");
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].flags, 0x1000000u);
    EXPECT_EQ(points[0].point.z, 30);
}

TEST_P(ScriptAnchors, ShapesJoinThePointsAsAsked) {
    // Three points on a horizontal line: (10, 0), (20, 0) and (30, 0).
    const char* points3 = "{10, 0, 20, 0, 30, 0}";
    struct Case {
        const char* shape;
        size_t lines;
        bool lastToOrigin;
    } cases[] = {{"line", 2, false}, {"loop", 3, false}, {"star", 3, true}, {"arm", 3, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        run(std::string("obj.setanchor(") + points3 + ", 3, '" + c.shape + "', 'color', 0x102030)");
        ASSERT_EQ(lines.size(), c.lines);
        // The colour 0x102030 is drawn with full alpha added.
        EXPECT_EQ(lines.back().colour, 0xFF102030u);
        auto origin = projected(0, 0, 0);
        // 'loop' closes the path with a third segment, while 'star' and 'arm' make their last
        // segment touch the origin.
        EXPECT_EQ(lines.back().a == origin || lines.back().b == origin, c.lastToOrigin);
    }
}

TEST_P(ScriptAnchors, TrackCountsAndRendersWithoutAnchorsLeaveValuesAlone) {
    std::string header = "--track0:X,-1000,1000,5\n--track1:Y,-1000,1000,7\n--value@pos:Points,{1,2};\n";
    // 'track' with count 0 makes one point from the track values 5 and 7.
    EXPECT_EQ(run(header + "mes(obj.setanchor('track', 0))"), L"1");
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].point.x, 5);
    EXPECT_EQ(points[0].point.y, 7);
    // No anchor list (file output, playback): count back, the global untouched.
    context.anchors = nullptr;
    // The call returns the requested count 3 while #pos stays 2, so the value was neither padded
    // nor written back.
    EXPECT_EQ(run(header + "mes(obj.setanchor('pos', 3) .. ':' .. #pos)"), L"3:2");
    context.anchors = &list;
    // Not the focus object, or on a locked layer: no anchors, count back.
    scene.focusObject.reset();
    EXPECT_EQ(run(header + "mes(obj.setanchor('pos', 3) .. ':' .. #pos)"), L"3:2");
    scene.focusObject = object;
    scene.getLayer(2).layer->lock = true;
    EXPECT_EQ(run(header + "mes(obj.setanchor('pos', 3) .. ':' .. #pos)"), L"3:2");
    scene.getLayer(2).layer->lock = false;
    // This reflects only the last, locked-layer run, which left no control points.
    EXPECT_TRUE(points.empty());
}

TEST_P(ScriptAnchors, CountsAreBounded) {
    // Negative counts, counts above 4096, and 2^40 all raise the same range error.
    for (const char* count : {"-1", "4097", "2^40"}) {
        SCOPED_TRACE(count);
        EXPECT_EQ(run(std::string("local ok, e = pcall(obj.setanchor, {1, 2}, ") + count + ") mes(e)"),
                  L"anchor count out of range (0 to 4096)");
    }
    // The upper bound 4096 is accepted, and an empty table adds no control points.
    EXPECT_EQ(run("mes(obj.setanchor({}, 4096, 'xyz'))"), L"4096");
    EXPECT_EQ(points.size(), 0u);
}

// Both suites run once for each entry in Engines, with the test names taken from engineName.
INSTANTIATE_TEST_SUITE_P(Engines, ScriptPoints, ::testing::ValuesIn(Engines), engineName);
INSTANTIATE_TEST_SUITE_P(Engines, ScriptAnchors, ::testing::ValuesIn(Engines), engineName);

} // namespace
