/*
 * Maps a leading path variable such as "%Log%" to a data folder and offers small path, timestamp
 * and file-dialog filter helpers. currentInputs reads the program's location and the environment,
 * and buildVariableList turns them into the variable table, creating each data folder as it goes.
 * ensureTable fills the program-wide table under tableMutex on first use, whether that comes from
 * initializeVariableList, variableList or expandVariable. The filter functions walk a list of
 * label and pattern pairs through patternLists and starExtensions.
 */
#include "core/file_name.h"

#include "core/exception.h"
#include "core/text.h"

#include <cerrno>
#include <cstdlib>
#include <cwchar>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace System::FileName {

namespace {

// Recursive: building the table can log an error, and the logger may expand "%Log%" on this thread.
std::recursive_mutex tableMutex;
// Empty means not yet built. A build that throws part-way keeps its earlier entries, so the table
// is no longer empty and ensureTable does not build it again.
VariableList table;

bool isDirectory(const std::wstring& path) {
    struct stat info {};
    return ::stat(toUtf8(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Creates the folder and its parents; an existing folder is fine.
void createDirectory(const std::wstring& path) {
    std::string narrow = toUtf8(path);
    // Makes each prefix that ends just before a "/", then the whole path. Starting at 1 skips the
    // empty prefix of a leading "/": "/a/b" makes "/a", then "/a/b".
    for (size_t at = 1; at <= narrow.size(); ++at) {
        if (at != narrow.size() && narrow[at] != '/')
            continue;
        std::string part = narrow.substr(0, at);
        // EEXIST is accepted so that existing parents pass. mkdir also reports it for an existing
        // file, which the stat below catches.
        if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
            throw makeCreateDirectoryException(static_cast<uint32_t>(errno));
    }
    struct stat info {};
    if (::stat(narrow.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        throw makeCreateDirectoryException(static_cast<uint32_t>(ENOTDIR));
}

std::wstring environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? toWide(value) : std::wstring();
}

std::wstring lowerAscii(std::wstring text) {
    for (wchar_t& c : text)
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
    return text;
}

// The pattern lists of a filter string, in order.
std::vector<std::wstring> patternLists(const wchar_t* filter) {
    std::vector<std::wstring> lists;
    if (!filter)
        return lists;
    // Each pair is a label followed by its pattern list. A label with nothing after it ends the
    // walk. "Images\0*.png;*.jpg\0\0" gives one list, "*.png;*.jpg".
    while (*filter) {
        const wchar_t* label = filter;
        filter += std::wcslen(label) + 1;
        if (!*filter)
            break;
        lists.emplace_back(filter);
        filter += std::wcslen(filter) + 1;
    }
    return lists;
}

// The lower-cased texts after "*." of the patterns of one list.
std::vector<std::wstring> starExtensions(const std::wstring& list) {
    std::vector<std::wstring> out;
    for (const std::wstring& pattern : split(list, L';'))
        if (pattern.size() >= 2 && pattern.compare(0, 2, L"*.") == 0)
            out.push_back(lowerAscii(pattern.substr(2)));
    return out;
}

} // namespace

VariableInputs currentInputs() {
    VariableInputs inputs;
    char buffer[4096];
    // readlink adds no terminator, so one byte is kept free for the '\0' written below.
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (n <= 0)
        throw makeLastErrorException("GetModuleFileNameW", "System::FileName::initializeVariableList");
    buffer[n] = '\0';
    std::wstring program = toWide(buffer);
    inputs.installFolder = getDirectory(program);
    // A program in the root folder has an empty directory, so "/" is used instead.
    if (inputs.installFolder.empty())
        inputs.installFolder = L"/";
    inputs.appDataOverride = environment("KORVEL2_APPDATA");
    inputs.xdgDataHome = environment("XDG_DATA_HOME");
    inputs.home = environment("HOME");
    // Falls back to the password entry's home folder when HOME is unset or empty.
    if (inputs.home.empty()) {
        if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir)
            inputs.home = toWide(user->pw_dir);
    }
    return inputs;
}

void buildVariableList(const VariableInputs& inputs, VariableList& out) {
    out.emplace_back(L"%AppInstall%", inputs.installFolder);
    std::wstring data;
    // A "data" folder beside the program wins over the per-user folders, but only when it already
    // exists as a folder.
    std::wstring portable = inputs.installFolder + L"/data";
    if (!inputs.appDataOverride.empty()) {
        data = inputs.appDataOverride;
    } else if (isDirectory(portable)) {
        data = portable;
    } else if (!inputs.xdgDataHome.empty() && inputs.xdgDataHome[0] == L'/') {
        data = inputs.xdgDataHome + L"/korvel2";
    } else if (!inputs.home.empty()) {
        data = inputs.home + L"/.local/share/korvel2";
    } else {
        throw makeHresultException("SHGetKnownFolderPath", "System::File::getSystemDirectory",
                                   hresultFromWin32(ENOENT));
    }
    // Drops trailing "/" but keeps a lone "/", so that no variable's folder ends with "/".
    while (data.size() > 1 && data.back() == L'/')
        data.pop_back();
    createDirectory(data);
    out.emplace_back(L"%AppData%", data);
    for (const wchar_t* name : {L"Plugin", L"Script", L"Default", L"Alias", L"Preset", L"Figure", L"Transition",
                                L"Language", L"Backup", L"Log"}) {
        std::wstring folder = data + L"/" + name;
        createDirectory(folder);
        // The variable is the name wrapped in "%": "Log" becomes "%Log%" with folder data +
        // "/Log".
        out.emplace_back(std::wstring(L"%") + name + L"%", folder);
    }
}

namespace {

// Builds the table when it is empty; the caller holds tableMutex.
void ensureTable() {
    if (table.empty())
        buildVariableList(currentInputs(), table);
}

} // namespace

void initializeVariableList() {
    // The mutex is recursive because a build that logs may expand "%Log%" again on this thread.
    std::lock_guard lock(tableMutex);
    ensureTable();
}

VariableList variableList() {
    std::lock_guard lock(tableMutex);
    ensureTable();
    // Returns a copy, so the caller uses it after the lock is released.
    return table;
}

size_t leadingVariableLength(const std::wstring& path) {
    // At least one character must stand between the signs, so "%%x%" gives 0. "%Log%/a.txt" finds
    // the closing "%" at 4 and gives 5.
    if (path.size() < 3 || path[0] != L'%' || path[1] == L'%')
        return 0;
    const size_t close = path.find(L'%', 2);
    return close == std::wstring::npos ? 0 : close + 1;
}

void expandVariable(std::wstring& path) {
    const size_t length = leadingVariableLength(path);
    if (length == 0)
        return;
    const std::wstring variable = path.substr(0, length);
    std::wstring folder;
    {
        std::lock_guard lock(tableMutex);
        ensureTable();
        for (const auto& [name, value] : table)
            if (name == variable) {
                folder = value;
                break;
            }
    }
    // An unknown variable leaves the path as it was.
    if (folder.empty())
        return;
    path.replace(0, length, folder);
}

std::wstring expanded(const std::wstring& path) {
    std::wstring copy = path;
    expandVariable(copy);
    return copy;
}

std::wstring getDirectory(const std::wstring& path) {
    size_t slash = path.find_last_of(L'/');
    // "a/b/c" gives "a/b". "/x" gives an empty text, since the slash is at 0.
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

std::wstring getStem(const std::wstring& path) {
    size_t slash = path.find_last_of(L'/');
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    size_t dot = name.find_last_of(L'.');
    // The cut is at the last dot, so ".bashrc" gives an empty stem and "a.tar.gz" gives "a.tar".
    return dot == std::wstring::npos ? name : name.substr(0, dot);
}

std::wstring getExtension(const wchar_t* path) {
    std::wstring text = path ? path : L"";
    size_t dot = text.find_last_of(L'.');
    if (dot == std::wstring::npos)
        return {};
    size_t slash = text.find_last_of(L'/');
    // A dot that stands before the last "/" belongs to a folder, so "a.b/c" has no extension.
    if (slash != std::wstring::npos && slash > dot)
        return {};
    return lowerAscii(text.substr(dot + 1));
}

LocalTime localTimeNow() {
    timeval now{};
    gettimeofday(&now, nullptr);
    LocalTime local;
    localtime_r(&now.tv_sec, &local.time);
    // Microseconds are cut down to milliseconds, giving 0 to 999.
    local.millisecond = static_cast<int>(now.tv_usec / 1000);
    return local;
}

std::wstring makeTimeStampName(const wchar_t* folder, const wchar_t* base, const wchar_t* extension) {
    return makeTimeStampName(folder, base, extension, localTimeNow());
}

std::wstring makeTimeStampName(const wchar_t* folder, const wchar_t* base, const wchar_t* extension,
                               const LocalTime& time) {
    wchar_t name[520];
    const std::tm& t = time.time;
    // tm_year counts from 1900 and tm_mon from 0, so both are shifted into calendar numbers.
    formatTo(name, 520, L"%ls_%02d-%02d-%02d_%02d-%02d-%02d-%03d", base, t.tm_year + 1900, t.tm_mon + 1,
             t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, time.millisecond);
    // The folder is expanded after the join, so a folder such as "%Log%/" gets its leading
    // variable replaced.
    std::wstring path = std::wstring(folder) + name + L"." + extension;
    expandVariable(path);
    return path;
}

std::vector<std::wstring> getFilterExtensionList(const wchar_t* filter) {
    std::vector<std::wstring> out;
    for (const std::wstring& list : patternLists(filter))
        for (std::wstring& extension : starExtensions(list))
            if (!extension.empty() && extension != L"*")
                out.push_back(std::move(extension));
    return out;
}

int findFilterIndex(const wchar_t* filter, const wchar_t* path) {
    std::wstring extension = getExtension(path);
    // Numbers the pattern lists from 1, so 0 is free to mean no match.
    int index = 1;
    for (const std::wstring& list : patternLists(filter)) {
        for (const std::wstring& candidate : starExtensions(list))
            if (candidate == extension)
                return index;
        ++index;
    }
    return 0;
}

std::wstring getFilterExtension(const wchar_t* filter, int n) {
    std::vector<std::wstring> lists = patternLists(filter);
    // Here n counts from 0, unlike the 1-based result of findFilterIndex.
    if (n < 0 || static_cast<size_t>(n) >= lists.size())
        return {};
    std::vector<std::wstring> extensions = starExtensions(lists[static_cast<size_t>(n)]);
    // Unlike getFilterExtensionList, this may return "*" or an empty text when that is the first
    // pattern.
    return extensions.empty() ? std::wstring() : extensions.front();
}

} // namespace System::FileName
