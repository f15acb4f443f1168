/*
 * Wraps the registry's movement instance as a "Movement" menu entry that is named by the
 * movement's own name.
 */
#include "effect/movement_define.h"

#include "effect/effect_host.h"
#include "effect/movement.h"

namespace Effect {

MovementDefine::MovementDefine(std::shared_ptr<MovementBase> movementInstance, int order)
    : Menu::MenuDefineBase("Movement", movementInstance->name, order, L"", true, settingsIni()),
      movement(std::move(movementInstance)) {}

const wchar_t* MovementDefine::getName() {
    return movement->name;
}

const wchar_t* MovementDefine::getLabel() {
    if (!translationActive())
        return movement->name;
    // label_ holds the translation, so the returned pointer stays valid until the next getLabel
    // call.
    label_ = translateEffect(movement->name);
    return label_.c_str();
}

} // namespace Effect
