#pragma once
// Records every edit as one undo step and undoes and redoes steps of the current scene's history.
// Also carries the project's modified flag and the step-open flag (no shortcut runs while it is set).
//
// How a command records a step, on the UI thread inside one Edit::UpdateSection: openUndoStep on the
// section before the first change; a push before changing each thing; the section's end commits.
//
// A step is applied whole or not at all: undo and redo check every item first (an effect whose item
// count changed cannot take its old values) and throw without moving the redo position or changing
// anything. A commit that fails drops the step instead of ending the program.
//
// Threads: UI thread only. Created before the edit service, released after it.

#include "core/config.h"
#include "edit/undo_item.h"

#include <memory>

namespace Effect {
class EffectBase;
class EffectItem;
} // namespace Effect

namespace Edit {
class Object;
class Layer;
} // namespace Edit

namespace Component {
class ColorSettingTarget;
}

namespace Undo {

class UndoService {
public:
    // Binds section "Undo" (UndoMax) of the settings ini when the settings ini exists.
    UndoService();
    ~UndoService();
    UndoService(const UndoService&) = delete;
    UndoService& operator=(const UndoService&) = delete;

    // The history undo and redo act on; set by the edit service when the current scene changes.
    void setHistory(UndoHistory* history) { history_ = history; }
    UndoHistory* getHistory() const { return history_; }

    // Empties the current step.
    void beginStep();
    // Closes the current step: keeps the items that changed as a new step at the front, drops the
    // undone steps and the steps beyond UndoMax, sets the modified flag. Never throws: an item whose
    // commit fails makes the whole step go (logged), the modified flag is still set.
    void commitStep() noexcept;
    // Puts back the before state of every item of the current step, newest first, and empties it:
    // an edit that failed part-way leaves nothing changed and no step. Inside the failed edit's
    // update section.
    void rollbackStep(Edit::UpdateSection& section) noexcept;

    void pushObjectUpdate(const std::shared_ptr<Edit::Object>& object);
    void pushObjectCreate(const std::shared_ptr<Edit::Object>& object);
    void pushObjectDelete(const std::shared_ptr<Edit::Object>& object);
    void pushObjectSection(const std::shared_ptr<Edit::Object>& object);
    void pushObjectGroup(const std::shared_ptr<Edit::Object>& object);
    void pushObjectEffect(const std::shared_ptr<Edit::Object>& object);
    void pushObjectFlag(const std::shared_ptr<Edit::Object>& object);
    void pushObjectLayerRange(const std::shared_ptr<Edit::Object>& object);
    void pushEffectUpdate(const std::shared_ptr<Effect::EffectBase>& effect);
    void pushLayerUpdate(const std::shared_ptr<Edit::Layer>& layer);
    // The layer header's items: before = the record's index, or -1 for a new layer. A layer delete
    // pushes the deletes of the layer's objects before its own item, so that undo (newest first) puts
    // the layer back before the objects.
    void pushLayerMove(const std::shared_ptr<Edit::Layer>& layer);
    void pushLayerCreate(const std::shared_ptr<Edit::Layer>& layer);
    void pushLayerDelete(const std::shared_ptr<Edit::Layer>& layer);
    // The colour setting window's current and previous colours (a new Component::ColorSetting that
    // points to the window).
    void pushColorSettingUpdate(Component::ColorSettingTarget& window);

    // Undo and redo on the edit service's current scene; nothing when there is nothing to do. A step
    // applied sets the modified flag.
    void undo();
    void redo();
    // The same for a step that holds only one change of one text item (text editors' keys).
    void undoText(Effect::EffectItem& item);
    void redoText(Effect::EffectItem& item);

    bool canUndo() const;
    bool canRedo() const;

    UndoStep currentStep;
    bool modified = false;
    bool stepOpen = false;

    System::Config::ParameterList parameters{"Undo"};
    int undoMax = 100;
    System::Config::Int undoMaxParameter{parameters, "UndoMax", undoMax, 100};

private:
    template <class Item>
    Item& push(std::unique_ptr<Item> item);
    bool isTextStep(const UndoStep& step, Effect::EffectItem& item) const;
    void apply(UndoStep& step, bool undo, bool textOnly);

    UndoHistory* history_ = nullptr;
    std::unique_ptr<System::Config::Binding> binding_;
};

} // namespace Undo
