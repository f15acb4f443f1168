/*
 * Walks /proc/self/smaps, tracking whether the current mapping holds the address, and reads two
 * fields of that mapping. largePagesOnAdvice reads the bracketed, active mode of the kernel's
 * transparent huge page setting.
 */
#include "tests/support/memory_mapping.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace Test {

Mapping mappingOf(const void* address) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    Mapping out;
    bool inside = false;
    std::string line;
    while (std::getline(smaps, line)) {
        std::uintptr_t from = 0, to = 0;
        char dash = 0;
        std::istringstream range(line);
        // A header line starts with a hex range and a dash. A field line such as AnonHugePages:
        // fails the test because the character after its leading hex letter is not a dash.
        if (range >> std::hex >> from >> dash >> to && dash == '-' && line.find(' ') != std::string::npos &&
            std::isxdigit(static_cast<unsigned char>(line[0]))) {
            inside = at >= from && at < to;
            out.found = out.found || inside;
            continue;
        }
        if (!inside)
            continue;
        if (line.rfind("AnonHugePages:", 0) == 0)
            out.hugeKb = std::atol(line.c_str() + 14);
        if (line.rfind("VmFlags:", 0) == 0)
            out.advised = (line + " ").find(" hg ") != std::string::npos;
    }
    return out;
}

bool largePagesOnAdvice() {
    std::ifstream file("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return text.find("[always]") != std::string::npos || text.find("[madvise]") != std::string::npos;
}

} // namespace Test
