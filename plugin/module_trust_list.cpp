#include "plugin/module_trust_list.h"

#include "core/ini_file.h"
#include "core/text.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <vector>

namespace Plugin {

void readTrustList(const std::wstring& path, TrustList& list) {
    System::IniFile ini;
    ini.loadFile(path.c_str());
    try {
        for (auto& [name, section] : ini) {
            const System::IniFile::VALUE* trust = section.find("trust");
            if (!trust)
                break;
            ModuleService::Entry entry;
            entry.trust = trust->toInt(0);
            if (const auto* size = section.find("size"))
                entry.size = std::strtoll(size->text.c_str(), nullptr, 10);
            if (const auto* hash = section.find("sha256"))
                entry.sha256 = hash->text;
            list.emplace(System::toWide(name), entry);
        }
    } catch (const std::exception&) {
        // A malformed list counts as far as it was read; the rest is asked again.
    }
}

void writeTrustList(const std::wstring& path, const TrustList& list) {
    // Private whatever the file it replaces allowed.
    System::IniFile::Save save(path.c_str(), 0600);
    std::vector<const TrustList::value_type*> entries;
    for (const auto& item : list)
        if (item.second.seen)
            entries.push_back(&item);
    // Sorted, so the file does not change order from run to run.
    std::sort(entries.begin(), entries.end(), [](auto* a, auto* b) { return a->first < b->first; });
    for (const auto* item : entries) {
        save.writeSection(System::toUtf8(item->first));
        save.writeValue("trust", std::to_string(item->second.trust).c_str());
        if (item->second.size >= 0)
            save.writeValue("size", std::to_string(item->second.size).c_str());
        if (!item->second.sha256.empty())
            save.writeValue("sha256", item->second.sha256.c_str());
    }
    save.close();
}

} // namespace Plugin
