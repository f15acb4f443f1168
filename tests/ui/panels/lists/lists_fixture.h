#pragma once
// The object and scene list windows as a user meets them, on the timeline's program fixture: the
// windows the entry function made, input sent as Qt events to the main window.

#include "tests/ui/timeline/timeline_fixture.h"

#include "window/window_control.h"

#include <QPoint>

#include <memory>
#include <string>
#include <vector>

namespace Component {
class ObjectListComponent;
class SceneListComponent;
}

namespace ListsTest {

Component::ObjectListComponent& objectList();
Component::SceneListComponent& sceneList();

// The middle of a control in main window coordinates.
QPoint centreOf(const Window::WindowControl& control);
// A left click at a main window point with the modifiers the mouse events carry (the keys
// themselves are the caller's to press and release).
void clickAt(QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// A press at from, the pointer moved to to in steps of a few pixels with the button held, a release.
void dragFromTo(QPoint from, QPoint to);
// The drag of one file from a shell over a main window point and its drop there; whether the window
// accepted the file while it was dragged over it. hint, when given, gets the tool tip shown then.
bool dropFile(const std::string& file, QPoint at, std::wstring* hint = nullptr);
// The layer indexes of the objects the object list shows, top row first.
std::vector<int> listedLayers();
// The ids of the scenes the scene list shows, top row first, and those of the project by display
// order.
std::vector<int> rowSceneIds();
std::vector<int> projectSceneIds();
// Chooses the item with that caption in the "オプション" submenu of the object list's header menu.
void chooseObjectListOption(const wchar_t* caption);

} // namespace ListsTest
