/*
 * Runs modal dialogs and their child controls as Qt widgets behind window handles and message
 * procedures. Each control gets a handle from createWindow, a ControlEntry in controls() and a
 * SubclassFilter that turns its widget's events into messages for an installed subclass handler.
 * Qt signals become WM_COMMAND notifications to the parent through notifyParent. A parent is a
 * dialog, a host registered from another widget, or another control, and parentWidgetOf maps each
 * kind to the widget its controls go on. runDialog sends WM_INITDIALOG, runs exec until endDialog,
 * then destroys the controls depth-first before the dialog's own WM_DESTROY. The registries are
 * heap objects that are never destroyed.
 */
#include "platform/window/dialog_window.h"

#include "platform/window/dialog_internal.h"
#include "platform/window/frame_window.h"
#include "platform/window/input.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cerrno>
#include <unordered_map>
#include <vector>

namespace Platform {

namespace {

class DialogWidget : public QDialog {
public:
    explicit DialogWidget(QWidget* owner) : QDialog(owner) {
        setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
        // Modal, so the exec in runDialog blocks input to other windows.
        setModal(true);
    }
    // Sizes the client area and places the window's frame at x, y, kept inside the available area
    // of the owner's screen: moved inside, and cut to it when larger.
    void place(int x, int y, int clientWidth, int clientHeight);
    // Where controls go: the dialog, or the content of its scroll area once it was cut.
    QWidget* controlParent() { return scroll ? scroll->widget() : this; }

    // Set by runDialog right after createWindow; every message this widget sends goes to this
    // handle.
    WindowHandle handle = 0;
    // Written by endDialog and read by runDialog after exec returns.
    intptr_t result = 0;
    // Set once by endDialog; it stops a second end and the cancel that a close would send.
    bool ended = false;
    // The top-level controls in creation order, destroyed by runDialog and searched by
    // dialogControl.
    std::vector<WindowHandle> controls;
    // Made when the dialog is cut: its content, of the full client size, scrolls.
    QScrollArea* scroll = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            // Enter on a focused button presses it; anywhere else it is the command IDOK.
            if (auto* button = qobject_cast<QPushButton*>(QApplication::focusWidget()); button && isAncestorOf(button)) {
                button->click();
                return;
            }
            deliverMessage(handle, WM_COMMAND, makeWParam(IDOK_COMMAND, BN_CLICKED), 0);
            return;
        }
        if (event->key() == Qt::Key_Escape) {
            // Escape becomes IDCANCEL for the procedure, which decides whether the dialog ends.
            deliverMessage(handle, WM_COMMAND, makeWParam(IDCANCEL_COMMAND, BN_CLICKED), 0);
            return;
        }
        QDialog::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override {
        // A close from the title bar never closes the widget directly; it only closes through done
        // in endDialog, after the procedure has handled IDCANCEL.
        event->ignore();
        if (!ended)
            deliverMessage(handle, WM_COMMAND, makeWParam(IDCANCEL_COMMAND, BN_CLICKED), 0);
    }
    void reject() override {
        // Overridden so that QDialog does not close itself; the procedure gets IDCANCEL as it does
        // for a close.
        if (!ended)
            deliverMessage(handle, WM_COMMAND, makeWParam(IDCANCEL_COMMAND, BN_CLICKED), 0);
    }
};

// The frame around the dialog's client area: the window system tells it once the dialog is shown;
// before, the owner's frame stands for it (the same decorations).
QMargins frameMargins(const QWidget& dialog) {
    // The window system knows the frame margins only once the window is shown.
    if (QWindow* window = dialog.windowHandle(); window && dialog.isVisible())
        return window->frameMargins();
    const QWidget* owner = dialog.parentWidget() ? dialog.parentWidget()->window() : nullptr;
    // Without a visible owner the margins are zero, and the dialog is then placed as if it had no
    // frame.
    if (!owner || !owner->isVisible())
        return {};
    const QRect frame = owner->frameGeometry(), client = owner->geometry();
    return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
            frame.bottom() - client.bottom()};
}

