// The edit model's side of the effect framework's changes that run as edits: presets applied to an
// object (and the selected objects with the same effect) in one update section with one undo step,
// and palette changes in an update section that refreshes every object.

#include "core/log.h"
#include "edit/edit_command.h"
#include "edit/edit_service.h"
#include "edit/effect_manager.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "edit/undo_service.h"
#include "effect/effect_base.h"
#include "effect/effect_define.h"
#include "effect/effect_host.h"
#include "effect/effect_preset.h"
#include "effect/palette.h"

#include <algorithm>

namespace Edit {

namespace {

class PresetSession : public Effect::PresetEditSession {
public:
    PresetSession(UpdateSection& section, Undo::UndoService* undo) : section_(section), undo_(undo) {}

    std::vector<std::shared_ptr<Effect::EffectBase>> getEffectChain(Object& object) override {
        remember(object);
        return object.effects;
    }
    std::vector<Object*> getSameEffectObjects(Object& object, Effect::EffectBase& effect) override {
        std::vector<Object*> list;
        for (auto& [other, same] : section_.scene().getSameEffectList(object, effect)) {
            remember(*other);
            list.push_back(other.get());
        }
        return list;
    }
    void pushObjectEffect(Object& object) override {
        remember(object);
        if (undo_)
            undo_->pushObjectEffect(object.shared_from_this());
    }
    void pushEffectUpdate(Effect::EffectBase& effect) override {
        if (!undo_)
            return;
        // The effect's owner is one of the objects this session has been given.
        for (Object* object : objects_)
            for (const auto& held : object->effects)
                if (held.get() == &effect) {
                    undo_->pushEffectUpdate(held);
                    return;
                }
    }
    void removeLastEffect(Object& object) override {
        if (object.effects.size() > 1)
            object.effects.pop_back();
    }
    std::shared_ptr<Effect::EffectBase> setEffectByDefine(Object& object, Effect::EffectDefine& define) override {
        const size_t at = EffectManager::setEffectByDefine(object, define);
        return object.effects[at];
    }
    void setSectionCount(Object& object, Effect::EffectBase& effect) override {
        EffectManager::setSectionCount(object, effect);
    }
    void fixOutputEffect(Object& object) override { EffectManager::fixOutputEffect(object); }

private:
    void remember(Object& object) {
        if (std::find(objects_.begin(), objects_.end(), &object) == objects_.end())
            objects_.push_back(&object);
    }
    UpdateSection& section_;
    Undo::UndoService* undo_;
    std::vector<Object*> objects_;
};

} // namespace

void EditService::installEffectHooks() {
    Effect::presetSessionOpener() = [this](Object& object,
                                           const std::function<void(Effect::PresetEditSession&)>& apply) {
        UpdateSection section(*this);
        section.openUndoStep();
        section.settingRebuild = true;
        section.timeWindow = true;
        section.colorWindow = true;
        section.textWindow = true;
        section.objectEvent = true;
        section.targetObject = object.shared_from_this();
        PresetSession session(section, undoService_);
        try {
            apply(session);
        } catch (...) {
            // A preset is applied whole or not at all: what was changed before the failure goes back,
            // and the section ends without a step (the caller's error box comes after the lock).
            if (undoService_)
                undoService_->rollbackStep(section);
            section.undoOpen = false;
            throw;
        }
    };
    auto& host = Effect::hostHooks();
    host.setEffectByName = [](Object& object, const wchar_t* name) { EffectManager::setEffectByName(object, name); };
    host.getEffectChain = [](const Object& object) { return object.effects; };
    host.createObject = [this](const wchar_t* name, int layer, int frame, std::function<void(Object&)> initialiser) {
        EditCommand::Initialiser init;
        if (initialiser)
            init = [initialiser](const std::shared_ptr<Object>& object, UpdateSection&) { initialiser(*object); };
        EditCommand::createObject(*this, name, layer, frame, init);
    };
    host.setEffect = [this](Object& object, const wchar_t* name, Effect::EffectBase* anchor, bool replace) {
        std::shared_ptr<Effect::EffectBase> held;
        for (const auto& effect : object.effects)
            if (effect.get() == anchor)
                held = effect;
        EditCommand::setEffect(*this, object.shared_from_this(), name, held, replace);
    };
    host.loadObjectAlias = [this](const wchar_t* path, int layer, int frame) {
        EditCommand::loadObjectAlias(*this, path, layer, frame);
    };
    host.loadEffectAlias = [this](Object& object, const wchar_t* path, Effect::EffectBase* reference, bool replace) {
        std::shared_ptr<Effect::EffectBase> held;
        for (const auto& effect : object.effects)
            if (effect.get() == reference)
                held = effect;
        EditCommand::loadEffectAlias(*this, object.shared_from_this(), path, held, replace);
    };
    host.getSceneName = [this](int id) { return getSceneName(id); };
    host.hasScene = [this](int id) { return project.getScene(id) != nullptr; };
    host.findSceneByName = [this](const std::wstring& name) {
        for (const auto& scene : project.getSceneList())
            if (scene->name == name)
                return scene->id;
        return -1;
    };
    Effect::PaletteManager::updateSection() = [this](const std::function<void()>& change) {
        UpdateSection section(*this);
        section.objectEvent = true;
        section.timeWindow = true;
        change();
    };
}

void EditService::removeEffectHooks() {
    auto& host = Effect::hostHooks();
    host.setEffectByName = nullptr;
    host.getEffectChain = nullptr;
    host.createObject = nullptr;
    host.setEffect = nullptr;
    host.loadObjectAlias = nullptr;
    host.loadEffectAlias = nullptr;
    host.getSceneName = nullptr;
    host.hasScene = nullptr;
    host.findSceneByName = nullptr;
    Effect::presetSessionOpener() = nullptr;
    Effect::PaletteManager::updateSection() = nullptr;
}

} // namespace Edit
