/*
 * Gathers one step of undo items between beginStep and commitStep or rollbackStep, keeps committed
 * steps in the scene history that history_ points to, and replays them. Each push call makes one
 * item and, except for creates, captures the before state at once, so it must run before the
 * change it records. commitStep keeps the items whose commit reports a change, discards the undone
 * steps and caps the history at undoMax. undo and redo check every item of a step, move
 * redoPosition, and apply the step inside an UpdateSection of their own. The text variants act
 * only on a step made of one effect update touching the given item.
 */
#include "edit/undo_service.h"

#include "core/exception.h"
#include "core/ini_file.h"
#include "core/log.h"
#include "core/singleton.h"
#include "edit/edit_service.h"
#include "edit/layer.h"
#include "edit/object.h"
#include "edit/undo_items.h"
#include "edit/update_section.h"
#include "effect/effect_base.h"
#include "effect/effect_item.h"

#include <algorithm>

namespace Undo {

using ObjectUpdateItem = UndoItemTemplate<Edit::Object, Edit::ObjectUndoUpdate>;
using ObjectCreateDeleteItem = UndoItemTemplate<Edit::Object, Edit::ObjectUndoCreateDelete>;
using ObjectSectionItem = UndoItemTemplate<Edit::Object, Edit::ObjectUndoSection>;
using ObjectGroupItem = UndoItemTemplate<Edit::Object, Edit::ObjectUndoGroup>;
using ObjectEffectItem = UndoItemTemplate<Edit::Object, Edit::ObjectUndoEffect>;
using ObjectFlagItem = UndoItemTemplate<Edit::Object, Edit::ObjectUndoFlag>;
using ObjectLayerRangeItem = UndoItemTemplate<Edit::Object, Edit::ObjectUndoLayerRange>;
using EffectUpdateItem = UndoItemTemplate<Effect::EffectBase, Effect::EffectUndoUpdate>;
using LayerUpdateItem = UndoItemTemplate<Edit::Layer, Edit::LayerUndoUpdate>;
using LayerMoveItem = UndoItemTemplate<Edit::Layer, Edit::LayerUndoMove>;
using LayerCreateDeleteItem = UndoItemTemplate<Edit::Layer, Edit::LayerUndoCreateDelete>;
using ColorSettingItem = UndoItemTemplate<Component::ColorSetting, Component::ColorSettingUndoUpdate>;

// Without an IniFile singleton, no binding is made and the parameters keep their constructed
// values.
UndoService::UndoService() {
    if (auto* ini = System::Singleton<System::IniFile>::instance())
        binding_ = std::make_unique<System::Config::Binding>(parameters, *ini);
}

UndoService::~UndoService() = default;

// Items left from an earlier step are discarded without being committed.
void UndoService::beginStep() { currentStep.clear(); }

// The returned reference stays valid while currentStep owns the item.
template <class Item>
Item& UndoService::push(std::unique_ptr<Item> item) {
    Item& result = *item;
    currentStep.push_back(std::move(item));
    return result;
}

void UndoService::pushObjectUpdate(const std::shared_ptr<Edit::Object>& object) {
    push(std::make_unique<ObjectUpdateItem>(object)).captureBefore();
}

void UndoService::pushObjectCreate(const std::shared_ptr<Edit::Object>& object) {
    push(std::make_unique<ObjectCreateDeleteItem>(object)); // before and after: -1
}

void UndoService::pushObjectDelete(const std::shared_ptr<Edit::Object>& object) {
    push(std::make_unique<ObjectCreateDeleteItem>(object)).captureBefore();
}

// One push records the boundaries together with an update item for each of the object's effects.
void UndoService::pushObjectSection(const std::shared_ptr<Edit::Object>& object) {
    push(std::make_unique<ObjectSectionItem>(object)).captureBefore();
    for (const auto& effect : object->effects)
        pushEffectUpdate(effect);
}

void UndoService::pushObjectGroup(const std::shared_ptr<Edit::Object>& object) {
    push(std::make_unique<ObjectGroupItem>(object)).captureBefore();
}

void UndoService::pushObjectEffect(const std::shared_ptr<Edit::Object>& object) {
    push(std::make_unique<ObjectEffectItem>(object)).captureBefore();
}

void UndoService::pushObjectFlag(const std::shared_ptr<Edit::Object>& object) {
    push(std::make_unique<ObjectFlagItem>(object)).captureBefore();
}

void UndoService::pushObjectLayerRange(const std::shared_ptr<Edit::Object>& object) {
    push(std::make_unique<ObjectLayerRangeItem>(object)).captureBefore();
}

void UndoService::pushEffectUpdate(const std::shared_ptr<Effect::EffectBase>& effect) {
    push(std::make_unique<EffectUpdateItem>(effect)).captureBefore();
}

void UndoService::pushLayerUpdate(const std::shared_ptr<Edit::Layer>& layer) {
    push(std::make_unique<LayerUpdateItem>(layer)).captureBefore();
}

void UndoService::pushLayerMove(const std::shared_ptr<Edit::Layer>& layer) {
    push(std::make_unique<LayerMoveItem>(layer)).captureBefore();
}

void UndoService::pushLayerCreate(const std::shared_ptr<Edit::Layer>& layer) {
    push(std::make_unique<LayerCreateDeleteItem>(layer)); // before -1
}

void UndoService::pushLayerDelete(const std::shared_ptr<Edit::Layer>& layer) {
    push(std::make_unique<LayerCreateDeleteItem>(layer)).captureBefore();
}

void UndoService::pushColorSettingUpdate(Component::ColorSettingTarget& window) {
    // The item holds the window's link cell, not the window, so it can outlive the window.
    auto setting = std::make_shared<Component::ColorSetting>(Component::ColorSetting{window.link()});
    push(std::make_unique<ColorSettingItem>(std::move(setting))).captureBefore();
}

// The first commit that throws drops the whole step. Items whose commit returns false are
// destroyed by the clear below.
void UndoService::commitStep() noexcept {
    stepOpen = false;
    UndoStep step;
    try {
        for (auto& item : currentStep)
            if (item->commit())
                step.push_back(std::move(item));
    } catch (const std::exception& e) {
        // Part of the change could not be recorded; a partial step would undo half of it.
        System::Log::error("Undo::UndoService::commitStep", "undo step dropped.\n%s", e.what());
        step.clear();
        modified = true;
    }
    currentStep.clear();
    if (step.empty())
        return;
    if (history_) {
        // A new step discards the undone branch. Example: with 5 steps and redoPosition 2, two are
        // popped, and pushing the new step leaves 4.
        while (history_->redoPosition > 0 && !history_->steps.empty()) {
            history_->steps.pop_front();
            --history_->redoPosition;
        }
        history_->redoPosition = 0;
        history_->steps.push_front(std::move(step));
        // An undoMax of zero or less gives a limit of 0, so the step just pushed is removed again
        // and the history stays empty.
        const size_t limit = undoMax > 0 ? static_cast<size_t>(undoMax) : 0;
        while (history_->steps.size() > limit)
            history_->steps.pop_back();
    }
    // Set even when there is no history_ to store the step in.
    modified = true;
}

void UndoService::rollbackStep(Edit::UpdateSection& section) noexcept {
    stepOpen = false;
    // Undoes in reverse push order with the before states. An error in one item is logged and the
    // rest still run.
    for (auto it = currentStep.rbegin(); it != currentStep.rend(); ++it) {
        try {
            (*it)->undo(section);
        } catch (const std::exception& e) {
            System::Log::error("Undo::UndoService::rollbackStep", "%s", e.what());
        }
    }
    currentStep.clear();
}

// redoPosition counts the undone steps at the front, so the next step to undo is
// steps[redoPosition].
bool UndoService::canUndo() const { return history_ && history_->redoPosition < history_->steps.size(); }

bool UndoService::canRedo() const { return history_ && history_->redoPosition > 0; }

void UndoService::apply(UndoStep& step, bool undo, bool textOnly) {
    auto* service = System::Singleton<Edit::EditService>::instance();
    if (!service)
        return;
    Edit::UpdateSection section(*service);
    section.objectEvent = true;
    section.timeWindow = true;
    // The project in memory no longer matches the last saved file.
    modified = true;
    if (undo) {
        // Undo runs in reverse order so later changes are taken back first; redo runs forward.
        for (auto it = step.rbegin(); it != step.rend(); ++it)
            (*it)->undo(section);
    } else {
        for (auto& item : step)
            item->redo(section);
    }
    if (textOnly) {
        // Cleared after the restores have set them and before the section goes out of scope.
        // objectEvent and textWindow stay requested.
        section.settingRebuild = false;
        section.timeWindow = false;
        section.colorWindow = false;
    }
}

namespace {
// Every item can take the state back; throws (changing nothing) when one cannot.
void checkStep(const UndoStep& step, bool before) {
    // Runs before anything changes; a throw leaves the scene and redoPosition untouched.
    for (const auto& item : step)
        item->checkRestore(before);
}
} // namespace

namespace {
// Undo and redo open an update section of their own: from inside one (a listener, a plug-in's edit
// section) that would wait for the lock this thread holds. Refused with a log line instead.
bool refusedInsideSection(const char* place) {
    auto* service = System::Singleton<Edit::EditService>::instance();
    // Refuses only when this thread holds the lock, shared or exclusive.
    if (!service || !(service->editLock.heldExclusiveByThisThread() || service->editLock.heldSharedByThisThread()))
        return false;
    System::Log::warn(place, "refused inside an open edit section");
    return true;
}
} // namespace

void UndoService::undo() {
    if (!canUndo() || refusedInsideSection("Undo::UndoService::undo"))
        return;
    UndoStep& step = history_->steps[history_->redoPosition];
    // The check comes before the increment, so a step that cannot be restored stays next to undo.
    checkStep(step, true);
    ++history_->redoPosition;
    System::Log::info("Undo::UndoService::undo", "Undo: %d", static_cast<int>(step.size()));
    apply(step, true, false);
}

void UndoService::redo() {
    if (!canRedo() || refusedInsideSection("Undo::UndoService::redo"))
        return;
    // The most recently undone step sits just before the first one still done.
    UndoStep& step = history_->steps[history_->redoPosition - 1];
    checkStep(step, false);
    --history_->redoPosition;
    System::Log::info("Undo::UndoService::redo", "Redo: %d", static_cast<int>(step.size()));
    apply(step, false, false);
}

// True only for a step with a single effect update item whose before and after records both hold
// exactly the slot of item. The slot is found by pointer identity among the effect's items.
bool UndoService::isTextStep(const UndoStep& step, Effect::EffectItem& item) const {
    if (step.size() != 1)
        return false;
    auto* update = dynamic_cast<EffectUpdateItem*>(step.front().get());
    if (!update)
        return false;
    const auto& items = update->target->items;
    // The records must have as many slots as the effect for the slot index to mean the same item.
    if (update->before.items.size() != items.size() || update->after.items.size() != items.size())
        throw System::makeException("Effect::EffectUndoUpdate::hasOnlyEffectItem", "different number of items.");
    auto found = std::find(items.begin(), items.end(), &item);
    if (found == items.end())
        return false;
    const auto index = static_cast<size_t>(found - items.begin());
    return update->before.holdsOnly(index) && update->after.holdsOnly(index);
}

void UndoService::undoText(Effect::EffectItem& item) {
    if (!canUndo() || refusedInsideSection("Undo::UndoService::undoText"))
        return;
    UndoStep& step = history_->steps[history_->redoPosition];
    // A step that is not a text step is left in place, and nothing is undone.
    if (!isTextStep(step, item))
        return;
    checkStep(step, true);
    ++history_->redoPosition;
    System::Log::info("Undo::UndoService::undoText", "UndoText: %d", static_cast<int>(step.size()));
    apply(step, true, true);
}

void UndoService::redoText(Effect::EffectItem& item) {
    if (!canRedo() || refusedInsideSection("Undo::UndoService::redoText"))
        return;
    UndoStep& step = history_->steps[history_->redoPosition - 1];
    // Same test as undoText, but on the most recently undone step.
    if (!isTextStep(step, item))
        return;
    checkStep(step, false);
    --history_->redoPosition;
    System::Log::info("Undo::UndoService::redoText", "Redo: %d", static_cast<int>(step.size()));
    apply(step, false, true);
}

} // namespace Undo
