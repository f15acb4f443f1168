/*
 * Runs one effect panel of the setting window: a header row, a separator and one row control per
 * effect item, built from the effect's items and built again when folding changes. A panel may
 * carry a paired effect, whose rows and heading come before the panel's own. One static
 * selectedEffect, shared by all panels, marks the pressed panel. Dragging it swaps it with a
 * neighbouring filter, all swaps of one drag forming a single undo step that is committed when the
 * mouse capture is lost. Remove, copy, paste and cut run from shortcut commands during a press,
 * and dropped files go to the panel's first file-kind row when its effect accepts them.
 */
#include "ui/setting/effect_setting.h"
#include "ui/setting/setting_services.h"

#include "core/singleton.h"
#include "core/ui_metrics.h"
#include "edit/edit_command.h"
#include "edit/edit_service.h"
#include "edit/effect_manager.h"
#include "edit/object.h"
#include "edit/undo_service.h"
#include "edit/update_section.h"
#include "effect/effect_base.h"
#include "media/style_set.h"
#include "ui/menu/shortcut_service.h"
#include "ui/setting/effect_item_control.h"
#include "ui/setting/effect_setting_header.h"
#include "ui/setting/setting_component.h"
#include "window/control/edit_control.h"
#include "window/tool_tips.h"
#include "window/window_mouse.h"

#include <algorithm>

