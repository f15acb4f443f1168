/*
 * Handles input and painting for the layer header column beside the object area. Row positions
 * come from the current scene's displayLayer and the owner's layerHeight, so layerAt and paintRow
 * agree on which layer a pixel belongs to. Pointer events track one hovered row (hoverLayer),
 * which the click, drag, key and context-menu handlers act on, while the owner's repaintRow
 * callback redraws single rows as the hover moves. Layer edits open an Edit::UpdateSection and
 * push undo entries before they change a layer record. A drag instead spans one undo step, from
 * its first move until capture is lost.
 */
#include "ui/timeline/edit_layer_header_control.h"

#include "core/wide_format.h"
#include "core/translate_service.h"
#include "edit/edit_command.h"
#include "edit/edit_hooks.h"
#include "edit/edit_service.h"
#include "edit/layer.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "edit/undo_service.h"
#include "edit/update_section.h"
#include "media/resource_service.h"
#include "media/style_set.h"
#include "platform/window/input.h"
#include "ui/panels/layer_setting_component.h"
#include "ui/timeline/edit_component.h"
#include "window/tool_tips.h"
#include "window/window_hooks.h"
#include "window/window_menu.h"

#include <algorithm>

namespace Component {

using Brushes = Resource::StyleBrushList;

namespace {

constexpr size_t LockIcon = 8; // icon resource 144 of the style icon list
constexpr int DeleteLayerCommand = 0x2E;
constexpr int RenameLayerCommand = 0x71;

// The key with the held modifiers as a shortcut code: Ctrl 0x4000, Shift 0x2000, Alt 0x1000.
int keyCode(int vk) {
    // Keeps the low 12 bits of the key so they cannot collide with the modifier bits; for example
    // vk 0x2E with Ctrl down gives 0x402E, which no longer equals DeleteLayerCommand.
    int code = vk & 0xFFF;
    if (Platform::isKeyDown(Platform::VK_CONTROL))
        code |= 0x4000;
    if (Platform::isKeyDown(Platform::VK_SHIFT))
        code |= 0x2000;
    if (Platform::isKeyDown(Platform::VK_MENU))
        code |= 0x1000;
    return code;
}

// The layer commands' section: the layers refreshed, the windows told, one undo step.
void openLayerStep(Edit::UpdateSection& section) {
    // The flags are set before the undo step opens; callers push their undo entries after this
    // returns, inside the same step.
    section.layerRefresh = true;
    section.objectEvent = true;
    section.layerEvent = true;
    section.timeWindow = true;
    section.openUndoStep();
}

} // namespace

EditLayerHeaderControl::EditLayerHeaderControl(Window::ControlContainer& container, EditComponent& owner)
    : Window::WindowControlRenderTarget(container, 0, 0, 0, 0), component(owner), edit(owner.edit),
      undo(owner.undo) {
    takesContextMenu = true;
    takesRightButton = true;
    takesWheel = true;
}

int EditLayerHeaderControl::layerAt(int y) const {
    // Divides by at least 1 so a zero layerHeight cannot fault. For example, y 45 with height 20
    // and displayLayer 10 gives 2 + 10 = 12, while y -5 gives -1 + 10 = 9.
    return (y >= 0 ? y / std::max(1, component.layerHeight) : -1) + edit.currentScene().displayLayer;
}

bool EditLayerHeaderControl::setHoverLayer(int layer) {
    // Returns false for an unchanged row, so repeated moves within one row do no work. The old row
    // is repainted before the new one.
    if (layer == hoverLayer)
        return false;
    clearHoverLayer();
    hoverLayer = layer;
    // repaintRow is an optional callback from the owner; with none set, the hover changes without
    // a redraw.
    if (repaintRow)
        repaintRow(layer);
    return true;
}

void EditLayerHeaderControl::procMouseMove(int, int y) {
    if (setHoverLayer(layerAt(y)))
        trackMouseEvent();
}

void EditLayerHeaderControl::procMouseLeave() { clearHoverLayer(); }

void EditLayerHeaderControl::clearHoverLayer() {
    if (hoverLayer < 0)
        return;
    // Cleared before the repaint so the old row paints without the hover fill.
    const int old = hoverLayer;
    hoverLayer = -1;
    if (repaintRow)
        repaintRow(old);
}

void EditLayerHeaderControl::procHover() {
    if (hoverLayer < 0)
        return;
    // The tooltip is the layer name followed by its position, volume and balance under translated
    // labels, formatted into a 256-character buffer.
    const auto& layer = *edit.currentScene().getLayer(hoverLayer).layer;
    auto label = [](const wchar_t* text) { return Translate::effectText(text); };
    wchar_t values[256];
    System::formatTo(values, 256, L"\n%ls: %d  %ls: %d\n%ls: %3.1f  %ls: %3.1f", label(L"X").c_str(), layer.x,
                  label(L"Y").c_str(), layer.y, label(L"音量").c_str(), static_cast<double>(layer.volume),
                  label(L"左右").c_str(), static_cast<double>(layer.balance));
    Window::ToolTips::showAtCursor(edit.getLayerName(hoverLayer) + values, -1);
}

void EditLayerHeaderControl::procLeftDown(int, int y) {
    setHoverLayer(layerAt(y));
    if (hoverLayer < 0)
        return;
    // Starts a drag on the service; procLeftUp later checks dragStarted to tell a click from a
    // drag.
    if (service)
        service->beginDrag(0, 0, nullptr);
    // A changed cursor layer redraws every header row, because the old cursor row loses its fill;
    // otherwise only the pressed row is repainted.
    if (component.setCursorLayer(hoverLayer))
        component.redrawParts(false, true, false, false, -1);
    else if (repaintRow)
        repaintRow(hoverLayer);
}

void EditLayerHeaderControl::procLeftUp(int, int) {
    if (hoverLayer < 0 || (service && service->dragStarted))
        return;
    // A plain click toggles visibility through the edit command; Ctrl+click adds the row's objects
    // to the selection instead.
    if (!Platform::isKeyDown(Platform::VK_CONTROL)) {
        Edit::EditCommand::toggleLayerHide(edit);
        return;
    }
    // Only objects whose own layer field equals the row are selected.
    for (const auto& object : edit.currentScene().getLayer(hoverLayer).objects)
        if (object->layer == hoverLayer)
            edit.selectObject(object, false);
    // With a selection and a press still in drag mode, Ctrl is registered as the held key for the
    // pressed control, unless a key is already held.
    if (!edit.currentScene().selection.empty() && service && service->pressed && service->dragMode &&
        !service->keyHoldTarget)
        service->setKeyHold(service->pressed, Platform::VK_CONTROL);
    if (auto* events = Event::EventService::current())
        events->fireEvent(events->selectionEvent);
}

void EditLayerHeaderControl::procKeyUp() { edit.resetSelectionOnClick(*this); }

void EditLayerHeaderControl::procRightDown(int x, int y) {
    auto& area = component.objectArea;
    // A right press is forwarded only when this header owns the press. pressed moves to the object
    // area and the point is shifted by the two controls' offsets; for example, with the header at
    // x 0 and the area at x 120, x 30 becomes -90.
    if (!service || service->pressed != this)
        return;
    service->pressed = &area;
    area.procRightDown(x + fullRect.x - area.fullRect.x, y + fullRect.y - area.fullRect.y);
}

bool EditLayerHeaderControl::procDragKey(int vk) {
    // Keys act only on a hovered row and never during a layer move. The window hook maps the key
    // to a command when it is installed; otherwise the modifier code from keyCode is compared.
    if (hoverLayer < 0 || moving)
        return false;
    const auto& hook = Window::windowHooks().getCommand;
    const int command = hook ? hook(vk) : keyCode(vk);
    if (command == DeleteLayerCommand) {
        deleteLayer(hoverLayer);
        return true;
    }
    if (command == RenameLayerCommand) {
        renameLayer(hoverLayer);
        return true;
    }
    return false;
}

void EditLayerHeaderControl::procMouseDrag(int, int y) {
    const int target = layerAt(y);
    // A pointer on the same row does nothing, as does a pointer that layerAt puts before layer 0.
    if (hoverLayer < 0 || target == hoverLayer || target < 0)
        return;
    auto& scene = edit.currentScene();
    // Slots exist only up to the last one; a drag below them moves the layer to the last.
    const int to = std::min(target, scene.getLayerCount() - 1);
    // A hovered row past the last slot has no layer to move.
    if (to == hoverLayer || hoverLayer >= scene.getLayerCount())
        return;
    // The undo step opens on the first real move only, so a press without movement leaves no step;
    // procCaptureLost commits it.
    if (!moving) {
        moving = true;
        if (undo) {
            undo->stepOpen = true;
            undo->beginStep();
            undo->pushLayerMove(scene.getLayer(hoverLayer).layer);
        }
    }
    {
        // The scope closes the section before the repaint below. hoverLayer follows the layer only
        // when moveLayer succeeds, which keeps the next drag step relative to the moved layer.
        Edit::UpdateSection section(edit);
        section.layerRefresh = true;
        if (section.scene().moveLayer(hoverLayer, to))
            hoverLayer = to;
    }
    procPaint();
    component.refreshView(-1);
}

void EditLayerHeaderControl::procCaptureLost() {
    // Ends the drag's single undo step and notifies listeners once, rather than once per move.
    if (moving) {
        moving = false;
        if (undo)
            undo->commitStep();
        if (auto* events = Event::EventService::current()) {
            events->fireEvent(events->objectEvent, std::shared_ptr<Edit::Object>());
            events->fireEvent(events->layerStateEvent);
        }
    }
    if (hoverLayer >= 0 && repaintRow)
        repaintRow(hoverLayer);
}

void EditLayerHeaderControl::procEndDrag() { procCaptureLost(); }

void EditLayerHeaderControl::procMouseWheel(int, int, int delta) {
    auto& scene = edit.currentScene();
    // Wheel up shows one row earlier and wheel down one row later. The first row is clamped to
    // 0..range minus visible rows; for example, a range of 100 with 20 visible allows rows 0..80.
    // The frame position is unchanged.
    const int first = std::clamp(scene.displayLayer + (delta > 0 ? -1 : 1), 0,
                                 std::max(0, component.layerScrollRange - component.visibleLayerCount));
    component.setScroll(first, scene.displayFrame);
}

void EditLayerHeaderControl::procContextMenu(int, int) {
    if (hoverLayer < 0)
        return;
    // Copied so the menu's lambdas keep this row even if the hover changes before an item runs.
    const int layer = hoverLayer;
    if (component.setCursorLayer(layer))
        component.redrawParts(false, true, false, false, -1);
    auto& scene = edit.currentScene();
    const auto& record = *scene.getLayer(layer).layer;
    Window::PopupMenu menu;
    menu.insertItem(L"レイヤーのロック", [this] { Edit::EditCommand::toggleLayerLock(edit); }).check(record.lock);
    menu.insertItem(L"レイヤーの表示", [this] { Edit::EditCommand::toggleLayerHide(edit); }).check(!record.hide);
    menu.insertItem(L"レイヤーを設定", [] { Component::LayerSettingComponent::showCurrentLayer(); });
    menu.insertItem(L"レイヤー名を変更", [this, layer] { renameLayer(layer); });
    menu.insertItem(L"他のレイヤーを表示/非表示", [this, layer] { toggleOtherLayers(layer); });
    menu.insertSeparator();
    menu.insertItem(L"レイヤーを挿入", [this, layer] { insertLayer(layer); });
    menu.insertItem(L"レイヤーを削除", [this, layer] { deleteLayer(layer); });
    menu.insertSeparator();
    {
        // A submenu built from the style's layer-height list; the current height is checked, and
        // choosing an entry sets that height through the owner.
        Window::BaseMenu heights(menu, L"レイヤーの表示");
        for (const auto& entry : component.layerHeightList) {
            const int height = entry.height;
            heights.insertItem(entry.label.c_str(), [this, height] { component.setLayerHeight(height); })
                .check(height == component.layerHeight);
        }
    }
    menu.insertSeparator();
    // Appends the owner's window menu, so the header's menu offers those items too.
    component.appendWindowMenu(menu);
    menu.show();
}

void EditLayerHeaderControl::toggleOtherLayers(int layer) {
    Edit::UpdateSection section(edit);
    section.objectEvent = true;
    section.layerEvent = true;
    section.timeWindow = true;
    section.openUndoStep();
    auto& scene = section.scene();
    // If any layer is hidden, all become shown; otherwise every layer but this one is hidden. For
    // example, with layers 0..2 shown and layer 1 chosen, layers 0 and 2 hide, and choosing again
    // shows all three.
    bool anyHidden = false;
    for (int i = 0; i < scene.getLayerCount(); ++i)
        anyHidden = anyHidden || scene.getLayer(i).layer->hide;
    // Runs after the hidden check and before the second loop, so a row past the last slot is
    // counted in that loop.
    scene.ensureLayer(layer);
    for (int i = 0; i < scene.getLayerCount(); ++i) {
        auto& record = scene.getLayer(i).layer;
        const bool hide = !anyHidden && i != layer;
        if (record->hide == hide)
            continue;
        // Only layers whose state changes get an undo entry, pushed before the change.
        if (undo)
            undo->pushLayerUpdate(record);
        record->hide = hide;
    }
}

void EditLayerHeaderControl::insertLayer(int layer) {
    // Accepts rows 0..MaxFileLayer inclusive; the new record is pushed as a creation after
    // insertLayer returns.
    if (layer < 0 || layer > Edit::LayerObjectManager::MaxFileLayer)
        return;
    Edit::UpdateSection section(edit);
    openLayerStep(section);
    auto inserted = section.scene().insertLayer(layer, nullptr);
    if (undo)
        undo->pushLayerCreate(inserted);
}

void EditLayerHeaderControl::deleteLayer(int layer) {
    // The hover is cleared first because the row it names is about to be removed.
    clearHoverLayer();
    auto& current = edit.currentScene();
    // Only existing slots can be deleted.
    if (layer < 0 || layer >= current.getLayerCount())
        return;
    Edit::UpdateSection section(edit);
    openLayerStep(section);
    auto& scene = section.scene();
    auto& slot = scene.getLayer(layer);
    if (undo) {
        // The objects first: undo runs newest first, so the layer is back before they are.
        for (const auto& object : slot.objects)
            if (object->layer == layer)
                undo->pushObjectDelete(object);
        undo->pushLayerDelete(slot.layer);
    }
    scene.deleteLayer(layer);
}

void EditLayerHeaderControl::renameLayer(int layer) {
    auto& scene = edit.currentScene();
    if (layer < 0 || layer > Edit::LayerObjectManager::MaxFileLayer)
        return;
    // The dialog edits a copy, so cancelling leaves the record untouched.
    std::wstring name = scene.getLayer(layer).layer->name;
    // The modal dialog takes the mouse: a press that asked for it ends here, so its release is no click.
    if (service && service->pressed == this)
        service->endPress();
    if (!Edit::editHooks().showTextDialog(L"レイヤー名を変更", name))
        return;
    Edit::UpdateSection section(edit);
    section.objectEvent = true;
    section.layerEvent = true;
    section.timeWindow = true;
    section.openUndoStep();
    // Gives a row past the last slot its own record before the name is stored.
    section.scene().ensureLayer(layer);
    auto& record = section.scene().getLayer(layer).layer;
    if (undo)
        undo->pushLayerUpdate(record);
    record->name = name;
}

void EditLayerHeaderControl::procPaint() {
    if (!paintable())
        return;
    Window::ControlPaintScope scope(*this);
    fillRectangle(0, 0, static_cast<float>(fullRect.w), static_cast<float>(fullRect.h), brush(Brushes::LayerHeader));
    const auto& scene = edit.currentScene();
    for (int i = 0; i < component.visibleLayerCount; ++i)
        paintRow(scene.displayLayer + i);
}

void EditLayerHeaderControl::paintRow(int layer) {
    const auto& scene = edit.currentScene();
    // Rows outside the visible window are skipped.
    if (!paintable() || layer < 0 || layer >= scene.displayLayer + component.visibleLayerCount ||
        layer < scene.displayLayer)
        return;
    // Rows are spaced by the owner's layerHeight but drawn rowHeight tall. Drawing is clipped to
    // the part inside visibleRect; for example, a row at top 390, 20 high, under a visible bottom
    // of 400 draws only 10 pixels.
    const int top = fullRect.y + (layer - scene.displayLayer) * component.layerHeight;
    const int clipTop = std::max(top, visibleRect.y);
    const int clipBottom = std::min(top + rowHeight, visibleRect.y + visibleRect.h);
    if (clipBottom <= clipTop)
        return;
    Media::RenderTarget::DrawScope scope(*this, visibleRect.x, clipTop, visibleRect.x + visibleRect.w, clipBottom,
                                         true);
    // Moves the origin to the row's top-left, so the drawing below uses row-relative coordinates.
    originX = fullRect.x;
    originY = top;
    const auto& record = *scene.getLayer(layer).layer;
    // Fill priority is hover, then the cursor layer, then hidden, else the plain header fill.
    size_t fill = Brushes::LayerHeader;
    if (layer == hoverLayer)
        fill = Brushes::LayerHover;
    else if (layer == scene.cursorLayer)
        fill = Brushes::LayerSelect;
    else if (record.hide)
        fill = Brushes::LayerDisable;
    const int width = fullRect.w;
    fillRectangle(0, 0, static_cast<float>(width), static_cast<float>(rowHeight), brush(fill));
    auto& format = Resource::ResourceService::Get().textFormats[Resource::TextFormatList::Control];
    const std::wstring name = edit.getLayerName(layer);
    Resource::TextLayout text(format.get(), name.c_str());
    drawTextLayout(text.get(), 4, static_cast<float>(textOffset), brush(record.hide ? Brushes::TextDisable : Brushes::Text),
                   false);
    if (record.lock && bitmaps) {
        // The lock icon sits at the right edge, half a row wide and tall and centred vertically;
        // with rowHeight 20 it spans x width-11..width-1 and y 5..15.
        const int half = rowHeight / 2, quarter = rowHeight / 4;
        drawBitmap(bitmaps->get(LockIcon), width - half - 1, half - quarter, width - 1, half + quarter, 1.0f);
    }
    // Drawn last, over the fill, text and icon.
    drawRectangle(0, 0, width, rowHeight + 1, brush(Brushes::Border), 2);
}

} // namespace Component
