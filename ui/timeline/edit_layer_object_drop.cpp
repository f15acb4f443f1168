// The object area's context menu and file drops.

#include "ui/timeline/edit_layer_object_control.h"

#include "edit/edit_service.h"
#include "edit/scene.h"
#include "ui/timeline/edit_component.h"
#include "window/window_menu.h"

namespace Component {

void EditLayerObjectControl::procContextMenu(int x, int y) {
    const auto& scene = edit.currentScene();
    const int frame = snapFrameAt(owner.xToFrame(x));
    (void)y;
    Window::PopupMenu menu;
    edit.insertEditMenu(menu);
    menu.insertSeparator();
    edit.insertGroupMenu(menu);
    menu.insertSeparator();
    owner.appendWindowMenu(menu);
    drawTemporaryCursor(frame);
    menu.show([this] { restoreTemporaryImage(); });
    (void)scene;
}

bool EditLayerObjectControl::procDragOver(int x, int, Window::DropTarget::DropData&) {
    drawTemporaryCursor(snapFrameAt(owner.xToFrame(x)));
    return true;
}

bool EditLayerObjectControl::procDrop(int, int, Window::DropTarget::DropData&) {
    restoreTemporaryImage();
    return false;
}

void EditLayerObjectControl::procDragLeave() { restoreTemporaryImage(); }

} // namespace Component
