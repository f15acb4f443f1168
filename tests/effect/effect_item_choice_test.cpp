/*
 * Tests the choice items: selections from a shared key/text list, the process-wide font list,
 * combo and mask items that hold a figure, a scene, a file or a buffer name, the media file item
 * and the layer object item. Each item is built on a plain vector that stands for its effect's
 * item list, then driven through fromString, fromZnoString, toString, clone and equals. Scene
 * lookups go through host hooks, which ScenesFixture replaces for each test and restores
 * afterwards; the only scene it knows is Scene1, with id 1. A global test environment fills the
 * font list once, before any test runs.
 */
#include "core/text.h"
#include "core/ui_metrics.h"
#include "effect/effect_host.h"
#include "effect/effect_item_media.h"
#include "effect/effect_item_select.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace Effect;

// The keys 1, 2, 5 and 7 are not contiguous, so the tests can tell a key apart from a position in
// the list.
std::shared_ptr<SelectSharedList> makeList() {
    auto list = std::make_shared<SelectSharedList>();
    list->add(1, L"円");
    list->add(2, L"四角形");
    list->add(5, L"星型");
    list->add(7, L"円"); // a repeated text keeps its lower key
    return list;
}

TEST(ChoiceItems, SelectTextIsTheEntryText) {
    auto list = makeList();
    std::vector<EffectItem*> owner;
    EffectItemSelect select(owner, L"形", 2, list);
    EXPECT_EQ(select.toString(), System::toUtf8(L"四角形"));
    // fromString matches the entry text and stores its key: "星型" gives 5.
    select.fromString(System::toUtf8(L"星型"));
    EXPECT_EQ(select.selected, 5);
    select.fromString(System::toUtf8(L"無い"));
    EXPECT_EQ(select.selected, 5); // unknown text keeps the selection
    select.fromString(System::toUtf8(L"円"));
    // "円" sits on keys 1 and 7; the lower key, 1, is chosen.
    EXPECT_EQ(select.selected, 1);
    // Old zno form: up to two characters are a key.
    select.fromZnoString("5", L"形", L"e", false);
    EXPECT_EQ(select.selected, 5);
    select.fromZnoString("3", L"形", L"e", false); // not a key: the lowest
    EXPECT_EQ(select.selected, 1);
    select.fromZnoString(System::toUtf8(L"星型"), L"形", L"e", false);
    EXPECT_EQ(select.selected, 5);
    select.selected = 4;
    // Key 4 is not in the list, so turning it into text throws out_of_range.
    EXPECT_THROW(select.toString(), std::out_of_range);

    EffectItemSelectButton button(owner, L"b", 1, list);
    EXPECT_EQ(button.type, 9);
    // The clone keeps the derived class and points at the same list as the original, not at a copy
    // of it.
    auto copy = button.clone();
    EXPECT_EQ(typeid(*copy), typeid(EffectItemSelectButton));
    EXPECT_EQ(static_cast<EffectItemSelect&>(*copy).list, list.get());
}

// The font list is built once in a process, by its first font item, and every registry builds one
// (the text object has a font item): it is built from these families before any test runs.
class FontFamilies : public ::testing::Environment {
public:
    // The family source is set to a fixed list before getFontList builds it, so the indexes are
    // known: Alpha 0, Beta 1, Gamma 2, with Gamma as the default.
    void SetUp() override {
        Setting::DefaultFamily = L"Gamma";
        EffectItemFontSelect::fontFamilySource() = [] { return std::vector<std::wstring>{L"Alpha", L"Beta", L"Gamma"}; };
        EffectItemFontSelect::getFontList();
    }
};
// Registering during static initialisation means gtest runs SetUp before the first test; the
// pointer itself is never read.
[[maybe_unused]] ::testing::Environment* const fontFamilies = ::testing::AddGlobalTestEnvironment(new FontFamilies);

