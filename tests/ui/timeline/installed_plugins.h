/*
 * Copies the given plug-in files into the app data's Plugin folder and makes the module service's
 * trust dialog answer yes to every question while the object lives. The destructor puts the saved
 * dialog back and removes the copies and module.ini, so the next run starts with nothing installed
 * or trusted.
 */
#pragma once
// Plug-in files copied into "%Plugin%" and trusted when asked at start-up, taken away again (with the
// trust list) at the end.

#include "plugin/module_service.h"
#include "tests/support/temp_dir.h"

#include <filesystem>
#include <initializer_list>
#include <vector>

namespace TimelineTest {

class InstalledPlugins {
public:
    // The saved_ initializer runs before the body replaces the dialog, so it holds the previous
    // one; a file listed twice overwrites its own copy.
    explicit InstalledPlugins(std::initializer_list<const char*> files) : saved_(Plugin::ModuleService::dialog()) {
        std::filesystem::create_directories(folder());
        for (const char* file : files) {
            copies_.push_back(folder() / std::filesystem::path(file).filename());
            std::filesystem::copy_file(file, copies_.back(), std::filesystem::copy_options::overwrite_existing);
        }
        Plugin::ModuleService::dialog() = [](const Plugin::ModuleService::Question&) { return true; };
    }
    ~InstalledPlugins() {
        Plugin::ModuleService::dialog() = saved_;
        for (const auto& copy : copies_)
            std::filesystem::remove(copy);
        std::filesystem::remove(::Test::appDataDir() / "module.ini");
    }
    InstalledPlugins(const InstalledPlugins&) = delete;
    InstalledPlugins& operator=(const InstalledPlugins&) = delete;

private:
    static std::filesystem::path folder() { return ::Test::appDataDir() / "Plugin"; }
    Plugin::ModuleService::TrustDialog saved_;
    std::vector<std::filesystem::path> copies_;
};

} // namespace TimelineTest
