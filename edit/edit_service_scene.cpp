// The scene commands of the edit service: create, change settings and name, duplicate, delete, copy and
// paste a scene, and read and write scene files.

#include "core/file_name.h"
#include "core/text.h"
#include "core/log.h"
#include "core/translate_service.h"
#include "edit/edit_command.h"
#include "edit/edit_service.h"
#include "edit/object.h"
#include "edit/project_convert.h"
#include "edit/scene.h"
#include "effect/builtin_names.h"
#include "effect/effect_service.h"
#include "platform/window/message_box.h"
#include "window/dialog/message_box.h"

#include <algorithm>
#include <cwctype>

namespace Edit {

// The filter is one description and pattern pair separated by null characters and closed by a
// double null, the form the filtered save dialog hook receives in saveScene.
const wchar_t* const EditService::SceneFileFilter = L"SceneFile (*.scene)\0*.scene\0\0";

namespace {

// The dialog's values within what a project file may hold, so every scene made here saves and loads.
SceneValues bounded(SceneValues values) {
    // Example: a dialog width of 0 becomes 1 and a height above Scene::MaxSize becomes
    // Scene::MaxSize; rate and scale only get the lower bound 1, with no upper limit.
    values.width = std::clamp(values.width, 1, Scene::MaxSize);
    values.height = std::clamp(values.height, 1, Scene::MaxSize);
    values.rate = std::max(values.rate, 1);
    values.scale = std::max(values.scale, 1);
    values.audioRate = std::clamp(values.audioRate, 1, Scene::MaxAudioRate);
    // Each of the four background channels is held to 0..1, so 1.5 becomes 1.0 and -0.2 becomes 0.
    for (float& c : values.background)
        c = std::clamp(c, 0.0f, 1.0f);
    return values;
}

// With withName false the scene keeps its own name, as updateSceneSetting needs when only size and
// rates change.
void apply(Scene& scene, const SceneValues& values, bool withName) {
    if (withName)
        scene.name = values.name;
    scene.width = values.width;
    scene.height = values.height;
    scene.rate = values.rate;
    scene.scale = values.scale;
    scene.audioRate = values.audioRate;
    scene.background = values.background;
}

// An empty hook counts as a cancel; on success the values come back bounded, so createScene and
// settingScene never store sizes a project file cannot hold.
bool askSceneValues(const wchar_t* title, SceneValues& values) {
    const auto& hook = editHooks().showSceneValuesDialog;
    if (!hook || !hook(title, values))
        return false;
    values = bounded(values);
    return true;
}

// An empty hook counts as a cancel, so renameScene and duplicateScene then change nothing.
bool askText(const wchar_t* title, std::wstring& text) {
    const auto& hook = editHooks().showTextDialog;
    return hook && hook(title, text);
}

// Only an object whose layer field equals the layer it is listed under counts; a scene with no
// layers holds nothing.
bool holdsObject(const Scene& scene) {
    for (int i = 0; i < scene.getLayerCount(); ++i)
        for (const auto& object : scene.getLayer(i).objects)
            if (object->layer == i)
                return true;
    return false;
}

} // namespace

// Copies the name and all six settings: the reverse of apply with withName true.
SceneValues EditService::sceneValues(const Scene& scene) {
    SceneValues values;
    values.name = scene.name;
    values.width = scene.width;
    values.height = scene.height;
    values.rate = scene.rate;
    values.scale = scene.scale;
    values.audioRate = scene.audioRate;
    values.background = scene.background;
    return values;
}

// given only seeds the dialog; a cancel returns false before any section opens, so nothing
// changes.
bool EditService::createScene(const SceneValues& given, int beforeId) {
    SceneValues values = given;
    if (!askSceneValues(L"シーンを作成", values))
        return false;
    const int id = project.getFreeSceneId();
    UpdateSection section(*this);
    section.sceneEvent = true;
    section.sceneId = id;
    section.setModified();
    // The scene id does not exist yet: setCurrentScene creates it inside the section, and apply
    // then fills it with the bounded values.
    setCurrentScene(id);
    Scene& scene = *currentScene_;
    apply(scene, values, true);
    // getScene yields null for an unknown beforeId, and the header says the scene then goes last.
    project.placeSceneBefore(scene, project.getScene(beforeId).get());
    System::Log::info("Edit::EditService::createScene", L"set current scnene (create) [%ls](%d)", scene.name.c_str(),
                      scene.id);
    return true;
}

namespace {

constexpr wchar_t UnsupportedFile[] = L"このファイルには対応していません";

// The file name without folder and extension (the part before the last full stop, all when none).
std::wstring baseName(const std::wstring& path) {
    const std::wstring expandedPath = System::FileName::expanded(path);
    const size_t slash = expandedPath.find_last_of(L"/\\");
    std::wstring name = slash == std::wstring::npos ? expandedPath : expandedPath.substr(slash + 1);
    // Only the last full stop counts: "take.01.mp4" gives "take.01", and ".mp4" gives an empty
    // name.
    if (const size_t dot = name.rfind(L'.'); dot != std::wstring::npos)
        name.resize(dot);
    return name;
}

// Compares the last four characters case-insensitively, so "A.SVG" matches and a path shorter than
// four characters never does.
bool isSvgPath(const std::wstring& path) {
    if (path.size() < 4)
        return false;
    std::wstring extension = path.substr(path.size() - 4);
    for (auto& c : extension)
        c = static_cast<wchar_t>(std::towlower(c));
    return extension == L".svg";
}

// False when no media-info hook is set, which callers treat like an unreadable file.
bool mediaInfo(const std::wstring& path, MediaInfo& info) {
    const auto& hook = editHooks().getMediaInfo;
    return hook && hook(path, info);
}

} // namespace

bool EditService::createSceneFromFile(const std::wstring& path, int beforeId) {
    // A null effect name means no effect takes this file; the same name later builds the scene's
    // object.
    const wchar_t* input = Effect::EffectService::getEffectNameForFile(path.c_str());
    if (!input) {
        Dialog::postError(L"%ls", UnsupportedFile);
        return false;
    }
    SceneValues values;
    // Defaults: 32x32 at rate 1 and scale 1, the current scene's audio rate, transparent
    // background; an SVG takes 256x256 without reading media info.
    values.width = 32;
    values.height = 32;
    values.rate = 1;
    values.scale = 1;
    values.audioRate = currentScene_->audioRate;
    values.background = {0, 0, 0, 0};
    if (isSvgPath(path)) {
        values.width = 256;
        values.height = 256;
    } else {
        MediaInfo info;
        if (!mediaInfo(path, info)) {
            Dialog::postError(L"%ls", UnsupportedFile);
            return false;
        }
        // Video sets only size and rates and audio only the audio rate, so a file with neither
        // still makes a 32x32 scene.
        if (info.hasVideo) {
            values.width = info.width;
            values.height = info.height;
            values.rate = info.rate;
            values.scale = info.scale;
        }
        if (info.hasAudio)
            values.audioRate = info.audioRate;
    }
    values.name = baseName(path);
    // createScene runs the dialog, which bounds these values, and makes the new scene current, so
    // the object below lands on layer 0 of the new scene.
    if (!createScene(values, beforeId))
        return false;
    EditCommand::createObject(*this, input, 0, 0, EditCommand::fileInitialiser(path));
    return true;
}

void EditService::updateSceneSetting(const std::wstring& path) {
    const wchar_t* input = Effect::EffectService::getEffectNameForFile(path.c_str());
    // Only the built-in movie loader's files count; any other file, or info that cannot be read,
    // returns with nothing changed.
    if (!input || std::wstring_view(input) != Effect::BuiltinName::MovieLoad)
        return;
    MediaInfo info;
    if (!mediaInfo(path, info))
        return;
    SceneValues values = sceneValues(*currentScene_);
    if (info.hasVideo) {
        values.rate = info.rate;
        values.scale = info.scale;
        values.width = info.width;
        values.height = info.height;
    }
    if (info.hasAudio)
        values.audioRate = info.audioRate;
    // Bounded here because no dialog runs; apply then leaves the scene name alone.
    values = bounded(values);
    UpdateSection section(*this);
    section.sceneEvent = true;
    section.sceneId = project.currentSceneId;
    section.setModified();
    apply(*currentScene_, values, false);
    System::Log::info("Edit::EditService::updateSceneSetting", "update scnene setting");
}

bool EditService::createDefaultScene(int beforeId) {
    SceneValues values = sceneValues(*currentScene_);
    // The new scene starts with the current scene's settings and a default name built from the
    // next free id.
    values.name = Project::getDefaultSceneName(project.getFreeSceneId());
    return createScene(values, beforeId);
}

void EditService::settingScene(int id, const SceneValues& given) {
    auto scene = project.getScene(id);
    if (!scene)
        return;
    SceneValues values = given;
    if (!askSceneValues(L"シーンの設定", values))
        return;
    UpdateSection section(*this);
    section.sceneEvent = true;
    // The scene changed may not be the current one; the scene event still names the current scene.
    section.sceneId = currentScene_->id;
    section.setModified();
    apply(*scene, values, true);
    System::Log::info("Edit::EditService::settingScene", L"update scnene setting [%ls](%d)", scene->name.c_str(), id);
}

void EditService::renameScene(int id) {
    auto scene = project.getScene(id);
    if (!scene)
        return;
    std::wstring name = scene->name;
    if (!askText(L"シーン名を変更", name))
        return;
    UpdateSection section(*this);
    section.sceneEvent = true;
    section.sceneId = currentScene_->id;
    section.setModified();
    scene->name = name;
    System::Log::info("Edit::EditService::renameScene", L"update scnene name [%ls](%d)", name.c_str(), id);
}

void EditService::duplicateScene(int id) {
    auto source = project.getScene(id);
    if (!source)
        return;
    // The duplicate's name starts empty in the text dialog.
    std::wstring name;
    if (!askText(L"シーンを複製", name))
        return;
    UpdateSection section(*this);
    section.sceneEvent = true;
    section.sceneId = currentScene_->id;
    section.setModified();
    auto scene = project.getOrCreateScene(project.getFreeSceneId());
    // The new scene is placed right after its source before copying; a throwing copyFrom removes
    // it again and posts the exception text.
    project.placeSceneAfter(*scene, source.get());
    scene->name = name;
    try {
        scene->copyFrom(*source);
    } catch (const std::exception& e) {
        // An effect no longer registered: the half-made copy goes again.
        System::Log::error("Edit::EditService::duplicateScene", "%s", e.what());
        project.removeScene(scene->id);
        Dialog::postError(L"%ls", System::toWide(e.what()).c_str());
        return;
    }
    System::Log::info("Edit::EditService::duplicateScene", L"duplicate scnene [%ls]", name.c_str());
}

void EditService::deleteScene(int id) {
    auto scene = project.getScene(id);
    // The root scene 0 and unknown ids are ignored.
    if (id == 0 || !scene)
        return;
    // Any scene that holds an object is asked about: a deleted scene records no undo step.
    if (holdsObject(*scene)) {
        // The question names the current scene when that is the one deleted; Cancel is the default
        // button.
        const wchar_t* text = id == currentScene_->id ? L"現在のシーンを削除しますか？" : L"シーンを削除しますか？";
        const int answer = Dialog::showMessageBox(Translate::messageText(text), Dialog::Caption,
                                                  Platform::MB_OKCANCEL | Platform::MB_ICONWARNING |
                                                      Platform::MB_DEFBUTTON2);
        if (answer != Platform::IDOK)
            return;
    }
    System::Log::info("Edit::EditService::deleteScene", "delete scnene (%d)", id);
    UpdateSection section(*this);
    section.sceneEvent = true;
    section.setModified();
    // The next scene in list order becomes current, or the previous when it is last: in [0, 3, 5],
    // deleting 5 makes 3 current and deleting 3 makes 5 current. The switch comes before
    // removeScene, so currentScene_ has moved off the scene first.
    if (id == currentScene_->id) {
        const auto list = project.getSceneList();
        const auto at = std::find(list.begin(), list.end(), scene) - list.begin();
        const auto next = static_cast<size_t>(at) + 1 < list.size() ? list[static_cast<size_t>(at) + 1] : list[static_cast<size_t>(at) - 1];
        section.sceneId = next->id;
        setCurrentScene(next->id);
        logCurrentScene();
    } else {
        section.sceneId = currentScene_->id;
    }
    project.removeScene(id);
}

void EditService::copyScene(int id) {
    auto scene = project.getScene(id);
    if (!scene)
        return;
    System::Log::info("Edit::EditService::copyScene", "copy scnene (%d)", id);
    // Stores only the shared pointer; the objects are copied when pasteScene calls copyFrom.
    project.sceneClipboard = scene;
}

void EditService::pasteScene(int beforeId) {
    auto copied = project.getCopiedScene();
    if (!copied)
        return;
    // Unlike createScene, the scene event and the current scene are set only once the copy
    // succeeded, and placement follows the copy.
    const int id = project.getFreeSceneId();
    UpdateSection section(*this);
    section.setModified();
    auto scene = project.getOrCreateScene(id);
    scene->name = copied->name;
    try {
        scene->copyFrom(*copied);
    } catch (const std::exception& e) {
        System::Log::error("Edit::EditService::pasteScene", "%s", e.what());
        project.removeScene(id);
        Dialog::postError(L"%ls", System::toWide(e.what()).c_str());
        return;
    }
    project.placeSceneBefore(*scene, project.getScene(beforeId).get());
    section.sceneEvent = true;
    section.sceneId = id;
    setCurrentScene(id);
    logCurrentScene();
    System::Log::info("Edit::EditService::pasteScene", L"paste scnene [%ls](%d)", scene->name.c_str(), id);
}

// The scene is created under a free id before read runs; a false result keeps it as read and posts
// the partial-failure message, while an exception removes it again.
std::shared_ptr<Scene> EditService::readNewScene(UpdateSection& section, const char* place,
                                               const std::function<bool(Scene&)>& read) {
    const int id = project.getFreeSceneId();
    auto scene = project.getOrCreateScene(id);
    try {
        if (!read(*scene))
            Dialog::postError(L"%ls", L"一部のオブジェクトの読み込みに失敗しました");
    } catch (const std::exception& e) {
        System::Log::error(place, "%s", e.what());
        project.removeScene(id);
        Dialog::postError(L"%ls", L"シーンの読み込みに失敗しました");
        return nullptr;
    }
    section.setModified();
    section.sceneEvent = true;
    section.sceneId = id;
    setCurrentScene(id);
    logCurrentScene();
    return scene;
}

bool EditService::loadScene(const std::wstring& path, int beforeId) {
    UpdateSection section(*this);
    auto scene = readNewScene(section, "Edit::EditService::loadScene", [&](Scene& made) {
        // Placement happens inside read after the load, so a load that throws leaves nothing
        // placed.
        const bool whole = project.loadSceneFile(System::FileName::expanded(path), made);
        project.placeSceneBefore(made, project.getScene(beforeId).get());
        return whole;
    });
    if (!scene)
        return false;
    System::Log::info("Edit::EditService::loadScene", L"load scene [%ls](%d)", scene->name.c_str(), scene->id);
    return true;
}

bool EditService::importZnoScene(const std::wstring& path) {
    UpdateSection section(*this);
    // The imported scene is not placed with placeSceneBefore: it stays where getOrCreateScene put
    // it.
    return readNewScene(section, "Edit::EditService::importZnoScene",
                        [&](Scene& made) { return ProjectConvert::loadSceneFromZno(made, path); }) != nullptr;
}

bool EditService::saveScene(int id) {
    auto scene = project.getScene(id);
    if (!scene)
        return false;
    // The suggested file is the scene name with ".scene"; the dialog hook may change it, and an
    // empty hook or a cancel returns false.
    std::wstring path = System::FileName::expanded(scene->name + L".scene");
    const auto& dialog = editHooks().showSaveFileDialogWithFilter;
    if (!dialog || !dialog(SceneFileFilter, path))
        return false;
    // A write failure posts the error and returns false; no update section opens, so saving a
    // scene never marks the project modified.
    try {
        project.saveSceneFile(System::FileName::expanded(path), *scene);
    } catch (const std::exception& e) {
        System::Log::error("Edit::EditService::saveScene", "%s", e.what());
        Dialog::postError(L"%ls", L"シーンの保存に失敗しました");
        return false;
    }
    System::Log::info("Edit::EditService::saveScene", L"save scene [%ls](%d)", scene->name.c_str(), id);
    return true;
}

} // namespace Edit
