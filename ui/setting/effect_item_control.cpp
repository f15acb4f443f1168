/*
 * Implements the part every item editor row shares: row geometry read from the style, mouse
 * handling, painting of the row's child controls, and the write-back of changed values. Each
 * setter builds a write lambda and hands it to writeItems, which adds a class check and calls
 * writeBack. writeBack writes the row's own item first, then gives the same write to the matching
 * item that peerItems finds on every selected object with the same effect. Undo is handled either
 * per write through WriteOptions or across a gesture by beginEditGesture and endEditGesture, which
 * share gestureOpen_ and the undo service's stepOpen flag. Every write needs the caller's open
 * Edit::UpdateSection.
 */
#include "ui/setting/effect_item_control.h"

#include "core/exception.h"
#include "core/setting_service.h"
#include "core/singleton.h"
#include "core/ui_metrics.h"
#include "edit/edit_service.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "edit/undo_service.h"
#include "edit/update_section.h"
#include "effect/effect_base.h"
#include "effect/effect_item_media.h"
#include "effect/effect_item_number.h"
#include "effect/effect_item_select.h"
#include "media/resource_service.h"
#include "media/text_resources.h"
#include "ui/setting/effect_setting.h"
#include "ui/setting/setting_services.h"
#include "ui/setting/setting_component.h"

#include <algorithm>
#include <cmath>

