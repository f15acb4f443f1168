#pragma once
// Path variables ("%AppData%", "%Log%", ...) and small path functions. Paths are wide text with "/"
// separators. The variable table is program-wide, built on the first expansion and guarded by a mutex,
// so any thread may expand paths.

#include <cstddef>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

namespace System::FileName {

// Variable (with both percent signs) and folder (no trailing "/"), in the order they were entered.
using VariableList = std::vector<std::pair<std::wstring, std::wstring>>;

// What the table is computed from. currentInputs() reads them from the process.
struct VariableInputs {
    std::wstring installFolder;   // folder of the program file
    std::wstring appDataOverride; // KORVEL2_APPDATA; used as "%AppData%" when not empty
    std::wstring xdgDataHome;     // XDG_DATA_HOME (used when absolute)
    std::wstring home;            // HOME
};

// Reads /proc/self/exe and the environment; a failure to find the program throws.
VariableInputs currentInputs();
// Enters "%AppInstall%", "%AppData%" and its sub-folder variables into table, creating every data
// folder. "%AppData%" is the override when given, else "data" beside the program when that is a
// folder, else $XDG_DATA_HOME/korvel2 (~/.local/share/korvel2). Throws on a folder that cannot be
// made; what was entered before the failure stays in table.
void buildVariableList(const VariableInputs& inputs, VariableList& table);

// Builds the program-wide table from currentInputs(); runs on the first expansion.
void initializeVariableList();
// A copy of the program-wide table (built first when empty).
VariableList variableList();
// Replaces the leading variable ("%", at least one other character, "%") with its folder; the rest of
// the path is kept as it is, "%" included (a palette named "%Default%" stays a name). A path without a
// leading variable or with an unknown one stays unchanged. Throws when the table cannot be built.
void expandVariable(std::wstring& path);
// The length of the leading variable of path ("%AppData%" of "%AppData%/x"); 0 when it has none.
size_t leadingVariableLength(const std::wstring& path);
// The expanded copy of path.
std::wstring expanded(const std::wstring& path);

// Text before the last "/"; empty when there is none.
std::wstring getDirectory(const std::wstring& path);
// The name after the last "/" without the text from its last "." on.
std::wstring getStem(const std::wstring& path);
// Text after the last "." that follows the last "/", ASCII lower-cased, without the dot; empty when none.
std::wstring getExtension(const wchar_t* path);

// A moment of local time with milliseconds.
struct LocalTime {
    std::tm time{};
    int millisecond = 0;
};
LocalTime localTimeNow();
// folder + base + "_YYYY-MM-DD_hh-mm-ss-mmm." + extension, expanded. The folder ends with its own "/".
std::wstring makeTimeStampName(const wchar_t* folder, const wchar_t* base, const wchar_t* extension);
std::wstring makeTimeStampName(const wchar_t* folder, const wchar_t* base, const wchar_t* extension,
                               const LocalTime& time);

// File-dialog filters: pairs of label and pattern list ("*.png;*.jpg"), each NUL-terminated, the whole
// ended by an empty string.
// The lower-cased extensions of every "*." pattern; empty ones and "*" are left out.
std::vector<std::wstring> getFilterExtensionList(const wchar_t* filter);
// 1-based number of the first filter whose patterns hold "*." and the path's extension; 0 when none.
int findFilterIndex(const wchar_t* filter, const wchar_t* path);
// Lower-cased extension of the first "*." pattern of filter n (0-based); empty when none.
std::wstring getFilterExtension(const wchar_t* filter, int n);

} // namespace System::FileName
