#include "edit/project.h"

#include "core/translate_service.h"
#include "edit/scene.h"

#include <algorithm>
#include <limits>

namespace Edit {

std::shared_ptr<Scene> Project::getScene(int id) const {
    auto it = scenes.find(id);
    return it != scenes.end() ? it->second : nullptr;
}

namespace {
int largestOrder(const Project& project, const Scene* except, bool& any) {
    int largest = std::numeric_limits<int>::min();
    any = false;
    for (const auto& [id, scene] : project.scenes) {
        if (scene.get() == except)
            continue;
        largest = std::max(largest, scene->displayOrder);
        any = true;
    }
    return largest;
}
// (Largest display order of the scenes but except) + 1, or 0 when there is none. Orders read from a
// file may be as large as an int goes: the largest then stays (ties are ordered by id).
int orderAfterAll(const Project& project, const Scene* except = nullptr) {
    bool any = false;
    const int largest = largestOrder(project, except, any);
    if (!any)
        return 0;
    return largest == std::numeric_limits<int>::max() ? largest : largest + 1;
}
} // namespace

std::shared_ptr<Scene> Project::getOrCreateScene(int id) {
    if (auto scene = getScene(id))
        return scene;
    auto scene = std::make_shared<Scene>(id, orderAfterAll(*this));
    scenes.emplace(id, scene);
    return scene;
}

int Project::getFreeSceneId() const {
    for (int id = 1;; ++id)
        if (!scenes.count(id))
            return id;
}

void Project::removeScene(int id) {
    if (id == 0 || id == currentSceneId)
        return;
    auto it = scenes.find(id);
    if (it == scenes.end())
        return;
    it->second->clearLayers();
    scenes.erase(it);
}

std::vector<std::shared_ptr<Scene>> Project::getSceneList() const {
    std::vector<std::shared_ptr<Scene>> list;
    list.reserve(scenes.size());
    for (const auto& [id, scene] : scenes)
        list.push_back(scene);
    // Equal orders are ordered by id, so files come out the same on every save.
    std::sort(list.begin(), list.end(), [](const auto& l, const auto& r) {
        return l->displayOrder != r->displayOrder ? l->displayOrder < r->displayOrder : l->id < r->id;
    });
    return list;
}

void Project::placeSceneBefore(Scene& scene, Scene* reference) {
    if (reference && reference->id == 0) {
        placeSceneAfter(scene, reference);
        return;
    }
    if (scene.id == 0)
        return;
    // Without a reference: right after the others, leaving no gap (a file's orders are numbered
    // again without gaps when it is read, so a gap would not save the same after a load).
    if (!reference) {
        scene.displayOrder = orderAfterAll(*this, &scene);
        return;
    }
    const int n = reference->displayOrder;
    for (auto& [id, other] : scenes)
        if (other->id != 0 && other->displayOrder >= n)
            ++other->displayOrder;
    scene.displayOrder = n;
}

void Project::placeSceneAfter(Scene& scene, Scene* reference) {
    if (scene.id == 0)
        return;
    if (!reference) {
        scene.displayOrder = orderAfterAll(*this, &scene);
        return;
    }
    const int n = reference->displayOrder;
    for (auto& [id, other] : scenes)
        if (other->id != 0 && other->displayOrder > n)
            ++other->displayOrder;
    scene.displayOrder = n + 1;
}

std::shared_ptr<Scene> Project::getCopiedScene() const {
    if (!sceneClipboard)
        return nullptr;
    return getScene(sceneClipboard->id);
}

void Project::clear() {
    for (auto& [id, scene] : scenes)
        scene->clearLayers();
    pluginData.clear();
    scenes.clear();
    sceneClipboard.reset();
    currentSceneId = 0;
    path.clear();
}

std::wstring Project::getDefaultSceneName(int id) {
    if (id == 0)
        return Translate::nameText(L"Root");
    return Translate::nameText(L"Scene") + std::to_wstring(id);
}

} // namespace Edit
