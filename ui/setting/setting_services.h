#pragma once
// The services the setting window's files reach.

#include "core/singleton.h"
#include "edit/edit_service.h"
#include "edit/undo_service.h"

namespace Component::SettingAccess {

inline Edit::EditService* editService() { return System::Singleton<Edit::EditService>::instance(); }
inline Undo::UndoService* undoService() { return System::Singleton<Undo::UndoService>::instance(); }

} // namespace Component::SettingAccess
