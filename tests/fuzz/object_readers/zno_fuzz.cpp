// Fuzzes the zno import: any input (read as CP932 or UTF-8) either makes a scene or fails with an
// exception, never crashes or reads out of bounds; a failed import leaves the scene empty; what is
// imported stands within the file limits without overlaps, saves as a scene file that loads whole,
// and that file saves to the same bytes again.

#include "core/ini_file.h"
#include "core/text.h"
#include "edit/project.h"
#include "edit/project_convert.h"
#include "effect/effect_host.h"
#include "platform/system/codepage.h"
#include "tests/fuzz/object_readers/reader_support.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include <unistd.h>

using namespace ReaderFuzz;

namespace {

std::wstring savePath;

std::string readBack() {
    std::FILE* file = std::fopen(std::string(savePath.begin(), savePath.end()).c_str(), "rb");
    if (!file)
        fail("the saved scene cannot be opened");
    std::string bytes;
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), file)) > 0;)
        bytes.append(buffer, n);
    std::fclose(file);
    return bytes;
}

std::string save(const Edit::Project& project, const Edit::Scene& scene) {
    try {
        project.saveSceneFile(savePath, scene);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        fail("an imported scene cannot be saved");
    }
    return readBack();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    makeRegistry();
    static System::IniFile conversions;
    conversions.loadMemory(reinterpret_cast<const char*>(
        u8"[OldScript.trackmode]\n1=直線移動\n2=移動無し\n4=知らない移動\nSingleSection=1\n"
        u8"[OldScript.アニメーション効果]\n0=テスト映像フィルタ\n1=知らない効果\n"
        u8"[OldScript.カメラ効果]\n0=テストカメラ効果\n"));
    Effect::hostHooks().effectConfig = [] { return &conversions; };
    char name[] = "/tmp/zno-fuzz-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0)
        fail("mkstemp");
    close(fd);
    savePath = std::wstring(name, name + sizeof(name) - 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte chooses the encoding; the rest is the file.
    if (size < 1)
        return 0;
    // As a file read with CP932 conversion: no CP932 trail byte is a line feed, so decoding the whole
    // text first reads the same lines.
    const char* text = reinterpret_cast<const char*>(data + 1);
    System::IniFile ini;
    if (data[0] & 1) {
        const std::string decoded = System::toUtf8(Platform::decodeCp932(text, size - 1));
        ini.loadMemory(decoded.data(), decoded.size());
    } else {
        ini.loadMemory(text, size - 1);
    }
    Edit::Project project;
    Edit::Scene& scene = *project.getOrCreateScene(1);
    try {
        Edit::ProjectConvert::loadSceneFromZno(scene, ini, L"zno");
    } catch (const std::exception&) {
        if (checkScene(scene) != 0)
            fail("a failed import left objects");
        return 0;
    }
    checkScene(scene);
    if (scene.width < 1 || scene.height < 1 || scene.width > Edit::Scene::MaxSize ||
        scene.height > Edit::Scene::MaxSize || scene.rate < 1 || scene.scale < 1 || scene.audioRate < 1 ||
        scene.audioRate > Edit::Scene::MaxAudioRate)
        fail("scene size or rates out of the file limits");
    if (Effect::EffectItemNumber::znoTrackConverter())
        fail("the track conversion outlived the import");

    const std::string first = save(project, scene);
    Edit::Project again;
    Edit::Scene& loaded = *again.getOrCreateScene(1);
    try {
        if (!again.loadSceneFile(savePath, loaded))
            fail("an imported object fails to load from the saved scene");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        fail("the saved scene does not load");
    }
    if (checkScene(loaded) != checkScene(scene))
        fail("the saved scene holds other objects");
    if (save(again, loaded) != first)
        fail("saving the loaded scene again gives other bytes");
    return 0;
}
