#pragma once
// The menu entry of a movement (kind "Movement"): holds the registry's one instance of the movement.
// Built in place in the registry's movement map; UI thread.

#include "media/menu_define_base.h"

#include <memory>
#include <string>

namespace Effect {

class MovementBase;

class MovementDefine : public Menu::MenuDefineBase {
public:
    // The menu part gets the movement's name, the order, an empty group and visible.
    MovementDefine(std::shared_ptr<MovementBase> movement, int order);

    const wchar_t* getName() override;
    // The name translated through the Effect table while translation is on.
    const wchar_t* getLabel() override;

    std::shared_ptr<MovementBase> movement;

private:
    std::wstring label_;
};

} // namespace Effect
