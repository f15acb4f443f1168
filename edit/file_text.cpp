/*
 * Makes names safe to write as single file lines, checks plug-in keys, and converts wide-string
 * paths to and from std::filesystem paths through UTF-8, resolving "." and ".." in the text alone.
 */
#include "edit/file_text.h"

#include "core/text.h"

namespace Edit {

// Each CR and each LF becomes one space, so "a\r\nb" becomes "a  b" with two spaces. One template
// serves both string widths.
template <class Text>
static Text replaceBreaks(Text text) {
    for (auto& c : text)
        if (c == '\r' || c == '\n')
            c = ' ';
    return text;
}

std::wstring oneLine(const std::wstring& text) { return replaceBreaks(text); }

std::string oneLine(const std::string& text) { return replaceBreaks(text); }

bool isWritableKey(const std::string& key) {
    // Rejects keys that are empty or only blanks, keys containing "=", CR or LF, and keys starting
    // with ";" or "[". Example: " \t" is rejected.
    return !key.empty() && key.find_first_of("=\r\n") == std::string::npos && key[0] != ';' && key[0] != '[' &&
           key.find_first_not_of(" \t") != std::string::npos;
}

std::filesystem::path fsPath(const std::wstring& path) { return std::filesystem::path(System::toUtf8(path)); }

bool fileExists(const std::wstring& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(fsPath(path), error);
}

std::wstring normalFilePath(const std::wstring& path) {
    if (path.empty())
        return path;
    // Example: "a/./b/../c" becomes "a/c".
    return System::toWide(fsPath(path).lexically_normal().string());
}

std::wstring absoluteFilePath(const std::wstring& path) {
    if (path.empty())
        return path;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(fsPath(path), error);
    // Without a current folder (it was deleted) the path stays as given.
    return error ? normalFilePath(path) : System::toWide(absolute.lexically_normal().string());
}

} // namespace Edit
