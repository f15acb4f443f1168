#pragma once
// What the object setting window's tests share, on top of the timeline's program fixture.

#include "tests/ui/timeline/timeline_fixture.h"
#include "ui/setting/setting_component.h"
#include "window/window_control.h"

#include <QTest>

#include <cstddef>
#include <stdexcept>

namespace SettingTest {

// The steps of the current scene's undo history.
inline size_t undoSteps() {
    auto& undo = TimelineTest::undo();
    return undo.getHistory() ? undo.getHistory()->steps.size() : 0;
}

// The running program's object setting window.
inline Component::SettingComponent& window() {
    auto* w = Component::SettingComponent::current();
    if (!w)
        throw std::runtime_error("no object setting window");
    return *w;
}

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

// Ctrl+Z on the main window (the shortcut keys' undo).
inline void undoKey() {
    QTest::keyClick(TimelineTest::mainSurface(), Qt::Key_Z, Qt::ControlModifier);
    TimelineTest::pump();
}

} // namespace SettingTest
