/*
 * Maps each item-control kind to a maker through a table with one slot per kind up to Button. The
 * four family register functions fill the slots. installItemControlFactory then points
 * Effect::itemControlFactory at a dispatcher that looks up the kind and gives an empty control
 * when no maker is set. removeItemControlFactory clears the dispatcher first, then empties the
 * table.
 */
#include "ui/setting/item_control_factory.h"

#include "ui/setting/effect_item_control.h"
#include "ui/setting/effect_setting.h"
#include "ui/setting/setting_component.h"

#include <array>

namespace Component {

namespace {

// A kind numbered past Button has no slot, and at() throws std::out_of_range for it.
constexpr size_t KindCount = static_cast<size_t>(Effect::ItemControlKind::Button) + 1;

std::array<ItemControlMaker, KindCount>& makers() {
    // A function-local static is built on first use, so registering from other files does not
    // depend on the order of static initialisation.
    static std::array<ItemControlMaker, KindCount> table;
    return table;
}

} // namespace

void registerItemControl(Effect::ItemControlKind kind, ItemControlMaker maker) {
    makers().at(static_cast<size_t>(kind)) = std::move(maker);
}

const ItemControlMaker& itemControlMaker(Effect::ItemControlKind kind) {
    return makers().at(static_cast<size_t>(kind));
}

void installItemControlFactory() {
    registerNumberControls();
    registerColorControls();
    registerSelectControls();
    registerCheckControls();
    Effect::itemControlFactory() = [](Effect::ItemControlKind kind, Effect::EffectItem& item,
                                      EffectSettingPanel& panel, EffectItemEditContext& context) {
        const ItemControlMaker& maker = itemControlMaker(kind);
        // A kind without a maker gives an empty ItemControl, which makes no row.
        return maker ? maker(item, panel, context) : Effect::ItemControl();
    };
}

void removeItemControlFactory() {
    Effect::itemControlFactory() = nullptr;
    makers() = {};
}

} // namespace Component
