#pragma once
// What the edit command files share: the undo service they record into (null before the service is
// made), and marking a layer to be sorted again after an object moved on it.

#include "core/singleton.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "edit/undo_service.h"

namespace Edit::EditCommand {

inline Undo::UndoService* undoService() {
    return System::Singleton<Undo::UndoService>::instance();
}

inline void markMoved(Scene& scene, const Object& object) {
    auto& list = scene.getLayer(object.layer);
    list.sortPending = true;
    if (object.layerRange)
        list.rangesPending = true;
}

} // namespace Edit::EditCommand
