/*
 * Checks how EffectManager builds and edits an object's chain of effects, and how ObjectSection
 * keeps item values in line with section points, splits and joins. Most cases build objects with
 * the fixture's make helper, which adds effects by name one after another, so each name is checked
 * against the chain the earlier names left. The last cases go through Scene instead: objects
 * created by name or empty, layer lookups by media at a frame, and control ranges, which are read
 * only after updateLayers has run.
 */
#include "edit/effect_manager.h"
#include "edit/object.h"
#include "edit/object_section.h"
#include "edit/scene.h"
#include "tests/edit/chain_support.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace EditTest;
using Edit::EffectManager;
using Edit::Object;

// The number item of effect e of object.
EffectItemNumber& value(Object& object, size_t e = 0) {
    // The static_cast is unchecked, so callers pass only objects whose effect e has a number item
    // first, as the image input used throughout does.
    return static_cast<EffectItemNumber&>(*object.effects[e]->items[0]);
}

class EffectChain : public ChainFixture {
protected:
    // Start and end default to frames 0 and 100. An input named first also brings its default
    // output, so make({input, filter}) gives three effects with the filter at index 2.
    std::shared_ptr<Object> make(std::initializer_list<const wchar_t*> names, int start = 0, int end = 100) {
        auto object = std::make_shared<Object>(registry.get(), 0, start, end);
        for (const wchar_t* name : names)
            EffectManager::setEffectByName(*object, name);
        return object;
    }
    // Each name is followed by '|', so the whole chain in order compares as one string; an empty
    // chain gives an empty string.
    static std::wstring names(const Object& object) {
        std::wstring text;
        for (const auto& effect : object.effects)
            text += std::wstring(effect->name) + L"|";
        return text;
    }
    // Returns what() of a std::exception thrown by call, or an empty string when call returns;
    // other thrown types pass through.
    static std::string thrown(const std::function<void()>& call) {
        try {
            call();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }
};

// Each input yields exactly two effects with its matching builtin output at index 1, and
// getObjectType equals that output's media.
TEST_F(EffectChain, AnInputBringsItsDefaultOutput) {
    const struct {
        const wchar_t* input;
        const wchar_t* output;
    } cases[] = {{ImageInputName, BuiltinName::VideoOutput},
                 {SoundInputName, BuiltinName::AudioOutput},
                 {MovieInputName, BuiltinName::MovieOutput}};
    for (const auto& c : cases) {
        auto object = make({c.input});
        ASSERT_EQ(object->effects.size(), 2u);
        EXPECT_EQ(object->effects[1]->name, c.output);
        EXPECT_EQ(EffectManager::getObjectType(*object), object->effects[1]->media);
    }
}

// A video filter after a sound input throws 'different effect type.' and leaves both effects in
// place, while a filter for both media fits either input. A camera effect on an image chain and a
// video filter on a time control are refused; filters alone report type 7.
TEST_F(EffectChain, FiltersMustFitTheTopEffect) {
    auto sound = make({SoundInputName});
    EXPECT_NE(thrown([&] { EffectManager::setEffectByName(*sound, VideoFilterName); }).find("different effect type."),
              std::string::npos);
    EXPECT_EQ(sound->effects.size(), 2u);
    EffectManager::setEffectByName(*sound, BothFilterName);
    auto image = make({ImageInputName, BothFilterName});
    EXPECT_EQ(image->effects.size(), 3u);
    EXPECT_FALSE(thrown([&] { EffectManager::setEffectByName(*image, CameraEffectName); }).empty());
    auto time = make({BuiltinName::TimeControl});
    EXPECT_FALSE(thrown([&] { EffectManager::setEffectByName(*time, VideoFilterName); }).empty());
    auto filterOnly = make({VideoFilterName, BothFilterName});
    EXPECT_EQ(EffectManager::getObjectType(*filterOnly), 7);
}

// Setting the group control on a time-control object replaces the time control rather than adding
// to it, and layerRange stays set; setting the time control back throws 'can not change control
// effect.'.
TEST_F(EffectChain, ControlEffects) {
    auto time = make({BuiltinName::TimeControl});
    EXPECT_TRUE(time->layerRange);
    EffectManager::setEffectByName(*time, BuiltinName::GroupControl);
    EXPECT_EQ(names(*time), std::wstring(BuiltinName::GroupControl) + L"|");
    EXPECT_TRUE(time->layerRange);
    EXPECT_NE(thrown([&] { EffectManager::setEffectByName(*time, BuiltinName::TimeControl); }).find("can not change control effect."),
              std::string::npos);
    EXPECT_EQ(EffectManager::getObjectType(*time), 10);
    auto filterObject = make({BuiltinName::FilterObject});
    EXPECT_EQ(EffectManager::getObjectType(*filterObject), 6);
    // An object with no effects makes getObjectType throw 'not exist effect.'.
    Object empty(registry.get(), 0, 0, 1);
    EXPECT_NE(thrown([&] { EffectManager::getObjectType(empty); }).find("not exist effect."), std::string::npos);
}

TEST_F(EffectChain, ReplacingTheInputAndFixingTheOutput) {
    // The same input keeps its values; another replaces only the top.
    auto object = make({ImageInputName, VideoFilterName});
    // A value of 12 at point 0 shows below whether the input's values survive the replacement.
    value(*object).setValue(12, 0);
    auto output = object->effects[1];
    EffectManager::setInputEffect(*object, registry->findEffect(ImageInputName));
    EXPECT_DOUBLE_EQ(value(*object).getUnitValue(0), 12);
    // A different input replaces effect 0 only; effect 1 is still the very output instance saved
    // above.
    EffectManager::setInputEffect(*object, registry->findEffect(MovieInputName));
    EXPECT_EQ(object->effects[0]->name, MovieInputName);
    EXPECT_EQ(object->effects[1], output);
    auto movie = make({MovieInputName, VideoFilterName, SoundFilterName});
    // After fixOutputEffect the chain is movie input, video output, video filter: the movie output
    // and the sound filter are gone.
    EffectManager::setEffectByName(*movie, BuiltinName::VideoOutput); // a video-only output
    EffectManager::fixOutputEffect(*movie);
    EXPECT_EQ(names(*movie), std::wstring(MovieInputName) + L"|" + BuiltinName::VideoOutput + L"|" + VideoFilterName + L"|");

    auto both = make({MovieInputName, VideoFilterName, SoundFilterName});
    EffectManager::fixOutputEffect(*both);
    EXPECT_EQ(both->effects.size(), 4u);

    // Image to audio: the video output and the video filters go, the audio output comes.
    auto image = make({ImageInputName, BothFilterName});
    // Writing the sound input straight into the vector skips setInputEffect, leaving the image
    // chain's output and filters to fixOutputEffect.
    image->effects.front() = registry->findEffect(SoundInputName).createEffect();
    EffectManager::fixOutputEffect(*image);
    // The filter that fits stays behind the new output.
    EXPECT_EQ(names(*image), std::wstring(SoundInputName) + L"|" + BuiltinName::AudioOutput + L"|" + BothFilterName + L"|");
}

TEST_F(EffectChain, RemoveAndMove) {
    auto object = make({ImageInputName, VideoFilterName, BothFilterName});
    auto input = object->effects[0];
    auto first = object->effects[2];
    auto second = object->effects[3];
    // The input cannot be taken away: the chain still holds its four effects afterwards.
    EffectManager::removeEffect(*object, *input);
    EXPECT_EQ(object->effects.size(), 4u);
    // first already sits right after the output, so moving it up leaves it at index 2; second is
    // last, so moving it down leaves it at index 3.
    EffectManager::moveEffectUp(*object, *first);
    EXPECT_EQ(object->effects[2], first);
    EffectManager::moveEffectDown(*object, *second);
    EXPECT_EQ(object->effects[3], second);
    EffectManager::moveEffectUp(*object, *second);
    EXPECT_EQ(object->effects[2], second);
    EffectManager::setEffectByName(*object, VideoFilterName, nullptr);
    auto added = object->effects.back();
    VideoFilter stranger;
    // stranger belongs to no chain, yet the move still happens: added lands at index 2, right
    // after the output.
    EffectManager::moveEffectBefore(*object, *added, &stranger);
    EXPECT_EQ(object->effects[2], added);

    auto filters = make({VideoFilterName, BothFilterName});
    auto top = filters->effects[0];
    // Without an input, removing the top filter leaves one effect, and that last one cannot be
    // removed.
    EffectManager::removeEffect(*filters, *top);
    ASSERT_EQ(filters->effects.size(), 1u);
    EffectManager::removeEffect(*filters, *filters->effects[0]);
    EXPECT_EQ(filters->effects.size(), 1u);
}

TEST_F(EffectChain, CopiesAreSeparateInstancesWithEqualValues) {
    auto object = make({ImageInputName, VideoFilterName});
    // disabled, locked and a changed size are set on the filter so the copy can be checked for
    // each.
    object->effects[2]->disabled = 1;
    object->effects[2]->locked = 1;
    static_cast<VideoFilter&>(*object->effects[2]).size.value = 42;
    Object copy(registry.get(), 0, 0, 100);
    // The copy gets new instances in the same order, with the same names and the values set above.
    EffectManager::copyEffectsTo(*object, copy);
    ASSERT_EQ(copy.effects.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NE(copy.effects[i], object->effects[i]);
        EXPECT_EQ(copy.effects[i]->name, object->effects[i]->name);
    }
    EXPECT_EQ(static_cast<VideoFilter&>(*copy.effects[2]).size.value, 42);
    EXPECT_EQ(copy.effects[2]->disabled, 1);
    EXPECT_EQ(copy.effects[2]->locked, 1);
}

TEST_F(EffectChain, SectionsKeepValuesInStep) {
    auto object = make({ImageInputName}, 0, 10);
    // With no section points each number item holds two values, one at the start and one at the
    // end.
    ASSERT_EQ(value(*object).values.size(), 2u);
    value(*object).setValue(0, 0);
    value(*object).setValue(100, 1);
    // A point at frame 5 records boundary 5 and adds a value to the item, three in all.
    Edit::ObjectSection::addSection(*object, 5, nullptr);
    EXPECT_EQ(object->boundaries, (std::vector<int32_t>{5}));
    EXPECT_EQ(value(*object).values.size(), 3u);
    auto snapshot = EffectManager::getItemValuesAt(*object, 5, true);
    // Deleting point 1 drops boundary 5 and the middle value, so the end value 100 moves back to
    // index 1.
    Edit::ObjectSection::deleteSection(*object, 1);
    EXPECT_TRUE(object->boundaries.empty());
    EXPECT_EQ(value(*object).values.size(), 2u);
    EXPECT_DOUBLE_EQ(value(*object).getUnitValue(1), 100);
    (void)snapshot;
}

TEST_F(EffectChain, SplitGivesTwoHalvesWithTheValuesAtTheCut) {
    auto object = make({ImageInputName}, 0, 10);
    for (int frame : {3, 5, 8})
        Edit::ObjectSection::addSection(*object, frame, nullptr);
    ASSERT_EQ(object->boundaries, (std::vector<int32_t>{3, 5, 8}));
    // Linear values 0, 30, 50, 80, 100 at the points 0, 3, 5, 8, 10: the value is 10 x frame.
    const int points[] = {0, 3, 5, 8, 10};
    for (int k = 0; k < 5; ++k)
        value(*object).setValue(points[k] * 10, k);
    // Both halves start with an empty range and layer -1, and splitAt fills them.
    Object left(registry.get(), -1, 0, 0), right(registry.get(), -1, 0, 0);
    // Cutting 0..10 at 6: the left half ends at 5 keeping boundary 3; the right starts at 6 and
    // boundary 8 becomes 2, counted from the new start. Its start value lies between 50 at frame 5
    // and 80 at frame 8: 50 + 30 x 1/3 = 60.
    ASSERT_TRUE(Edit::ObjectSection::splitAt(*object, 6, left, right));
    EXPECT_EQ(left.start, 0);
    EXPECT_EQ(left.end, 5);
    EXPECT_EQ(left.boundaries, (std::vector<int32_t>{3}));
    EXPECT_EQ(right.start, 6);
    EXPECT_EQ(right.end, 10);
    EXPECT_EQ(right.boundaries, (std::vector<int32_t>{2}));
    EXPECT_DOUBLE_EQ(value(left).getUnitValue(2), 50);  // end point: the value at frame 5
    EXPECT_DOUBLE_EQ(value(right).getUnitValue(0), 60); // start point: the value at frame 6
    EXPECT_EQ(object->end, 10);                          // the source stays
    // A cut at the object's first frame makes no split and returns false.
    EXPECT_FALSE(Edit::ObjectSection::splitAt(*object, 0, left, right));
    Object l2(registry.get(), -1, 0, 0), r2(registry.get(), -1, 0, 0);
    // A cut at the last frame succeeds: the left ends at 9 and the right is the single frame 10.
    ASSERT_TRUE(Edit::ObjectSection::splitAt(*object, 10, l2, r2));
    EXPECT_EQ(l2.end, 9);
    EXPECT_EQ(r2.start, 10);
    EXPECT_EQ(r2.end, 10);
}

TEST_F(EffectChain, JoinExtendsThePreviousObject) {
    auto previous = make({ImageInputName}, 0, 10);
    auto later = make({ImageInputName}, 11, 20);
    value(*previous).setValue(10, 1);
    value(*later).setValue(70, 1);
    // The join takes later's end 20 and adds its start 11 as a boundary; the point at 11 keeps
    // previous's old end value 10 and the new end takes later's 70.
    ASSERT_TRUE(Edit::ObjectSection::joinPrevious(*later, *previous));
    EXPECT_EQ(previous->end, 20);
    EXPECT_EQ(previous->boundaries, (std::vector<int32_t>{11}));
    EXPECT_DOUBLE_EQ(value(*previous).getUnitValue(1), 10);
    EXPECT_DOUBLE_EQ(value(*previous).getUnitValue(2), 70);
    auto gap = make({ImageInputName}, 22, 30);
    // gap starts at 22, not right after previous's end at 20, so the join is refused.
    EXPECT_FALSE(Edit::ObjectSection::joinPrevious(*gap, *previous));
    auto one = make({ImageInputName}, 21, 21);
    auto p2 = make({ImageInputName}, 0, 20);
    // A one-frame object at 21 joins p2, which ends at 20, and the boundary recorded is 20.
    ASSERT_TRUE(Edit::ObjectSection::joinPrevious(*one, *p2));
    EXPECT_EQ(p2->boundaries, (std::vector<int32_t>{20}));
}

TEST_F(EffectChain, CreateObjectByNameAndResetParameters) {
    Edit::Scene scene(0, 0);
    // Creating by name on layer 3 gives a chain of two and grows the scene to four layers.
    auto& object = scene.createObject(ImageInputName, 3, 0, 10, registry.get());
    EXPECT_EQ(object->effects.size(), 2u);
    EXPECT_EQ(scene.getLayerCount(), 4);
    // An unknown name throws System::Exception and adds nothing to layer 3.
    EXPECT_THROW(scene.createObject(L"無い効果", 3, 20, 30, registry.get()), System::Exception);
    EXPECT_EQ(scene.getLayer(3).objects.size(), 1u);
    auto& group = scene.createObject(BuiltinName::GroupControl, 1, 0, 10, registry.get());
    EXPECT_TRUE(group->layerRange);
    EXPECT_TRUE(scene.getLayer(1).rangesPending);

    auto chain = scene.getLayer(3).objects.front();
    auto& item = static_cast<ImageInput&>(*chain->effects[0]);
    item.size.value = 77;
    item.value.setValue(9, 0);
    // Resetting brings the size back to 10 and the number item back to two values with 0 at the
    // start.
    EffectManager::resetEffectParameter(*chain, *chain->effects[0]);
    EXPECT_EQ(item.size.value, 10);
    EXPECT_DOUBLE_EQ(item.value.getUnitValue(0), 0);
    EXPECT_EQ(item.value.values.size(), 2u);
}

TEST_F(EffectChain, FindLayerObjectByMedia) {
    Edit::Scene scene(0, 0);
    auto& movie = scene.createEmptyObject(registry.get(), 0, 0, 10);
    EffectManager::setEffectByName(*movie, MovieInputName);
    auto& camera = scene.createEmptyObject(registry.get(), 1, 0, 10);
    EffectManager::setEffectByName(*camera, CameraEffectName);
    scene.updateLayers();
    // The movie on layer 0 is found for kinds 0 to 3 but not 4 or 5; the camera on layer 1 only
    // for kind 4 of those tried.
    const struct {
        int layer, kind;
        bool found;
    } cases[] = {{0, 0, true}, {0, 1, true}, {0, 2, true}, {0, 3, true}, {0, 4, false}, {0, 5, false},
                 {1, 4, true}, {1, 1, false}, {1, 3, false}};
    for (const auto& c : cases)
        EXPECT_EQ(scene.findLayerObject(c.layer, 5, c.kind) != nullptr, c.found) << c.layer << " " << c.kind;
    // A hidden layer, and afterwards a disabled input effect, each keep the movie from being
    // found.
    scene.getLayer(0).layer->hide = true;
    EXPECT_EQ(scene.findLayerObject(0, 5, 0), nullptr);
    scene.getLayer(0).layer->hide = false;
    movie->effects[0]->disabled = 1;
    EXPECT_EQ(scene.findLayerObject(0, 5, 0), nullptr);
}

TEST_F(EffectChain, ControlRangesComeFromTheLayerRangeItem) {
    Edit::Scene scene(0, 0);
    auto& group = scene.createEmptyObject(registry.get(), 1, 0, 50);
    EffectManager::setEffectByName(*group, BuiltinName::GroupControl);
    // layerRange is written directly; updateLayers turns 2 into a layerCount of 2 and later 0 into
    // AllLayers.
    static_cast<GroupControl&>(*group->effects[0]).layerRange.value = 2;
    scene.updateLayers();
    ASSERT_EQ(scene.getLayer(1).controlRanges.size(), 1u);
    EXPECT_EQ(scene.getLayer(1).controlRanges[0].layerCount, 2);
    static_cast<GroupControl&>(*group->effects[0]).layerRange.value = 0;
    // The flag is raised again so the next updateLayers computes layer 1's ranges afresh from the
    // changed value.
    scene.getLayer(1).rangesPending = true;
    scene.updateLayers();
    EXPECT_EQ(scene.getLayer(1).controlRanges[0].layerCount, Edit::LayerObjectList::AllLayers);
}

TEST_F(EffectChain, ControlRangesReachTheLayersBelow) {
    struct Case {
        int count;
        bool exact;
    };
    for (Case c : {Case{2, true}, Case{0, false}}) {
        Edit::Scene scene(0, 0);
        auto& control = scene.createEmptyObject(registry.get(), 1, 0, 50);
        EffectManager::setEffectByName(*control, BuiltinName::GroupControl);
        static_cast<GroupControl&>(*control->effects[0]).layerRange.value = c.count;
        auto& own = scene.createEmptyObject(registry.get(), 3, 0, 50);
        EffectManager::setEffectByName(*own, BuiltinName::GroupControl);
        scene.updateLayers();
        std::vector<std::tuple<int, int, bool>> calls;
        // Frames 0..100 on layer 3 give exactly one call covering 0..50, exact only when the layer
        // 1 control reaches 2 layers; frames 60..100 lie past both controls and give none.
        scene.forEachControlRange(3, 0, 100, [&](int s, int e, bool exact) { calls.emplace_back(s, e, exact); });
        ASSERT_EQ(calls.size(), 1u) << c.count;
        EXPECT_EQ(calls[0], std::make_tuple(0, 50, c.exact));
        calls.clear();
        scene.forEachControlRange(3, 60, 100, [&](int s, int e, bool exact) { calls.emplace_back(s, e, exact); });
        EXPECT_TRUE(calls.empty());
    }
}

} // namespace
