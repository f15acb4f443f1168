/*
 * Helpers that find the object and scene list windows and drive them as a user would, with Qt
 * mouse and drag events sent to the main surface and the event loop pumped after each step. Clicks
 * and drags advance the click clock before pressing. The row readers walk the window's rows from
 * the top until one is missing. chooseObjectListOption installs a popup menu hook, clicks the
 * header's menu button so the hook answers the menu, then removes the hook.
 */
#include "tests/ui/panels/lists/lists_fixture.h"

#include "edit/object.h"
#include "edit/scene.h"
#include "platform/window/menu.h"
#include "ui/panels/object_list_component.h"
#include "ui/panels/scene_list_component.h"
#include "window/tool_tips.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <stdexcept>

namespace ListsTest {

using namespace TimelineTest;

// Throws instead of returning null, so a test without the window fails with a message.
Component::ObjectListComponent& objectList() {
    auto* window = Component::ObjectListComponent::current();
    if (!window)
        throw std::runtime_error("no object list window");
    return *window;
}

Component::SceneListComponent& sceneList() {
    auto* window = Component::SceneListComponent::current();
    if (!window)
        throw std::runtime_error("no scene list window");
    return *window;
}

// Integer halves: a control at x 10 with width 5 gives x 12.
QPoint centreOf(const Window::WindowControl& control) {
    return {control.fullRect.x + control.fullRect.w / 2, control.fullRect.y + control.fullRect.h / 2};
}

void clickAt(QPoint at, Qt::KeyboardModifiers modifiers) {
    QWidget* surface = mainSurface();
    advanceClickClock();
    QTest::mouseMove(surface, at);
    QTest::mousePress(surface, Qt::LeftButton, modifiers, at);
    QTest::mouseRelease(surface, Qt::LeftButton, modifiers, at);
    pump();
}

void dragFromTo(QPoint from, QPoint to) {
    QWidget* surface = mainSurface();
    advanceClickClock();
    QTest::mouseMove(surface, from);
    QTest::mousePress(surface, Qt::LeftButton, Qt::NoModifier, from);
    pump();
    const QPoint way = to - from;
    // About one step per 4 pixels of the longer axis: from (0,0) to (30,10) gives 30 / 4 = 7
    // steps. A move shorter than 4 pixels still gets one step.
    const int steps = std::max(1, std::max(std::abs(way.x()), std::abs(way.y())) / 4);
    for (int i = 1; i <= steps; ++i) {
        // Pumping after each move lets the window handle every intermediate position before the
        // release.
        moveHolding(from + way * i / steps, Qt::LeftButton, Qt::NoModifier);
        pump();
    }
    QTest::mouseRelease(surface, Qt::LeftButton, Qt::NoModifier, to);
    pump();
}

bool dropFile(const std::string& file, QPoint at, std::wstring* hint) {
    QWidget* surface = mainSurface();
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(file))});
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(surface, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(surface, &move);
    // Acceptance is read from the move event, which reports what the window does while the file
    // hovers. The drop is sent whether or not it was accepted.
    const bool accepted = move.isAccepted() && move.dropAction() == Qt::CopyAction;
    // The tool tip is read while the file hovers, before the drop can change it.
    if (hint)
        *hint = Window::ToolTips::visible() ? Window::ToolTips::text() : std::wstring();
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(surface, &drop);
    pump();
    return accepted;
}

std::vector<int> listedLayers() {
    std::vector<int> layers;
    auto& window = objectList();
    // row(i) returning null ends the walk.
    for (size_t i = 0; window.row(i); ++i)
        layers.push_back(window.row(i)->object->layer);
    return layers;
}

std::vector<int> rowSceneIds() {
    std::vector<int> ids;
    auto& window = sceneList();
    for (size_t i = 0; window.row(i); ++i)
        ids.push_back(window.row(i)->scene->id);
    return ids;
}

std::vector<int> projectSceneIds() {
    std::vector<int> ids;
    for (const auto& scene : edit().project.getSceneList())
        ids.push_back(scene->id);
    return ids;
}

void chooseObjectListOption(const wchar_t* caption) {
    const std::wstring text = caption;
    bool shown = false;
    Platform::setPopupMenuHook([&](Platform::MenuHandle menu) {
        shown = true;
        const Platform::MenuHandle options = subMenuAt(menu, {L"オプション"});
        const int id = options ? itemId(options, text) : -1;
        EXPECT_GT(id, 0) << "no option item";
        // Answering 0 chooses nothing when the item is missing, so the menu closes without an
        // action.
        return id > 0 ? id : 0;
    });
    clickAt(centreOf(objectList().header.menuButton));
    // Removed after the click so that later menus are not answered by this hook.
    Platform::setPopupMenuHook(nullptr);
    EXPECT_TRUE(shown) << "no header menu";
}

} // namespace ListsTest
