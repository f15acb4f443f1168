// Fuzzes the trust list file module.ini: any file reads without a crash; every entry read is written
// back (as the service does once the files were seen) and the written file reads back to the same
// entries: the same keys, trust values and hashes, and the same sizes where a size is known.

#include "core/log.h"
#include "plugin/module_trust_list.h"
#include "tests/fuzz/user_files/fuzz_folder.h"

#include <cstddef>
#include <cstdint>
#include <exception>

using namespace UserFileFuzz;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    quietStart();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::filesystem::path input = appData() / "module.ini";
    const std::filesystem::path output = appData() / "written.ini";
    writeFile(input, data, size);
    Plugin::TrustList list;
    Plugin::readTrustList(input.wstring(), list);
    for (auto& [key, entry] : list)
        entry.seen = true;
    try {
        Plugin::writeTrustList(output.wstring(), list);
    } catch (const std::exception&) {
        fail("a trust list that was read cannot be written");
    }
    Plugin::TrustList back;
    Plugin::readTrustList(output.wstring(), back);
    if (back.size() != list.size())
        fail("the written list holds another number of entries");
    for (const auto& [key, entry] : list) {
        const auto found = back.find(key);
        if (found == back.end())
            fail("an entry is lost by writing");
        const Plugin::ModuleService::Entry& again = found->second;
        if (again.trust != entry.trust || again.sha256 != entry.sha256)
            fail("an entry's trust or hash changed by writing");
        if (entry.size >= 0 ? again.size != entry.size : again.size >= 0)
            fail("an entry's size changed by writing");
    }
    return 0;
}
