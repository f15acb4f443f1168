#pragma once
// The scene list window: one row per scene of the project in display order. Clicking a row makes its
// scene current; dragging a row reorders the scenes (each new order written in an update section that
// marks the project modified, without an undo step, like every scene command); keys pressed while a
// row is held delete, rename, copy, duplicate or paste its scene; right-clicking a row opens the scene
// menu. Dropping a scene file, a zno file or a media file makes a new scene at the row under the
// pointer (after the last scene below the rows).
//
// One instance (System::Singleton) made by the entry function; recreateClient makes it again. The
// rows are made again at every scene-changed event and whenever the window is shown. UI thread only.

#include "ui/panels/list_panel_component.h"

#include <memory>
#include <string>
#include <vector>

namespace Edit {
class Scene;
}

namespace Component {

class SceneListComponent;

class SceneButtonControl : public Control::ButtonControl,
                           public Control::ListItemBase,
                           public Resource::FontResource {
public:
    SceneButtonControl(SceneListComponent& owner, Control::ListItemControl& rows, std::shared_ptr<Edit::Scene> scene);

    // The sort key is the scene's display order; the root scene (id 0) stays where it is.
    int getOrder() override;
    void setOrder(int order) override;
    bool canMove() override;

    void procPaint() override;
    void procLeftDown(int x, int y) override;
    void procMouseDrag(int x, int y) override;
    void procLeftUp(int x, int y) override;
    void procCaptureLost() override;
    bool procDragKey(int vk) override;
    void procContextMenu(int x, int y) override;
    void procHover() override;

    SceneListComponent& owner;
    std::shared_ptr<Edit::Scene> scene;
    // Set while the left button holds the row.
    bool held = false;
    // Set while the row's context menu is shown.
    bool menuOpen = false;

private:
    Platform::Brush* backgroundBrush();

    // The row's top in the window when the press began: the drag moves it by the pointer's way.
    int pressTop_ = 0;
};

class SceneListComponent : public ListPanelComponent {
public:
    SceneListComponent();
    ~SceneListComponent() override;
    // The live window, null before its creation and after its release.
    static SceneListComponent* current();

    void procContextMenu(int x, int y) override;
    bool procDragOver(int x, int y, Window::DropTarget::DropData& data) override;
    bool procDrop(int x, int y, Window::DropTarget::DropData& data) override;
    // Throws "singleton instance not created." without an instance.
    void recreateClient() override;

    // One row per scene, by display order.
    void rebuild() override;
    // Whether a drop of these files makes a scene: the first file decides (scene and zno files; no
    // text file; any other the effect service can read).
    static bool acceptsDrop(const std::vector<std::wstring>& files);
    // The id of the scene of the row at y (relative to the window), -1 below the last row.
    int sceneIdAt(int y) const;
    // Row index (top first), null past the last.
    SceneButtonControl* row(size_t index) const;
};

} // namespace Component
