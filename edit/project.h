#pragma once
// The project in memory: its path, the current scene id, the scenes by id, the plug-ins' key/value
// data and the scene clipboard. Owned by the edit service.
//
// Threads: changed on the UI thread inside an Edit::UpdateSection; saving reads it on the UI thread.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace System {
class IniFile;
}

namespace Edit {

class Scene;

class Project {
public:
    using PluginData = std::unordered_map<std::string, std::unordered_map<std::string, std::string>>;

    std::wstring path; // expanded; empty for a new project
    int32_t currentSceneId = 0;
    std::unordered_map<int32_t, std::shared_ptr<Scene>> scenes;
    PluginData pluginData; // plug-in name -> key -> value, all UTF-8
    std::shared_ptr<Scene> sceneClipboard;

    // Empty when there is no such scene.
    std::shared_ptr<Scene> getScene(int id) const;
    // The scene, or a new one with display order (largest order) + 1, or 0 in an empty project.
    std::shared_ptr<Scene> getOrCreateScene(int id);
    // The smallest id >= 1 that no scene uses.
    int getFreeSceneId() const;
    // Removes a scene (taking its objects off the timeline); never the root or the current scene.
    void removeScene(int id);
    // All scenes by display order.
    std::vector<std::shared_ptr<Scene>> getSceneList() const;
    // Gives scene the display order of reference (before the root: right after it) or the one after
    // it, moving the later scenes up; without a reference, the order right after every other scene.
    void placeSceneBefore(Scene& scene, Scene* reference);
    void placeSceneAfter(Scene& scene, Scene* reference);
    // The copied scene while it is still in the project, else empty.
    std::shared_ptr<Scene> getCopiedScene() const;
    // Empties everything; current scene 0, empty path. The root scene is created again by the caller.
    void clear();

    // "Root" for 0, else "Scene" and the id; each word through the Name table of the translation.
    static std::wstring getDefaultSceneName(int id);

    // Files (edit/project_file.cpp). loadProjectFile reads into the current content (normally empty);
    // errors of the project, scene or layer sections throw, errors of single objects skip them (logged)
    // and make the result false, for the caller to tell the user. saveProjectFile replaces the file
    // atomically: a failure throws and leaves the previous file as it was.
    bool loadProjectFile(const std::wstring& path);
    // The same from a document already read.
    bool loadProjectIni(System::IniFile& ini);
    // Whether a file reads as a project at all, told from its first ProjectHeadBytes bytes alone (so
    // in time and memory that do not grow with the file): they are text (no NUL byte; after a UTF-16
    // byte-order mark, no NUL code unit and no unpaired surrogate) and hold a section this reader
    // reads with a key it reads there. Whether the sections are complete is for loadProjectFile to
    // tell. Unreadable: the file could not be opened or read, errno says why.
    static constexpr size_t ProjectHeadBytes = 64 * 1024;
    enum class FileKind { Project, NotProject, Unreadable };
    static FileKind checkProjectFile(const std::wstring& path);
    // checkProjectFile gives Project.
    static bool isProjectFile(const std::wstring& path) { return checkProjectFile(path) == FileKind::Project; }
    void saveProjectFile(const std::wstring& path) const;
    bool loadSceneFile(const std::wstring& path, Scene& scene);
    void saveSceneFile(const std::wstring& path, const Scene& scene) const;

    // Program version written to files.
    static constexpr int FileVersion = 2002500;
};

} // namespace Edit
