#pragma once
// The popup menus of effects, movements, preset colours and fonts, filled like the timeline's object
// menus (object_menu.h): the registry's list in the user's order, hidden entries left out, each under
// the submenus its menu path names. The switch menus and the current-value menus draw the entry in
// use as a checked radio item; when it sits in a submenu directly under the menu, that submenu's
// entry is checked too, so the user sees where to look.
//
// Also the window layer's presenter of the effect preset menu. UI thread only; the caller owns and
// shows the menu.

#include "window/window_menu.h"

#include <functional>
#include <memory>
#include <string>

namespace Edit {
class Object;
}
namespace Effect {
class EffectBase;
class EffectItemNumber;
class MovementDefine;
class PresetColorDefine;
} // namespace Effect
namespace Media {
class FontDefine;
}

namespace Menu {

// Effects to add to the object (kind as insertObjectMenu, media class as the registry filters it),
// each after position (null: where the edit model puts it). Kind 1 and 2 are the switch menus of the
// object's input and output: the one the object has is checked.
void insertEffectMenu(Window::BaseMenu& menu, const std::shared_ptr<Edit::Object>& object, int kind, int media,
                      Effect::EffectBase* position);
// The filters of the current filter's menu group that may replace it (filter objects offer those
// that stand as a filter object); the current one checked.
void insertFilterEffectMenu(Window::BaseMenu& menu, const std::shared_ptr<Edit::Object>& object,
                            Effect::EffectBase& current);
// The inputs of the current input's menu group that show its media; the current one checked.
void insertInputEffectMenu(Window::BaseMenu& menu, const std::shared_ptr<Edit::Object>& object,
                           Effect::EffectBase& current);
// The control effects of the current control's menu group that fit its media, each replacing it;
// the current one checked. Only a control in a time control's place (menu media 5) can be replaced:
// for any other the menu stays empty.
void insertControlEffectMenu(Window::BaseMenu& menu, const std::shared_ptr<Edit::Object>& object,
                             Effect::EffectBase& current);
// The movements the number item offers; the one it has checked.
void insertMovementMenu(Window::BaseMenu& menu, Effect::EffectItemNumber& item,
                        const std::function<void(Effect::MovementDefine&)>& choose);
void insertPresetColorMenu(Window::BaseMenu& menu, const std::function<void(Effect::PresetColorDefine&)>& choose);
// The font whose family name is exactly current is checked.
void insertFontMenu(Window::BaseMenu& menu, const std::function<void(Media::FontDefine&)>& choose,
                    const std::wstring& current);

// Installs Effect::presetMenuPresenter: the preset menu shown at the cursor.
void installPresetMenuPresenter();

} // namespace Menu
