#include "effect/anchor_list.h"

#include "effect/effect_base.h"

namespace Anchor {

AnchorItem::AnchorItem(int32_t kind, uint32_t flags, std::shared_ptr<Edit::Object> object,
                       std::shared_ptr<Effect::EffectBase> effect, int32_t section)
    : kind(kind), flags(flags), object(std::move(object)), effect(std::move(effect)), section(section),
      key(this->effect.get()) {}

AnchorItem::~AnchorItem() = default;

AnchorItem& AnchorList::add(std::unique_ptr<AnchorItem> item) {
    items.push_back(std::move(item));
    return *items.back();
}

} // namespace Anchor
