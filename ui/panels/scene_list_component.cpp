/*
 * Implements the scene list panel. Every scene event and each rebuild discard all rows and make
 * one SceneButtonControl per scene from the project's scene list. Pressing a row starts a
 * mouse-service drag that moves the row through the list's dragItem, which works with getOrder,
 * canMove and setOrder. A release without drag movement asks the edit service to update to that
 * scene. While a row is held, keys go through the shortcut service to one of five edit-service
 * scene commands. File drops choose a load, import or create call by extension, targeting the row
 * under the pointer.
 */
#include "ui/panels/scene_list_component.h"

#include "core/file_name.h"
#include "core/singleton.h"
#include "core/ui_metrics.h"
#include "edit/edit_service.h"
#include "edit/scene.h"
#include "edit/update_section.h"
#include "effect/effect_service.h"
#include "media/style_set.h"
#include "platform/window/frame_window.h"
#include "ui/menu/shortcut_service.h"
#include "window/tool_tips.h"
#include "window/window_menu.h"
#include "window/window_mouse.h"

#include <algorithm>

namespace Component {

using Brushes = Resource::StyleBrushList;

namespace SceneListParts {

// Looked up on every call; each caller checks for null.
Edit::EditService* editService() { return System::Singleton<Edit::EditService>::instance(); }

constexpr int SceneIcon = 150; // resource id in the style icon set

// The default codes of the commands a held row runs (the shortcut service maps a pressed key to the
// default code of its command).
constexpr int DeleteCommand = 0x2E;
constexpr int RenameCommand = 0x71;
constexpr int CopyCommand = 0x4043;
constexpr int DuplicateCommand = 0x4044;
constexpr int PasteCommand = 0x4056;

} // namespace SceneListParts

// ---- SceneButtonControl -------------------------------------------------------------------------

SceneButtonControl::SceneButtonControl(SceneListComponent& list, Control::ListItemControl& rows,
                                       std::shared_ptr<Edit::Scene> shown)
    : ButtonControl(rows.rowsContainer, 0, 0, 0, listRowHeight()), owner(list), scene(std::move(shown)) {
    // The row names itself as the item's control, which SceneListComponent::row and sceneIdAt rely
    // on when they cast it back.
    this->list = &rows;
    control = this;
    takesContextMenu = true;
}

int SceneButtonControl::getOrder() { return scene->displayOrder; }

void SceneButtonControl::setOrder(int order) {
    // An unchanged order returns before any update section, so the project is not marked modified.
    // Without an edit service, the order is written with no modified flag.
    if (scene->displayOrder == order)
        return;
    auto* edit = SceneListParts::editService();
    if (!edit) {
        scene->displayOrder = order;
        return;
    }
    // The order is saved with the project: like the other scene commands, no undo step, but the
    // project is modified.
    Edit::UpdateSection section(*edit);
    // The section stays open until the end of scope, so the write below falls inside it.
    section.setModified();
    scene->displayOrder = order;
}

bool SceneButtonControl::canMove() { return scene->id != 0; }

// The order of the tests sets the priority. The current scene always looks selected, even when
// pressed, disabled or with its menu open, and an open menu looks pressed even when the row is not
// held.
Platform::Brush* SceneButtonControl::backgroundBrush() {
    auto* edit = SceneListParts::editService();
    if (edit && edit->project.currentSceneId == scene->id)
        return brush(Brushes::ButtonBodySelect);
    if (menuOpen)
        return brush(Brushes::ButtonBodyPress);
    if (!enabled)
        return brush(Brushes::ButtonBodyDisable);
    if (held)
        return brush(Brushes::ButtonBodyPress);
    return brush(hovered ? Brushes::ButtonBodyHover : Brushes::ButtonBody);
}

void SceneButtonControl::procPaint() {
    if (!paintable())
        return;
    Window::ControlPaintScope scope(*this);
    drawListRow(*this, *textFormats, backgroundBrush(), SceneListParts::SceneIcon, scene->name,
                fullRect.w - Setting::ListItemHeight);
}

void SceneButtonControl::procLeftDown(int x, int y) {
    held = true;
    dragging = true;
    // pressTop_ lets procMouseDrag place the row by the pointer's offset. The root scene, which
    // canMove refuses, gets the No cursor.
    pressTop_ = fullRect.y;
    if (service) {
        using Cursor = Window::WindowMouseService::MouseCursor;
        service->beginDrag(x, y, service->cursor(canMove() ? Cursor::System32652 : Cursor::No));
        service->applyCursor();
    }
    procPaint();
}

void SceneButtonControl::procMouseDrag(int, int y) {
    // For example, a press on a row whose top is 40, with a drag reported at y = 15, asks dragItem
    // to put the row at 55.
    if (held && list)
        list->dragItem(this, pressTop_ + y);
}

void SceneButtonControl::procLeftUp(int, int) {
    // Read before the flags are cleared. A press that became a drag only reorders and does not
    // switch the scene.
    const bool moved = service && service->dragStarted;
    held = false;
    dragging = false;
    procPaint();
    if (moved)
        return;
    // The scene event makes every row again: nothing of this one is used after.
    if (auto* edit = SceneListParts::editService())
        edit->updateScene(scene->id);
}

void SceneButtonControl::procCaptureLost() {
    held = false;
    dragging = false;
    procPaint();
}

bool SceneButtonControl::procDragKey(int vk) {
    // Only a held row takes keys. A missing shortcut service, an unmapped key or any other command
    // returns false, leaving the key to others.
    if (!held)
        return false;
    auto* shortcuts = Window::ShortcutService::current();
    const int command = shortcuts ? shortcuts->getCommand(vk) : 0;
    // The id is copied before the command, because the command may remake the rows and destroy
    // this row.
    const int id = scene->id;
    void (Edit::EditService::*run)(int) = nullptr;
    switch (command) {
    case SceneListParts::DeleteCommand: run = &Edit::EditService::deleteScene; break;
    case SceneListParts::RenameCommand: run = &Edit::EditService::renameScene; break;
    case SceneListParts::CopyCommand: run = &Edit::EditService::copyScene; break;
    case SceneListParts::DuplicateCommand: run = &Edit::EditService::duplicateScene; break;
    case SceneListParts::PasteCommand: run = &Edit::EditService::pasteScene; break;
    default: return false;
    }
    // The press ends before a command that may ask something or make the rows again.
    held = false;
    dragging = false;
    // The press ends and capture is released, so the mouse service stops dragging before the
    // command runs.
    if (service) {
        service->endPress();
        Platform::releaseCapture();
        service->applyCursor();
    }
    procPaint();
    if (auto* edit = SceneListParts::editService())
        (edit->*run)(id);
    return true;
}

void SceneButtonControl::procContextMenu(int, int) {
    Window::PopupMenu menu;
    Edit::Scene::insertSceneMenu(scene, menu, scene->id);
    menu.insertSeparator();
    owner.appendWindowMenu(menu);
    // menuOpen makes the row paint pressed while its menu is shown; the close callback clears it.
    menuOpen = true;
    procPaint();
    // The chosen command runs after the close and may make the rows again: nothing of this row is
    // used after show.
    menu.show([this] {
        menuOpen = false;
        procPaint();
    });
}

void SceneButtonControl::procHover() { scene->showToolTip(); }

// ---- SceneListComponent -------------------------------------------------------------------------

SceneListComponent* SceneListComponent::current() { return System::Singleton<SceneListComponent>::instance(); }

SceneListComponent::SceneListComponent()
    : ListPanelComponent(L"シーンリスト", "Window.scene.list", System::Table::sceneListPlacement) {
    // Enables the drag-over and drop handlers below.
    takesDrop = true;
    if (auto* events = eventService())
        addListener(events->sceneEvent, [this](int) { rebuild(); });
    rebuild();
}

// Rows hold a reference to this panel, so they are destroyed before its other members.
SceneListComponent::~SceneListComponent() { list.rows.clear(); }

void SceneListComponent::recreateClient() { System::Singleton<SceneListComponent>::recreateInstance(); }

SceneButtonControl* SceneListComponent::row(size_t index) const {
    return index < list.rows.size() ? static_cast<SceneButtonControl*>(list.rows[index]->control) : nullptr;
}

void SceneListComponent::rebuild() {
    if (isHidden())
        return;
    // Every row is discarded and made again, so a row pointer kept across a rebuild no longer
    // points to a live row.
    list.rows.clear();
    if (auto* edit = SceneListParts::editService())
        for (const auto& scene : edit->project.getSceneList())
            list.rows.push_back(std::make_unique<SceneButtonControl>(*this, list, scene));
    showRows();
}

void SceneListComponent::procContextMenu(int, int) {
    Window::PopupMenu menu;
    menu.insertItem(L"シーンを新規作成", [] {
        if (auto* edit = SceneListParts::editService())
            edit->createDefaultScene(-1);
    });
    menu.insertSeparator();
    appendWindowMenu(menu);
    menu.show();
}

bool SceneListComponent::acceptsDrop(const std::vector<std::wstring>& files) {
    if (files.empty())
        return false;
    const std::wstring extension = System::FileName::getExtension(files.front().c_str());
    // Scene and zno extensions are accepted before the media check, and txt is refused even if the
    // effect service could read it.
    if (extension == L"scene" || extension == L"zno")
        return true;
    if (extension == L"txt")
        return false;
    return Effect::EffectService::isSupportedMediaFile(files.front().c_str());
}

int SceneListComponent::sceneIdAt(int y) const {
    // y becomes an offset from the top of the scrolled rows, then row heights are subtracted until
    // it goes negative. With rows 20 high, an offset of 45 passes 25 and 5, then reaches -15 in
    // the third row. An offset above the rows lands on the first row.
    int within = y + rect.y - list.fullRect.y + list.scrollPosition();
    for (const auto& item : list.rows) {
        within -= item->control->fullRect.h;
        if (within < 0)
            return static_cast<SceneButtonControl*>(item->control)->scene->id;
    }
    return -1;
}

bool SceneListComponent::procDragOver(int, int, Window::DropTarget::DropData& data) {
    if (!acceptsDrop(data.files))
        return false;
    Window::ToolTips::showAtCursor(L"シーンを作成", 0);
    return true;
}

bool SceneListComponent::procDrop(int, int y, Window::DropTarget::DropData& data) {
    // What the drag refused is not dropped either.
    auto* edit = SceneListParts::editService();
    if (!edit || !acceptsDrop(data.files))
        return false;
    // Only the first file of the drop is used.
    const std::wstring path = data.files.front();
    const int target = sceneIdAt(y);
    const std::wstring extension = System::FileName::getExtension(path.c_str());
    // The zno import takes no target. For scene and media files, a drop below the rows passes -1.
    if (extension == L"scene")
        return edit->loadScene(path, target);
    if (extension == L"zno")
        return edit->importZnoScene(path);
    return edit->createSceneFromFile(path, target);
}

} // namespace Component
