#pragma once
// The timeline as a user meets it: the program started by its entry function (offscreen Qt, Mesa),
// the test body run inside its message loop, input sent as Qt events to the real main window.

#include "core/singleton.h"
#include "edit/edit_service.h"
#include "edit/scene.h"
#include "edit/undo_service.h"
#include "ui/timeline/edit_component.h"

#include "platform/window/menu.h"

#include <QPoint>
#include <QWidget>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace TimelineTest {

// The undo service of the running program.
inline Undo::UndoService& undo() { return System::Singleton<Undo::UndoService>::get(); }

// Window sections ("Window.object.list", ...) whose clients runInProgram starts hidden, by a settings
// file holding their "hide" key: a test binary whose inputs are placed by the main window's layout
// names the side windows that came after that layout.
std::vector<std::string>& hiddenAtStart();
// More lines of the settings file of the start (sections with their keys); empty by default.
std::string& settingsAtStart();
// The settings file of the start: none, or the hidden sections alone.
void resetSettingsFile();
// While it lives, runInProgram keeps every line in the log window's list (no bound on its lines): a
// test that looks for a line of the start finds it however many lines came after it (the GPU device's
// start-up lines come when the device is up, before or after the test's body begins).
class WholeLogAtStart {
public:
    WholeLogAtStart() : kept_(settingsAtStart()) { settingsAtStart() += "[Logger]\nMaxViewLine=-1\n"; }
    ~WholeLogAtStart() { settingsAtStart() = kept_; }
    WholeLogAtStart(const WholeLogAtStart&) = delete;
    WholeLogAtStart& operator=(const WholeLogAtStart&) = delete;

private:
    std::string kept_;
};

// Starts the program, runs body on the UI thread once start-up has completed, then ends the program.
// A failure inside body is reported by GoogleTest; an exception fails the test. The media explorers
// start hidden (the one shown by default takes a fifth of the offscreen screen's width from the
// windows under test) unless a ShownExplorers lives.
void runInProgram(const std::function<void()>& body);
// While it lives, runInProgram starts with the media explorers as installed (number 1 shown).
class ShownExplorers {
public:
    ShownExplorers();
    ~ShownExplorers();
    ShownExplorers(const ShownExplorers&) = delete;
    ShownExplorers& operator=(const ShownExplorers&) = delete;
};
// The entry function run once with body posted after start-up (body's failures are the test's); the
// caller sets up the settings, boxes and UI thread.
void runEntry(const std::function<void()>& body);

Edit::EditService& edit();
Edit::Scene& scene();
Component::EditComponent& timeline();
QWidget* mainSurface();
// Runs queued messages and paints.
void pump();

// The timeline's zoom through its zoom setter, scrolled to layer 0 and frame 0.
void setZoom(int zoom);

// Window client coordinates of frame f's left pixel (plus dx) and of the middle of layer's row.
QPoint areaPoint(int frame, int layer, int dx = 0);

// A figure object (red by default) on layer covering start .. end, made inside its own update section.
std::shared_ptr<Edit::Object> addFigure(int layer, int start, int end, std::array<uint8_t, 3> rgb = {255, 0, 0});

// The preview render (type 1) of frame: the centre pixel's RGBA.
std::array<float, 4> renderCentre(int frame);

// A pointer move with a button held and the modifier keys the event reports (the window reads the
// keys' state from every mouse event, so a move must carry the keys still held).
void moveHolding(QPoint to, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);

// The mouse clock moved on past the double-click time, so the next press is a single one.
void advanceClickClock();

// The objects of a layer in start order.
std::vector<std::shared_ptr<Edit::Object>> objectsOn(int layer);

// Repaints the object area and runs what it posted.
void repaint();
// Waits until the object's waveform was built in the background and the timeline repainted.
void waitForWaveform(const Edit::Object& object);

// The drag of a shell: enter, move and drop of files at one point of the main window's client area.
void dropFiles(const std::vector<std::string>& files, QPoint at);

// A right click at a window point with the modifiers of the mouse events (the keys themselves are
// the caller's to press and release); look gets the popup menu while it is shown and
// returns the identifier to choose (0: none).
void contextMenu(QPoint at, const std::function<int(Platform::MenuHandle)>& look,
                 Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// The position of the item with that caption in a menu, -1 when none.
int itemPosition(Platform::MenuHandle menu, const std::wstring& caption);
// The menu reached through the submenus with those captions (0 when one is missing).
Platform::MenuHandle subMenuAt(Platform::MenuHandle menu, std::initializer_list<const wchar_t*> path);
// The command of the item with that caption, -1 when none.
int itemId(Platform::MenuHandle menu, const std::wstring& caption);
// Chooses the item under the submenus of the empty-place menu opened at (frame, layer).
void chooseAt(int frame, int layer, std::initializer_list<const wchar_t*> path, const wchar_t* caption);

// Under a display: saves the screen into file with screenshot_tool while the message loop keeps
// serving the X server; whether the tool succeeded.
bool saveScreen(const std::string& file);
// Runs this test binary again under scripts/with-display.sh (a 1600 x 1000 virtual X screen) with
// only the disabled tests of filter, a fresh settings folder and the extra environment; expects it to
// pass one test. False (skipped) when Xvfb is not installed.
bool runUnderDisplay(const char* filter, const std::vector<std::pair<QString, QString>>& environment);

} // namespace TimelineTest
