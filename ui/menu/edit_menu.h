#pragma once
// The menu bar's "編集": cursor moves, object commands, the frame range, focus moves, media nudges,
// the commands generic plug-ins registered, undo and redo, and the cache reset. Every item is
// offered to the shortcut registry as "編集:" and its caption; a key runs the handler without the
// enable check, so every handler is safe when its item would be grey. UI thread only.

#include "ui/menu/menu_base.h"

#include <memory>

namespace Edit {
class Object;
class Scene;
}
namespace Window {
class WindowMenu;
}

namespace Menu {

class EditMenu : public MenuBase {
public:
    // menu: the bar's "編集" submenu, which outlives this.
    explicit EditMenu(Window::WindowMenu& menu) : menu(&menu) {}
    void createMenu() override;

    // The object under the cursor frame that Tab focuses: layers are searched from the one after the
    // focus object's (when the focus object covers the cursor), wrapping to layer 0; null when none.
    static std::shared_ptr<Edit::Object> objectAtCursor(const Edit::Scene& scene);
    // The object after (direction > 0) or before the focus object on its layer; null at either end
    // of the layer or without a focus object.
    static std::shared_ptr<Edit::Object> neighbourObject(const Edit::Scene& scene, int direction);
    // The delete-mid-point rule: a target's section at the cursor begins there and some section from
    // it on spans two frames or more.
    static bool canDeleteSectionAtCursor(const Edit::Scene& scene);

    Window::WindowMenu* menu;
};

} // namespace Menu
