/*
 * Builds and drives the window's top bar. The gauge fills the bar left of two icon buttons: the
 * preset button opens the preset menu for the focused object's first effect, and the filter button
 * opens an effect menu whose list and media come from filterListKind and filterListMedia.
 * updateHeader copies the window's focusObject into the gauge and switches both buttons on or off.
 * The wheel moves the edit service's cursor frame by one inside the object, and the context menu
 * is the gauge's.
 */
#include "ui/setting/setting_header.h"

#include "core/singleton.h"
#include "core/ui_metrics.h"
#include "edit/edit_service.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "effect/builtin_names.h"
#include "effect/effect_base.h"
#include "effect/effect_preset.h"
#include "media/icon_shapes.h"
#include "media/style_set.h"
#include "ui/menu/define_menu.h"
#include "ui/setting/setting_component.h"
#include "window/window_menu.h"

#include <algorithm>
#include <cwchar>

namespace Component {

// Only a first effect whose name equals the built-in filter object name makes a filter object; an
// empty chain gives 201.
int filterListKind(const Edit::Object& object) {
    const bool filterObject =
        !object.effects.empty() && std::wcscmp(object.effects.front()->name, Effect::BuiltinName::FilterObject) == 0;
    return filterObject ? 203 : 201;
}

// An empty chain gives 0. For a first effect of input kind with both media classes and at least
// one effect after it, the second effect's media is used; any other first effect gives its own
// media.
int filterListMedia(const Edit::Object& object) {
    if (object.effects.empty())
        return 0;
    const auto& first = *object.effects.front();
    if (first.kind == Effect::KindInput && object.effects.size() >= 2 && first.media == Effect::MediaVideoAudio)
        return object.effects[1]->media;
    return first.media;
}

// Everything derives from window.headerHeight. With a height of 40, margin is 10 and buttonSize
// 20, so the gauge ends 50 pixels left of the bar's right edge. The preset button starts there and
// the filter button starts at -50 + 20 + 5 = -25.
SettingHeader::SettingHeader(Window::ControlContainer& container, SettingComponent& window)
    : Window::WindowControlRenderTarget(container, 0, 0, -Setting::ScrollBarSize, window.headerHeight), window(window),
      edit(System::Singleton<Edit::EditService>::get()), margin(window.headerHeight / 4),
      buttonSize(window.headerHeight / 2), gauge(*this, 0, 0, -(margin + 2 * buttonSize), 0, window, edit),
      presetButton(*this, -(margin + 2 * buttonSize), margin, buttonSize, -margin, &Media::IconShapes::preset,
                   false),
      addFilterButton(*this, -(margin + 2 * buttonSize) + buttonSize + margin / 2, margin, buttonSize, -margin,
                      &Media::IconShapes::addFilter, false) {
    // Without these flags the bar would not receive the context menu and wheel calls below.
    takesContextMenu = true;
    takesWheel = true;
    // Flat icons over a body of the bar's colour: a repaint after hovering leaves no glow behind.
    presetButton.bodyBrush = addFilterButton.bodyBrush = brush(Resource::StyleBrushList::Grouping);
    presetButton.toolTipText = L"プリセットを適用";
    addFilterButton.toolTipText = L"フィルタ効果を追加";
    presetButton.clickHandler = [this](Control::ButtonControl&) {
        // Copying the shared pointer keeps the object alive for this call even if the window's
        // focusObject is replaced meanwhile.
        const auto object = this->window.focusObject;
        if (object && !object->effects.empty())
            Effect::EffectPresetManager::showPresetMenu(*object, object->effects.front(), true);
    };
    addFilterButton.clickHandler = [this](Control::ButtonControl&) {
        const auto object = this->window.focusObject;
        if (!object)
            return;
        Window::PopupMenu menu;
        Menu::insertEffectMenu(menu, object, filterListKind(*object), filterListMedia(*object), nullptr);
        menu.show();
    };
    // Syncs the gauge and buttons with the window's current object right at construction.
    updateHeader();
}

void SettingHeader::updateHeader() {
    const auto& object = window.focusObject;
    // The window follows the cursor only while it shows an object: a new object takes up the frame
    // the cursor moved to meanwhile (the same object keeps a frame chosen by an anchor).
    if (gauge.object != object.get())
        gauge.currentFrame = edit.currentScene().cursorFrame;
    gauge.object = object.get();
    // Length counts both ends: start 10 and end 19 give 10 frames. Without an object both are 0.
    gauge.startFrame = object ? object->start : 0;
    gauge.length = object ? object->end - object->start + 1 : 0;
    if (!object)
        gauge.hoveredPoint = gauge.hoveredSection = -1;
    const bool enable = object != nullptr;
    // changed is read before the assignment, so the buttons repaint only when their enabled state
    // flips; the gauge always repaints.
    const bool changed = presetButton.enabled != enable;
    presetButton.enabled = addFilterButton.enabled = enable;
    gauge.procPaint();
    if (changed) {
        presetButton.procPaint();
        addFilterButton.procPaint();
    }
}

void SettingHeader::setCurrentFrame(int frame) {
    gauge.currentFrame = frame;
    gauge.procPaint();
}

void SettingHeader::procMouseWheel(int, int, int delta) {
    const auto& object = window.focusObject;
    if (!object)
        return;
    const int current = edit.currentScene().cursorFrame;
    // A delta of zero or below steps one frame forward, any other delta one frame back. The clamp
    // keeps the frame inside the object, so a cursor already at the end stays there and no frame
    // change is issued. A cursor outside the object is pulled to its nearest end.
    const int frame = std::clamp(delta <= 0 ? current + 1 : current - 1, object->start, object->end);
    if (frame != current)
        edit.setCurrentFrame(frame);
}

void SettingHeader::procContextMenu(int, int) { gauge.showMenu(); }

void SettingHeader::procPaint() {
    if (!paintable())
        return;
    {
        // The scope ends before the children paint; the gauge opens its own scope in its
        // procPaint.
        Window::ControlPaintScope scope(*this);
        fillRectangle(brush(Resource::StyleBrushList::Grouping));
    }
    gauge.procPaint();
    presetButton.procPaint();
    addFilterButton.procPaint();
}

} // namespace Component
