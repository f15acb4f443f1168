#include "ui/panels/explorer_bookmarks.h"

#include "core/file_name.h"
#include "core/ini_file.h"
#include "core/log.h"
#include "core/text.h"

#include <algorithm>
#include <cstdio>
#include <exception>

namespace Component {

namespace {

constexpr const char* ExplorerBookmarkSection = "bookmark";
constexpr const char* ExplorerBookmarkLoadTag = "Component::ExplorerComponent::loadBookmarks";
constexpr const char* ExplorerBookmarkSaveTag = "Component::ExplorerComponent::saveBookmarks";

// Why a bookmark section cannot be taken (null when it can), and its name and path when it can.
const char* takeExplorerBookmark(const System::IniFile::Section& section, ExplorerBookmark& out) {
    const System::IniFile::VALUE* name = section.find("name");
    const System::IniFile::VALUE* path = section.find("path");
    if (!name)
        return "no name";
    if (!path)
        return "no path";
    if (!System::isValidUtf8(name->text.data(), name->text.size()) ||
        !System::isValidUtf8(path->text.data(), path->text.size()))
        return "not UTF-8";
    out = {System::toWide(name->text), System::toWide(path->text)};
    return nullptr;
}

void writeExplorerBookmarks(System::IniFile::Save& save, const std::vector<ExplorerBookmark>& list) {
    int n = 0;
    for (const ExplorerBookmark& bookmark : list) {
        const std::string name = System::toUtf8(bookmark.name);
        const std::string path = System::toUtf8(bookmark.path);
        const char* reason = System::IniFile::unwritableReason("name", name);
        if (!reason)
            reason = System::IniFile::unwritableReason("path", path);
        if (reason) {
            System::Log::warn(ExplorerBookmarkSaveTag, "bookmark \"%s\" not saved: %s", name.c_str(), reason);
            continue;
        }
        char section[32];
        std::snprintf(section, sizeof section, "%s.%d", ExplorerBookmarkSection, n++);
        save.writeSection(section);
        save.writeValue(std::string("name"), name);
        save.writeValue(std::string("path"), path);
    }
}

} // namespace

namespace ExplorerBookmarkFile {

std::vector<ExplorerBookmark> read(System::IniFile& file) {
    std::vector<ExplorerBookmark> list;
    for (int n = 0;; ++n) {
        const auto section = file.getSection(ExplorerBookmarkSection, n);
        if (!section.exists())
            break;
        ExplorerBookmark bookmark;
        if (const char* reason = takeExplorerBookmark(*section.section, bookmark)) {
            System::Log::warn(ExplorerBookmarkLoadTag, "bookmark.%d skipped: %s", n, reason);
            continue;
        }
        list.push_back(std::move(bookmark));
    }
    return list;
}

std::vector<ExplorerBookmark> parse(const char* data, size_t size) {
    System::IniFile file;
    file.loadMemory(data, size);
    return read(file);
}

std::string toText(const std::vector<ExplorerBookmark>& list) {
    std::string text;
    System::IniFile::Save save(text);
    writeExplorerBookmarks(save, list);
    save.close();
    return text;
}

} // namespace ExplorerBookmarkFile

std::wstring proposeBookmarkName(const std::wstring& folder) { return System::FileName::getStem(folder); }

std::optional<std::wstring> ExplorerBookmarkList::findName(const std::wstring& path) const {
    for (const ExplorerBookmark& bookmark : items)
        if (bookmark.path == path)
            return bookmark.name;
    return std::nullopt;
}

std::optional<std::wstring> ExplorerBookmarkList::findPath(const std::wstring& name) const {
    for (const ExplorerBookmark& bookmark : items)
        if (bookmark.name == name)
            return bookmark.path;
    return std::nullopt;
}

void ExplorerBookmarkList::add(const std::wstring& name, const std::wstring& path) {
    removeIf([&name](const ExplorerBookmark& bookmark) { return bookmark.name == name; });
    items.push_back({name, path});
}

size_t ExplorerBookmarkList::removeIf(const std::function<bool(const ExplorerBookmark&)>& predicate) {
    const size_t before = items.size();
    items.erase(std::remove_if(items.begin(), items.end(), predicate), items.end());
    return before - items.size();
}

void ExplorerBookmarkList::sortByName() {
    std::stable_sort(items.begin(), items.end(), [](const ExplorerBookmark& a, const ExplorerBookmark& b) {
        return System::compareNatural(a.name, b.name) < 0;
    });
}

void ExplorerBookmarkList::load(const std::wstring& file) {
    items.clear();
    System::IniFile ini;
    ini.loadFile(file.c_str());
    items = ExplorerBookmarkFile::read(ini);
}

bool ExplorerBookmarkList::save(const std::wstring& file) const {
    try {
        System::IniFile::Save save(file.c_str());
        writeExplorerBookmarks(save, items);
        save.close();
        return true;
    } catch (const std::exception& e) {
        System::Log::error(ExplorerBookmarkSaveTag, "%s", e.what());
        return false;
    }
}

} // namespace Component
