// The shared target lookups the time-control window lists and titles with: which number items of an
// object are time-curve targets (a linked group once, by its first member; an item its group does
// not list on its own) and their captions (a linked group's labels from the item on, cyclically).

#include "tests/ui/panels/time/time_fixture.h"

#include "edit/object.h"
#include "effect/effect_base.h"
#include "effect/effect_item.h"
#include "ui/panels/effect_item_target.h"

#include <string>
#include <vector>

namespace {

using namespace TimelineTest;
using namespace TimeTest;

TEST(TimeTargetTable, ListedItemsAndTheirCaptions) {
    runInProgram([] {
        const Xyz xyz = linkedTimeControlled();
        Effect::EffectItemNumberGroup& group = *xyz.x->group;
        const auto members = group.members;
        const struct {
            const char* what;
            uint8_t linked;
            std::vector<Effect::EffectItemNumber*> members;
            std::vector<std::wstring> listed; // captions of getTimeCurveItems, in order
        } rows[] = {
            {"linked: once, by X", 1, members, {L"図形 [X,Y,Z]"}},
            {"not linked: each alone", 0, members, {L"図形 [X]", L"図形 [Y]", L"図形 [Z]"}},
            {"linked, first member Y", 1, {xyz.y, xyz.z, xyz.x}, {L"図形 [Y,Z,X]"}},
            {"linked, Z not in its group", 1, {xyz.x, xyz.y}, {L"図形 [X,Y]", L"図形 [Z]"}},
        };
        for (const auto& row : rows) {
            group.linked = row.linked;
            group.members = row.members;
            std::vector<std::wstring> captions;
            for (const auto& target : Component::getTimeCurveItems(xyz.object)) {
                EXPECT_EQ(target.object, xyz.object) << row.what;
                EXPECT_EQ(target.effect, xyz.object->effects.at(1)) << row.what;
                EXPECT_TRUE(target.peers.empty()) << row.what;
                captions.push_back(Component::getNumberItemCaption(target));
            }
            EXPECT_EQ(captions, row.listed) << row.what;
        }
        group.linked = 1;
        group.members = members;

        // A caption starts at its own item and wraps around the group.
        const auto effect = xyz.object->effects.at(1);
        const struct {
            Effect::EffectItemNumber* item;
            const wchar_t* caption;
        } captions[] = {{xyz.x, L"図形 [X,Y,Z]"}, {xyz.y, L"図形 [Y,Z,X]"}, {xyz.z, L"図形 [Z,X,Y]"}};
        for (const auto& row : captions)
            EXPECT_EQ(Component::getNumberItemCaption({xyz.object, effect, row.item, {}}), row.caption);
        // An item outside every time-controlled movement is no target.
        auto& zoom = numberOf(*xyz.object, L"中心X");
        for (const auto& target : Component::getTimeCurveItems(xyz.object))
            EXPECT_NE(target.item, &zoom);
    });
}

} // namespace