namespace Component {

using SettingAccess::editService;
using SettingAccess::undoService;

using Brushes = Resource::StyleBrushList;

namespace {


// The item types whose rows take a dropped file; findFileItemControl returns the first such row.
bool isFileItem(const Effect::EffectItem& item) {
    return item.type == 6 || item.type == 13 || item.type == 15 || item.type == 20;
}

// Items of this type become heading rows, never value rows.
constexpr uint8_t GroupLabelType = 203;

} // namespace

// One selection for all panels; null means no panel is selected.
Effect::EffectBase* EffectSettingPanel::selectedEffect = nullptr;

std::shared_ptr<std::vector<Control::EditFocusGroup*>> EffectItemEditContext::focusGroup() {
    // Made on first request and shared by every row built with the same context; rebuildItems
    // drops the context's hold when the build ends.
    if (!group)
        group = std::make_shared<std::vector<Control::EditFocusGroup*>>();
    return group;
}

GroupLabelMaker& groupLabelMaker() {
    static GroupLabelMaker maker;
    return maker;
}

EffectSettingPanel::EffectSettingPanel(Window::ControlContainer& container, SettingComponent& owner,
                                       std::shared_ptr<Effect::EffectBase> single)
    : WindowControlRenderTarget(container, 0, 0, 0, Setting::SettingItemHeight + 4), window(&owner),
      effect(std::move(single)), children(container.owner, depth, &visibleRect, &fullRect),
      headerRow(children, 0, 0, 0, Setting::SettingItemHeight + 4), separator(children, 0, 0, 0, 2) {
    construct();
}

// The input is the panel's own effect; the output is kept as pairedEffect, and its rows are built
// first.
EffectSettingPanel::EffectSettingPanel(Window::ControlContainer& container, SettingComponent& owner,
                                       std::shared_ptr<Effect::EffectBase> input,
                                       std::shared_ptr<Effect::EffectBase> output)
    : WindowControlRenderTarget(container, 0, 0, 0, Setting::SettingItemHeight + 4), window(&owner),
      effect(std::move(input)), pairedEffect(std::move(output)), children(container.owner, depth, &visibleRect, &fullRect),
      headerRow(children, 0, 0, 0, Setting::SettingItemHeight + 4), separator(children, 0, 0, 0, 2) {
    construct();
}

EffectSettingPanel::~EffectSettingPanel() {
    // The shared selection is cleared only when this panel holds it.
    if (selectedEffect == effect.get() && selected)
        selectedEffect = nullptr;
    // Rows first: they refer to the panel's effect pointers.
    itemControls.clear();
    header.reset();
}

void EffectSettingPanel::construct() {
    takesContextMenu = true;
    takesDrop = true;
    // The header row only places its parts; a press on it outside the header's buttons is the panel's.
    headerRow.visible = false;
    separator.enabled = false;
    header = std::make_unique<EffectSettingHeader>(*this, headerRow);
    // Item state is refreshed before the rows are built; the effect's customization runs only
    // after the rows exist.
    effect->updateItemState();
    rebuildItems();
    effect->customizeSettingControls(*this);
}

void EffectSettingPanel::updateHeaderState() {
    if (header)
        header->updateState();
}

int EffectSettingPanel::headerHeight() const { return Setting::SettingItemHeight + 4; }

int EffectSettingPanel::panelIndex() const {
    // Linear search of the window's panel list; -1 when there is no window or the panel is not
    // listed.
    if (!window)
        return -1;
    for (size_t i = 0; i < window->panels.size(); ++i)
        if (window->panels[i].get() == this)
            return static_cast<int>(i);
    return -1;
}

void EffectSettingPanel::rebuildItems() {
    itemControls.clear();
    // Reset so a fold left by an earlier build cannot hide rows of this one.
    inFoldedGroup = false;
    // No items means no fold icon and no rows; a folded effect shows the folded icon and builds no
    // rows either.
    if (effect->items.empty()) {
        foldIcon = FoldIcon::None;
        return;
    }
    if (effect->folded) {
        foldIcon = FoldIcon::Folded;
        return;
    }
    foldIcon = FoldIcon::Unfolded;
    EffectItemEditContext context{*this, children, &effect, window, nullptr};
    // With a pair the order is the paired effect's heading and rows, then this effect's heading,
    // then its rows.
    if (pairedEffect) {
        appendGroupLabel(pairedEffect, nullptr, context);
        appendRows(pairedEffect, context);
        appendGroupLabel(effect, nullptr, context);
    }
    appendRows(effect, context);
    // The build's number fields form one Tab group; the panel keeps no hold on it.
    context.group.reset();
}

void EffectSettingPanel::appendRows(std::shared_ptr<Effect::EffectBase>& owner, EffectItemEditContext& context) {
    // Each row built from here points at this owner's effect pointer.
    context.effect = &owner;
    for (Effect::EffectItem* item : owner->items) {
        // Group labels are handled even inside a folded group, because each one sets the fold
        // state for the rows after it.
        if (item->type == GroupLabelType) {
            appendGroupLabel(owner, item, context);
            continue;
        }
        if (inFoldedGroup)
            continue;
        // createControl may give no row for an item; nothing is kept then.
        if (Effect::ItemControl control = item->createControl(*this, context))
            itemControls.push_back(std::move(control));
    }
}

void EffectSettingPanel::appendGroupLabel(std::shared_ptr<Effect::EffectBase>& owner, Effect::EffectItem* item,
                                          EffectItemEditContext& context) {
    // With labels hidden inFoldedGroup stays false, so nothing is folded away.
    if (!window || window->visibleSubGroupLabel == 0)
        return;
    if (!item) {
        // The effect's own heading is skipped when its first item is a group label, whose heading
        // comes next.
        if (owner->items.empty() || owner->items.front()->type == GroupLabelType)
            return;
    } else if (item->label.empty()) {
        // A label with empty text ends any folded group without adding a heading row.
        inFoldedGroup = false;
        return;
    }
    context.effect = &owner;
    std::shared_ptr<EffectItemBaseControl> row;
    // Without a registered maker a plain base row stands in for the heading.
    if (const GroupLabelMaker& maker = groupLabelMaker())
        row = maker(context, item);
    else
        row = std::make_shared<EffectItemBaseControl>(context);
    if (row)
        itemControls.push_back(std::move(row));
    // The effect's own label keeps its fold state on the effect's first item.
    inFoldedGroup = (item ? item->hidden : owner->items.front()->hidden) != 0;
}

Effect::ItemControl EffectSettingPanel::findItemControl(EffectSettingPanel& panel, const Effect::EffectItem& item) {
    // First row whose item is this item; empty when none matches.
    for (const auto& control : panel.itemControls)
        if (control->getItem() == &item)
            return control;
    return {};
}

Effect::ItemControl EffectSettingPanel::findFileItemControl(EffectSettingPanel& panel) {
    for (const auto& control : panel.itemControls)
        if (const Effect::EffectItem* item = control->getItem(); item && isFileItem(*item))
            return control;
    return {};
}

// ---- Painting

void EffectSettingPanel::paintEffectBackground(Window::WindowControlRenderTarget& control,
                                               const Effect::EffectBase* of) {
    // The output of the first panel's pair counts as that panel's input.
    if (SettingComponent* owner = SettingComponent::current(); owner && of && !owner->panels.empty()) {
        const auto& first = *owner->panels.front();
        if (first.pairedEffect.get() == of)
            of = first.effect.get();
    }
    // A selected effect gets the selection fill inset by 2 pixels; others get a full fill, with
    // the hover brush while hovered.
    if (of && of == selectedEffect) {
        control.fillRectangle(2, 2, static_cast<float>(control.fullRect.w - 2), static_cast<float>(control.fullRect.h - 2),
                              control.brush(Brushes::GroupingSelect));
        return;
    }
    control.fillRectangle(0, 0, static_cast<float>(control.fullRect.w), static_cast<float>(control.fullRect.h),
                          control.brush(control.hovered ? Brushes::GroupingHover : Brushes::Grouping));
}

void EffectSettingPanel::procPaint() {
    // Nothing is drawn until the panel can be painted.
    if (!paintable())
        return;
    Window::ControlPaintScope scope(*this);
    fillRectangle(0, 0, static_cast<float>(fullRect.w), static_cast<float>(fullRect.h),
                  brush(selected ? Brushes::GroupingSelect : Brushes::Grouping));
    separator.fillBrush = separator.brush(Brushes::Background);
    for (Window::WindowControl* child : children.children)
        child->procPaint();
    // The focus border, 2 pixels wide, marks the selected panel.
    if (selected)
        drawRectangle(0, 0, fullRect.w, fullRect.h, brush(Brushes::BorderFocus), 2);
}

void EffectSettingPanel::procMove() { children.updateChildLayout(); }

void EffectSettingPanel::clearSelection() {
    if (!selectedEffect)
        return;
    // The static is cleared first, then each panel of the current window that still shows the old
    // effect as selected is repainted.
    Effect::EffectBase* old = selectedEffect;
    selectedEffect = nullptr;
    if (SettingComponent* owner = SettingComponent::current())
        for (const auto& panel : owner->panels)
            if (panel->effect.get() == old && panel->selected) {
                panel->selected = false;
                panel->procPaint();
            }
}

// ---- Press, reorder drag and keys

void EffectSettingPanel::procLeftDown(int x, int y) {
    if (!service)
        return;
    bool movable = false;
    // Dragging can move the panel only when its effect is a filter in the focused object's chain
    // with a filter right before or after it; the cursor shows which.
    if (window && window->focusObject && effect->kind == Effect::KindFilter) {
        const auto& chain = window->focusObject->effects;
        const auto at = std::find(chain.begin(), chain.end(), effect);
        if (at != chain.end()) {
            const bool before = at != chain.begin() && (*(at - 1))->kind == Effect::KindFilter;
            const bool after = at + 1 != chain.end() && (*(at + 1))->kind == Effect::KindFilter;
            movable = before || after;
        }
    }
    using Cursor = Window::WindowMouseService::MouseCursor;
    service->beginDrag(x, y, service->cursor(movable ? Cursor::System32652 : Cursor::No));
    // A press selects this panel and deselects any other.
    if (!selected) {
        clearSelection();
        selectedEffect = effect.get();
        selected = true;
        procPaint();
    }
}

bool EffectSettingPanel::moveBy(int direction) {
    Edit::EditService* edit = editService();
    if (!edit || !window || !window->focusObject)
        return false;
    const int index = panelIndex();
    const int other = index + direction;
    if (index < 0 || other < 0 || other >= static_cast<int>(window->panels.size()))
        return false;
    auto& chain = window->focusObject->effects;
    const auto at = std::find(chain.begin(), chain.end(), effect);
    if (at == chain.end() || effect->kind != Effect::KindFilter)
        return false;
    const auto neighbour = at + direction;
    // A step up needs an earlier element; a step down needs a later one.
    if (direction < 0 ? at == chain.begin() : neighbour == chain.end())
        return false;
    if ((*neighbour)->kind != Effect::KindFilter)
        return false;
    {
        Edit::UpdateSection section(*edit);
        // The undo step opens only at the first swap of a drag and stays open, so every swap until
        // capture loss is one step.
        if (!reorderUndoOpen) {
            reorderUndoOpen = true;
            if (Undo::UndoService* undo = undoService()) {
                undo->stepOpen = true;
                undo->beginStep();
                undo->pushObjectEffect(window->focusObject);
            }
        }
        if (direction < 0)
            Edit::EffectManager::moveEffectUp(*window->focusObject, *effect);
        else
            Edit::EffectManager::moveEffectDown(*window->focusObject, *effect);
        // The panel list is swapped to keep the same order as the effect chain.
        std::swap(window->panels[static_cast<size_t>(index)], window->panels[static_cast<size_t>(other)]);
    }
    // Relayout runs after the section has closed.
    window->layoutPanels();
    window->procMove();
    window->procPaint();
    return true;
}

void EffectSettingPanel::procMouseDrag(int, int y) {
    if (!selected || !window || !service)
        return;
    // Drag positions come relative to where the press was; the decisions need window places.
    const int absolute = service->dragOriginY + y;
    // Autoscroll: above the header it scrolls by half the overshoot; 20 pixels above gives (r -
    // headerHeight) / 2 = -10.
    const int r = absolute - window->rect.y;
    if (r < window->headerHeight)
        window->setScroll(window->scrollPosition() + (r - window->headerHeight) / 2);
    else if (r > window->rect.h)
        window->setScroll(window->scrollPosition() + (r - window->rect.h) / 2);
    const int index = panelIndex();
    if (index < 0)
        return;
    // d is the pointer's offset from this panel's top.
    const int d = absolute - fullRect.y;
    const int h = fullRect.h;
    if (d < 0) {
        if (index == 0)
            return;
        const int hp = window->panels[static_cast<size_t>(index - 1)]->fullRect.h;
        // With h 100 and a previous panel of 40, the limit is min(30, 0) - 4 = -4; with h 40 and
        // hp 100 it is -34.
        if (d < std::min((h - hp) / 2, 0) - 4)
            moveBy(-1);
    } else {
        if (index + 1 >= static_cast<int>(window->panels.size()))
            return;
        const int hn = window->panels[static_cast<size_t>(index + 1)]->fullRect.h;
        // With h 100 and a next panel of 40, t is min(40, 70) = 40, so d must exceed 44.
        const int t = std::min(hn, (h + hn) / 2);
        if (d > t + 4)
            moveBy(1);
    }
}

void EffectSettingPanel::procCaptureLost() {
    // Capture loss ends the drag: the open reorder step is committed and an object event with a
    // null object is fired.
    if (reorderUndoOpen) {
        reorderUndoOpen = false;
        if (Undo::UndoService* undo = undoService())
            undo->commitStep();
        if (auto* events = Event::EventService::current())
            events->fireEvent(events->objectEvent, std::shared_ptr<Edit::Object>());
    }
    clearSelection();
}

bool EffectSettingPanel::procDragKey(int vk) {
    // Refused while a reorder step is open, so no command mixes into the drag's step.
    if (!window || !window->focusObject || reorderUndoOpen)
        return false;
    auto* shortcuts = Window::ShortcutService::current();
    const int code = shortcuts ? shortcuts->getCommand(vk) : 0;
    // Remove, copy and cut are refused on the first panel; paste needs a non-empty copy buffer.
    const bool first = panelIndex() == 0;
    std::function<void()> action;
    switch (code) {
    case 0x002E:
        if (!first)
            action = [this] {
                if (Edit::EditService* edit = editService())
                    Edit::EditCommand::removeEffect(*edit, window->focusObject, *effect);
            };
        break;
    case 0x4043:
        if (!first)
            action = [this] { copyEffect(); };
        break;
    case 0x4056:
        if (!window->copyBuffer.empty())
            action = [this] { pasteEffect(effect); };
        break;
    case 0x4058:
        if (!first)
            action = [this] { cutEffect(); };
        break;
    default:
        break;
    }
    if (!action)
        return false;
    if (service) {
        // The press ends and the cursor is restored before the action runs.
        service->endPress();
        service->applyCursor();
    }
    // The panel may go with the action (its effect removed): nothing of it is used afterwards.
    action();
    return true;
}

// ---- File drop

Effect::ItemControl EffectSettingPanel::fileControlFor(const Window::DropTarget::DropData& data) {
    // Needs a file-kind row, a focused object and at least one file; only the first file is
    // checked, by that row's own effect.
    Effect::ItemControl control = findFileItemControl(*this);
    if (!control || !window || !window->focusObject || data.files.empty())
        return {};
    const auto& owner = control->effectPointer();
    if (!owner || !owner->acceptsFile(*window->focusObject, data.files.front()))
        return {};
    return control;
}

bool EffectSettingPanel::procDragOver(int, int, Window::DropTarget::DropData& data) {
    if (!fileControlFor(data))
        return false;
    Window::ToolTips::showAtCursor(L"ファイルを設定", -1);
    data.accept = true;
    return true;
}

bool EffectSettingPanel::procDrop(int, int, Window::DropTarget::DropData& data) {
    Effect::ItemControl control = fileControlFor(data);
    if (!control)
        return false;
    // The row's own updateFile writes the first dropped file.
    control->updateFile(data.files.front());
    data.accept = true;
    return true;
}

} // namespace Component
