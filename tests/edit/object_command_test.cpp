/*
 * Tests the object edit commands: grouping from the selection and focus, renaming through the text
 * dialog hook, setting effects across matching selected objects, enable and lock flags, linked
 * movement settings and separating a movie's sound tracks into objects of their own. Each test
 * places objects through the fixture, runs a command with edit(), checks the scene and then calls
 * undo() to see the change reversed. Dialogs and the Ctrl key are replaced by hooks, so the
 * commands run without a user. The registered TrackMovie supplies a settable track count and a
 * linked X/Y group, and TearDown resets its count so one test's count does not leak into the next.
 */
#include "edit/edit_command.h"
#include "edit/scene.h"
#include "effect/builtin_names.h"
#include "effect/effect_host.h"
#include "effect/effect_item.h"
#include "effect/movement.h"
#include "tests/edit/command_fixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

using namespace EditTest;
namespace Command = Edit::EditCommand;

// A movie input with a number of sound tracks, which records the track it is told after a separation,
// and a linked X/Y group.
inline constexpr wchar_t TrackMovieName[] = L"テスト複数音声動画";
struct TrackMovie : EffectBase {
    // Pointing x and y at xy makes them members of the group that toggleMovementGroup links and
    // unlinks.
    TrackMovie() : EffectBase(TrackMovieName, KindInput, MediaVideoAudio) { x.group = y.group = &xy; }
    // Kind 0 always reports one track; any other kind reports the static count that the test sets.
    int getTrackCount(int kind) override { return kind == 0 ? 1 : tracks; }
    bool notifyEvent(EffectEvent& event) override {
        if (event.kind == EffectEvent::AudioSeparated)
            told = event.track;
        return true;
    }
    std::shared_ptr<EffectBase> create() override { return std::make_shared<TrackMovie>(); }
    // Static, so every instance sees the count a test sets, including the copies that create()
    // makes during a separation.
    static inline int tracks = 1;
    // Stays -1 unless an AudioSeparated event reaches this instance; the single-track case expects
    // -1.
    int told = -1;
    EffectItemNumber x{items, L"X", 0, -1000, 1000, 1};
    EffectItemNumber y{items, L"Y", 0, -1000, 1000, 1};
    EffectItemNumberGroup xy{items, L"XY", {&x, &y}};
};

class ObjectCommands : public CommandFixture {
protected:
    void SetUp() override {
        CommandFixture::SetUp();
        // Registered so that placeWith(TrackMovieName) can build the chain.
        registry->registerEffect<TrackMovie>();
    }
    void TearDown() override {
        TrackMovie::tracks = 1;
        CommandFixture::TearDown();
    }
    // Returns the effect names in chain order, so whole chains compare with one EXPECT_EQ.
    static std::vector<std::wstring> chain(const Edit::Object& object) {
        std::vector<std::wstring> names;
        for (const auto& effect : object.effects)
            names.emplace_back(effect->name);
        return names;
    }
};

TEST_F(ObjectCommands, GroupsFormFromTheSelectionAndClearFromTheTargets) {
    auto a = place(0, 0, 9);
    auto b = place(1, 0, 9);
    auto c = place(2, 0, 9);
    auto d = place(3, 0, 9);
    scene().focusObject = b;
    select({a});
    Command::setGroup(edit()); // one selected object and a focus
    EXPECT_FALSE(a->group);

    // The selection is not cleared first, so a and b are selected together, and setGroup gives a
    // the group that is kept as old.
    select({b});
    Command::setGroup(edit());
    const auto old = a->group;
    ASSERT_TRUE(old);
    Command::clearSelection(scene());
    select({c, d});
    Command::setGroup(edit());
    Command::clearSelection(scene());
    select({a, c, d}); // a and c leave groups that keep b and d
    Command::setGroup(edit());
    EXPECT_TRUE(a->group && a->group == c->group && c->group == d->group);
    // a leaves old for the new group while b stays behind in old.
    EXPECT_NE(a->group, old);
    EXPECT_EQ(b->group, old);
    EXPECT_EQ(a->group->objects.size(), 3u);
    // Undo puts a back in old and leaves c and d sharing the group they had before.
    undo().undo();
    EXPECT_EQ(a->group, old);
    EXPECT_EQ(c->group, d->group);

    Command::clearSelection(scene());
    scene().focusObject = a; // nothing selected: the focus leaves its group
    Command::clearGroup(edit());
    EXPECT_FALSE(a->group);
    // Only b is left in old.
    EXPECT_EQ(old->objects.size(), 1u);
}