void DialogWidget::place(int x, int y, int clientWidth, int clientHeight) {
    // The screen is the owner's, then the one at x, y, then the primary. With none of them, the
    // requested size and position are used as they are.
    QScreen* screen = parentWidget() ? parentWidget()->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::screenAt(QPoint(x, y));
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    int width = clientWidth, height = clientHeight;
    if (screen) {
        const QRect area = screen->availableGeometry();
        const QMargins frame = frameMargins(*this);
        const int roomWidth = std::max(area.width() - frame.left() - frame.right(), 1);
        const int roomHeight = std::max(area.height() - frame.top() - frame.bottom(), 1);
        // A cut side shows a scroll bar, which takes room from the other side.
        const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        // Example: room 800x600 with a 16-pixel bar. A client of 790x700 needs a vertical bar; 790
        // + 16 > 800 then needs a horizontal bar, so the size becomes 800x600. A client of 790x590
        // is not cut.
        bool vertical = clientHeight > roomHeight;
        const bool horizontal = clientWidth + (vertical ? bar : 0) > roomWidth;
        vertical = vertical || (horizontal && clientHeight + bar > roomHeight);
        width = std::min(clientWidth + (vertical ? bar : 0), roomWidth);
        height = std::min(clientHeight + (horizontal ? bar : 0), roomHeight);
        const int frameWidth = width + frame.left() + frame.right();
        const int frameHeight = height + frame.top() + frame.bottom();
        // Moves the frame inside the area; when the frame is wider than the area, max is applied
        // last, so the left edge stays in view.
        x = std::max(area.left(), std::min(x, area.left() + area.width() - frameWidth));
        y = std::max(area.top(), std::min(y, area.top() + area.height() - frameHeight));
        // The scroll area is made once and kept by later calls, even when the content fits again.
        if ((vertical || horizontal) && !scroll) {
            auto* content = new QWidget;
            // Controls made before the cut move onto the content, where they keep their places.
            for (QObject* child : children())
                if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isWindow()) {
                    // setParent hides a widget, so its earlier visibility is restored after the
                    // move.
                    const bool shown = !widget->isHidden();
                    widget->setParent(content);
                    widget->setVisible(shown);
                }
            scroll = new QScrollArea(this);
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setFocusPolicy(Qt::NoFocus);
            scroll->setWidget(content);
            scroll->show();
        }
    }
    if (scroll) {
        // The content keeps the full client size while the scroll area takes the visible size.
        scroll->widget()->setFixedSize(clientWidth, clientHeight);
        scroll->setGeometry(0, 0, width, height);
    }
    // A fixed size keeps the user from resizing the dialog.
    setFixedSize(width, height);
    move(x, y);
}

std::unordered_map<WindowHandle, DialogWidget*>& dialogs() {
    static auto* map = new std::unordered_map<WindowHandle, DialogWidget*>;
    return *map;
}

DialogHook& dialogHook() {
    // runDialog copies the hook as each dialog opens, so a change takes effect at the next dialog.
    static DialogHook hook;
    return hook;
}

DialogWidget* dialogOf(WindowHandle window) {
    auto it = dialogs().find(window);
    return it == dialogs().end() ? nullptr : it->second;
}

std::unordered_map<WindowHandle, QPointer<QWidget>>& hosts() {
    // QPointer makes a destroyed host read as null, so parentWidgetOf refuses it.
    static auto* map = new std::unordered_map<WindowHandle, QPointer<QWidget>>;
    return *map;
}

} // namespace

// ---- controls ----------------------------------------------------------------------------------

