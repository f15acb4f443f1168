#pragma once
// The bookmarks the media explorer windows share, and their file "%AppData%/explorer.ini": one
// section "bookmark.<i>" per bookmark in list order (i from 0), each with the keys "name" and "path"
// (UTF-8). Nothing else is written.
//
// Reading stops at the first missing section number; a section that cannot be taken (a missing key,
// a value that is not UTF-8) is passed over with a WARN line and the later ones are read. Writing
// goes through the atomic ini writer: a failure is logged and leaves the old file. Paths and names
// compare exactly, character by character.
//
// A file that was not read whole (it could not be read, it holds sections that were not taken as
// bookmarks, or lines the ini reader skipped) is not written over with the fewer bookmarks read from
// it: saving leaves it alone unless the bookmarks were changed since, and then first keeps a copy of
// it beside it (see save).
//
// The readers and the name helpers are plain functions over text, so the file's parser can be fuzzed
// on its own. The list itself lives on the UI thread (ExplorerBookmarkList).

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace System {
class IniFile;
}

namespace Component {

struct ExplorerBookmark {
    std::wstring name;
    std::wstring path;
    bool operator==(const ExplorerBookmark&) const = default;
};

namespace ExplorerBookmarkFile {

// The bookmarks of a document read from explorer.ini.
std::vector<ExplorerBookmark> read(System::IniFile& file);
// The bookmarks of the file's bytes.
std::vector<ExplorerBookmark> parse(const char* data, size_t size);
// The file's text for list. A bookmark that would not read back the same (a line break in its
// name or path) is left out with a WARN line; the numbering stays without gaps.
std::string toText(const std::vector<ExplorerBookmark>& list);

} // namespace ExplorerBookmarkFile

// The name a bookmark of folder is first offered under: the last path component without the text
// from its last "." on ("a.b.c" offers "a.b"); a component without "." whole.
std::wstring proposeBookmarkName(const std::wstring& folder);

// The one ordered bookmark list. UI thread only.
class ExplorerBookmarkList {
public:
    // The name of the first bookmark of path, or none.
    std::optional<std::wstring> findName(const std::wstring& path) const;
    // The path of the first bookmark named name, or none.
    std::optional<std::wstring> findPath(const std::wstring& name) const;
    // Drops every bookmark named name and appends {name, path} at the end.
    void add(const std::wstring& name, const std::wstring& path);
    // Removes every bookmark the predicate holds for; the others keep their order. How many went.
    size_t removeIf(const std::function<bool(const ExplorerBookmark&)>& predicate);
    // Natural order of the names (a name "2" before "10"); equal names keep their order.
    void sortByName();
    // Replaces the list from the file (empty when it is missing) and notes whether the file was read
    // whole; a file that could not be read is a WARN line.
    void load(const std::wstring& file);
    // Writes the list to the file; false (logged, the old file kept) when that failed. After a load
    // that did not read the file whole: without a change of the bookmarks since (add, removeIf) the
    // file is left as it is (true); with one, the old file is first kept under the first free name of
    // "<file>.bak", "<file>.bak2", ... (Platform::keepFile; a WARN line names it), and when it cannot
    // be kept nothing is written. The file itself is only replaced whole, so it holds the old or the
    // new list at every moment; a failed write leaves it and removes the kept name again. A written
    // file counts as read whole.
    bool save(const std::wstring& file);
    // Whether the last load read its file whole (a missing file counts as read).
    bool readWhole() const { return readWhole_; }
    // Whether add or removeIf changed the list since the last load.
    bool changed() const { return changed_; }

    std::vector<ExplorerBookmark> items;

private:
    bool write(const std::wstring& file) const;

    bool readWhole_ = true;
    bool changed_ = false;
};

} // namespace Component
