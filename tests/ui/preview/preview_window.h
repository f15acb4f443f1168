#pragma once
// What the preview's window tests share: items of an object by label, a mouse move with the left
// button held, and one run of the program made by the entry function with a body run inside it.

#include "edit/object.h"
#include "effect/effect_item.h"

#include <QPoint>
#include <Qt>

#include <functional>

class QWidget;

namespace Edit {
class EditService;
}

namespace PreviewTest {

// The first item labelled label among the object's effects, or null.
Effect::EffectItem* findItem(const Edit::Object& object, const wchar_t* label);
// A mouse move to at (window coordinates) with the left button held.
void mouseMove(QWidget* widget, QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// A new 640 x 360, 30 fps project on a black background, the new-project dialog answered with these
// values as given; false when it was not made.
bool newProject640x360(Edit::EditService& edit);
// Runs the program (App::applicationMain) with body run once its main window is up; the program
// quits when body returns. The program's exit code.
int runProgram(const std::function<void()>& body);

} // namespace PreviewTest