namespace DialogInternal {

std::unordered_map<WindowHandle, ControlEntry>& controls() {
    static auto* map = new std::unordered_map<WindowHandle, ControlEntry>;
    return *map;
}

ControlEntry* controlOf(WindowHandle window) {
    auto it = controls().find(window);
    // An entry whose widget is gone counts as absent, though it stays in the map.
    return it == controls().end() || !it->second.widget ? nullptr : &it->second;
}

std::unordered_map<WindowHandle, std::vector<WindowHandle>>& hostControls() {
    static auto* map = new std::unordered_map<WindowHandle, std::vector<WindowHandle>>;
    return *map;
}

bool& passDefault() {
    // A single shared flag: defSubclassProc sets it and SubclassFilter::send reads and clears it
    // around each message.
    static bool pass = false;
    return pass;
}

void notifyParent(WindowHandle control, int code) {
    ControlEntry* entry = controlOf(control);
    // No notifications go out while a control is being destroyed. wParam packs the id with the
    // code, and lParam carries the control's handle.
    if (!entry || entry->destroying)
        return;
    deliverMessage(entry->parent, WM_COMMAND, makeWParam(entry->id, code), static_cast<LPARAM>(control));
}

QWidget* parentWidgetOf(WindowHandle parent) {
    // Controls of a cut dialog go on the scroll content, and children of a list view go on its
    // viewport.
    if (DialogWidget* dialog = dialogOf(parent))
        return dialog->controlParent();
    if (auto it = hosts().find(parent); it != hosts().end() && it->second)
        return it->second;
    if (ControlEntry* entry = controlOf(parent))
        return entry->cls == ControlClass::ListView ? listViewViewport(entry->widget) : entry->widget.data();
    return nullptr;
}

// A static its parent paints (WM_DRAWITEM); the frame is drawn over the parent's picture.
class OwnerDrawLabel : public QLabel {
public:
    OwnerDrawLabel(WindowHandle handle, QWidget* parent) : QLabel(parent), handle_(handle) {}

protected:
    void paintEvent(QPaintEvent*) override {
        // The parent paints through WM_DRAWITEM with a DrawItem that points at this painter, which
        // is valid only during the call. The frame is drawn afterwards, so it lies on top.
        ControlEntry* entry = controlOf(handle_);
        if (!entry || entry->destroying)
            return;
        QPainter painter(this);
        DrawItem item{handle_, entry->id, &painter, {0, 0, width(), height()}};
        deliverPaint(entry->parent, WM_DRAWITEM, static_cast<WPARAM>(entry->id),
                     reinterpret_cast<LPARAM>(&item));
        if (frameShape() != QFrame::NoFrame) {
            painter.setPen(palette().color(QPalette::WindowText));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(0, 0, width() - 1, height() - 1);
        }
    }

private:
    WindowHandle handle_;
};

// Turns the events of a subclassed control into messages for its handler.
class SubclassFilter : public QObject {
public:
    explicit SubclassFilter(WindowHandle control) : control_(control) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        ControlEntry* entry = controlOf(control_);
        if (!entry)
            return false;
        // Kill-focus notifications go to the parent whether or not a handler is installed, and
        // modifiers are noted for every key event.
        if (event->type() == QEvent::FocusOut && !entry->destroying) {
            if (entry->cls == ControlClass::Edit)
                notifyParent(control_, EN_KILLFOCUS);
            else if (entry->cls == ControlClass::ComboBox)
                notifyParent(control_, CBN_KILLFOCUS);
        }
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
            noteModifiers(*static_cast<QKeyEvent*>(event));
        // Without a handler every event goes on to Qt.
        if (!entry->subclass)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        switch (event->type()) {
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            // WM_KEYDOWN goes first; if it is not consumed, each UTF-32 code point of the key's
            // text goes as WM_CHAR. Any consumed message stops the event.
            if (send(WM_KEYDOWN, static_cast<WPARAM>(virtualKey(*key)), 1))
                return true;
            for (char32_t c : key->text().toStdU32String())
                if (send(WM_CHAR, static_cast<WPARAM>(c), 1))
                    return true;
            return false;
        }
        case QEvent::KeyRelease:
            return send(WM_KEYUP, static_cast<WPARAM>(virtualKey(*static_cast<QKeyEvent*>(event))), 0xC0000001);
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // Buttons other than left and right have no message and go on to Qt. A double click is
            // reported as a press.
            bool left = mouse->button() == Qt::LeftButton, right = mouse->button() == Qt::RightButton;
            uint32_t message = 0;
            if (event->type() == QEvent::MouseMove)
                message = WM_MOUSEMOVE;
            else if (event->type() == QEvent::MouseButtonRelease)
                message = left ? WM_LBUTTONUP : right ? WM_RBUTTONUP : 0;
            else
                message = left ? WM_LBUTTONDOWN : right ? WM_RBUTTONDOWN : 0;
            if (!message)
                return false;
            QPoint p = mouse->position().toPoint();
            // Events from child widgets, such as a combo's line edit, are mapped into the input
            // widget's coordinates before they are packed.
            if (widget && entry->widget && widget != entry->inputWidget())
                p = widget->mapTo(entry->inputWidget(), p);
            return send(message, mouseKeyState(), makeLParam(p.x(), p.y()));
        }
        case QEvent::FocusIn:
            return send(WM_SETFOCUS, 0, 0);
        case QEvent::FocusOut:
            return send(WM_KILLFOCUS, 0, 0);
        default:
            return false;
        }
    }