TEST_F(ObjectCommands, RenameAsksTheTextDialog) {
    auto a = place(0, 0, 9);
    a->name = L"前";
    std::wstring title;
    bool confirm = false;
    // The hook always writes a new text, but the name changes only when it returns true, so the
    // first rename below leaves the name as it was.
    Edit::editHooks().showTextDialog = [&](const std::wstring& t, std::wstring& text) {
        title = t;
        EXPECT_EQ(text, L"前");
        text = L"後";
        return confirm;
    };
    Command::renameObject(edit(), a);
    EXPECT_EQ(a->name, L"前");
    confirm = true;
    Command::renameObject(edit(), a);
    EXPECT_EQ(title, L"オブジェクト名を変更");
    EXPECT_EQ(a->name, L"後");
    undo().undo();
    EXPECT_EQ(a->name, L"前");
}

TEST_F(ObjectCommands, SetEffectReachesTheMatchingSelectedObjects) {
    auto a = place(0, 0, 9);
    auto b = place(1, 0, 9);
    auto sound = placeWith(SoundInputName, 2, 0, 9);
    select({b, sound}); // a itself is not selected
    // No anchor: the filter goes to a and to the selected b, but not to the sound object, whose
    // chain keeps its two effects.
    Command::setEffect(edit(), a, VideoFilterName, nullptr, false);
    const std::vector<std::wstring> filtered{ImageInputName, BuiltinName::VideoOutput, VideoFilterName};
    EXPECT_EQ(chain(*a), filtered);
    EXPECT_EQ(chain(*b), filtered);
    EXPECT_EQ(chain(*sound).size(), 2u);

    // With an anchor only objects holding its define at its index change; replace takes its place.
    Command::clearSelection(scene());
    auto c = place(3, 0, 9);
    select({b, c});
    // The anchor is a's filter at index 2, so b, which holds the same define there, is replaced,
    // while c, with only two effects, is left alone.
    Command::setEffect(edit(), a, BothFilterName, a->effects[2], true);
    const std::vector<std::wstring> replaced{ImageInputName, BuiltinName::VideoOutput, BothFilterName};
    EXPECT_EQ(chain(*a), replaced);
    EXPECT_EQ(chain(*b), replaced);
    EXPECT_EQ(chain(*c).size(), 2u);
    undo().undo();
    EXPECT_EQ(chain(*b), filtered);

    // The effect framework's menus reach the command through the host hook.
    ASSERT_TRUE(Effect::hostHooks().setEffect);
    // The hook takes a raw pointer to the anchor; b already holds that filter, so its chain stays
    // the same and c stays untouched.
    Effect::hostHooks().setEffect(*b, BothFilterName, b->effects[2].get(), true);
    EXPECT_EQ(chain(*b), replaced);
    EXPECT_EQ(chain(*c).size(), 2u);

    EXPECT_THROW(Command::setEffect(edit(), a, L"無い効果", nullptr, false), std::exception);
    // A failed setEffect leaves a as the undo left it.
    EXPECT_EQ(chain(*a), filtered);
    Command::removeEffect(edit(), a, *a->effects[2]);
    EXPECT_EQ(chain(*a).size(), 2u);
}

TEST_F(ObjectCommands, EnableAndLockFlags) {
    auto media = place(0, 0, 9);
    auto filters = placeWith(VideoFilterName, 1, 0, 9);
    Edit::EffectManager::setEffectByName(*filters, BothFilterName);
    auto other = place(2, 0, 9);
    // The expectations show which effects are switched: only the first effect of the input object,
    // but the first two of the filter-only object.
    Command::setEnableObject(edit(), {media, filters}, false);
    EXPECT_EQ(media->effects[0]->disabled, 1);
    EXPECT_EQ(media->effects[1]->disabled, 0);
    EXPECT_EQ(filters->effects[0]->disabled, 1);
    EXPECT_EQ(filters->effects[1]->disabled, 1);
    undo().undo();
    EXPECT_EQ(media->effects[0]->disabled, 0);

    bool ctrl = true;
    Edit::editHooks().isCtrlDown = [&] { return ctrl; };
    select({media, filters});
    Command::setLockObjectTarget(edit(), other, true); // not a target: itself only
    EXPECT_EQ(other->effects[1]->locked, 1);
    EXPECT_EQ(media->effects[0]->locked, 0);
    // media is selected, so every effect of both selected objects is locked.
    Command::setLockObjectTarget(edit(), media, true);
    for (const auto& object : {media, filters})
        for (const auto& effect : object->effects)
            EXPECT_EQ(effect->locked, 1);
    // With Ctrl up, the target command reaches only media, even though filters is still selected.
    ctrl = false;
    Command::setEnableObjectTarget(edit(), media, false);
    EXPECT_EQ(media->effects[0]->disabled, 1);
    EXPECT_EQ(filters->effects[0]->disabled, 0);
}

