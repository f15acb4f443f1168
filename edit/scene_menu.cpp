// The popup menus the edit model fills: a scene's (the timeline's current-scene button and the entries
// of the scene list), and the edit and group items of the object menus. Their items call the commands.

#include "core/singleton.h"
#include "edit/edit_command.h"
#include "edit/edit_service.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "window/window_menu.h"

#include <algorithm>
#include <functional>

namespace Edit {

namespace {

// Each handler finds the service when chosen: the menu outlives nothing, but a handler must not hold a
// service that may be gone.
template <class Command> std::function<void()> run(Command command) {
    return [command] {
        if (auto* service = System::Singleton<EditService>::instance())
            command(*service);
    };
}

} // namespace

Window::BaseMenu::Item Scene::insertSceneMenu(const std::shared_ptr<Scene>& scene, Window::BaseMenu& menu,
                                              int number) {
    const int id = scene->id;
    menu.insertItem(L"シーンを新規作成", run([number](EditService& s) { s.createDefaultScene(number); }));
    auto remove = menu.insertItem(L"シーンを削除", run([id](EditService& s) { s.deleteScene(id); }));
    remove.enable(id != 0);
    menu.insertItem(L"シーンを複製", run([id](EditService& s) { s.duplicateScene(id); }));
    menu.insertSeparator();
    if (number >= 0) {
        menu.insertItem(L"コピー", run([id](EditService& s) { s.copyScene(id); }));
        auto paste = menu.insertItem(L"貼り付け", run([id](EditService& s) { s.pasteScene(id); }));
        auto* service = System::Singleton<EditService>::instance();
        paste.enable(service && service->project.getCopiedScene() != nullptr);
        menu.insertSeparator();
    }
    menu.insertItem(L"シーン名を変更", run([id](EditService& s) { s.renameScene(id); }));
    menu.insertItem(L"シーンの設定", run([id](EditService& s) {
                        // The dialog opens with the scene's values as they are when chosen.
                        if (auto current = s.project.getScene(id))
                            s.settingScene(id, EditService::sceneValues(*current));
                    }));
    menu.insertSeparator();
    menu.insertItem(L"シーンをファイルから作成", run([number](EditService& s) {
                        std::wstring path;
                        const auto& dialog = editHooks().showOpenFileDialog;
                        if (dialog && dialog(EditService::SceneFileFilter, path) && !path.empty())
                            s.loadScene(path, number);
                    }));
    return menu.insertItem(L"シーンをファイルに保存", run([id](EditService& s) { s.saveScene(id); }));
}

void EditService::insertEditMenu(Window::BaseMenu& menu) {
    const bool targets = !EditCommand::targetObjects(currentScene()).empty();
    menu.insertItem(L"切り取り", run([](EditService& s) { EditCommand::cutObject(s, false); }))
        .enable(targets);
    menu.insertItem(L"コピー", run([](EditService& s) { EditCommand::copyObject(s); })).enable(targets);
    menu.insertItem(L"貼り付け", run([](EditService& s) { EditCommand::pasteObject(s); }))
        .enable(!copyBuffer.objects.empty());
    menu.insertItem(L"削除", run([](EditService& s) { EditCommand::deleteObject(s); })).enable(targets);
    menu.insertItem(L"複製", run([](EditService& s) { EditCommand::duplicateObject(s); })).enable(targets);
}

void EditService::insertGroupMenu(Window::BaseMenu& menu) {
    const Scene& scene = currentScene();
    menu.insertItem(L"グループ化", run([](EditService& s) { EditCommand::setGroup(s); }))
        .enable(scene.selection.size() > 1);
    bool ungroup = false;
    if (!scene.selection.empty())
        ungroup = std::all_of(scene.selection.begin(), scene.selection.end(),
                              [](const std::shared_ptr<Object>& object) { return object->group != nullptr; });
    else
        ungroup = scene.focusObject && scene.focusObject->layer >= 0 && scene.focusObject->group;
    menu.insertItem(L"グループ解除", run([](EditService& s) { EditCommand::clearGroup(s); })).enable(ungroup);
}

} // namespace Edit
