/*
 * Fills each of the five menu-order editors with its rows: each loadDefineItems asks a registry
 * for that kind's entries in menu order and passes them to addRows, which makes one row per entry.
 * When the effect service instance is null, the four effect-based editors get no rows.
 */
#include "ui/dialogs/menu_define_dialogs.h"

#include "effect/effect_define.h"
#include "effect/effect_service.h"
#include "effect/movement_define.h"
#include "effect/movement_params.h"
#include "effect/palette.h"
#include "media/direct2d_service.h"

namespace Dialog {

void EffectMenuDialog::loadDefineItems(DialogItemListView<Row>& rows) {
    auto* registry = Effect::EffectService::instance();
    if (!registry)
        return;
    // Effects and aliases share one order, so one list holds both.
    std::vector<Effect::EffectMenuDefine*> entries;
    // Entries that report themselves hidden from the menu get no row, so they are neither listed
    // nor renumbered on OK.
    for (Effect::EffectMenuDefine* entry : registry->getDefineList()) {
        if (!entry->isHiddenFromMenu())
            entries.push_back(entry);
    }
    addRows(rows, entries);
}

void MovementMenuDialog::loadDefineItems(DialogItemListView<Row>& rows) {
    if (auto* registry = Effect::EffectService::instance())
        addRows(rows, registry->getMovementList(nullptr));
}

void MovementParamsMenuDialog::loadDefineItems(DialogItemListView<Row>& rows) {
    if (auto* registry = Effect::EffectService::instance())
        addRows(rows, registry->movementParams.getMenuList());
}

void PresetColorMenuDialog::loadDefineItems(DialogItemListView<Row>& rows) {
    if (auto* registry = Effect::EffectService::instance())
        addRows(rows, registry->palettes.getPresetColorList());
}

void FontMenuDialog::loadDefineItems(DialogItemListView<Row>& rows) {
    addRows(rows, Media::Direct2DService::Get().getFontMenuList());
}

} // namespace Dialog
