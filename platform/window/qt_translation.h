#pragma once
// Qt's own texts (the standard buttons of boxes, the file dialogs, the file-system model's column
// names) in the interface's language, from Qt's translations ("qtbase_<language>.qm" in Qt's
// translations folder). One translation is installed at a time. UI thread.

#include <string>

namespace Platform {

// Installs Qt's translation for a language ("ja", "de", "pt_BR"; a language with a territory falls
// back to the language alone) in place of the one installed; empty removes it, and Qt speaks its own
// English. False, with none installed, when there is no application object, the name is no language
// or Qt has no translation for it.
bool setQtLanguage(const std::string& language);

} // namespace Platform
