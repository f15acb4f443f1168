#pragma once
// Number texts of project and scene files: the same bytes under every process locale.

#include <string>

namespace Edit {

// "%f" (six decimals) with a point.
std::string formatFloat(double value);

// A name or path as one file line: line breaks become spaces, so any name read from a file or typed
// by the user can be written again (a value cannot hold a line break).
std::wstring oneLine(const std::wstring& text);
std::string oneLine(const std::string& text);
// Whether a plug-in's key can stand as a key of a file line.
bool isWritableKey(const std::string& key);

} // namespace Edit
