/*
 * Implements the layer settings window: a title row with a lock toggle and a menu button, over
 * four slider rows (X, Y, volume, balance) that edit one layer record, target. updateTarget
 * chooses the record (the cursor layer or the shared empty record) and loads it into the sliders.
 * Each drag runs beginGesture, then writeValue for each change, then endGesture, which brackets
 * one undo step so a whole drag undoes at once. Layer, scene and layer-state events resync the
 * target while the window is visible. The settings are loaded from the ini singleton in the
 * constructor and saved back in the destructor.
 */
#include "ui/panels/layer_setting_component.h"

#include "core/ini_file.h"
#include "core/singleton.h"
#include "core/tables.h"
#include "core/translate_service.h"
#include "edit/edit_command.h"
#include "edit/edit_service.h"
#include "edit/layer.h"
#include "edit/scene.h"
#include "edit/undo_service.h"
#include "edit/update_section.h"
#include "media/style_set.h"
#include "ui/setting/effect_item_control.h"
#include "ui/setting/setting_component.h"
#include "window/window_menu.h"
#include "window/window_service.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Component {

using Brushes = Resource::StyleBrushList;

namespace {

constexpr size_t LayerSettingLockOnBitmap = 8;  // icon 144, closed
constexpr size_t LayerSettingLockOffBitmap = 9; // icon 145, open

// What each row edits: its label, the slider's range and step.
struct LayerSettingRowDefinition {
    const wchar_t* label;
    // initial is the slider's starting value; step is its increment.
    double initial, minimum, maximum, step;
};

// Entries are indexed by Row, so their order must match RowX, RowY, RowVolume and RowBalance, as
// updateTarget and writeValue use them.
constexpr LayerSettingRowDefinition layerSettingRows[LayerSettingComponent::RowCount] = {
    {L"X", 0, -10000, 10000, 1},
    {L"Y", 0, -10000, 10000, 1},
    {L"音量", 100, 0, 1000, 0.1},
    {L"左右", 0, -100, 100, 0.1},
};

Window::WindowClient::DefaultLayout layerSettingDefaultLayout() {
    const auto& p = System::Table::layerSettingPlacement;
    return {p.left, p.top, p.right, p.bottom, p.area, p.shown != 0};
}

Edit::EditService* layerSettingEdit() {
    // Both lookups can return null, and every caller checks the result.
    return System::Singleton<Edit::EditService>::instance();
}
Undo::UndoService* layerSettingUndo() {
    return System::Singleton<Undo::UndoService>::instance();
}

// Halves away from zero, within the int range.
int32_t layerSettingRound(double value) {
    // The value is clamped before the cast so it cannot overflow: 3e9 becomes 2147483647, and -2.5
    // rounds to -3.
    return static_cast<int32_t>(std::clamp(std::round(value), -2147483648.0, 2147483647.0));
}

} // namespace

LayerSettingComponent* LayerSettingComponent::current() {
    return System::Singleton<LayerSettingComponent>::instance();
}

