#pragma once
// Shared by the dialog and list view stand-ins (platform/window only): the record of each control.

#include "platform/window/dialog_window.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <unordered_map>
#include <vector>

namespace Platform::DialogInternal {

struct ControlEntry {
    QPointer<QWidget> widget;
    WindowHandle parent = 0;
    int id = 0;
    ControlClass cls = ControlClass::Static;
    SubclassProc subclass;
    QObject* filter = nullptr;
    std::vector<WindowHandle> children;
    bool destroying = false;
    // The widget whose pointer events the control reports (a list's viewport).
    QWidget* inputWidget() const;
};

std::unordered_map<WindowHandle, ControlEntry>& controls();
// The controls of each host (registerControlHost), in creation order.
std::unordered_map<WindowHandle, std::vector<WindowHandle>>& hostControls();
ControlEntry* controlOf(WindowHandle window);
// Set by defSubclassProc: the event goes on to Qt.
bool& passDefault();
// WM_COMMAND with the notification to the control's parent.
void notifyParent(WindowHandle control, int code);
// A widget that takes controls as a dialog does (the extension area of a file dialog): a handle
// whose procedure gets its controls' notifications. The widget is not owned.
WindowHandle registerControlHost(QWidget* host, WindowProc proc);
void unregisterControlHost(WindowHandle host);
// A control handle for a widget made elsewhere (the file dialog's own buttons).
WindowHandle registerExistingControl(QWidget* widget, WindowHandle parent, ControlClass cls, int id);
void destroyControlTree(WindowHandle control);
// The list view widget of a handle (list_view.cpp) and its viewport.
QWidget* createListViewWidget(WindowHandle handle, QWidget* parent);
QWidget* listViewViewport(QWidget* list);

} // namespace Platform::DialogInternal
