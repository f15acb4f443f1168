// Fuzzes the recent-project list history.ini: the first byte sets the list's maximum, the rest is the
// file. Any file loads without a crash into at most 100 paths; trimmed to the maximum, the list saves
// and loads back to the same paths in the same order; a path added then stands first, once.

#include "core/log.h"
#include "core/text.h"
#include "edit/file_history.h"
#include "tests/fuzz/user_files/fuzz_folder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

using namespace UserFileFuzz;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    quietStart();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    writeFile(appData() / "history.ini", data + 1, size - 1);
    Edit::ProjectHistory history;
    history.load();
    if (history.getPathList().size() > 100)
        fail("more than 100 recent projects");
    history.setMaximum(data[0] % 110);
    history.removeOverflow();
    if (history.getPathList().size() > static_cast<size_t>(history.getMaximum()))
        fail("the list is longer than its maximum");
    history.save();
    Edit::ProjectHistory back;
    back.load();
    if (back.getPathList() != history.getPathList())
        fail("the saved list loads back otherwise");

    // The last line of the file, as a path, goes to the front once.
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t line = text.find_last_of('\n');
    const std::wstring path = System::toWide(line == std::string::npos ? text : text.substr(line + 1));
    back.add(path);
    const auto& paths = back.getPathList();
    if (!path.empty() && path.back() != L'/' && back.getMaximum() > 0) {
        if (paths.empty() || paths.front() != path || std::count(paths.begin(), paths.end(), path) != 1)
            fail("an added path does not stand first, once");
    }
    if (paths.size() > static_cast<size_t>(back.getMaximum()))
        fail("adding made the list longer than its maximum");
    return 0;
}
