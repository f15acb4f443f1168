#pragma once
// Number texts of project and scene files (the same bytes under every process locale) and the file
// system paths of the project's files.

#include "core/ini_file.h"

#include <filesystem>
#include <string>

namespace Edit {

// A name or path as one file line: line breaks become spaces, so any name read from a file or typed
// by the user can be written again (a value cannot hold a line break).
std::wstring oneLine(const std::wstring& text);
std::string oneLine(const std::string& text);
// One frame number of a "frame" list, as std::stoi reads it, within the frames a file may name;
// "invalid frame number list." (at place) otherwise.
int readFrameNumber(const System::IniFile::VALUE& part, const char* place);

// Whether a plug-in's key can stand as a key of a file line.
bool isWritableKey(const std::string& key);

// A path held as text (UTF-32) as a file system path (UTF-8).
std::filesystem::path fsPath(const std::wstring& path);
// Whether path names an existing regular file; false on any error.
bool fileExists(const std::wstring& path);
// path (already expanded) made absolute against the current folder, its "." and ".." parts and doubled
// separators resolved in the text alone (links are not followed), so that one file has one text
// whichever folder the program was started from. Empty stays empty.
std::wstring absoluteFilePath(const std::wstring& path);
// The same resolution without the current folder: a relative path stays relative.
std::wstring normalFilePath(const std::wstring& path);

} // namespace Edit
