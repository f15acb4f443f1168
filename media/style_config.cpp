#include "media/style_config.h"

#include "core/ini_file.h"
#include "core/setting_service.h"
#include "core/singleton.h"
#include "core/ui_metrics.h"

#include <mutex>

namespace Media::StyleConfig {

namespace {

std::mutex mutex;
Source source;

// Without the settings service (tools, tests of this layer alone) the files are read here the same
// way: "%AppData%" first, completed from "%AppInstall%".
const System::IniFile& files() {
    static const System::IniFile* file = [] {
        auto* ini = new System::IniFile;
        ini->loadFile(L"%AppData%/style.conf");
        ini->loadFile(L"%AppInstall%/style.conf", true);
        return ini;
    }();
    return *file;
}

} // namespace

void setSource(Source replacement) {
    std::lock_guard lock(mutex);
    source = std::move(replacement);
}

std::optional<std::wstring> read(const std::string& section, const std::string& key) {
    {
        std::lock_guard lock(mutex);
        if (source)
            return source(section, key);
    }
    const System::IniFile* ini = &files();
    if (auto* settings = System::Singleton<Setting::SettingService>::instance())
        ini = &settings->styleFile;
    if (!ini->hasSection(section.c_str()))
        return std::nullopt;
    const System::IniFile::VALUE* value =
        const_cast<System::IniFile*>(ini)->getSection(section.c_str()).section->find(key);
    if (!value)
        return std::nullopt;
    return value->toString(L"");
}

std::wstring readText(const std::string& section, const std::string& key) {
    return read(section, key).value_or(L"");
}

std::wstring defaultFamily() {
    std::wstring family = read("Font", "DefaultFamily").value_or(L"");
    // A fresh machine without the style's family still draws: the font manager substitutes it.
    return family.empty() ? Setting::BuiltInDefaultFamily : family;
}

} // namespace Media::StyleConfig