LayerSettingComponent::LayerSettingComponent()
    : WindowClientRenderTarget(L"レイヤー設定", "Window.layer.setting", layerSettingDefaultLayout(), 1),
      EventInstance(Event::EventService::current()), marginWidth(settingItemMarginWidth()),
      rowHeight(settingItemHeight()), labelWidth(settingItemHeaderWidth()), children(this, 200, &rect, &rect),
      title(children, rowHeight, L"レイヤー設定", nullptr), strip(children, 0, rowHeight, 0, 2),
      rowArea(children, marginWidth, marginWidth + rowHeight + 2, -marginWidth, -marginWidth),
      rows(this, rowArea.depth, &rowArea.visibleRect, &rowArea.fullRect) {
    if (auto* ini = System::Singleton<System::IniFile>::instance())
        settings.load(*ini);
    rowArea.visible = false;
    strip.fillBrush = brush(Brushes::Background);
    // The title's own menu square stays empty: the window menu has its button in the row at the right.
    title.iconButton.visible = false;
    title.titleText.setPlacement(4, 0, 0, 0);
    title.titleText.textBrush = brush(Brushes::TextDisable);
    // Without a bitmap set, both images of the toggle are null.
    lockToggle = title.addCheckBitmapButton(bitmaps ? bitmaps->get(LayerSettingLockOnBitmap) : nullptr,
                                            bitmaps ? bitmaps->get(LayerSettingLockOffBitmap) : nullptr);
    lockToggle->toolTipText = L"レイヤーのロック";
    lockToggle->setCheckHandler([this](Control::CheckButtonControl&) { toggleLock(); });
    auto* menuButton = title.addIconButton(&Media::IconShapes::menu);
    menuButton->iconBrush = brush(Brushes::Text);
    menuButton->clickHandler = [this](Control::ButtonControl&) {
        Window::PopupMenu menu;
        appendWindowMenu(menu);
        menu.show();
    };

    const SettingComponent* setting = SettingComponent::current();
    // The four value fields share one focus group; the shared_ptr keeps it alive while any slider
    // holds it.
    auto focusGroup = std::make_shared<std::vector<Control::EditFocusGroup*>>();
    for (int r = 0; r < RowCount; ++r) {
        const LayerSettingRowDefinition& definition = layerSettingRows[r];
        // Rows are rowHeight + 2 apart: with rowHeight 20 they sit at 0, 22, 44 and 66.
        const int y = r * (rowHeight + 2);
        auto& label = labels[static_cast<size_t>(r)];
        label = std::make_unique<Control::TextControl>(rows, 0, y, labelWidth, rowHeight,
                                                       Translate::effectText(definition.label), 1);
        label->backgroundBrush = brush(Brushes::ButtonBody);
        auto& slider = sliders[static_cast<size_t>(r)];
        slider = std::make_unique<Control::SliderInputControl>(rows, labelWidth + marginWidth, y, rowHeight);
        // Without a settings component, the cursor stays visible while dragging and the position
        // cursor is shown.
        slider->hideCursorWhileDragging = setting && setting->slideMouseHidden != 0;
        slider->showPositionCursor = !(setting && setting->sliderCursorHidden != 0);
        slider->setRange(definition.initial, definition.minimum, definition.maximum, definition.step);
        slider->edit.join(focusGroup);
        // row is captured by value, so each slider writes its own field.
        const Row row = static_cast<Row>(r);
        slider->changeBegin = [this](Control::SliderInputControl&) { beginGesture(); };
        slider->valueChanged = [this, row](Control::SliderInputControl&) { writeValue(row); };
        slider->changeEnd = [this](Control::SliderInputControl&) { endGesture(); };
    }

    if (auto* events = eventService()) {
        // A layer click retargets only when clickLayerChangeTarget is on; otherwise the window
        // keeps its layer. force = true takes the cursor layer.
        addListener(events->layerEvent, [this](int) {
            if (isHidden() || clickLayerChangeTarget == 0)
                return;
            updateTarget(true);
            procPaint();
        });
        addListener(events->sceneEvent, [this](int) {
            if (isHidden())
                return;
            updateTarget(true);
            procPaint();
        });
        // A state change keeps the current target unless it has gone stale, and only refreshes the
        // shown values.
        addListener(events->layerStateEvent, [this] {
            if (isHidden())
                return;
            updateTarget(false);
            procPaint();
        });
    }
    procMove();
}

LayerSettingComponent::~LayerSettingComponent() {
    // Destroying the window in the middle of a drag commits the open undo step instead of leaving
    // it open.
    if (gestureOpen_)
        endGesture();
    if (auto* ini = System::Singleton<System::IniFile>::instance())
        settings.save(*ini);
}

void LayerSettingComponent::recreateClient() {
    System::Singleton<LayerSettingComponent>::recreateInstance();
}

