#include "edit/file_text.h"

#include "core/text.h"

#include <cstdio>

namespace Edit {

std::string formatFloat(double value) {
    char text[400];
    std::snprintf(text, sizeof(text), "%f", value);
    std::string result = text;
    // A decimal-comma locale writes a comma; files always hold a point.
    for (char& c : result)
        if (c == ',')
            c = '.';
    return result;
}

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
    return !key.empty() && key.find_first_of("=\r\n") == std::string::npos && key[0] != ';' && key[0] != '[' &&
           key.find_first_not_of(" \t") != std::string::npos;
}

std::filesystem::path fsPath(const std::wstring& path) { return std::filesystem::path(System::toUtf8(path)); }

bool fileExists(const std::wstring& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(fsPath(path), error);
}

} // namespace Edit
