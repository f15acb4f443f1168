#pragma once
// Mouse and key input of the object setting window's tests, sent to the program's main window.

#include "tests/ui/timeline/timeline_fixture.h"
#include "window/window_control.h"

#include <QTest>

namespace SettingTest {

// A left click at a main window point, a single click however soon after the last.
inline void clickAt(QPoint at) {
    QWidget* surface = TimelineTest::mainSurface();
    TimelineTest::advanceClickClock();
    QTest::mouseMove(surface, at);
    QTest::mousePress(surface, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(surface, Qt::LeftButton, Qt::NoModifier, at);
    TimelineTest::pump();
}

// A left click on the middle of a control.
inline void click(const Window::WindowControl& control) {
    clickAt({control.fullRect.x + control.fullRect.w / 2, control.fullRect.y + control.fullRect.h / 2});
}

// Text typed into the main window key by key.
inline void typeText(const char* text) {
    QTest::keyClicks(TimelineTest::mainSurface(), QString::fromUtf8(text));
    TimelineTest::pump();
}

// Ctrl+Z on the main window (the shortcut keys' undo).
inline void undoKey() {
    QTest::keyClick(TimelineTest::mainSurface(), Qt::Key_Z, Qt::ControlModifier);
    TimelineTest::pump();
}

} // namespace SettingTest
