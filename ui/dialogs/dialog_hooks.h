#pragma once
// The dialogs the edit model asks for through its hooks (edit/edit_hooks.h): scene settings, file
// names, texts, numbers, frame lengths and alias names. Installed by the entry function while the
// edit model lives. UI thread only.

namespace Core {
class ServiceStack;
}

namespace Dialog {

// Installs the hooks; services empties them again when it unwinds.
void installEditDialogHooks(Core::ServiceStack& services);

} // namespace Dialog
