#pragma once
// Mouse input on a cell of a dialog's table, as the list's viewport gets it from the user.

#include "platform/window/dialog_window.h"
#include "platform/window/list_view.h"
#include "platform/window/message_loop.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace ListViewMouse {

// One press, move (with the button held) or release of button over the cell.
inline void atCell(Platform::WindowHandle list, int row, int column, QEvent::Type type,
                   Qt::MouseButton button = Qt::LeftButton) {
    Platform::Rect cell;
    ASSERT_TRUE(Platform::listViewItemLabelRect(list, row, column, cell));
    auto* view = qobject_cast<QAbstractItemView*>(Platform::windowWidget(list));
    ASSERT_NE(view, nullptr);
    const QPointF p(cell.left + 5, cell.top + 3);
    QWidget* viewport = view->viewport();
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, p, viewport->mapToGlobal(p), type == QEvent::MouseMove ? Qt::NoButton : button, held,
                      Qt::NoModifier);
    QApplication::sendEvent(viewport, &event);
}

// A click of button on a cell of a table found in a dialog's widgets, scrolled into view first.
inline void clickViewCell(QAbstractItemView* view, int row, int column, Qt::MouseButton button = Qt::LeftButton) {
    const QModelIndex index = view->model()->index(row, column);
    view->scrollTo(index);
    const QRect cell = view->visualRect(index);
    ASSERT_FALSE(cell.isEmpty());
    const QPointF p(cell.left() + 5, cell.center().y());
    QWidget* viewport = view->viewport();
    QMouseEvent down(QEvent::MouseButtonPress, p, viewport->mapToGlobal(p), button, button, Qt::NoModifier);
    QApplication::sendEvent(viewport, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, p, viewport->mapToGlobal(p), button, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &up);
}

inline void clickCell(Platform::WindowHandle list, int row, int column, Qt::MouseButton button = Qt::LeftButton) {
    atCell(list, row, column, QEvent::MouseButtonPress, button);
    atCell(list, row, column, QEvent::MouseButtonRelease, button);
}

} // namespace ListViewMouse
