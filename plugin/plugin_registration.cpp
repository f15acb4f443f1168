/*
 * Shared registration helpers: a readable class name for error boxes, the error box for a failed
 * registration, and a walk over matching module files that passes each trusted one to a callback.
 */
#include "plugin/plugin_registration.h"

#include "core/file.h"
#include "core/singleton.h"
#include "plugin/module_service.h"
#include "window/dialog/message_box.h"

#include <cxxabi.h>
#include <cstdlib>

namespace Plugin::Registration {

std::string typeName(const std::type_info& type) {
    int status = 0;
    // The demangled text is heap-allocated; on failure status is nonzero and the mangled name is
    // used instead.
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : type.name();
    std::free(demangled);
    return "class " + name;
}

void showFailure(const Texts& texts, const std::type_info& type, const std::exception& e) {
    Dialog::showErrorA("failed to register %s plugin. [%s]\n\n%s", texts.kind, typeName(type).c_str(), e.what());
}

void registerTrustedModules(const wchar_t* pattern, const std::function<void(const std::wstring& path, int fd)>& add) {
    auto* modules = System::Singleton<ModuleService>::instance();
    if (!modules)
        return;
    // Files the module service does not trust are skipped silently.
    for (const auto& entry : System::File::findFiles(pattern)) {
        ModuleFile file;
        if (modules->isTrustedModule(entry.path, &file))
            add(entry.path, file.fd());
    }
}

} // namespace Plugin::Registration