void LayerSettingComponent::updateTexts() {
    WindowClientRenderTarget::updateTexts();
    for (int r = 0; r < RowCount; ++r)
        labels[static_cast<size_t>(r)]->text = Translate::effectText(layerSettingRows[r].label);
    // A hidden window only resets its title. A visible one gets the layer name and values through
    // updateTarget, which returns early when the window is hidden.
    if (isHidden())
        title.setTitle();
    else
        updateTarget(false);
    procPaint();
}

void LayerSettingComponent::showCurrentLayer() {
    LayerSettingComponent* window = current();
    if (!window)
        return;
    if (window->isHidden()) {
        if (window->service)
            window->service->showClient(window);
        else
            window->setVisible(true);
        return;
    }
    // A window that is already visible jumps to the cursor layer at once.
    window->updateTarget(true);
    window->procPaint();
}

void LayerSettingComponent::setVisible(bool visible) {
    WindowClient::setVisible(visible);
    procMove();
    if (visible)
        updateTarget(true);
}

// ---- Target

int LayerSettingComponent::shownIndex() const {
    // A target with a negative index is the shared empty record. The shown index is then the
    // cursor layer, never below 0.
    if (target && target->index >= 0)
        return target->index;
    const Edit::EditService* edit = layerSettingEdit();
    return edit ? std::max(0, edit->currentScene().cursorLayer) : 0;
}

void LayerSettingComponent::updateTarget(bool force) {
    if (isHidden())
        return;
    Edit::EditService* edit = layerSettingEdit();
    if (!edit)
        return;
    Edit::Scene& scene = edit->currentScene();
    const int count = scene.getLayerCount();
    // The target is stale when, for example, layers were deleted so count is 3 but target->index
    // is 5, or when its slot now holds another record.
    const bool stale = !target || target->index < 0 || target->index >= count ||
                       scene.getLayer(target->index).layer != target;
    if (force || stale) {
        // The cursor index is clamped: cursor 7 with 3 layers picks layer 2. With no layers, the
        // target is the shared empty record, which ensureTargetSlot replaces before any edit.
        if (count > 0)
            target = scene.getLayer(std::clamp(scene.cursorLayer, 0, count - 1)).layer;
        else
            target = Edit::LayerObjectList::emptyLayer().layer;
    }
    lockToggle->checked = target->lock;
    title.titleText.text = edit->getLayerName(shownIndex());
    title.titleText.textBrush = brush(Brushes::Text);
    sliders[RowX]->setValue(target->x);
    sliders[RowY]->setValue(target->y);
    sliders[RowVolume]->setValue(target->volume);
    sliders[RowBalance]->setValue(target->balance);
}

void LayerSettingComponent::ensureTargetSlot() {
    Edit::EditService* edit = layerSettingEdit();
    // This acts only on the empty record, which is marked by its negative index.
    if (!edit || !target || target->index >= 0)
        return;
    // The shared empty record is never written: the cursor layer gets its slot first.
    const int index = shownIndex();
    {
        // The block closes the update section before the new record is fetched from the scene.
        Edit::UpdateSection section(*edit);
        section.scene().ensureLayer(index);
    }
    target = edit->currentScene().getLayer(index).layer;
}

// ---- Slider gestures

void LayerSettingComponent::beginGesture() {
    Undo::UndoService* undo = layerSettingUndo();
    // A second begin is ignored. Without an undo service no gesture opens, and writeValue then
    // writes nothing.
    if (gestureOpen_ || !target || !undo)
        return;
    // The slot is ensured before pushLayerUpdate, so the undo record refers to the real layer and
    // not to the empty one.
    ensureTargetSlot();
    gestureOpen_ = true;
    // stepOpen is raised before beginStep. writeValue checks it, and endGesture lowers it after
    // the commit.
    undo->stepOpen = true;
    undo->beginStep();
    undo->pushLayerUpdate(target);
}

