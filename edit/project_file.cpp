// Project files (kvp2) and scene files: ini text read by System::IniFile and written in a fixed order.
// Writes go through System::IniFile::Save, which replaces the file only when everything was written.

#include "core/exception.h"
#include "core/file_name.h"
#include "core/ini_file.h"
#include "core/log.h"
#include "core/text.h"
#include "edit/file_text.h"
#include "edit/object.h"
#include "edit/project.h"
#include "edit/scene.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace Edit {

namespace {

// The file is indexed rather than read whole: the loaders below read a few sections at a time and drop
// them, so the document's keys never stand beside the whole model they make.
void loadIni(System::IniFile& ini, const std::wstring& path, const char* place) {
    if (!fileExists(path))
        throw System::makeExceptionFormat(place, "failed to open file.", L"%ls", path.c_str());
    ini.indexFile(path.c_str());
}

const char* const ProjectLoadPlace = "Edit::Project::loadProjectFile";

// What one file may make the model allocate, counted over the whole file: a layer slot is one unit, a
// scene (its settings, undo history and first slot) SceneUnits. Every file may fill a few scenes to the
// highest layer a file may name; beyond that the allowance grows with the text read, so memory stays
// proportional to the file's size however its sections name scenes and layers.
class LoadBudget {
public:
    static constexpr size_t SceneUnits = 8;
    static constexpr size_t BaseUnits = 4 * (LayerObjectManager::MaxFileLayer + 1);

    explicit LoadBudget(const System::IniFile& ini) : left_(BaseUnits + ini.textSize()) {}

    // Counts what one section made: new scenes and new slots of the scene it was read into.
    class Spend {
    public:
        Spend(LoadBudget& budget, const Project& project, const Scene* scene = nullptr)
            : budget_(budget), project_(project), scenes_(project.scenes.size()), scene_(scene),
              slots_(scene ? scene->getLayerCount() : 0) {}
        void onScene(const Scene& scene) {
            scene_ = &scene;
            slots_ = scene.getLayerCount();
        }
        // Throws once the file has made more than it may.
        void settle() {
            size_t units = (project_.scenes.size() - scenes_) * SceneUnits;
            if (scene_)
                units += static_cast<size_t>(scene_->getLayerCount() - std::min(slots_, scene_->getLayerCount()));
            budget_.spend(units);
        }

    private:
        LoadBudget& budget_;
        const Project& project_;
        size_t scenes_;
        const Scene* scene_;
        int slots_;
    };

private:
    void spend(size_t units) {
        if (units > left_)
            throw System::makeException(ProjectLoadPlace, "file makes too many scenes or layers.");
        left_ -= units;
    }

    size_t left_;
};

// Scene ids are never negative; a file naming one is refused.
int checkSceneId(int id, const System::IniFile::VALUE& value) {
    if (id < 0)
        throw System::makeExceptionFormat(ProjectLoadPlace, "invalid scene number.", L"%ls scene=%d",
                                          value.getPlaceText().c_str(), id);
    return id;
}

// Reads the object sections 0, 1, ... into the scene chosen for each; returns whether some failed.
template <class SceneOf>
bool loadObjects(System::IniFile& ini, SceneOf sceneOf, LoadBudget& budget, const Project& project) {
    GroupIdTable groups;
    LayerSpans spans;
    bool failed = false;
    for (int k = 0;; ++k) {
        const std::string name = std::to_string(k);
        auto section = ini.getSection(name.c_str());
        if (!section.exists() || section.section->empty())
            break;
        LoadBudget::Spend spend(budget, project);
        // Any exception fails this one object: effects and their items may throw what they like.
        try {
            Scene& scene = sceneOf(section);
            spend.onScene(scene);
            auto object = scene.loadObjectIniFile(ini, name, groups, nullptr, &spans);
            if (section.findValue("focus").toInt(0) != 0)
                scene.focusObject = object;
        } catch (const std::exception& e) {
            System::Log::error(ProjectLoadPlace, "object [%d] failed.\n%s", k, e.what());
            failed = true;
        } catch (...) {
            System::Log::error(ProjectLoadPlace, "object [%d] failed.\nunknown exception", k);
            failed = true;
        }
        spend.settle();
        ini.dropSections();
    }
    return failed;
}

// Reads the layer sections 0, 1, ... into the scene chosen for each.
template <class SceneOf>
void loadLayers(System::IniFile& ini, SceneOf sceneOf, LoadBudget& budget, const Project& project) {
    for (int k = 0;; ++k) {
        auto section = ini.getSection("layer", k);
        if (!section.exists() || section.section->empty())
            break;
        LoadBudget::Spend spend(budget, project);
        Scene& scene = sceneOf(section);
        spend.onScene(scene);
        const int index = section.getValue("layer").toInt();
        if (index < 0 || index > LayerObjectManager::MaxFileLayer)
            throw System::makeExceptionFormat(ProjectLoadPlace, "invalid layer number.", L"%ls layer=%d",
                                              section.getKeyText("layer").c_str(), index);
        scene.ensureLayer(index);
        spend.settle();
        scene.getLayer(index).layer->loadIniSection(section);
        ini.dropSections();
    }
}

void writeScene(System::IniFile::Save& writer, const Scene& scene, int& layerCounter, int& objectCounter,
                GroupIdTable& groups) {
    for (int i = 0; i <= scene.lastUsedLayer && i < scene.getLayerCount(); ++i) {
        const LayerObjectList& list = scene.getLayer(i);
        if (!list.layer->isDefault()) {
            char name[64];
            std::snprintf(name, sizeof(name), "layer.%d", layerCounter++);
            writer.writeSection(name);
            list.layer->saveIniSection(writer, scene.id, i);
        }
        for (const auto& object : list.objects)
            scene.saveObjectIniFile(writer, scene.id, std::to_string(objectCounter++), *object, groups,
                                    scene.focusObject.get());
    }
}

} // namespace

