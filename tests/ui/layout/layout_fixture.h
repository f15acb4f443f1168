#pragma once
// The main window's dock layout as a user meets it: the program started by its entry function on a
// fresh settings folder (the first start) with the main window at its default size (1280 x 720; the
// offscreen screen of this test binary is larger, so the window keeps that size), or again on the
// settings the last run left.

#include "tests/ui/timeline/timeline_fixture.h"
#include "window/control/slider_input_control.h"
#include "window/window_client.h"

#include <QImage>
#include <QRect>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace Edit {
class Object;
}

namespace LayoutTest {

// The entry function on a settings folder without korvel2.ini; body runs once start-up completed.
void runFirstStart(const std::function<void()>& body);
// The entry function on the settings the last run saved.
void runAgain(const std::function<void()>& body);

// The client registered under that (untranslated) title; throws when none.
Window::WindowClient& client(const std::wstring& title);
// The rectangles of the visible docked clients by title.
std::map<std::wstring, QRect> dockedRects();

// A figure on layer 0 with four filters after it: an object of five effects, the focus object.
std::shared_ptr<Edit::Object> fiveEffectObject();
// Every number item of the setting window's first panel moves from its least to its largest value:
// the widest texts its fields show.
void widestValues(const std::shared_ptr<Edit::Object>& object);

// The main window's drawing as it is now.
QImage windowImage();

// The value field's text, its box from the font metrics of the field's font, lies inside the field,
// and where its last glyph is drawn on image (holding the main window's client point 0, 0 at origin)
// some pixel differs from the field's background. name names the field in failures.
void expectValueWhole(const Control::SliderInputControl& slider, const QImage& image, QPoint origin,
                      const std::string& name);

// Every value field of the setting window's first panel (the figure with its output), each row
// scrolled into view and checked by expectValueWhole on picture(). Returns the number of fields
// checked.
int checkValueFields(const std::function<QImage()>& picture, QPoint origin);

} // namespace LayoutTest
