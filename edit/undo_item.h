#pragma once
// One undoable change (Undo::UndoItem) and the undo history every scene keeps.
//
// An item holds the state of one thing before and after a change. The undo service calls, in this
// order over an item's life: captureBefore (at the push), commit (when the step closes: captures the
// after state and tells whether the thing changed), then undo or redo, each inside an update section to
// which the item adds its refresh requests. Items are owned by the step that holds them.
//
// Threads: UI thread; undo and redo run while the update section holds the edit lock.

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace Edit {
class UpdateSection;
}

namespace Undo {

class UndoItem {
public:
    virtual ~UndoItem() = default;
    // Captures the after state; true when the thing changed (the step keeps the item).
    virtual bool commit() = 0;
    virtual void captureBefore() = 0;
    virtual void captureAfter() = 0;
    // Checks that the before (undo) or after (redo) state can be restored now; throws what restoring
    // would throw. The service runs every check of a step before it changes anything.
    virtual void checkRestore(bool before) const { (void)before; }
    virtual void undo(Edit::UpdateSection& section) = 0;
    virtual void redo(Edit::UpdateSection& section) = 0;
};

using UndoStep = std::vector<std::unique_ptr<UndoItem>>;

// The steps of one scene, newest first, and the number of undone steps at the front.
struct UndoHistory {
    std::deque<UndoStep> steps;
    uint64_t redoPosition = 0;
};

} // namespace Undo