TEST(ChoiceItems, FontListIsBuiltOnceWithTheDefaultFamily) {
    std::vector<EffectItem*> owner;
    EffectItemFontSelect byDefault(owner, L"既定");
    // With no family given, the item selects the default family, Gamma at index 2.
    EXPECT_EQ(byDefault.selected, 2);
    EffectItemFontSelect font(owner, L"フォント", L"Beta");
    EXPECT_EQ(font.selected, 1);
    EXPECT_EQ(font.toString(), "Beta");
    font.fromString("Alpha");
    EXPECT_EQ(font.selected, 0);
    font.fromString("Unknown");
    // An unknown name keeps the current selection, 0 from "Alpha".
    EXPECT_EQ(font.selected, 0);
    // Unlike fromString, the constructor throws for a name not in the list, and owner still counts
    // only the two items built above.
    EXPECT_THROW(EffectItemFontSelect(owner, L"f", L"Unknown"), std::out_of_range);
    EXPECT_EQ(owner.size(), 2u);
    // getFontList returns the same process-wide list that the item points at.
    EXPECT_EQ(&font.getFontList(), font.list);
    EXPECT_EQ(font.getFontList().size(), 3u);
}

TEST(MediaItems, ComboFileHoldsAFigureOrAFile) {
    auto list = makeList();
    std::vector<EffectItem*> owner;
    EffectItemComboFile combo(owner, L"図形", list.get(), 1, nullptr, 13);
    EXPECT_EQ(combo.toString(), System::toUtf8(L"円"));
    // A text with an extension becomes a file path and sets index to -1; "noextension" below
    // changes nothing, and a list text picks the figure and clears the path.
    combo.fromString("/x/shape.svg");
    EXPECT_EQ(combo.index, -1);
    EXPECT_EQ(combo.path, L"/x/shape.svg");
    EXPECT_EQ(combo.toString(), "/x/shape.svg");
    // The display name is the part after the last / or \; "plain", with neither, is shown whole.
    EXPECT_EQ(std::wstring(combo.getDisplayName()), L"shape.svg");
    combo.fromString("noextension");
    EXPECT_EQ(combo.index, -1); // ignored
    combo.fromString(System::toUtf8(L"星型"));
    EXPECT_EQ(combo.index, 5);
    EXPECT_TRUE(combo.path.empty());
    EXPECT_EQ(std::wstring(combo.getDisplayName()), L"星型");
    combo.fromZnoString("2", L"k", L"e", false);
    EXPECT_EQ(combo.index, 2);
    // An empty path leaves the figure selection on key 2.
    combo.setFilePath(L"");
    EXPECT_EQ(combo.index, 2);
    combo.setFilePath(L"a\\b.png");
    EXPECT_EQ(std::wstring(combo.getDisplayName()), L"b.png");
    combo.path = L"plain";
    EXPECT_EQ(std::wstring(combo.getDisplayName()), L"plain");
    auto copy = combo.clone();
    EXPECT_TRUE(copy->equals(combo));
}

class ScenesFixture : public ::testing::Test {
protected:
    // saved_ holds every hook, so TearDown puts all of them back for later tests.
    void SetUp() override {
        saved_ = hostHooks();
        hostHooks().findSceneByName = [](const std::wstring& name) { return name == L"Scene1" ? 1 : -1; };
        hostHooks().getSceneName = [](int id) { return id == 1 ? std::wstring(L"Scene1") : std::wstring(); };
        hostHooks().hasScene = [](int id) { return id == 0 || id == 1; };
    }
    void TearDown() override { hostHooks() = saved_; }

private:
    HostHooks saved_;
};

using MaskAndMediaItems = ScenesFixture;