void LayerSettingComponent::writeValue(Row row) {
    Undo::UndoService* undo = layerSettingUndo();
    Edit::EditService* edit = layerSettingEdit();
    // Changes outside an open gesture are dropped, so every write belongs to an undo step.
    if (!gestureOpen_ || !target || !undo || !undo->stepOpen || !edit)
        return;
    const double value = sliders[static_cast<size_t>(row)]->getValue();
    // Each write runs in its own update section, which is flagged for the time window, object
    // events and layer events.
    Edit::UpdateSection section(*edit);
    section.timeWindow = true;
    section.objectEvent = true;
    section.layerEvent = true;
    switch (row) {
    case RowX:
        target->x = layerSettingRound(value);
        break;
    case RowY:
        target->y = layerSettingRound(value);
        break;
    case RowVolume:
        // Volume and balance keep the slider's fraction, narrowed to float with no rounding.
        target->volume = static_cast<float>(value);
        break;
    case RowBalance:
        target->balance = static_cast<float>(value);
        break;
    case RowCount:
        break;
    }
}

void LayerSettingComponent::endGesture() {
    if (!gestureOpen_)
        return;
    // The flag is cleared before the commit, so a gesture is committed at most once.
    gestureOpen_ = false;
    if (Undo::UndoService* undo = layerSettingUndo()) {
        undo->commitStep();
        undo->stepOpen = false;
    }
}

void LayerSettingComponent::toggleLock() {
    Edit::EditService* edit = layerSettingEdit();
    if (!edit || !target) {
        // With no edit service or target, checked is inverted and nothing else changes.
        lockToggle->checked = !lockToggle->checked;
        return;
    }
    // The shown layer, which need not be the cursor layer when the target does not follow clicks.
    Edit::EditCommand::toggleLayerLock(*edit, shownIndex());
    // The layer-changed event has taken a new slot for the empty record; the toggle shows the flag.
    lockToggle->checked = target->lock;
    // Only the toggle is repainted.
    lockToggle->procPaint();
}

// ---- Layout, painting, menu

Window::Dock::PixelSize LayerSettingComponent::minimumSize() {
    // The row area's margins, the label, the gap after it and the value field (as the rows place them).
    const int width =
        3 * marginWidth + labelWidth + Control::SliderInputControl::widthShowingValues(rowHeight);
    // The height is the title row, the 2-pixel strip, the top and bottom margins, and four rows of
    // rowHeight + 2. With rowHeight 20 and margin 4 that is 20 + 2 + 8 + 88 = 118.
    const int height = rowHeight + 2 + 2 * marginWidth + RowCount * (rowHeight + 2);
    return {width, height};
}

void LayerSettingComponent::procMove() {
    // children is laid out first because rows was given pointers to rowArea's rectangles, which
    // this call updates.
    children.updateChildLayout();
    rows.updateChildLayout();
}

void LayerSettingComponent::procPaint() {
    if (isHidden() || rect.w <= 0 || rect.h <= 0)
        return;
    {
        // The draw scope sits in its own block, so the background is finished before the controls
        // paint themselves.
        Media::RenderTarget::DrawScope scope(*this, rect.x, rect.y, rect.x + rect.w, rect.y + rect.h, true);
        fillRectangle(0, 0, static_cast<float>(rect.w), static_cast<float>(rect.h), brush(Brushes::Grouping));
    }
    title.procPaint();
    strip.procPaint();
    for (size_t r = 0; r < RowCount; ++r) {
        labels[r]->procPaint();
        sliders[r]->procPaint();
    }
}

void LayerSettingComponent::appendWindowMenu(Window::PopupMenu& menu) {
    {
        Window::BaseMenu options(menu, L"オプション");
        // The option switches clickLayerChangeTarget between 0 and 1 and is shown checked when it
        // is nonzero.
        options
            .insertItem(L"レイヤー選択時に設定対象レイヤーを変更",
                        [this] { clickLayerChangeTarget = clickLayerChangeTarget ? 0 : 1; })
            .check(clickLayerChangeTarget != 0);
    }
    // The window's own items follow the options submenu.
    WindowClient::appendWindowMenu(menu);
}

} // namespace Component
