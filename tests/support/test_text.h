#pragma once
// Texts the tests hand to the program: a u8"" literal as the std::string of UTF-8 bytes the effect
// definitions read, and a path as the wide text the program's file functions take.

#include "core/text.h"

#include <filesystem>
#include <string>

namespace TestText {

inline std::string u8(const std::u8string& text) {
    return std::string(text.begin(), text.end());
}

inline std::wstring wide(const std::filesystem::path& path) {
    return System::toWide(path.string());
}

} // namespace TestText
