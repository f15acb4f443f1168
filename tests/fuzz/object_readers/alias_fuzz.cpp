// Fuzzes the alias file readers: any input either loads or fails with an exception, never crashes or
// reads out of bounds; what loads stands within the layers and frames a file may hold without
// overlapping anything on its layer, and a failed read leaves the scene as it was.

#include "core/ini_file.h"
#include "edit/object_copy_buffer.h"
#include "tests/fuzz/object_readers/reader_support.h"

#include <cstddef>
#include <cstdint>
#include <exception>

using namespace ReaderFuzz;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    makeRegistry();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first bytes choose where the alias is dropped; the rest is the file.
    if (size < 4)
        return 0;
    EffectService* registry = &makeRegistry();
    const int layer = data[0] % 8;
    const int frame = (data[1] << 8 | data[2]) * ((data[3] & 0x80) ? 16384 : 1);
    const bool findFree = data[3] & 1;
    System::IniFile ini;
    ini.loadMemory(reinterpret_cast<const char*>(data + 4), size - 4);

    Edit::Scene scene(0, 0);
    for (int i = 0; i < 4; ++i)
        scene.createObject(ImageName, i, 100 * i, 100 * i + 50, registry);
    const size_t before = checkScene(scene);
    const auto attempt = [&](auto&& load) {
        try {
            load();
            if (checkScene(scene) != before + 1)
                fail("a load made other than one object");
        } catch (const std::exception&) {
            if (checkScene(scene) != before)
                fail("a failed load left an object behind");
            return;
        }
        scene.clearLayers();
        for (int i = 0; i < 4; ++i)
            scene.createObject(ImageName, i, 100 * i, 100 * i + 50, registry);
        checkScene(scene);
    };
    attempt([&] { scene.loadObjectAliasFile(ini, layer, frame, frame + 60, findFree); });
    attempt([&] { scene.loadObjectAliasFileEffect(ini, layer, frame, frame + 60); });
    try {
        const Edit::ObjectCopyBuffer buffer = Edit::ObjectCopyBuffer::loadIniSections(ini);
        for (const auto& object : buffer.objects)
            checkObject(*object);
    } catch (const std::exception&) {
    }
    return 0;
}
