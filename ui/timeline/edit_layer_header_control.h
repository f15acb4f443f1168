#pragma once
// The layer header: the column left of the object area, one row per visible layer with its name,
// hidden and locked state, the cursor layer and the hovered row. A click toggles visibility, Ctrl+click
// selects the layer's objects, a drag moves the layer (one undo step per drag), the wheel scrolls, the
// context menu offers lock, visibility, settings, rename, the others shown or hidden, insert, delete
// and the row height. Built and owned by Component::EditComponent; UI thread only; every change runs in
// an Edit::UpdateSection with an undo step.

#include "core/event_service.h"
#include "window/window_control.h"

#include <functional>

namespace Edit {
class EditService;
}
namespace Undo {
class UndoService;
}

namespace Component {

class EditComponent;

class EditLayerHeaderControl : public Window::WindowControlRenderTarget, public Event::EventInstance {
public:
    EditLayerHeaderControl(Window::ControlContainer& container, EditComponent& owner);

    void procMouseMove(int x, int y) override;
    void procMouseDrag(int x, int y) override;
    void procEndDrag() override;
    bool procDragKey(int vk) override;
    void procKeyUp() override;
    void procLeftDown(int x, int y) override;
    void procLeftUp(int x, int y) override;
    void procRightDown(int x, int y) override;
    void procMouseLeave() override;
    void procCaptureLost() override;
    void procMouseWheel(int x, int y, int delta) override;
    void procContextMenu(int x, int y) override;
    void procHover() override;
    void procPaint() override;

    bool setHoverLayer(int layer);
    void clearHoverLayer();
    void paintRow(int layer);
    int layerAt(int y) const;
    void insertLayer(int layer);
    void deleteLayer(int layer);
    void renameLayer(int layer);
    void toggleOtherLayers(int layer);

    EditComponent& component;
    Edit::EditService& edit;
    Undo::UndoService* undo;
    int rowHeight = 20;
    int textOffset = 0;
    int hoverLayer = -1;
    bool moving = false;
    std::function<void(int layer)> repaintRow;
};

} // namespace Component