private:
    // True when the handler consumed the message.
    bool send(uint32_t message, WPARAM wparam, LPARAM lparam) {
        // The flag is cleared before the message and again after it, so a later message never
        // reads a stale value. The message counts as consumed unless its handler reached
        // defSubclassProc.
        passDefault() = false;
        deliverMessage(control_, message, wparam, lparam);
        bool consumed = !passDefault();
        passDefault() = false;
        return consumed;
    }
    WindowHandle control_;
};

QWidget* ControlEntry::inputWidget() const {
    if (cls == ControlClass::ListView)
        return listViewViewport(widget);
    return widget;
}

} // namespace DialogInternal

using namespace DialogInternal;

bool controlClassFromName(const std::wstring& name, ControlClass& cls) {
    // An unknown name returns false and leaves cls unchanged.
    if (name == L"Edit")
        cls = ControlClass::Edit;
    else if (name == L"ComboBox")
        cls = ControlClass::ComboBox;
    else if (name == L"Static")
        cls = ControlClass::Static;
    else if (name == L"Button")
        cls = ControlClass::Button;
    else if (name == L"SysListView32")
        cls = ControlClass::ListView;
    else
        return false;
    return true;
}

WindowHandle createControl(WindowHandle parent, ControlClass cls, uint32_t style, const std::wstring& caption, int id,
                           int x, int y, int width, int height) {
    // The parent must be a dialog, a live host or a live control; otherwise nothing is made and
    // the result is 0 with EINVAL.
    QWidget* parentWidget = parentWidgetOf(parent);
    if (!parentWidget) {
        errno = EINVAL;
        return 0;
    }
    QString text = QString::fromStdWString(caption);
    QWidget* widget = nullptr;
    // The handle exists before the widget, so the signal lambdas and OwnerDrawLabel can capture
    // it. The procedure looks the entry up on each call, so setWindowSubclass takes effect at
    // once.
    WindowHandle handle = createWindow([](WindowHandle h, uint32_t m, WPARAM w, LPARAM l) -> LRESULT {
        ControlEntry* entry = controlOf(h);
        if (entry && entry->subclass) {
            SubclassProc handler = entry->subclass; // kept alive while it runs
            return handler(h, m, w, l);
        }
        return defSubclassProc(h, m, w, l);
    });
    switch (cls) {
    case ControlClass::Edit: {
        auto* edit = new QLineEdit(text, parentWidget);
        // ES_NUMBER lets only digits into the edit.
        if (style & ES_NUMBER)
            edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edit));
        // textChanged also fires for text set by code, so setControlText and typeControlText send
        // EN_UPDATE and EN_CHANGE as well.
        QObject::connect(edit, &QLineEdit::textChanged, edit, [handle] {
            notifyParent(handle, EN_UPDATE);
            notifyParent(handle, EN_CHANGE);
        });
        widget = edit;
        break;
    }
    case ControlClass::ComboBox: {
        auto* combo = new QComboBox(parentWidget);
        // The low two bits choose the combo style; only CBS_DROPDOWN is editable, and the others
        // are pick-only.
        bool editable = (style & 0x3) == CBS_DROPDOWN;
        combo->setEditable(editable);
        if (editable) {
            combo->setEditText(text);
            combo->setInsertPolicy(QComboBox::NoInsert);
            QObject::connect(combo, &QComboBox::editTextChanged, combo, [handle] { notifyParent(handle, CBN_EDITCHANGE); });
        }
        // activated fires only when the user chooses an item, so comboSetCurSel sends no
        // CBN_SELCHANGE.
        QObject::connect(combo, &QComboBox::activated, combo, [handle] { notifyParent(handle, CBN_SELCHANGE); });
        widget = combo;
        break;
    }
    case ControlClass::Static: {
        // The low five bits select the static's type.
        auto* label = (style & 0x1F) == SS_OWNERDRAW ? new OwnerDrawLabel(handle, parentWidget) : new QLabel(parentWidget);
        label->setText(text);
        label->setTextFormat(Qt::PlainText);
        Qt::Alignment horizontal = (style & 0x1F) == SS_RIGHT ? Qt::AlignRight : Qt::AlignLeft;
        label->setAlignment(horizontal | ((style & SS_CENTERIMAGE) ? Qt::AlignVCenter : Qt::AlignTop));
        // An icon static is centred on both axes, overriding the alignment above.
        if ((style & 0x1F) == SS_ICON)
            label->setAlignment(Qt::AlignCenter);
        if (style & WS_BORDER)
            label->setFrameStyle(QFrame::Box | QFrame::Plain);
        widget = label;
        break;
    }
    case ControlClass::Button: {
        auto* button = new QPushButton(text, parentWidget);
        button->setAutoDefault(false);
        button->setDefault(false);
        QObject::connect(button, &QPushButton::clicked, button, [handle] { notifyParent(handle, BN_CLICKED); });
        widget = button;
        break;
    }
    case ControlClass::ListView:
        widget = createListViewWidget(handle, parentWidget);
        break;
    }
    setWindowWidget(handle, widget);
    // Edits, combo boxes and buttons always take focus; other controls take it only with
    // WS_TABSTOP.
    widget->setFocusPolicy((style & WS_TABSTOP) || cls == ControlClass::Edit || cls == ControlClass::ComboBox
                               ? Qt::StrongFocus
                               : (cls == ControlClass::Button ? Qt::StrongFocus : Qt::NoFocus));
    widget->setGeometry(x, y, std::max(width, 0), std::max(height, 0));
    ControlEntry entry;
    entry.widget = widget;
    entry.parent = parent;
    entry.id = id;
    entry.cls = cls;
    // The filter is parented to the widget, so it is deleted along with it.
    entry.filter = new SubclassFilter(handle);
    entry.filter->setParent(widget);
    // The entry is stored before the filters are installed, so they find it from their first
    // event.
    controls()[handle] = entry;
    widget->installEventFilter(entry.filter);
    // A list view's viewport gets the filter too, because its pointer events arrive there.
    if (QWidget* input = controls()[handle].inputWidget(); input && input != widget)
        input->installEventFilter(entry.filter);
    if (auto* combo = qobject_cast<QComboBox*>(widget); combo && combo->lineEdit())
        combo->lineEdit()->installEventFilter(entry.filter);
    // The handle is recorded with its parent for lookup and teardown: in the dialog's list, a
    // control's children, or the host's list.
    if (DialogWidget* dialog = dialogOf(parent))
        dialog->controls.push_back(handle);
    else if (ControlEntry* owner = controlOf(parent))
        owner->children.push_back(handle);
    else
        hostControls()[parent].push_back(handle);
    widget->show();
    return handle;
}

