// Fuzzes the effect preset reader: the first byte chooses the effect the preset is applied to (the
// input or the filter after the output) and whether it holds that effect alone or everything after
// it; the rest is the preset file. Any file is applied or refused without a crash; a refused preset
// leaves the object exactly as it was; an applied one leaves an object whose parameters save, and
// applying it once more changes nothing.

#include "core/ini_file.h"
#include "edit/scene.h"
#include "effect/effect_define.h"
#include "effect/effect_preset.h"
#include "tests/fuzz/object_readers/reader_support.h"
#include "tests/fuzz/user_files/fuzz_folder.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

using namespace ReaderFuzz;

namespace {

// The edit model's side, done on the object directly.
class Session : public PresetEditSession {
public:
    std::vector<std::shared_ptr<EffectBase>> getEffectChain(Edit::Object& object) override { return object.effects; }
    std::vector<Edit::Object*> getSameEffectObjects(Edit::Object&, EffectBase&) override { return {}; }
    void pushObjectEffect(Edit::Object&) override {}
    void pushEffectUpdate(EffectBase&) override {}
    void removeLastEffect(Edit::Object& object) override {
        if (object.effects.empty())
            ReaderFuzz::fail("an effect removed from an empty chain");
        object.effects.pop_back();
    }
    // Placed by kind as the editor places them: an input or an output takes the place of the one
    // there, anything else joins the end.
    std::shared_ptr<EffectBase> setEffectByDefine(Edit::Object& object, EffectDefine& define) override {
        auto effect = define.createEffect();
        auto& chain = object.effects;
        if (effect->kind == KindInput && !chain.empty() && chain[0]->kind == KindInput)
            chain[0] = effect;
        else if (effect->kind == KindOutput && chain.size() >= 2 && chain[1]->kind == KindOutput)
            chain[1] = effect;
        else
            chain.push_back(effect);
        return effect;
    }
    void setSectionCount(Edit::Object&, EffectBase&) override {}
    void fixOutputEffect(Edit::Object&) override {}
};

// The object's parameters as the project file would hold them.
std::string state(const Edit::Object& object) {
    const std::filesystem::path path = UserFileFuzz::appData() / "state.ini";
    try {
        System::IniFile::Save writer(path.wstring().c_str());
        for (size_t i = 0; i < object.effects.size(); ++i) {
            writer.writeSection("Effect." + std::to_string(i));
            object.effects[i]->saveIniSectionParameter(writer);
        }
        writer.close();
    } catch (const std::exception&) {
        ReaderFuzz::fail("the object's parameters cannot be saved");
    }
    return UserFileFuzz::readFile(path);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    UserFileFuzz::appData();
    makeRegistry();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    EffectService* registry = &makeRegistry();
    const bool all = data[0] & 1;
    const bool onFilter = data[0] & 2;
    System::IniFile file;
    file.loadMemory(reinterpret_cast<const char*>(data + 1), size - 1);

    Edit::Scene scene(0, 0);
    Edit::Object& object = *scene.createObject(ImageName, 0, 0, 100, registry);
    object.effects.push_back(registry->findEffect(FilterName).createEffect());
    const int start = onFilter ? 2 : 0;
    const int selfEnd = onFilter ? 3 : 2;
    Session session;
    const std::string before = state(object);
    try {
        EffectPresetManager::loadEffectPresetFile(file, session, object, start, selfEnd, all);
    } catch (const std::exception&) {
        if (state(object) != before)
            ReaderFuzz::fail("a refused preset changed the object");
        return 0;
    }
    if (object.effects.size() < static_cast<size_t>(selfEnd))
        ReaderFuzz::fail("a preset took effects of its own range away");
    const std::string applied = state(object);
    try {
        EffectPresetManager::loadEffectPresetFile(file, session, object, start, selfEnd, all);
    } catch (const std::exception&) {
        ReaderFuzz::fail("a preset applied once is refused the second time");
    }
    if (state(object) != applied)
        ReaderFuzz::fail("applying a preset twice differs from once");
    return 0;
}
