#include "effect/effect_base.h"
#include "effect/effect_item.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace Effect;

struct SmallEffect : EffectBase {
    SmallEffect() : EffectBase(L"小さい効果", KindFilter, MediaVideo) {}
    EffectItemInteger count{items, L"数", 3, 0, 10};
    EffectItemCheck check{items, L"反転", false};
    EffectItemText text{items, L"テキスト"};
    std::shared_ptr<EffectBase> create() override { return std::make_shared<SmallEffect>(); }
};

TEST(EffectBase, IdsAreTakenFromOneCounterAndItemsListInDeclarationOrder) {
    SmallEffect first;
    EXPECT_EQ(first.id, 1);
    auto second = first.create();
    EXPECT_GT(second->id, first.id);
    ASSERT_EQ(first.items.size(), 3u);
    EXPECT_EQ(first.items[0], &first.count);
    EXPECT_EQ(first.items[1], &first.check);
    EXPECT_EQ(first.items[2], &first.text);
    EXPECT_EQ(first.menuMedia, first.media);
    EXPECT_EQ(first.disabled | first.folded | first.locked | first.filterObject, 0);
}

} // namespace
