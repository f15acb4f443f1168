#pragma once
// The running program's menu bar, as the menu tests click it.

#include "platform/window/frame_window.h"
#include "tests/support/ui_thread.h"
#include "tests/ui/timeline/timeline_fixture.h"
#include "window/window_service.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>

namespace MenuTest {

inline QMenuBar* programMenuBar() {
    QMainWindow* top = Platform::frameWidget(Window::WindowService::current()->mainWindow);
    return top ? top->menuBar() : nullptr;
}

// The caption of an action without its key part.
inline QString captionOf(const QAction* action) { return action->text().section(QLatin1Char('\t'), 0, 0); }

inline QAction* findAction(const QList<QAction*>& actions, const QString& caption) {
    for (QAction* action : actions)
        if (captionOf(action) == caption)
            return action;
    return nullptr;
}

// Clicks a menu of the bar open; null when it has no such caption or it did not open.
inline QMenu* openBarMenu(const QString& caption) {
    QMenuBar* bar = programMenuBar();
    QAction* action = bar ? findAction(bar->actions(), caption) : nullptr;
    if (!action || !action->menu())
        return nullptr;
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(action).center());
    QMenu* menu = action->menu();
    return ::Test::pumpUntil([menu] { return menu->isVisible(); }) ? menu : nullptr;
}

// Clicks an item of an open menu: a command runs (its message is handled), a submenu opens and is
// returned.
inline QMenu* clickItem(QMenu* menu, const QString& caption) {
    if (!menu) {
        ADD_FAILURE() << "no menu open for " << caption.toStdString();
        return nullptr;
    }
    QAction* action = findAction(menu->actions(), caption);
    EXPECT_NE(action, nullptr) << caption.toStdString();
    if (!action)
        return nullptr;
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action).center());
    if (QMenu* sub = action->menu())
        return ::Test::pumpUntil([sub] { return sub->isVisible(); }) ? sub : nullptr;
    TimelineTest::pump();
    return nullptr;
}

inline void closeMenus() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<QMenu*>(widget); menu && menu->isVisible())
            menu->close();
    TimelineTest::pump();
}

} // namespace MenuTest