WindowHandle DialogInternal::registerControlHost(QWidget* host, WindowProc proc) {
    // The host's procedure receives the WM_COMMAND notifications of controls created on it.
    WindowHandle handle = createWindow(std::move(proc), host);
    hosts()[handle] = host;
    return handle;
}

void DialogInternal::unregisterControlHost(WindowHandle host) {
    // The list is copied and erased before its controls are destroyed.
    auto controlsOfHost = hostControls()[host];
    hostControls().erase(host);
    for (WindowHandle control : controlsOfHost)
        destroyControlTree(control);
    hosts().erase(host);
    destroyWindow(host);
}

WindowHandle DialogInternal::registerExistingControl(QWidget* widget, WindowHandle parent, ControlClass cls, int id) {
    // No SubclassFilter is installed and the widget is neither moved nor shown here; it is always
    // listed under the parent in hostControls.
    WindowHandle handle = createWindow([](WindowHandle h, uint32_t m, WPARAM w, LPARAM l) -> LRESULT {
        ControlEntry* entry = controlOf(h);
        if (entry && entry->subclass) {
            SubclassProc handler = entry->subclass;
            return handler(h, m, w, l);
        }
        return defSubclassProc(h, m, w, l);
    }, widget);
    ControlEntry entry;
    entry.widget = widget;
    entry.parent = parent;
    entry.id = id;
    entry.cls = cls;
    controls()[handle] = entry;
    hostControls()[parent].push_back(handle);
    return handle;
}

WindowHandle dialogControl(WindowHandle dialog, int id) {
    DialogWidget* widget = dialogOf(dialog);
    const std::vector<WindowHandle>* list = nullptr;
    if (widget)
        list = &widget->controls;
    else if (auto it = hostControls().find(dialog); it != hostControls().end())
        list = &it->second;
    if (!list)
        return 0;
    // Returns the first live control with the id, in creation order, or 0.
    for (WindowHandle control : *list)
        if (ControlEntry* entry = controlOf(control); entry && entry->id == id)
            return control;
    return 0;
}

int controlId(WindowHandle control) {
    ControlEntry* entry = controlOf(control);
    // -1 marks an unknown or destroyed control.
    return entry ? entry->id : -1;
}

