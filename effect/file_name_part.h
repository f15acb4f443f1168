#pragma once
// Names that become part of a file name (palette names, the effect name of preset files). A name
// keeps every character; in the file name the characters that would leave the folder, make a
// separator or be unreadable in a listing are written as "%XX" (two upper-case hex digits), and so is
// a "%" that would read as such an escape, so the escaped form stands for one name only and names
// without such characters keep their plain file names.

#include <string>

namespace Effect {

enum class FileNamePart {
    // A whole file name before its extension: "." only at the start (a hidden file).
    Stem,
    // One of several parts joined by "." and listed with wildcards: every ".", "*" and "?" too.
    DotSeparated,
};

std::wstring toFileNamePart(const std::wstring& name, FileNamePart kind);
// The name a Stem part stands for.
std::wstring fromFileNamePart(const std::wstring& text);

} // namespace Effect