namespace {

// Whether the head of a file is text: every writer of project text takes values as C strings, so a
// NUL byte (after a UTF-16 byte-order mark, a NUL code unit or a surrogate without its pair) marks a
// file of another kind. cut: the file goes on past the head, whose last unit may be half a pair.
bool isTextHead(const std::string& head, bool cut) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(head[i]); };
    const bool utf16 = head.size() >= 2 && ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF));
    if (!utf16)
        return std::memchr(head.data(), 0, head.size()) == nullptr;
    const bool little = byte(0) == 0xFF;
    const size_t units = (head.size() - 2) / 2;
    const auto unit = [&](size_t i) -> unsigned {
        const unsigned a = byte(2 + 2 * i);
        const unsigned b = byte(3 + 2 * i);
        return little ? a | b << 8 : b | a << 8;
    };
    for (size_t i = 0; i < units; ++i) {
        const unsigned c = unit(i);
        if (c == 0 || (c >= 0xDC00 && c <= 0xDFFF))
            return false;
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 == units) // its pair may follow past the head
                return cut;
            const unsigned low = unit(++i);
            if (low < 0xDC00 || low > 0xDFFF)
                return false;
        }
    }
    return true;
}

} // namespace

Project::FileKind Project::checkProjectFile(const std::wstring& filePath) {
    // The sections the reader starts from, each with the keys it reads there. A project's writer puts
    // them first; a file that holds none in its head is taken for another kind, whatever follows.
    struct Known {
        const char* section;
        std::initializer_list<const char*> keys;
    };
    static const Known known[] = {
        {"project", {"version", "file", "display.scene"}},
        {"scene.0", {"scene"}},
        {"layer.0", {"layer"}},
        {"0", {"layer", "frame"}},
        {"plugin.0", {"plugin.name"}},
    };
    System::IniFile ini;
    std::string head;
    if (!ini.loadHead(filePath.c_str(), ProjectHeadBytes, &head))
        return FileKind::Unreadable;
    if (!isTextHead(head, head.size() == ProjectHeadBytes))
        return FileKind::NotProject;
    for (const Known& entry : known) {
        const auto section = ini.getSection(entry.section);
        if (section.exists())
            for (const char* key : entry.keys)
                if (section.section->contains(key))
                    return FileKind::Project;
    }
    return FileKind::NotProject;
}

bool Project::loadProjectFile(const std::wstring& filePath) {
    System::IniFile ini;
    loadIni(ini, filePath, "Edit::Project::loadProjectFile");
    return loadProjectIni(ini);
}