TEST_F(ObjectCommands, MovementSettingsFollowTheLinkedGroup) {
    auto movie = placeWith(TrackMovieName, 0, 0, 99);
    // A section at 50 gives three points (0, 50 and 99), hence three values per item below.
    Command::createSection(edit(), movie, 50);
    auto& input = static_cast<TrackMovie&>(*movie->effects[0]);
    const auto* random = findBuiltInMovement(RandomMove::Name);
    const auto* linear = findBuiltInMovement(LinearMove::Name);
    Command::toggleMovementGroup(edit(), movie, input.xy, input.x); // unlinks: no movement changes
    EXPECT_EQ(input.xy.linked, 0);
    input.x.setMovement(random);
    input.y.setMovement(linear);
    // Linking copies x's movement to y and sizes y's values to one per point.
    Command::toggleMovementGroup(edit(), movie, input.xy, input.x);
    EXPECT_EQ(input.xy.linked, 1);
    EXPECT_EQ(input.y.movement, random);
    EXPECT_EQ(input.y.values.size(), 3u); // one per point

    // The inputMovementValue call below needs a parameter to edit.
    ASSERT_FALSE(input.x.getMovementParams().empty());
    int asked = 0;
    // The hook checks that the range is unbounded and confirms 7.
    Edit::editHooks().showNumberDialog = [&](const std::wstring&, const std::wstring& label, int& value,
                                             int minimum, int maximum) {
        EXPECT_EQ(label, L"設定値");
        EXPECT_EQ(minimum, INT_MIN);
        EXPECT_EQ(maximum, INT_MAX);
        asked = value;
        value = 7;
        return true;
    };
    const auto before = input.y.params();
    Command::inputMovementValue(edit(), movie, input.x);
    // The dialog is shown x's first parameter, which is still the movement's default.
    EXPECT_EQ(asked, static_cast<int>(random->defaultParams.front()));
    EXPECT_EQ(input.x.params().front(), 7);
    // The link carries the new value to y as well.
    EXPECT_EQ(input.y.params().front(), 7);
    undo().undo();
    EXPECT_EQ(input.y.params(), before);
}

TEST_F(ObjectCommands, SeparateAudioMakesOneObjectPerTrackOnFreeLayersBelow) {
    const struct {
        int tracks;
        std::vector<int> layers;
        std::vector<int> told;
    } cases[] = {{3, {2, 3, 5}, {0, 1, 2}}, {1, {2}, {-1}}};
    int base = 0;
    // Collects, from layer 1 downward, the layers holding a TrackMovie that starts where the movie
    // starts, and checks that each carries the audio output and the movie's end.
    const auto separated = [&](std::vector<int>* told) {
        std::vector<int> layers;
        for (int layer = 1; layer < scene().getLayerCount(); ++layer)
            for (const auto& object : scene().getLayer(layer).objects)
                if (object->start == base + 100 && object->effects[0]->name == std::wstring(TrackMovieName)) {
                    layers.push_back(layer);
                    if (told)
                        told->push_back(static_cast<TrackMovie&>(*object->effects[0]).told);
                    EXPECT_EQ(object->effects[1]->name, std::wstring(BuiltinName::AudioOutput));
                    EXPECT_EQ(object->end, base + 199);
                }
        return layers;
    };
    for (const auto& c : cases) {
        // Each case moves 1000 frames on, so the objects of earlier cases never match the search.
        base += 1000;
        TrackMovie::tracks = c.tracks;
        auto movie = placeWith(TrackMovieName, 0, base + 100, base + 199);
        place(1, base + 150, base + 160);
        place(4, base, base + 100);
        scene().focusObject = movie;
        ASSERT_TRUE(Command::canSeparateAudioObject(scene()));
        Command::separateAudioObject(edit());
        std::vector<int> told;
        EXPECT_EQ(separated(&told), c.layers) << c.tracks;
        EXPECT_EQ(told, c.told) << c.tracks;
        // After the separation the movie keeps only the video output, and the undo brings back the
        // movie output.
        EXPECT_EQ(movie->effects[1]->name, std::wstring(BuiltinName::VideoOutput));
        EXPECT_FALSE(Command::canSeparateAudioObject(scene()));
        undo().undo();
        EXPECT_EQ(movie->effects[1]->name, std::wstring(BuiltinName::MovieOutput));
        EXPECT_TRUE(separated(nullptr).empty());
    }
    // Track names end at 50: more tracks make 50 objects.
    base += 1000;
    TrackMovie::tracks = 80;
    auto movie = placeWith(TrackMovieName, 0, base + 100, base + 199);
    scene().focusObject = movie;
    Command::separateAudioObject(edit());
    EXPECT_EQ(separated(nullptr).size(), 50u);
}

} // namespace
