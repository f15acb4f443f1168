// The popup menu of a scene (the timeline's current-scene button and the entries of the scene list):
// its items call the scene commands of the edit service.

#include "core/singleton.h"
#include "edit/edit_service.h"
#include "edit/scene.h"
#include "window/window_menu.h"

namespace Edit {

Window::BaseMenu::Item Scene::insertSceneMenu(const std::shared_ptr<Scene>& scene, Window::BaseMenu& menu, int number) {
    const int id = scene->id;
    // Each handler finds the service when chosen: the menu outlives nothing, but a handler must not
    // hold a service that may be gone.
    const auto run = [](auto&& command) {
        return [command] {
            if (auto* service = System::Singleton<EditService>::instance())
                command(*service);
        };
    };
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

} // namespace Edit
