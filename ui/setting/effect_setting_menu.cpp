// The effect panel's commands: its context menu, the copy buffer (cut, copy, paste of effects),
// initialising an effect and saving or forgetting its defaults.

#include "ui/setting/effect_setting.h"
#include "ui/setting/setting_services.h"

#include "core/log.h"
#include "core/singleton.h"
#include "edit/edit_command.h"
#include "edit/edit_service.h"
#include "edit/effect_manager.h"
#include "edit/object.h"
#include "edit/undo_service.h"
#include "edit/update_section.h"
#include "effect/effect_base.h"
#include "effect/effect_define.h"
#include "effect/effect_service.h"
#include "ui/menu/define_menu.h"
#include "ui/setting/setting_component.h"
#include "ui/setting/setting_header.h"
#include "window/window_menu.h"

#include <algorithm>
#include <filesystem>

namespace Component {

using SettingAccess::editService;
using SettingAccess::undoService;

namespace {


// A new instance of effect's definition with its values and its on/off and fold flags.
std::shared_ptr<Effect::EffectBase> cloneEffect(const Edit::Object& object, const Effect::EffectBase& effect) {
    // The copy is built from whichever definition the object's registry holds under the effect's
    // name, so it is a fresh instance of that definition rather than a copy of the original
    // object.
    Effect::EffectDefine& define = Edit::EffectManager::registry(object).findEffect(effect.name);
    std::shared_ptr<Effect::EffectBase> copy = define.createEffect();
    // setItemData carries the item values. The disabled and folded flags are assigned separately
    // after it, so the copy keeps the panel's on/off and fold state as well.
    copy->setItemData(effect);
    copy->disabled = effect.disabled;
    copy->folded = effect.folded;
    return copy;
}

// The refresh of the commands that change effects of object: panels rebuilt, the side windows
// refreshed, the object's listeners told; the undo step opened.
void requestChainRefresh(Edit::UpdateSection& section, const std::shared_ptr<Edit::Object>& object) {
    section.settingRebuild = true;
    section.timeWindow = true;
    section.colorWindow = true;
    section.textWindow = true;
    section.objectEvent = true;
    section.targetObject = object;
    // The undo step is opened here, before any caller pushes a record. The list and value records
    // that openChainSection and setDefaultSetting push after this call therefore fall into this
    // one step.
    section.openUndoStep();
}

// The same for a change of the effect list, which the step records.
void openChainSection(Edit::UpdateSection& section, const std::shared_ptr<Edit::Object>& object) {
    requestChainRefresh(section, object);
    // The effect list is recorded before the caller changes it, so undo brings back the list as it
    // was. With no undo service the change still goes ahead, just unrecorded.
    if (Undo::UndoService* undo = undoService())
        undo->pushObjectEffect(object);
}

} // namespace

// ---- Copy buffer

void EffectSettingPanel::copyEffect() {
    // Only a filter can be copied, which matches the menu's enable(filter). The buffer is
    // replaced, not appended to.
    if (!window || !window->focusObject || effect->kind != Effect::KindFilter)
        return;
    System::Log::info("Component::EffectSetting::copyEffect", "copy effect");
    // A clone rather than the panel's own effect, so later edits in the panel do not reach the
    // buffer.
    window->copyBuffer = {cloneEffect(*window->focusObject, *effect)};
}

void EffectSettingPanel::copyAfterEffect() {
    if (!window || !window->focusObject || effect->kind != Effect::KindFilter)
        return;
    System::Log::info("Component::EffectSetting::copyAfterEffect", "copy after effect");
    const int index = panelIndex();
    // A negative index means this panel is not in the window's list, and nothing is copied.
    if (index < 0)
        return;
    // Clones, as a single copy makes: a paste gives the values of the time of the copy.
    std::vector<std::shared_ptr<Effect::EffectBase>> buffer;
    // Takes this panel and every later one, each by its main effect. For panels [input, blur,
    // glow, shadow], a copy on glow (index 2) gives [glow, shadow]. Entries that are not filters
    // are left in the buffer; paste skips them.
    for (size_t i = static_cast<size_t>(index); i < window->panels.size(); ++i)
        buffer.push_back(cloneEffect(*window->focusObject, *window->panels[i]->effect));
    window->copyBuffer = std::move(buffer);
}

void EffectSettingPanel::cutEffect() {
    Edit::EditService* edit = editService();
    // An index of 0 is the first panel (the input pair), which cannot be cut; -1 is a panel not in
    // the list.
    if (!edit || !window || !window->focusObject || panelIndex() <= 0)
        return;
    System::Log::info("Component::EffectSetting::cutEffect", "cut effect");
    // Held by value: the removal can rebuild the panels and destroy this panel, and the rest of
    // the method must not read its members after that.
    const auto object = window->focusObject;
    const auto target = effect;
    // The buffer is filled before the section opens and the effect is removed, so the clone still
    // reflects the effect as it was.
    window->copyBuffer = {cloneEffect(*object, *target)};
    Edit::UpdateSection section(*edit);
    openChainSection(section, object);
    Edit::EffectManager::removeEffect(*object, *target);
}

void EffectSettingPanel::cutAfterEffect() {
    Edit::EditService* edit = editService();
    const int index = panelIndex();
    if (!edit || !window || !window->focusObject || index <= 0)
        return;
    System::Log::info("Component::EffectSetting::cutAfterEffect", "cut after effect");
    const auto object = window->focusObject;
    // The effects are collected first because each removal can rebuild window->panels. Iterating
    // the panel list while removing would walk a changing list.
    std::vector<std::shared_ptr<Effect::EffectBase>> removed;
    std::vector<std::shared_ptr<Effect::EffectBase>> buffer;
    for (size_t i = static_cast<size_t>(index); i < window->panels.size(); ++i) {
        removed.push_back(window->panels[i]->effect);
        buffer.push_back(cloneEffect(*object, *removed.back()));
    }
    window->copyBuffer = std::move(buffer);
    Edit::UpdateSection section(*edit);
    openChainSection(section, object);
    for (const auto& target : removed)
        Edit::EffectManager::removeEffect(*object, *target);
}

void EffectSettingPanel::pasteEffect(const std::shared_ptr<Effect::EffectBase>& anchor) {
    // Static: the window is looked up again here, because a menu handler can call this after the
    // panel that opened the menu is gone.
    SettingComponent* window = SettingComponent::current();
    Edit::EditService* edit = editService();
    if (!edit || !window || !window->focusObject || window->copyBuffer.empty())
        return;
    System::Log::info("Component::EffectSetting::pasteEffect", "paste effect");
    const auto object = window->focusObject;
    // The buffer may be replaced while the section's listeners run; the paste uses this one.
    const auto buffer = window->copyBuffer;
    Edit::UpdateSection section(*edit);
    openChainSection(section, object);
    // The object's media class is its top effect's; a filter that could not stand there is left out.
    const uint8_t objectClass = object->effects.empty() ? 0 : object->effects.front()->menuMedia;
    Effect::EffectBase* after = anchor.get();
    // An anchor that is the input at the top stands for its whole pair, so pasting goes after
    // effects[1], the input's paired effect. With [input, output, blur], a paste on the first
    // panel inserts each entry right after the output.
    if (after && after->kind == Effect::KindInput && object->effects.size() > 1 && object->effects.front().get() == after)
        after = object->effects[1].get();
    for (const auto& entry : buffer) {
        // Entries that are not filters, or whose media the object's class does not accept, are
        // skipped. A buffer copied from another kind of object therefore pastes only what fits.
        if (entry->kind != Effect::KindFilter || !Edit::EffectManager::accepts(objectClass, entry->media))
            continue;
        Effect::EffectDefine& define = Edit::EffectManager::registry(*object).findEffect(entry->name);
        const size_t at = Edit::EffectManager::setEffectByDefine(*object, define);
        std::shared_ptr<Effect::EffectBase> added = object->effects.at(at);
        added->setItemData(*entry);
        Edit::EffectManager::setSectionCount(*object, *added);
        if (after) {
            auto& chain = object->effects;
            const auto anchorAt = std::find_if(chain.begin(), chain.end(), [after](const auto& e) { return e.get() == after; });
            // Each new effect is moved to just after the anchor. It stays where setEffectByDefine
            // put it when the anchor is the last effect or already sits right before the new
            // effect.
            if (anchorAt != chain.end() && anchorAt + 1 != chain.end() && (anchorAt + 1)->get() != added.get())
                Edit::EffectManager::moveEffectBefore(*object, *added, (anchorAt + 1)->get());
            // The anchor advances to the effect just added, so the buffer's order is kept: [a, b]
            // pasted after X gives X, a, b.
            after = added.get();
        }
    }
    Edit::EffectManager::fixOutputEffect(*object);
}

// ---- Initialising and defaults

void EffectSettingPanel::setDefaultSetting() {
    Edit::EditService* edit = editService();
    if (!edit || !window || !window->focusObject)
        return;
    System::Log::info("Component::EffectSetting::setDefaultSetting", L"initialize effect [%ls]", effect->name);
    const auto object = window->focusObject;
    Edit::UpdateSection section(*edit);
    requestChainRefresh(section, object);
    Undo::UndoService* undo = undoService();
    // The value record is pushed before the reset, so undo brings the old values back.
    if (undo)
        undo->pushEffectUpdate(effect);
    Edit::EffectManager::resetEffectParameter(*object, *effect);
    // Only a panel with a paired effect (the input pair) goes on to reset its second effect.
    if (!pairedEffect)
        return;
    auto& registry = Edit::EffectManager::registry(*object);
    Effect::EffectDefine* output = registry.getOutputEffect(registry.findEffect(effect->name));
    // When the registry's output for this input differs from the current paired output, the output
    // is swapped. The effect list is recorded first because setEffectByName changes it.
    if (output && !output->equals(*pairedEffect) && object->effects.size() > 1) {
        if (undo)
            undo->pushObjectEffect(object);
        Edit::EffectManager::setEffectByName(*object, output->getName());
        // The old pairedEffect no longer stands in the chain after the swap, so it is read again
        // from effects[1].
        pairedEffect = object->effects[1];
    }
    if (undo)
        undo->pushEffectUpdate(pairedEffect);
    Edit::EffectManager::resetEffectParameter(*object, *pairedEffect);
}

namespace {

void saveDefaults(const Edit::Object& object, Effect::EffectBase& effect, const Effect::EffectBase* paired) {
    // paired is null for a panel without a paired effect.
    Edit::EffectManager::registry(object).findEffect(effect.name).saveDefaultParameter(effect, paired);
}

void resetDefaults(const Edit::Object& object, Effect::EffectBase& effect) {
    Effect::EffectDefine& define = Edit::EffectManager::registry(object).findEffect(effect.name);
    // Nothing happens unless the definition's equals accepts this effect.
    if (!define.equals(effect))
        return;
    std::error_code error;
    // The error_code overload keeps a missing or locked file from throwing; the prototype is reset
    // below either way.
    std::filesystem::remove(std::filesystem::path(define.getDefaultFilePath()), error);
    std::shared_ptr<Effect::EffectBase> fresh = define.createEffect();
    // The prototype takes the values of a newly initialised instance, and the stored output
    // default is dropped along with it.
    fresh->initializeNew(&define);
    define.prototype->setItemData(*fresh);
    define.defaultOutput.reset();
}

} // namespace

// ---- Context menu

void EffectSettingPanel::procContextMenu(int, int) {
    Edit::EditService* edit = editService();
    if (!edit || !window || !window->focusObject)
        return;
    const auto object = window->focusObject;
    // Index 0 is the input pair: deleting and cutting are disabled for it, and "create alias"
    // saves the whole object instead of one effect.
    const bool first = panelIndex() == 0;
    const bool filter = effect->kind == Effect::KindFilter;
    // Menu handlers run after show, when a command may already have rebuilt the panels. They
    // therefore capture the effect, the object and the window, never this panel.
    const auto self = effect;
    SettingComponent* owner = window;
    // Commands may drop this panel (a rebuild): handlers find their panel again by its effect.
    auto run = [owner, self](void (EffectSettingPanel::*command)()) {
        // panelIndexOf also matches a paired effect, so the panel is found even when self is the
        // second effect of the input pair. If the panel is gone the command is dropped.
        const int index = owner->panelIndexOf(self.get());
        if (index >= 0)
            (owner->panels[static_cast<size_t>(index)].get()->*command)();
    };
    Window::PopupMenu menu;
    Window::BaseMenu add(menu, L"フィルタ効果を追加");
    Menu::insertEffectMenu(add, object, filterListKind(*object),
                           filterListMedia(*object), effect.get());
    // Deleting goes through the edit command with the shared effect pointer, which keeps the
    // effect alive until the handler runs.
    menu.insertItem(L"フィルタ効果を削除", [edit, object, self] { Edit::EditCommand::removeEffect(*edit, object, *self); })
        .enable(!first);
    menu.insertSeparator();
    menu.insertItem(L"切り取り", [run] { run(&EffectSettingPanel::cutEffect); }).enable(!first);
    menu.insertItem(L"コピー", [run] { run(&EffectSettingPanel::copyEffect); }).enable(filter);
    // The clicked panel's effect is the anchor, so a paste lands right after it.
    menu.insertItem(L"貼り付け", [self] { pasteEffect(self); }).enable(!window->copyBuffer.empty());
    menu.insertSeparator();
    menu.insertItem(L"以降を切り取り", [run] { run(&EffectSettingPanel::cutAfterEffect); }).enable(!first);
    menu.insertItem(L"以降をコピー", [run] { run(&EffectSettingPanel::copyAfterEffect); }).enable(filter);
    menu.insertSeparator();
    // Only the input panel offers switching the object's input and output (kinds 1 and 2), listed
    // for the media of the chain's top effect.
    if (pairedEffect) {
        const int media = object->effects.front()->media;
        Window::BaseMenu input(menu, L"オブジェクトの入力切替");
        Menu::insertEffectMenu(input, object, 1, media, nullptr);
        Window::BaseMenu output(menu, L"オブジェクトの出力切替");
        Menu::insertEffectMenu(output, object, 2, media, nullptr);
        menu.insertSeparator();
    }
    menu.insertItem(L"設定を初期化", [run] { run(&EffectSettingPanel::setDefaultSetting); });
    Window::BaseMenu save(menu, L"設定を保存");
    // Copied so the handler does not read the panel's member after the panel may have been
    // rebuilt.
    const auto paired = pairedEffect;
    save.insertItem(L"現在の設定を初期値にする", [object, self, paired] { saveDefaults(*object, *self, paired.get()); });
    save.insertSeparator();
    save.insertItem(L"初期値を標準に戻す", [object, self] { resetDefaults(*object, *self); });
    menu.insertSeparator();
    menu.insertItem(L"エイリアスを作成", [edit, object, self, first] {
        if (first)
            Edit::EditCommand::saveSingleObjectAlias(*edit, object);
        else
            Edit::EditCommand::saveEffectAlias(*edit, *self);
    });
    menu.insertSeparator();
    menu.insertItem(L"全ての項目を折りたたみ/展開", [] { toggleFoldAll(); });
    menu.insertSeparator();
    window->appendWindowMenu(menu);
    // The clicked panel is highlighted while the menu is open if nothing is selected yet; the
    // selection is cleared when the menu closes.
    if (!selected) {
        clearSelection();
        selectedEffect = effect.get();
        selected = true;
        procPaint();
    }
    menu.show([] { clearSelection(); });
}

void EffectSettingPanel::toggleFoldAll() {
    SettingComponent* window = SettingComponent::current();
    if (!window || !window->focusObject)
        return;
    auto& chain = window->focusObject->effects;
    // If any effect is unfolded, all of them fold; only when every effect is folded do they all
    // unfold. Folded values [1, 0, 1] become [1, 1, 1], and [1, 1] becomes [0, 0].
    const bool anyUnfolded = std::any_of(chain.begin(), chain.end(), [](const auto& e) { return e->folded == 0; });
    for (const auto& e : chain)
        e->folded = anyUnfolded ? 1 : 0;
    for (const auto& panel : window->panels)
        panel->rebuildItems();
    window->layoutPanels();
    window->procMove();
    window->procPaint();
}

} // namespace Component