namespace Component {

using SettingAccess::editService;
using SettingAccess::undoService;

namespace {

// Throws with the core's integer-parse error text when the setting service is missing.
int requiredLayout(const char* key) {
    auto* settings = System::Singleton<Setting::SettingService>::instance();
    if (!settings)
        throw System::makeException("System::IniFile::VALUE::toInt", "ini file parameter invalid format(int) or undefined.");
    return settings->styleLayout.findValue(key).toInt();
}


} // namespace

// Comes from the Setting::SettingItemHeight constant, not from a requiredLayout lookup like the
// other three.
int settingItemHeight() { return Setting::SettingItemHeight; }
int settingItemHeaderWidth() { return requiredLayout("SettingItemHeaderWidth"); }
int settingItemMarginWidth() { return requiredLayout("SettingItemMarginWidth"); }
int settingHeaderHeight() { return requiredLayout("SettingHeaderHeight"); }

// Worked example: line heights of 17.2 and 18.4 give ceil(18.4) + 8 = 27, which is used when it
// exceeds SettingItemHeight.
int editorItemHeight() {
    float line = 0;
    try {
        auto& formats = Resource::ResourceService::Get().textFormats;
        line = std::max(formats[Resource::TextFormatList::Control].getLineHeight(),
                        formats[Resource::TextFormatList::EditControl].getLineHeight());
    } catch (const std::exception&) {
        // A format that cannot be made draws nothing either: the style's height stands.
    }
    // If a format throws, line stays 0 and the result is the larger of SettingItemHeight and 8.
    return std::max(Setting::SettingItemHeight, static_cast<int>(std::ceil(line)) + 8);
}

int editorRowHeight() { return editorItemHeight() + 2; }

// A rowHeight of 0 or below falls back to editorRowHeight().
EffectItemBaseControl::EffectItemBaseControl(EffectItemEditContext& context, int rowHeight)
    : WindowControlRenderTarget(context.container, 0, 0, 0, rowHeight > 0 ? rowHeight : editorRowHeight()),
      effect(context.effect), panel(&context.panel), settingWindow(context.window),
      labelWidth(settingItemHeaderWidth()), marginWidth(settingItemMarginWidth()),
      children(context.container.owner, depth, &visibleRect, &fullRect),
      valueArea(children, marginWidth, 0, -marginWidth, -2),
      valueChildren(context.container.owner, depth, &visibleRect, &valueArea.fullRect) {
    // The value area only places the editor's controls; the row below it takes the input.
    valueArea.visible = false;
}

// An open gesture is committed on destruction, so a row rebuilt in the middle of a drag or of
// typing leaves neither the undo step nor stepOpen hanging.
EffectItemBaseControl::~EffectItemBaseControl() {
    if (gestureOpen_)
        endEditGesture();
}

Effect::EffectItem* EffectItemBaseControl::getItem() { return nullptr; }

void EffectItemBaseControl::updateFile(const std::wstring&) {
    throw System::makeException("Component::EffectItemBaseControl::updateFile", "not implement.");
}

void EffectItemBaseControl::updateFrame() {}
void EffectItemBaseControl::updateValue() {}
void EffectItemBaseControl::setValueConverter(Converter, Converter, double) {}
void EffectItemBaseControl::setSecondButton(const std::wstring&, std::function<void()>) {}

// Worked example: with fullRect x 10, width 200, spanFrom 0.5 and spanTo 1, the row spans 110 to
// 210. A negative width is clamped to 0, so the span collapses onto the left edge.
void EffectItemBaseControl::updateRect() {
    WindowControl::updateRect();
    // The editor's share of the row: buttons of one effect may stand side by side.
    const int left = fullRect.x;
    const int width = std::max(fullRect.w, 0);
    setRect(left + static_cast<int>(width * spanFrom), fullRect.y, left + static_cast<int>(width * spanTo),
            fullRect.y + fullRect.h);
}

// Both containers are laid out again when the row moves, since their controls are placed against
// the row and against valueArea.
void EffectItemBaseControl::procMove() {
    children.updateChildLayout();
    valueChildren.updateChildLayout();
}

// Without a click action a press does nothing; with one, takePress is called on the service first,
// then the action runs.
void EffectItemBaseControl::procLeftDown(int, int) {
    if (!clickAction)
        return;
    if (service)
        service->takePress();
    clickAction();
}

// Only clickable rows repaint on enter and leave, since only they paint a background in procPaint.
void EffectItemBaseControl::procMouseEnter() {
    if (clickAction)
        procPaint();
}

void EffectItemBaseControl::procMouseLeave() {
    if (clickAction)
        procPaint();
}

void EffectItemBaseControl::procHover() {
    if (hoverAction)
        hoverAction();
}

// Only clickable rows paint the effect background; children are painted before valueChildren, so
// value controls are drawn last.
void EffectItemBaseControl::procPaint() {
    if (!paintable())
        return;
    Window::ControlPaintScope scope(*this);
    if (clickAction)
        EffectSettingPanel::paintEffectBackground(*this, effect ? effect->get() : nullptr);
    for (Window::WindowControl* child : children.children)
        child->procPaint();
    for (Window::WindowControl* child : valueChildren.children)
        child->procPaint();
}

void EffectItemBaseControl::setNotifyEffect() {
    // The effect is read when the hover fires, not when the action is set, and a null or empty
    // pointer sends nothing.
    hoverAction = [this] {
        if (!effect || !*effect)
            return;
        Effect::EffectEvent event;
        event.kind = Effect::EffectEvent::ButtonPressed;
        event.effect = *effect;
        (*effect)->notifyEvent(event);
    };
}

// ---- Write-back

std::vector<EffectItemBaseControl::Peer> EffectItemBaseControl::peerItems() const {
    std::vector<Peer> peers;
    Edit::EditService* edit = editService();
    const std::shared_ptr<Edit::Object> focus = settingWindow ? settingWindow->focusObject : nullptr;
    // Returns empty unless there is an edit service, a focus object, an item and an effect.
    if (!edit || !focus || !item_ || !effect || !*effect)
        return peers;
    const Effect::EffectBase& own = **effect;
    // Peers are matched by the item's position in the focus effect's item list, so an item not in
    // that list yields no peers.
    const auto at = std::find(own.items.begin(), own.items.end(), item_);
    if (at == own.items.end())
        return peers;
    const size_t index = static_cast<size_t>(at - own.items.begin());
    // getSameEffectList gives (object, effect) pairs. The peer's item at that index must also have
    // the same type code and label, so a peer whose list is too short, or that holds a different
    // item at that index, is skipped.
    for (auto& [object, other] : edit->currentScene().getSameEffectList(*focus, own)) {
        if (other->items.size() <= index)
            continue;
        Effect::EffectItem* target = other->items[index];
        if (target->type != item_->type || target->label != item_->label)
            continue;
        peers.push_back({object, other, target});
    }
    return peers;
}

void EffectItemBaseControl::writeBack(Edit::UpdateSection& section, const ItemAccepts& accepts,
                                      const ItemWrite& write, const WriteOptions& options) {
    // With no item or no effect, nothing is written and no flags are set on the section.
    if (!item_ || !effect || !*effect)
        return;
    section.objectEvent = true;
    section.timeWindow = true;
    section.targetObject = settingWindow ? settingWindow->focusObject : nullptr;
    Undo::UndoService* undo = undoService();
    // The step is opened and the effect recorded before write runs on the item.
    if (options.openStep)
        section.openUndoStep();
    if (undo && options.recordEffect)
        undo->pushEffectUpdate(*effect);
    write(*item_);
    // Only the row's own effect is told; peers are written without notification.
    if (options.notify)
        (*effect)->notifyItemUpdate(&section, section.targetObject.get(), *effect, item_);
    // With propagate off, the peers are left untouched.
    if (!options.propagate)
        return;
    for (const Peer& peer : peerItems()) {
        // accepts filters peers by class (writeItems passes a dynamic_cast test), because the
        // write then casts statically.
        if (accepts && !accepts(*peer.item))
            continue;
        if (undo && options.recordPeers)
            undo->pushEffectUpdate(peer.effect);
        write(*peer.item);
    }
}

void EffectItemBaseControl::setCheckValue(Edit::UpdateSection& section, uint8_t value) {
    writeItems<Effect::EffectItemCheck>(section, [value](Effect::EffectItemCheck& target) { target.value = value; });
}

void EffectItemBaseControl::setCheckButtonValue(Edit::UpdateSection& section, uint8_t value) {
    writeItems<Effect::EffectItemCheckButton>(section,
                                              [value](Effect::EffectItemCheckButton& target) { target.value = value; });
}

void EffectItemBaseControl::setSelectValue(Edit::UpdateSection& section, int key) {
    writeItems<Effect::EffectItemSelect>(section, [key](Effect::EffectItemSelect& target) {
        // listKey keeps key when the list has it and otherwise falls back to the smallest key:
        // entries {2, 5} turn 3 into 2 and keep 5. Without a list the key is stored as it is.
        target.selected = target.list ? listKey(target.list->entries, key) : key;
    });
}

void EffectItemBaseControl::setSelectButtonValue(Edit::UpdateSection& section, int key) {
    writeItems<Effect::EffectItemSelectButton>(section, [key](Effect::EffectItemSelectButton& target) {
        target.selected = target.list ? listKey(target.list->entries, key) : key;
    });
}

void EffectItemBaseControl::setFontValue(Edit::UpdateSection& section, int index) {
    writeItems<Effect::EffectItemFontSelect>(section, [index](Effect::EffectItemFontSelect& target) {
        target.selected = target.list ? listKey(target.list->entries, index) : index;
    });
}

void EffectItemBaseControl::setMaskValue(Edit::UpdateSection& section, int key) {
    writeItems<Effect::EffectItemMaskSelect>(section, [key](Effect::EffectItemMaskSelect& target) {
        // A choice from the list clears the path and sets scene to -1 before the index is stored.
        target.path.clear();
        target.scene = -1;
        target.index = target.list ? listKey(target.list->entries, key) : key;
    });
}

void EffectItemBaseControl::setComboFileValue(Edit::UpdateSection& section, int key) {
    writeItems<Effect::EffectItemComboFile>(section, [key](Effect::EffectItemComboFile& target) {
        target.path.clear();
        target.index = target.list ? listKey(target.list->entries, key) : key;
    });
}

// Always clears unset, so choosing a colour makes a clearable item set.
void EffectItemBaseControl::setColorValue(Edit::UpdateSection& section, uint8_t r, uint8_t g, uint8_t b) {
    writeItems<Effect::EffectItemColor>(section, [r, g, b](Effect::EffectItemColor& target) {
        target.red = r;
        target.green = g;
        target.blue = b;
        target.unset = 0;
    });
}

void EffectItemBaseControl::applyToNumberItems(
    const std::function<void(const std::shared_ptr<Edit::Object>&, Effect::EffectItemNumber*)>& callback) {
    // The focus object's item is passed first, then the peers'; items that are not number items
    // are skipped on both sides.
    const std::shared_ptr<Edit::Object> focus = settingWindow ? settingWindow->focusObject : nullptr;
    if (auto* number = dynamic_cast<Effect::EffectItemNumber*>(item_))
        callback(focus, number);
    for (const Peer& peer : peerItems())
        if (auto* number = dynamic_cast<Effect::EffectItemNumber*>(peer.item))
            callback(peer.object, number);
}

void EffectItemBaseControl::beginEditGesture(bool withPeers) {
    Undo::UndoService* undo = undoService();
    // A second begin while a gesture is open does nothing, so repeated change-begin events stay
    // one step. Without an undo service or an effect no gesture opens, and endEditGesture then
    // does nothing.
    if (gestureOpen_ || !undo || !effect || !*effect)
        return;
    gestureOpen_ = true;
    // stepOpen is set before beginStep and stays true until endEditGesture.
    undo->stepOpen = true;
    undo->beginStep();
    undo->pushEffectUpdate(*effect);
    // Recording the peers here lets later writes made with recordPeers off still be undone
    // together with the effect.
    if (withPeers)
        for (const Peer& peer : peerItems())
            undo->pushEffectUpdate(peer.effect);
}

void EffectItemBaseControl::endEditGesture() {
    if (!gestureOpen_)
        return;
    // The flag is cleared first, so a second end does nothing; without an undo service only the
    // flag is cleared.
    gestureOpen_ = false;
    if (Undo::UndoService* undo = undoService()) {
        undo->commitStep();
        undo->stepOpen = false;
    }
}

} // namespace Component