WindowHandle controlParent(WindowHandle control) {
    ControlEntry* entry = controlOf(control);
    return entry ? entry->parent : 0;
}

void setControlFont(WindowHandle control, const QFont& font) {
    if (ControlEntry* entry = controlOf(control))
        entry->widget->setFont(font);
}

std::wstring controlText(WindowHandle control) {
    ControlEntry* entry = controlOf(control);
    if (!entry)
        return {};
    QWidget* w = entry->widget;
    // An owner-drawn static is a QLabel and returns its label text; a list view returns an empty
    // string.
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        return edit->text().toStdWString();
    if (auto* combo = qobject_cast<QComboBox*>(w))
        return combo->currentText().toStdWString();
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->text().toStdWString();
    if (auto* button = qobject_cast<QPushButton*>(w))
        return button->text().toStdWString();
    return {};
}

void setEditCueText(WindowHandle control, const std::wstring& text) {
    ControlEntry* entry = controlOf(control);
    if (auto* edit = entry ? qobject_cast<QLineEdit*>(entry->widget) : nullptr)
        edit->setPlaceholderText(QString::fromStdWString(text));
}

void setControlText(WindowHandle control, const std::wstring& text) {
    ControlEntry* entry = controlOf(control);
    if (!entry)
        return;
    QString value = QString::fromStdWString(text);
    QWidget* w = entry->widget;
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        edit->setText(value);
    else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        if (combo->isEditable())
            combo->setEditText(value);
        else
            combo->setCurrentIndex(combo->findText(value));
    } else if (auto* label = qobject_cast<QLabel*>(w))
        label->setText(value);
    else if (auto* button = qobject_cast<QPushButton*>(w))
        button->setText(value);
}

void setControlRect(WindowHandle control, int x, int y, int width, int height) {
    if (ControlEntry* entry = controlOf(control))
        entry->widget->setGeometry(x, y, std::max(width, 0), std::max(height, 0));
}

