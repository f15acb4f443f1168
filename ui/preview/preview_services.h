#pragma once
// The services the preview window's files reach.

#include "core/singleton.h"
#include "edit/edit_service.h"

namespace Component {

inline Edit::EditService* editService() {
    return System::Singleton<Edit::EditService>::instance();
}

} // namespace Component