bool Project::loadProjectIni(System::IniFile& ini) {
    auto projectSection = ini.getSection("project");
    // A relative path names a file only from the folder its writer was started in, which is not known
    // here: such a project keeps no path of its own, and saving it asks for one.
    const std::wstring stored = System::FileName::expanded(projectSection.findValue("file").toString(L""));
    path = fsPath(stored).is_absolute() ? normalFilePath(stored) : std::wstring();
    currentSceneId = projectSection.findValue("display.scene").toInt(0);

    LoadBudget budget(ini);
    for (int n = 0;; ++n) {
        auto section = ini.getSection("scene", n);
        if (!section.exists() || section.section->empty())
            break;
        LoadBudget::Spend spend(budget, *this);
        const auto& id = section.getValue("scene");
        auto scene = getOrCreateScene(checkSceneId(id.toInt(), id));
        spend.settle();
        scene->loadIniSection(section);
        ini.dropSections();
    }
    const auto sceneOf = [this](const System::IniFile::SectionRef& section) -> Scene& {
        const auto& id = section.findValue("scene");
        return *getOrCreateScene(checkSceneId(id.toInt(0), id));
    };
    loadLayers(ini, sceneOf, budget, *this);
    const bool failed = loadObjects(ini, sceneOf, budget, *this);

    for (int p = 0;; ++p) {
        auto section = ini.getSection("plugin", p);
        if (!section.exists() || section.section->empty())
            break;
        const std::string& name = section.findValue("plugin.name").text;
        if (name.empty())
            continue;
        auto& data = pluginData[name];
        for (const auto& [key, value] : *section.section)
            if (key != "plugin.name")
                data[key] = value.text;
        ini.dropSections();
    }

    for (auto& [id, scene] : scenes)
        scene->updateLayers();
    int order = 1;
    for (auto& scene : getSceneList())
        scene->displayOrder = scene->id == 0 ? 0 : order++;
    return !failed;
}

void Project::saveProjectFile(const std::wstring& filePath) const {
    System::IniFile::Save writer(filePath.c_str());
    writer.writeSection("project");
    writer.writeValue("version", std::to_string(FileVersion).c_str());
    writer.writeValue("file", oneLine(path).c_str());
    writer.writeValue("display.scene", std::to_string(currentSceneId).c_str());
    GroupIdTable groups;
    int layerCounter = 0;
    int objectCounter = 0;
    int sceneCounter = 0;
    for (const auto& scene : getSceneList()) {
        char name[64];
        std::snprintf(name, sizeof(name), "scene.%d", sceneCounter++);
        writer.writeSection(name);
        scene->saveIniSection(writer, scene->id);
        writeScene(writer, *scene, layerCounter, objectCounter, groups);
    }
    // Plug-in names in a fixed order, so equal projects give equal files.
    std::vector<const PluginData::value_type*> plugins;
    for (const auto& entry : pluginData)
        if (!entry.second.empty())
            plugins.push_back(&entry);
    std::sort(plugins.begin(), plugins.end(), [](auto* l, auto* r) { return l->first < r->first; });
    int pluginCounter = 0;
    for (const auto* plugin : plugins) {
        std::vector<const std::pair<const std::string, std::string>*> keys;
        for (const auto& entry : plugin->second) {
            if (entry.first == "plugin.name")
                continue;
            // Plug-in data is opaque; a key no file line can hold is left out rather than failing the save.
            if (!isWritableKey(entry.first)) {
                System::Log::warn("Edit::Project::saveProjectFile", "plug-in key left out [%s]", entry.first.c_str());
                continue;
            }
            keys.push_back(&entry);
        }
        // A section of the name alone would read back as no data at all.
        if (keys.empty())
            continue;
        std::sort(keys.begin(), keys.end(), [](auto* l, auto* r) { return l->first < r->first; });
        char name[64];
        std::snprintf(name, sizeof(name), "plugin.%d", pluginCounter++);
        writer.writeSection(name);
        writer.writeValue(std::string("plugin.name"), oneLine(plugin->first));
        for (const auto* key : keys)
            writer.writeValue(key->first, oneLine(key->second));
    }
    writer.close();
}

bool Project::loadSceneFile(const std::wstring& filePath, Scene& scene) {
    System::IniFile ini;
    loadIni(ini, filePath, "Edit::Project::loadSceneFile");
    auto section = ini.getSection("scene");
    if (!section.exists() || section.section->empty())
        throw System::makeExceptionFormat("Edit::Project::loadSceneFile", "scene section not found.", L"%ls",
                                          filePath.c_str());
    scene.loadIniSection(section);
    ini.dropSections();
    const auto sceneOf = [&scene](const System::IniFile::SectionRef&) -> Scene& { return scene; };
    LoadBudget budget(ini);
    loadLayers(ini, sceneOf, budget, *this);
    const bool failed = loadObjects(ini, sceneOf, budget, *this);
    scene.updateLayers();
    return !failed;
}

void Project::saveSceneFile(const std::wstring& filePath, const Scene& scene) const {
    System::IniFile::Save writer(filePath.c_str());
    writer.writeSection("scene");
    writer.writeValue("version", std::to_string(FileVersion).c_str());
    writer.writeValue("file", oneLine(filePath).c_str());
    scene.saveIniSection(writer, scene.id);
    GroupIdTable groups;
    int layerCounter = 0;
    int objectCounter = 0;
    writeScene(writer, scene, layerCounter, objectCounter, groups);
    writer.close();
}

} // namespace Edit
