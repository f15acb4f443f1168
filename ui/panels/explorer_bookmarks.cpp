/*
 * Reads and writes the shared explorer bookmarks as ini text, and keeps the ordered list that the
 * windows edit. Reading walks the numbered bookmark sections through takeExplorerBookmark until a
 * number is missing. Writing goes through writeExplorerBookmarks, which renumbers from 0 and skips
 * entries the ini writer could not store. ExplorerBookmarkList carries two flags between calls:
 * changed_, set by add and removeIf, and readWhole_, set by load. save consults both, so its guard
 * against overwriting a partly understood file depends on load having run first.
 */
#include "ui/panels/explorer_bookmarks.h"

#include "core/file_name.h"
#include "core/ini_file.h"
#include "core/log.h"
#include "core/text.h"
#include "platform/system/file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <unistd.h>

namespace Component {

namespace {

// read passes this prefix with an index to getSection, and writeExplorerBookmarks formats it as
// "<prefix>.<n>".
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
    // Both values are checked before either is converted, so a bookmark is taken whole or not at
    // all, and out is left untouched on every failure.
    if (!System::isValidUtf8(name->text.data(), name->text.size()) ||
        !System::isValidUtf8(path->text.data(), path->text.size()))
        return "not UTF-8";
    out = {System::toWide(name->text), System::toWide(path->text)};
    return nullptr;
}

void writeExplorerBookmarks(System::IniFile::Save& save, const std::vector<ExplorerBookmark>& list) {
    // n counts only the bookmarks actually written, so skipped ones leave no gap: list entries 0,
    // 1 (unwritable) and 2 become sections "bookmark.0" and "bookmark.1".
    int n = 0;
    for (const ExplorerBookmark& bookmark : list) {
        const std::string name = System::toUtf8(bookmark.name);
        const std::string path = System::toUtf8(bookmark.path);
        // The name is checked first and the path only when the name passed, so the warning carries
        // the first reason found.
        const char* reason = System::IniFile::unwritableReason("name", name);
        if (!reason)
            reason = System::IniFile::unwritableReason("path", path);
        if (reason) {
            System::Log::warn(ExplorerBookmarkSaveTag, "bookmark \"%s\" not saved: %s", name.c_str(), reason);
            continue;
        }
        // 32 bytes hold "bookmark." (9 characters), any int (at most 11 characters) and the
        // terminator.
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
    // The loop ends only at the first section number that does not exist. A section that exists
    // but cannot be taken is logged with its number and skipped, and later sections are still
    // read.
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
    // A throwaway IniFile over the bytes lets files and memory share the same read.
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

// This is a linear scan, so when several bookmarks share a path the earliest in list order wins.
std::optional<std::wstring> ExplorerBookmarkList::findName(const std::wstring& path) const {
    for (const ExplorerBookmark& bookmark : items)
        if (bookmark.path == path)
            return bookmark.name;
    return std::nullopt;
}

// add keeps names unique, but a loaded file can hold repeated names; the earliest one is returned.
std::optional<std::wstring> ExplorerBookmarkList::findPath(const std::wstring& name) const {
    for (const ExplorerBookmark& bookmark : items)
        if (bookmark.name == name)
            return bookmark.path;
    return std::nullopt;
}

void ExplorerBookmarkList::add(const std::wstring& name, const std::wstring& path) {
    // Removing the name first keeps names unique through add, and re-adding an existing name moves
    // it to the end. changed_ is set even when nothing was removed.
    removeIf([&name](const ExplorerBookmark& bookmark) { return bookmark.name == name; });
    items.push_back({name, path});
    changed_ = true;
}

size_t ExplorerBookmarkList::removeIf(const std::function<bool(const ExplorerBookmark&)>& predicate) {
    const size_t before = items.size();
    // The erase–remove idiom keeps the survivors in their order. changed_ is set only when the
    // size dropped, so a predicate that matches nothing does not make save rewrite a file that was
    // not read whole.
    items.erase(std::remove_if(items.begin(), items.end(), predicate), items.end());
    const size_t removed = before - items.size();
    if (removed)
        changed_ = true;
    return removed;
}

void ExplorerBookmarkList::sortByName() {
    // Sorting does not set changed_, so a reorder alone does not count as a change for save. The
    // stable sort keeps equal names in list order.
    std::stable_sort(items.begin(), items.end(), [](const ExplorerBookmark& a, const ExplorerBookmark& b) {
        return System::compareNatural(a.name, b.name) < 0;
    });
}

void ExplorerBookmarkList::load(const std::wstring& file) {
    // The list and changed_ are reset before the file is tried, so a failed load leaves an empty,
    // unchanged list.
    items.clear();
    changed_ = false;
    System::IniFile ini;
    if (!ini.loadFile(file.c_str())) {
        // errno is captured at once, before logging and conversion calls can overwrite it. A
        // missing file counts as read whole, so the first save simply creates it.
        const int error = errno;
        readWhole_ = error == ENOENT;
        if (!readWhole_)
            System::Log::warn(ExplorerBookmarkLoadTag, "%s cannot be read: %s", System::toUtf8(file).c_str(),
                              std::strerror(error));
        return;
    }
    // For example, three sections of which one lacks "path" give two items against three sections,
    // so readWhole_ becomes false.
    items = ExplorerBookmarkFile::read(ini);
    // Sections passed over (damaged, after a gap, or not bookmarks) and lines the reader skipped
    // (no section, no "=", a repeated key: text of another kind) would be lost by a rewrite.
    readWhole_ = items.size() == ini.sectionCount() && ini.rejectedLines() == 0;
}

bool ExplorerBookmarkList::save(const std::wstring& file) {
    // A file that was read whole is simply replaced.
    if (readWhole_)
        return write(file);
    const std::string target = System::toUtf8(file);
    if (!changed_) {
        System::Log::info(ExplorerBookmarkSaveTag, "%s left as it is: it was not read whole", target.c_str());
        return true;
    }
    // The old file is kept beside it (a link, else a copy) before the new one is written, and the
    // writer only ever replaces it whole: at every moment the file is the old one or the new one.
    std::string kept;
    for (int n = 1; n <= 1000; ++n) {
        std::string name = target + ".bak" + (n == 1 ? std::string() : std::to_string(n));
        if (Platform::keepFile(target, name)) {
            kept = std::move(name);
            break;
        }
        if (errno != EEXIST)
            break;
    }
    // An empty kept with ENOENT means there was no old file to keep, so the write goes ahead. Any
    // other errno aborts without writing, including EEXIST after all 1000 names were taken.
    if (kept.empty() && errno != ENOENT) {
        System::Log::error(ExplorerBookmarkSaveTag, "%s not written: it could not be kept aside (%s)", target.c_str(),
                           std::strerror(errno));
        return false;
    }
    if (!kept.empty())
        System::Log::warn(ExplorerBookmarkSaveTag, "%s was not read whole: the old file is kept as %s", target.c_str(),
                          kept.c_str());
    if (write(file)) {
        // After a successful write the file holds exactly the list, so later saves replace it
        // directly.
        readWhole_ = true;
        return true;
    }
    // The old file is still in place: the kept one would only be a second of it.
    if (!kept.empty())
        ::unlink(kept.c_str());
    return false;
}

bool ExplorerBookmarkList::write(const std::wstring& file) const {
    // Failures to open or write the file arrive here as std::exception. They are logged and turned
    // into false, so no exception leaves save.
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
