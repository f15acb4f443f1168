#pragma once
// Registration as the input and output services both run it: built-in readers and writers and the
// plug-in modules the user trusted, each in its turn. A plug-in that fails to load or register shows
// an error box and is left out; the rest still register.

#include "core/log.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace Plugin::Registration {

// What tells one service's messages apart.
struct Texts {
    const char* kind;        // "input" or "output", in the error box
    const wchar_t* wideKind; // the same, in the log line
    const char* place;       // the log place of the service's registerPlugin
};

// "class <demangled name>", as the error box names the plug-in.
std::string typeName(const std::type_info& type);

// "failed to register <kind> plugin. [<type>]\n\n<what>" in an error box.
void showFailure(const Texts& texts, const std::type_info& type, const std::exception& e);

// Makes a plug-in and hands it to add; when making it throws, the error names type.
template <typename Make, typename Add>
void registerMade(const Texts& texts, const Make& make, const std::type_info& type, const Add& add) {
    try {
        add(make());
    } catch (const std::exception& e) {
        showFailure(texts, type, e);
    }
}

// Logs plugin, appends it to plugins and hands it its registration order through bind.
template <typename PluginT, typename Bind>
void append(const Texts& texts, std::vector<std::shared_ptr<PluginT>>& plugins, int32_t& registeredCount,
            const std::shared_ptr<PluginT>& plugin, const Bind& bind) {
    if (!plugin)
        return;
    try {
        System::Log::info(texts.place, L"register %ls plugin [%ls]", texts.wideKind, plugin->name.c_str());
        plugins.push_back(plugin);
        bind(*plugin, registeredCount++);
    } catch (const std::exception& e) {
        showFailure(texts, typeid(*plugin), e);
    }
}

// Hands every module matching pattern whose content the user trusted to add, with the descriptor
// its trust check hashed; nothing without the module service.
void registerTrustedModules(const wchar_t* pattern, const std::function<void(const std::wstring& path, int fd)>& add);

} // namespace Plugin::Registration