Rect controlRect(WindowHandle control) {
    ControlEntry* entry = controlOf(control);
    if (!entry)
        return {};
    QRect r = entry->widget->geometry();
    // Right and bottom are exclusive and relative to the parent widget. Example: geometry at (10,
    // 20) of size 30x40 gives {10, 20, 40, 60}.
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

Rect controlScreenRect(WindowHandle control) {
    ControlEntry* entry = controlOf(control);
    if (!entry)
        return {};
    QPoint topLeft = entry->widget->mapToGlobal(QPoint(0, 0));
    return {topLeft.x(), topLeft.y(), topLeft.x() + entry->widget->width(), topLeft.y() + entry->widget->height()};
}

void redrawControl(WindowHandle control) {
    if (QWidget* widget = windowWidget(control))
        widget->repaint();
}

void showControl(WindowHandle control, bool show) {
    if (ControlEntry* entry = controlOf(control))
        entry->widget->setVisible(show);
}

bool isControlVisible(WindowHandle control) {
    ControlEntry* entry = controlOf(control);
    // Visibility is checked against the parent only, so a hidden dialog does not make its controls
    // count as hidden.
    return entry && entry->widget->isVisibleTo(entry->widget->parentWidget());
}

void setControlFocus(WindowHandle control) {
    if (ControlEntry* entry = controlOf(control))
        entry->widget->setFocus(Qt::OtherFocusReason);
}

WindowHandle focusedControl() {
    QWidget* focus = QApplication::focusWidget();
    // Returns the first entry whose widget has focus or contains the focus widget; map order is
    // unspecified, so nested controls can match in either order.
    for (auto& [handle, entry] : controls()) {
        if (!entry.widget)
            continue;
        if (entry.widget == focus || entry.widget->isAncestorOf(focus))
            return handle;
    }
    return 0;
}

void setControlIme(WindowHandle control, bool on) {
    if (ControlEntry* entry = controlOf(control))
        entry->widget->setAttribute(Qt::WA_InputMethodEnabled, on);
}

int comboAddString(WindowHandle combo, const std::wstring& text) {
    ControlEntry* entry = controlOf(combo);
    auto* box = entry ? qobject_cast<QComboBox*>(entry->widget) : nullptr;
    if (!box)
        return -1;
    QString editText = box->isEditable() ? box->currentText() : QString();
    // The text of an editable box is saved before the add and restored after it.
    box->addItem(QString::fromStdWString(text));
    // Adding items never changes an editable box's text.
    if (box->isEditable())
        box->setEditText(editText);
    else if (box->count() == 1)
        box->setCurrentIndex(-1);
    return box->count() - 1;
}

void comboResetContent(WindowHandle combo) {
    ControlEntry* entry = controlOf(combo);
    if (auto* box = entry ? qobject_cast<QComboBox*>(entry->widget) : nullptr) {
        QString editText = box->isEditable() ? box->currentText() : QString();
        // clear also empties an editable box's text, so the text is put back.
        box->clear();
        if (box->isEditable())
            box->setEditText(editText);
    }
}

void comboSetCurSel(WindowHandle combo, int index) {
    ControlEntry* entry = controlOf(combo);
    if (auto* box = entry ? qobject_cast<QComboBox*>(entry->widget) : nullptr)
        box->setCurrentIndex(index < box->count() ? index : -1);
}

int comboGetCurSel(WindowHandle combo) {
    ControlEntry* entry = controlOf(combo);
    auto* box = entry ? qobject_cast<QComboBox*>(entry->widget) : nullptr;
    return box ? box->currentIndex() : -1;
}

int comboCount(WindowHandle combo) {
    ControlEntry* entry = controlOf(combo);
    auto* box = entry ? qobject_cast<QComboBox*>(entry->widget) : nullptr;
    return box ? box->count() : 0;
}

void setStaticIcon(WindowHandle control, StandardIcon icon, int size) {
    ControlEntry* entry = controlOf(control);
    auto* label = entry ? qobject_cast<QLabel*>(entry->widget) : nullptr;
    if (!label)
        return;
    QStyle::StandardPixmap pixmap;
    switch (icon) {
    case StandardIcon::Information: pixmap = QStyle::SP_MessageBoxInformation; break;
    case StandardIcon::Warning: pixmap = QStyle::SP_MessageBoxWarning; break;
    case StandardIcon::Error: pixmap = QStyle::SP_MessageBoxCritical; break;
    case StandardIcon::Question: pixmap = QStyle::SP_MessageBoxQuestion; break;
    // Any other icon clears the label.
    default: label->clear(); return;
    }
    label->setPixmap(label->style()->standardIcon(pixmap).pixmap(size, size));
}

void setWindowSubclass(WindowHandle control, SubclassProc handler) {
    if (ControlEntry* entry = controlOf(control))
        entry->subclass = std::move(handler);
}

void removeWindowSubclass(WindowHandle control) {
    if (ControlEntry* entry = controlOf(control))
        entry->subclass = nullptr;
}

LRESULT defSubclassProc(WindowHandle, uint32_t, WPARAM, LPARAM) {
    // Marks the message as passed on to Qt; the return value is 0.
    passDefault() = true;
    return 0;
}

Point textExtent(const QFont& font, const std::wstring& text) {
    // Integer metrics, unlike the float metrics of TextLayout.
    QFontMetrics metrics(font);
    return {metrics.horizontalAdvance(QString::fromStdWString(text)), metrics.height()};
}

// ---- the dialog --------------------------------------------------------------------------------

void setDialogHook(DialogHook hook) { dialogHook() = std::move(hook); }

namespace DialogInternal {

void destroyControlTree(WindowHandle control) {
    ControlEntry* entry = controlOf(control);
    if (!entry)
        return;
    // Marked first, so notifications and owner-drawn paints stop for the whole tree.
    entry->destroying = true;
    // Children go first, in creation order, from a copy of the list.
    std::vector<WindowHandle> children = entry->children;
    for (WindowHandle child : children)
        destroyControlTree(child);
    // The handler sees WM_DESTROY while the control still exists (a list reads its rows).
    deliverMessage(control, WM_DESTROY, 0, 0);
    // The entry is looked up again after WM_DESTROY, and its handler is dropped so that no later
    // message reaches it.
    if (ControlEntry* again = controlOf(control))
        again->subclass = nullptr;
    controls().erase(control);
    destroyWindow(control);
}

} // namespace DialogInternal

intptr_t runDialog(WindowHandle owner, const std::wstring& title, WindowProc proc) {
    // Mouse capture is released before the modal loop begins.
    releaseCapture();
    // The owner is its frame widget or, failing that, the top-level window of its widget; without
    // either the dialog has no parent.
    QWidget* ownerWidget = owner ? frameWidget(owner) : nullptr;
    if (!ownerWidget && owner)
        ownerWidget = windowWidget(owner) ? windowWidget(owner)->window() : nullptr;
    auto* dialog = new DialogWidget(ownerWidget);
    dialog->setWindowTitle(QString::fromStdWString(title));
    WindowHandle handle = createWindow(std::move(proc), dialog);
    dialog->handle = handle;
    dialogs()[handle] = dialog;
    intptr_t result = 0;
    {
        // The scope is given a callback that ends this dialog with 0, and it closes before
        // teardown begins.
        ModalLoopScope modal([handle] { endDialog(handle, 0); });
        deliverMessage(handle, WM_INITDIALOG, 0, 0);
        // WM_INITDIALOG may end the dialog at once; exec is then skipped and the result is the one
        // endDialog stored.
        if (!dialog->ended) {
            DialogHook hook = dialogHook();
            if (hook) {
                // The hook runs once exec's loop has started. If it leaves the dialog open,
                // IDCANCEL goes to the procedure, and a dialog still open after that is ended with
                // 0, so exec always returns.
                QTimer::singleShot(0, dialog, [dialog, handle, hook] {
                    hook(handle);
                    if (!dialog->ended)
                        deliverMessage(handle, WM_COMMAND, makeWParam(IDCANCEL_COMMAND, BN_CLICKED), 0);
                    if (!dialog->ended)
                        endDialog(handle, 0);
                });
            }
            dialog->exec();
        }
        result = dialog->result;
    }
    // Controls are destroyed before the dialog's WM_DESTROY, so the procedure sees them already
    // gone.
    std::vector<WindowHandle> controls = dialog->controls;
    for (WindowHandle control : controls)
        destroyControlTree(control);
    deliverMessage(handle, WM_DESTROY, 0, 0);
    dialogs().erase(handle);
    destroyWindow(handle);
    delete dialog;
    // Called only after all teardown, so anything it throws leaves no dialog behind.
    rethrowPendingException();
    return result;
}

void endDialog(WindowHandle window, intptr_t result) {
    DialogWidget* dialog = dialogOf(window);
    // Later calls are ignored. done passes an int to exec, but runDialog returns the full stored
    // result.
    if (!dialog || dialog->ended)
        return;
    dialog->ended = true;
    dialog->result = result;
    dialog->done(static_cast<int>(result));
}

bool isDialog(WindowHandle window) { return dialogOf(window) != nullptr; }

void setDialogGeometry(WindowHandle window, int x, int y, int clientWidth, int clientHeight) {
    if (DialogWidget* dialog = dialogOf(window))
        dialog->place(x, y, std::max(clientWidth, 1), std::max(clientHeight, 1));
}

Rect dialogRect(WindowHandle window) {
    DialogWidget* dialog = dialogOf(window);
    if (!dialog)
        return {};
    QRect r = dialog->frameGeometry();
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

void setDialogFont(WindowHandle window, const QFont& font) {
    if (DialogWidget* dialog = dialogOf(window))
        dialog->setFont(font);
}

void sendDialogKey(WindowHandle window, int vk) {
    DialogWidget* dialog = dialogOf(window);
    if (!dialog)
        return;
    // Only Return, Escape and Tab are sent; other keys are ignored.
    int key = vk == VK_RETURN ? Qt::Key_Return : vk == VK_ESCAPE ? Qt::Key_Escape : vk == VK_TAB ? Qt::Key_Tab : 0;
    if (!key)
        return;
    // The press goes at once to the focused widget inside this dialog, or else to the dialog.
    QWidget* target = QApplication::focusWidget();
    if (!target || !dialog->isAncestorOf(target))
        target = dialog;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
}

void clickControl(WindowHandle control) {
    ControlEntry* entry = controlOf(control);
    if (!entry)
        return;
    // Only push buttons respond; click emits clicked, which sends BN_CLICKED.
    if (auto* button = qobject_cast<QPushButton*>(entry->widget))
        button->click();
}

void typeControlText(WindowHandle control, const std::wstring& text) {
    ControlEntry* entry = controlOf(control);
    if (!entry)
        return;
    QWidget* w = entry->widget;
    // Every control takes focus, but only an edit or an editable combo has its whole text replaced
    // as if typed, which fires its change notifications.
    w->setFocus(Qt::OtherFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        edit->selectAll();
        edit->insert(QString::fromStdWString(text));
    } else if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->isEditable()) {
        combo->lineEdit()->selectAll();
        combo->lineEdit()->insert(QString::fromStdWString(text));
    }
}

} // namespace Platform