TEST_F(MaskAndMediaItems, MaskTextsCoverFiguresScenesFilesAndBuffers) {
    auto list = makeList();
    std::vector<EffectItem*> owner;
    EffectItemMaskSelect mask(owner, L"マスク", list.get());
    EXPECT_EQ(mask.toString(), System::toUtf8(L"円"));
    // A scene name that findSceneByName knows selects that scene and sets the figure index to -1.
    mask.fromString("Scene1");
    EXPECT_EQ(mask.scene, 1);
    EXPECT_EQ(mask.index, -1);
    EXPECT_EQ(mask.toString(), "Scene1");
    // "*buffer" is kept as the path and clears scene to -1, while "plain" below leaves everything
    // as it was.
    mask.fromString("*buffer");
    EXPECT_EQ(mask.path, L"*buffer");
    EXPECT_EQ(mask.scene, -1);
    EXPECT_EQ(mask.toString(), "*buffer");
    mask.fromString("plain");
    EXPECT_EQ(mask.path, L"*buffer"); // ignored
    // Id 9 fails hasScene, so the scene is dropped and the item falls back to the lowest key, 1.
    mask.setScene(9);
    EXPECT_EQ(mask.scene, -1);
    EXPECT_EQ(mask.index, 1); // the lowest key
    auto copy = mask.clone();
    mask.fromString(System::toUtf8(L"星型"));
    EXPECT_FALSE(copy->equals(mask));
    // After round-tripping through toString, the copy equals the mask again.
    copy->fromString(mask.toString());
    EXPECT_TRUE(copy->equals(mask));
}

TEST_F(MaskAndMediaItems, MediaFileIsAFileOrAScene) {
    std::vector<EffectItem*> owner;
    EffectItemMediaFile media(owner, L"ファイル");
    EXPECT_EQ(media.toString(), "");
    media.fromString("Scene1");
    EXPECT_EQ(media.scene, 1);
    EXPECT_EQ(media.toString(), "Scene1");
    media.fromString("noextension");
    EXPECT_EQ(media.scene, 1); // unchanged
    media.fromString("/m/movie.mp4");
    EXPECT_EQ(media.scene, -1);
    EXPECT_EQ(media.toString(), "/m/movie.mp4");
    // Id 5 fails hasScene, so scene stays -1 and the path is cleared as well.
    media.setScene(5);
    EXPECT_EQ(media.scene, -1);
    EXPECT_TRUE(media.path.empty());
    // A looping 2-second movie 2.5 s after the start is at 0.5 s; without loop at 2.5 s.
    EXPECT_DOUBLE_EQ(EffectItemMediaFile::getMediaTime(2.5, true, 60, 2.0), 0.5);
    EXPECT_DOUBLE_EQ(EffectItemMediaFile::getMediaTime(2.5, false, 60, 2.0), 2.5);
    // With 1 instead of 60 as the third argument, looping leaves the time at 2.5.
    EXPECT_DOUBLE_EQ(EffectItemMediaFile::getMediaTime(2.5, true, 1, 2.0), 2.5);
}

TEST(MediaItems, LayerObjectKeepsItsOwnTargetNumbers) {
    std::vector<EffectItem*> owner;
    EffectItemLayerObject target(owner, L"対象レイヤー", 0, 0, 100);
    EXPECT_EQ(owner.size(), 1u); // X, Y, Z and the group are not the effect's items
    EXPECT_EQ(target.members.size(), 4u);
    EXPECT_EQ(target.x.group, &target.group);
    target.x.setValue(12.5, 0);
    target.setValue(3, 0);
    // The clone's x must point at the clone's own group, and that group's first member must be the
    // clone's x, so cloning rebinds these pointers rather than keeping the source's.
    auto copy = target.clone();
    auto& layer = static_cast<EffectItemLayerObject&>(*copy);
    EXPECT_TRUE(layer.equals(target));
    EXPECT_TRUE(layer.x.equals(target.x));
    EXPECT_EQ(layer.x.group, &layer.group);
    EXPECT_NE(&layer.x, &target.x);
    EXPECT_EQ(layer.group.members[0], &layer.x);
}

} // namespace
