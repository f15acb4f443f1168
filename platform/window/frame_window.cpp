/*
 * Turns each frame window into a QMainWindow (FrameWindow) with a child Surface that fills the
 * client area, and turns their Qt events into messages passed to deliverMessage for the window's
 * handle. The global functions find the frame through the frames() map and act on its widgets,
 * often by way of the surface, which works in device pixels. Three pieces of state are shared
 * across windows: the capture handle, the discardChar flag and the map itself. createFrameWindow
 * puts the handle in the map before it sends any message. destroyFrameWindow calls destroyWindow
 * before it sets destroyed and erases the handle, and every event handler then stops at that flag.
 */
#include "platform/window/frame_window.h"

#include "platform/window/input.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>
#include <QWindow>

#include <cmath>
#include <filesystem>
#include <unordered_map>

namespace Platform {

namespace {

class Surface;

// The top-level part: caption, frame, menu bar, activation, closing, moving.
class FrameWindow : public QMainWindow {
public:
    FrameWindow(WindowHandle owner, bool noCaption);
    // Zero until createFrameWindow stores the handle that createWindow returns; frameOf maps back
    // from it.
    WindowHandle handle = 0;
    // Made in the constructor as the central widget and never replaced, so it lives exactly as
    // long as the frame.
    Surface* surface = nullptr;
    // Set by destroyFrameWindow after destroyWindow; Qt may still send events until deleteLater
    // runs, and the handlers check this flag so none of them reaches the dead handle.
    bool destroyed = false;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

// The client area: the drawing surface and every input event.
class Surface : public QWidget {
public:
    explicit Surface(FrameWindow* frame);
    // The parent frame, read for the handle and the destroyed flag.
    FrameWindow* frame;

    // True from schedulePaint until its queued callback runs, so any number of invalidations in
    // between give one WM_PAINT.
    bool paintPending = false;
    // Armed by trackMouseEvent with TME_LEAVE; leaveEvent sends one WM_MOUSELEAVE and disarms it,
    // so the procedure must ask again.
    bool trackLeave = false;
    bool trackHover = false;
    QTimer hoverTimer;
    // Where the hover countdown began, in surface coordinates.
    QPoint hoverOrigin;
    bool imeOn = true;
    // In device pixels as the procedure gives them; inputMethodQuery converts it to logical ones.
    QRect imeCursor;
    QFont imeFont;
    // The last committed text, held so imeResultString can return it while WM_IME_COMPOSITION is
    // handled.
    std::wstring imeResult;
    // True between a sent WM_IME_STARTCOMPOSITION and its WM_IME_ENDCOMPOSITION.
    bool composing = false;
    // Stored by registerDragDrop and never deleted here; destroyFrameWindow clears it.
    DropReceiver* drop = nullptr;
    // Set at each drag enter; dragEnter gets the address of this member, and that address stays
    // the same for every drag.
    std::vector<std::wstring> dragFiles;
    // True when the drag carries any URL, local or not; moves, leaves and drops reach the receiver
    // only while it is set.
    bool dragHasFiles = false;

    WindowHandle handle() const { return frame->handle; }
    qreal scale() const { return devicePixelRatioF(); }
    // Logical to device pixels, rounded: at scale 1.5, 10 logical pixels become 15.
    int px(qreal logical) const { return static_cast<int>(std::lround(logical * scale())); }
    LPARAM clientPoint(const QPointF& p) const { return makeLParam(px(p.x()), px(p.y())); }
    void schedulePaint();
    void sendMouse(uint32_t message, const QPointF& position);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool focusNextPrevChild(bool) override { return false; } // Tab is a key like any other
};

// Allocated and never freed, so lookups made during static destruction still reach a live map; a
// QPointer in it turns null once Qt deletes its frame.
std::unordered_map<WindowHandle, QPointer<FrameWindow>>& frames() {
    static auto* map = new std::unordered_map<WindowHandle, QPointer<FrameWindow>>;
    return *map;
}

// Null both for an unknown handle and for one whose frame has already been deleted.
FrameWindow* frameOf(WindowHandle window) {
    auto it = frames().find(window);
    return it == frames().end() ? nullptr : it->second.data();
}

// The window holding the mouse capture, zero for none; it is only recorded here and no Qt mouse
// grab is made.
WindowHandle capture = 0;
// Set through discardCharMessages while the procedure handles a key down, and tested in
// keyPressEvent right after that message.
bool discardChar = false;

// Every input event carries Qt's modifiers, so the procedure's key state for Shift, Ctrl and Alt
// is refreshed from each one.
void updateModifiers(Qt::KeyboardModifiers mods) {
    setKeyDown(VK_SHIFT, (mods & Qt::ShiftModifier) != 0);
    setKeyDown(VK_CONTROL, (mods & Qt::ControlModifier) != 0);
    setKeyDown(VK_MENU, (mods & Qt::AltModifier) != 0);
}

// Only the left and right buttons map; zero makes the press and release handlers ignore every
// other button.
int buttonKey(Qt::MouseButton button) {
    return button == Qt::LeftButton ? VK_LBUTTON : button == Qt::RightButton ? VK_RBUTTON : 0;
}

// An owned window gets its owner's frame as Qt parent, which keeps it above that frame; a zero or
// unknown owner gives no parent.
FrameWindow::FrameWindow(WindowHandle owner, bool noCaption)
    : QMainWindow(owner ? (frameOf(owner) ? static_cast<QWidget*>(frameOf(owner)) : nullptr) : nullptr) {
    Qt::WindowFlags flags = Qt::Window;
    if (noCaption)
        flags |= Qt::FramelessWindowHint;
    setWindowFlags(flags);
    // Qt must not delete the frame on close; deletion goes only through destroyFrameWindow.
    setAttribute(Qt::WA_DeleteOnClose, false);
    surface = new Surface(this);
    setCentralWidget(surface);
}

void FrameWindow::closeEvent(QCloseEvent* event) {
    // The procedure decides; the system's answer (defWindowProc) destroys the window.
    event->ignore();
    // A destroyed frame is only waiting for deleteLater, so nothing is asked of the procedure.
    if (!destroyed)
        deliverMessage(handle, WM_CLOSE, 0, 0);
}

void FrameWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (destroyed)
        return;
    if (event->type() == QEvent::ActivationChange) {
        bool active = isActiveWindow();
        // A frame that loses activation also loses the capture, which sends it WM_CAPTURECHANGED
        // before WM_ACTIVATE.
        if (!active && capture == handle)
            releaseCapture();
        if (active)
            refreshModifierState();
        deliverMessage(handle, WM_ACTIVATE, active ? WA_ACTIVE : WA_INACTIVE, 0);
    } else if (event->type() == QEvent::WindowStateChange) {
        // Maximize, minimize and restore report position and size together, with no SWP flags.
        WindowPos pos{x(), y(), frameGeometry().width(), frameGeometry().height(), 0};
        deliverMessage(handle, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
    }
}

void FrameWindow::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    // Hidden frames report nothing, so the move and resize that createFrameWindow makes before the
    // first show send no WM_WINDOWPOSCHANGED.
    if (destroyed || !isVisible())
        return;
    WindowPos pos{frameGeometry().x(), frameGeometry().y(), 0, 0, SWP_NOSIZE};
    deliverMessage(handle, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
}

void FrameWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (destroyed || !isVisible())
        return;
    WindowPos pos{0, 0, frameGeometry().width(), frameGeometry().height(), SWP_NOMOVE};
    deliverMessage(handle, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
}

Surface::Surface(FrameWindow* f) : QWidget(f), frame(f) {
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, true);
    // One event per key press, since each press must become its own WM_KEYDOWN.
    setAttribute(Qt::WA_KeyCompression, false);
    // Qt makes no context menu event; the right button up goes to the procedure, and defWindowProc
    // turns it into WM_CONTEXTMENU.
    setContextMenuPolicy(Qt::PreventContextMenu);
    setAcceptDrops(true);
    hoverTimer.setSingleShot(true);
    // Runs HoverTime after the pointer settles, sends one WM_MOUSEHOVER at the cursor's position
    // at that moment, and disarms the hover.
    QObject::connect(&hoverTimer, &QTimer::timeout, this, [this] {
        if (!trackHover || frame->destroyed)
            return;
        trackHover = false;
        QPoint local = mapFromGlobal(QCursor::pos());
        deliverMessage(handle(), WM_MOUSEHOVER, mouseKeyState(), clientPoint(local));
    });
}

void Surface::schedulePaint() {
    if (paintPending)
        return;
    paintPending = true;
    QPointer<Surface> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self || self->frame->destroyed)
            return;
        // Cleared before delivery, so an invalidation made while painting schedules a fresh paint.
        self->paintPending = false;
        deliverPaint(self->handle(), WM_PAINT, 0, 0);
    });
}

void Surface::sendMouse(uint32_t message, const QPointF& position) {
    deliverMessage(handle(), message, mouseKeyState(), clientPoint(position));
}

void notePointer(const QWidget* widget, const QPointF& local) {
    QPoint g = widget->mapToGlobal(local.toPoint());
    notePointerEvent({g.x(), g.y()});
}

void Surface::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (frame->destroyed)
        return;
    // The WM_SIZE kind is 2 when maximized, 1 when minimized, 0 otherwise; the size is in device
    // pixels, so 800x600 at scale 1.25 gives 1000x750.
    WPARAM kind = frame->isMaximized() ? 2 : frame->isMinimized() ? 1 : 0;
    deliverMessage(handle(), WM_SIZE, kind, makeLParam(px(width()), px(height())));
    schedulePaint();
}

void Surface::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    schedulePaint();
}

void Surface::mousePressEvent(QMouseEvent* event) {
    updateModifiers(event->modifiers());
    notePointer(this, event->position());
    int key = buttonKey(event->button());
    if (!key)
        return;
    // A click on an inactive frame first sends WM_MOUSEACTIVATE and then activates the frame; an
    // answer of MA_ACTIVATEANDEAT swallows the click, so neither key state nor button message
    // follows.
    if (!frame->isActiveWindow()) {
        LRESULT answer = deliverMessage(handle(), WM_MOUSEACTIVATE, handle(), 0);
        frame->activateWindow();
        if (answer == MA_ACTIVATEANDEAT)
            return;
    }
    // The key state is set before the message, so the procedure reads the button as down while it
    // handles it.
    setKeyDown(key, true);
    sendMouse(key == VK_LBUTTON ? WM_LBUTTONDOWN : WM_RBUTTONDOWN, event->position());
}

void Surface::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double click: the program detects double clicks itself.
    mousePressEvent(event);
}

void Surface::mouseReleaseEvent(QMouseEvent* event) {
    updateModifiers(event->modifiers());
    notePointer(this, event->position());
    int key = buttonKey(event->button());
    if (!key)
        return;
    setKeyDown(key, false);
    sendMouse(key == VK_LBUTTON ? WM_LBUTTONUP : WM_RBUTTONUP, event->position());
}

void Surface::mouseMoveEvent(QMouseEvent* event) {
    updateModifiers(event->modifiers());
    notePointer(this, event->position());
    // The countdown restarts only when the pointer strays more than 4 pixels (Manhattan) from its
    // origin: from (10,10), a move to (12,13) is 5 and restarts it, a move to (12,11) is 3 and
    // keeps it running.
    if (trackHover && (event->position().toPoint() - hoverOrigin).manhattanLength() > 4) {
        hoverOrigin = event->position().toPoint();
        hoverTimer.start(HoverTime);
    }
    sendMouse(WM_MOUSEMOVE, event->position());
}

void Surface::wheelEvent(QWheelEvent* event) {
    updateModifiers(event->modifiers());
    notePointer(this, event->position());
    // Only the vertical delta is used, in steps of 120 for most mice, packed with the key state;
    // unlike the other mouse messages, the point is in screen pixels.
    int delta = event->angleDelta().y();
    QPointF global = event->globalPosition();
    WPARAM wparam = makeWParam(static_cast<int>(mouseKeyState()), delta);
    deliverMessage(handle(), WM_MOUSEWHEEL, wparam,
                   makeLParam(static_cast<int>(std::lround(global.x())), static_cast<int>(std::lround(global.y()))));
    event->accept();
}

void Surface::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    // Nothing happens without a TME_LEAVE request; a leave also ends any hover countdown.
    if (!trackLeave || frame->destroyed)
        return;
    trackLeave = false;
    trackHover = false;
    hoverTimer.stop();
    deliverMessage(handle(), WM_MOUSELEAVE, 0, 0);
}

// The character a key gives as the system's translation does: Ctrl with a letter gives its
// control code, Enter 13, Backspace 8, Tab 9, Escape 27; Delete and the cursor keys give none.
std::u32string keyCharacters(QKeyEvent* event, int vk) {
    Qt::KeyboardModifiers mods = event->modifiers();
    // Ctrl without Alt also gives 127 for Backspace and 10 for Enter; every other Ctrl key gives
    // no character.
    if ((mods & Qt::ControlModifier) && !(mods & Qt::AltModifier)) {
        if (vk >= 'A' && vk <= 'Z')
            return std::u32string(1, static_cast<char32_t>(vk - 'A' + 1));
        if (vk == VK_BACK)
            return std::u32string(1, 127);
        if (vk == VK_RETURN)
            return std::u32string(1, 10);
        return {};
    }
    switch (vk) {
    case VK_RETURN: return std::u32string(1, 13);
    case VK_BACK: return std::u32string(1, 8);
    case VK_TAB: return std::u32string(1, 9);
    case VK_ESCAPE: return std::u32string(1, 27);
    case VK_DELETE: return {};
    default: break;
    }
    // Other keys use Qt's text minus control characters and DEL; each code point becomes one
    // WM_CHAR, so a character beyond the 16-bit range is sent whole, not as two UTF-16 halves.
    QString text = event->text();
    std::u32string result;
    for (char32_t c : text.toStdU32String())
        if (c >= 32 && c != 127)
            result.push_back(c);
    return result;
}

void Surface::keyPressEvent(QKeyEvent* event) {
    updateModifiers(event->modifiers());
    int vk = virtualKey(*event);
    // A key with neither a virtual key nor text sends nothing at all.
    if (!vk && event->text().isEmpty())
        return;
    bool alt = (event->modifiers() & Qt::AltModifier) != 0;
    // Alt with any key, and F10, go as WM_SYSKEYDOWN; characters typed with Alt go as WM_SYSCHAR.
    bool sys = alt || vk == VK_F10;
    if (vk)
        setKeyDown(vk, true);
    // Repeat count 1, plus bit 30 on auto-repeat, so a held key sends 0x40000001 after its first
    // press.
    LPARAM repeat = 1 | (event->isAutoRepeat() ? (LPARAM(1) << 30) : 0);
    // Cleared before the key down, so only a discardCharMessages call made while that message is
    // handled suppresses this key's characters.
    discardChar = false;
    if (vk)
        deliverMessage(handle(), sys ? WM_SYSKEYDOWN : WM_KEYDOWN, static_cast<WPARAM>(vk), repeat);
    // The procedure may have destroyed the window while it handled the key.
    if (frame->destroyed)
        return;
    if (discardChar) {
        discardChar = false;
        return;
    }
    for (char32_t c : keyCharacters(event, vk))
        deliverMessage(handle(), alt ? WM_SYSCHAR : WM_CHAR, static_cast<WPARAM>(c), repeat);
    // The application key and Shift+F10 open the context menu as the system's would.
    if (!frame->destroyed && (vk == 0x5D || (vk == VK_F10 && (event->modifiers() & Qt::ShiftModifier))))
        deliverMessage(handle(), WM_CONTEXTMENU, handle(), makeLParam(-1, -1));
}

void Surface::keyReleaseEvent(QKeyEvent* event) {
    int vk = virtualKey(*event);
    // Qt pairs each auto-repeat press with a release; dropping those releases means a held key
    // sends repeated downs and a single up.
    if (event->isAutoRepeat())
        return;
    if (vk)
        setKeyDown(vk, false);
    updateModifiers(event->modifiers());
    // The modifier keys are cleared again after updateModifiers, in case the release event's
    // modifiers still list the key just let go as held.
    if (vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU)
        setKeyDown(vk, false);
    // An up counts as a system key when Alt is held, for Alt itself and for F10, so releasing Alt
    // after Alt+X gives WM_SYSKEYUP.
    bool sys = (event->modifiers() & Qt::AltModifier) != 0 || vk == VK_MENU || vk == VK_F10;
    if (vk)
        deliverMessage(handle(), sys ? WM_SYSKEYUP : WM_KEYUP, static_cast<WPARAM>(vk), 0);
}

void Surface::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    if (!frame->destroyed)
        deliverMessage(handle(), WM_SETFOCUS, 0, 0);
}

void Surface::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    if (!frame->destroyed)
        deliverMessage(handle(), WM_KILLFOCUS, 0, 0);
}

void Surface::inputMethodEvent(QInputMethodEvent* event) {
    if (frame->destroyed)
        return;
    // One Qt event can carry a commit and a preedit together, and the messages go out as start,
    // result, end; a commit with no composition in progress is sent with no start or end around
    // it.
    if (!event->preeditString().isEmpty() && !composing) {
        composing = true;
        deliverMessage(handle(), WM_IME_STARTCOMPOSITION, 0, 0);
    }
    if (!event->commitString().isEmpty()) {
        // Stored before the message, so imeResultString returns it while WM_IME_COMPOSITION is
        // handled.
        imeResult = event->commitString().toStdWString();
        deliverMessage(handle(), WM_IME_COMPOSITION, 0, GCS_RESULTSTR);
    }
    if (event->preeditString().isEmpty() && composing) {
        composing = false;
        deliverMessage(handle(), WM_IME_ENDCOMPOSITION, 0, 0);
    }
    event->accept();
}

QVariant Surface::inputMethodQuery(Qt::InputMethodQuery query) const {
    qreal s = devicePixelRatioF();
    // Divided by the scale, with width and height at least 1: at scale 2, the cursor (40,20,1,16)
    // becomes (20,10,1,8).
    QRectF logical(imeCursor.x() / s, imeCursor.y() / s, std::max(1.0, imeCursor.width() / s),
                   std::max(1.0, imeCursor.height() / s));
    switch (query) {
    case Qt::ImEnabled: return imeOn;
    case Qt::ImCursorRectangle: return logical;
    case Qt::ImAnchorRectangle: return logical;
    case Qt::ImFont: return imeFont;
    default: return QWidget::inputMethodQuery(query);
    }
}

std::vector<std::wstring> localFiles(const QMimeData* data, bool& hasFiles) {
    std::vector<std::wstring> files;
    hasFiles = false;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            files.push_back(url.toLocalFile().toStdWString());
    // Any URL at all sets hasFiles; if none of them is local, the receiver still gets a list, just
    // an empty one.
    hasFiles = !files.empty() || !data->urls().isEmpty();
    return files;
}

Point globalPoint(const QWidget* widget, const QPointF& local) {
    QPoint g = widget->mapToGlobal(local.toPoint());
    return {g.x(), g.y()};
}

void Surface::dragEnterEvent(QDragEnterEvent* event) {
    dragFiles = localFiles(event->mimeData(), dragHasFiles);
    if (!drop) {
        event->ignore();
        return;
    }
    bool accept = false;
    // The receiver's exceptions are reported and never reach Qt's event loop; a dragEnter that
    // throws counts as a refusal.
    try {
        accept = drop->dragEnter(dragHasFiles ? &dragFiles : nullptr, globalPoint(this, event->position()));
    } catch (...) {
        reportException(std::current_exception());
    }
    // Qt sends the moves only after an accepted enter; the receiver's answer then goes per move.
    if (dragHasFiles) {
        event->setDropAction(accept ? Qt::CopyAction : Qt::IgnoreAction);
        event->accept();
    } else {
        // Drags without URLs are refused here, so Qt sends them no moves and no drop.
        event->ignore();
    }
}

void Surface::dragMoveEvent(QDragMoveEvent* event) {
    if (!drop || !dragHasFiles) {
        event->ignore();
        return;
    }
    bool accept = false;
    try {
        // Each move asks the receiver again; Qt drops only when the last move was accepted.
        accept = drop->dragOver(globalPoint(this, event->position()));
    } catch (...) {
        reportException(std::current_exception());
    }
    if (accept) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void Surface::dragLeaveEvent(QDragLeaveEvent* event) {
    event->accept();
    // Only drags that carried URLs are passed to the receiver.
    if (!drop || !dragHasFiles)
        return;
    try {
        drop->dragLeave();
    } catch (...) {
        reportException(std::current_exception());
    }
}

void Surface::dropEvent(QDropEvent* event) {
    if (!drop || !dragHasFiles) {
        event->ignore();
        return;
    }
    try {
        drop->drop(globalPoint(this, event->position()));
    } catch (...) {
        reportException(std::current_exception());
    }
    // Answered as a copy whatever the receiver did with the drop.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

Surface* surfaceOf(WindowHandle window) {
    FrameWindow* frame = frameOf(window);
    return frame ? frame->surface : nullptr;
}

} // namespace

// The frame stays hidden until showWindow; the handle is in the map before the first message, so
// the procedure can already use the handle functions while it handles WM_GETMINMAXINFO and
// WM_CREATE.
WindowHandle createFrameWindow(WindowProc proc, const FrameWindowOptions& options) {
    auto* frame = new FrameWindow(options.owner, options.noCaption);
    WindowHandle handle = createWindow(std::move(proc), frame->surface);
    frame->handle = handle;
    frames()[handle] = frame;
    frame->setWindowTitle(QString::fromStdWString(options.caption));
    MinMaxInfo info{{0, 0}};
    deliverMessage(handle, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    // A minimum of zero on both axes leaves Qt's own minimum, and a negative axis becomes zero:
    // (300,-5) gives 300x0.
    if (info.minTrackSize.x > 0 || info.minTrackSize.y > 0)
        frame->setMinimumSize(std::max(info.minTrackSize.x, 0), std::max(info.minTrackSize.y, 0));
    frame->move(options.x, options.y);
    // Raised to the minimum: 200x100 asked with a minimum of 300x0 gives 300x100. This size
    // excludes the frame decoration, unlike the one moveWindow takes.
    frame->resize(std::max(options.width, frame->minimumWidth()), std::max(options.height, frame->minimumHeight()));
    deliverMessage(handle, WM_CREATE, 0, 0);
    return handle;
}

bool isFrameWindow(WindowHandle window) { return frameOf(window) != nullptr; }

QMainWindow* frameWidget(WindowHandle window) { return frameOf(window); }

void destroyFrameWindow(WindowHandle window) {
    FrameWindow* frame = frameOf(window);
    // Unknown handles and repeat calls return at once.
    if (!frame || frame->destroyed)
        return;
    if (capture == window)
        releaseCapture();
    destroyWindow(window); // WM_DESTROY while the widget still exists
    frame->destroyed = true;
    // Cleared so drag events that arrive before deleteLater runs reach no receiver.
    frame->surface->drop = nullptr;
    // From here on frameOf returns null for the handle, so every function given it does nothing.
    frames().erase(window);
    frame->hide();
    // Deleted later, not now, because this can run inside one of the frame's own handlers, such as
    // a key press that closes the window.
    frame->deleteLater();
}

LRESULT defWindowProc(WindowHandle window, uint32_t message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_CLOSE:
        destroyFrameWindow(window);
        return 0;
    case WM_RBUTTONUP: {
        // The button message carries client device pixels; WM_CONTEXTMENU wants screen ones, while
        // the key path in keyPressEvent sends (-1,-1) instead.
        Point p = clientToScreen(window, {xFromLParam(lparam), yFromLParam(lparam)});
        deliverMessage(window, WM_CONTEXTMENU, window, makeLParam(p.x, p.y));
        return 0;
    }
    case WM_SYSCOMMAND:
        // The low four bits of the command are masked off before it is compared.
        if ((wparam & 0xFFF0) == SC_CLOSE)
            deliverMessage(window, WM_CLOSE, 0, 0);
        return 0;
    default:
        return 0;
    }
}

void showWindow(WindowHandle window, int command) {
    FrameWindow* frame = frameOf(window);
    if (!frame)
        return;
    switch (command) {
    case SW_HIDE: frame->hide(); break;
    case SW_SHOWMAXIMIZED: frame->showMaximized(); break;
    case SW_RESTORE: frame->showNormal(); break;
    case SW_SHOWNORMAL: frame->showNormal(); break;
    // Every other command, minimizing ones included, just shows the frame in its current state.
    default: frame->show(); break;
    }
}

bool isWindowVisible(WindowHandle window) {
    FrameWindow* frame = frameOf(window);
    return frame && frame->isVisible();
}

bool isZoomed(WindowHandle window) {
    FrameWindow* frame = frameOf(window);
    return frame && frame->isMaximized();
}

bool isIconic(WindowHandle window) {
    FrameWindow* frame = frameOf(window);
    return frame && frame->isMinimized();
}

bool isActiveWindow(WindowHandle window) {
    FrameWindow* frame = frameOf(window);
    return frame && frame->isActiveWindow();
}

void activateWindow(WindowHandle window) {
    if (FrameWindow* frame = frameOf(window)) {
        frame->raise();
        frame->activateWindow();
    }
}

void setWindowText(WindowHandle window, const std::wstring& text) {
    if (FrameWindow* frame = frameOf(window))
        frame->setWindowTitle(QString::fromStdWString(text));
}

void setWindowIcon(WindowHandle window, int resourceId) {
    FrameWindow* frame = frameOf(window);
    if (!frame)
        return;
    std::error_code ec;
    // The icon is looked up beside the executable as icons/<id>.png; if the link or the PNG cannot
    // be read, the icon stays as it was.
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return;
    // The program's own PNG, read by Qt's PNG reader alone: asked to find a reader by itself, Qt would
    // first load every image-format plug-in.
    QImageReader reader(QString::fromStdString((exe.parent_path() / "icons" / (std::to_string(resourceId) + ".png")).string()),
                        "png");
    reader.setAutoDetectImageFormat(false);
    const QImage image = reader.read();
    if (image.isNull())
        return;
    const QIcon icon(QPixmap::fromImage(image));
    frame->setWindowIcon(icon);
    // The first icon set also becomes the application's default.
    if (QApplication::windowIcon().isNull())
        QApplication::setWindowIcon(icon);
}

std::wstring windowText(WindowHandle window) {
    FrameWindow* frame = frameOf(window);
    return frame ? frame->windowTitle().toStdWString() : std::wstring();
}

Rect windowRect(WindowHandle window) {
    FrameWindow* frame = frameOf(window);
    if (!frame)
        return {};
    QRect r = frame->frameGeometry();
    // Right and bottom are exclusive: a frame at (10,20) of 300x200 gives (10,20,310,220).
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

void moveWindow(WindowHandle window, int x, int y, int width, int height) {
    FrameWindow* frame = frameOf(window);
    if (!frame)
        return;
    // The decoration is taken off because resize excludes it: 800x600 with 16x39 of decoration
    // resizes to 784x561, and never below 1x1.
    QSize extra = frame->frameGeometry().size() - frame->size();
    frame->move(x, y);
    frame->resize(std::max(1, width - extra.width()), std::max(1, height - extra.height()));
}

Rect clientRect(WindowHandle window) {
    Surface* surface = surfaceOf(window);
    if (!surface)
        return {};
    return {0, 0, surface->px(surface->width()), surface->px(surface->height())};
}

Point clientToScreen(WindowHandle window, Point point) {
    Surface* surface = surfaceOf(window);
    if (!surface)
        return point;
    qreal s = surface->scale();
    // Device pixels are divided by the scale and truncated before mapping: at scale 1.5, (100,50)
    // maps from logical (66,33), and the screen result is left unscaled.
    QPoint g = surface->mapToGlobal(QPoint(static_cast<int>(point.x / s), static_cast<int>(point.y / s)));
    return {g.x(), g.y()};
}

Point screenToClient(WindowHandle window, Point point) {
    Surface* surface = surfaceOf(window);
    if (!surface)
        return point;
    QPoint local = surface->mapFromGlobal(QPoint(point.x, point.y));
    // The screen point is mapped as given, and only the result is scaled to device pixels.
    return {surface->px(local.x()), surface->px(local.y())};
}

WindowHandle windowFromPoint(Point point) {
    // Walks up from the widget under the point to the first frame's surface; points over a frame's
    // menu bar give 0, since those parents never reach a surface.
    QWidget* widget = QApplication::widgetAt(point.x, point.y);
    for (; widget; widget = widget->parentWidget())
        for (auto& [handle, frame] : frames())
            if (frame && frame->surface == widget)
                return handle;
    return 0;
}

void invalidateWindow(WindowHandle window) {
    if (Surface* surface = surfaceOf(window))
        surface->schedulePaint();
}

void setFocus(WindowHandle window) {
    if (Surface* surface = surfaceOf(window))
        surface->setFocus(Qt::OtherFocusReason);
}

WindowHandle focusWindow() {
    QWidget* focus = QApplication::focusWidget();
    // Only a surface counts; focus on any other widget gives 0.
    for (auto& [handle, frame] : frames())
        if (frame && frame->surface == focus)
            return handle;
    return 0;
}

void setCapture(WindowHandle window) {
    // Setting the same holder again sends nothing; a change first releases the old holder, which
    // then gets WM_CAPTURECHANGED.
    if (capture == window)
        return;
    if (capture)
        releaseCapture();
    capture = window;
}

void releaseCapture() {
    WindowHandle lost = capture;
    // Cleared before the message, so its handler sees no capture, and a setCapture made inside the
    // handler is not undone.
    capture = 0;
    if (lost && isWindow(lost))
        deliverMessage(lost, WM_CAPTURECHANGED, 0, 0);
}

WindowHandle captureWindow() { return capture; }

void trackMouseEvent(WindowHandle window, uint32_t flags) {
    Surface* surface = surfaceOf(window);
    if (!surface)
        return;
    // TME_CANCEL disarms the kinds named with it; otherwise each named kind is armed, and a hover
    // starts its countdown from the current pointer position.
    if (flags & TME_CANCEL) {
        if (flags & TME_LEAVE)
            surface->trackLeave = false;
        if (flags & TME_HOVER) {
            surface->trackHover = false;
            surface->hoverTimer.stop();
        }
        return;
    }
    if (flags & TME_LEAVE)
        surface->trackLeave = true;
    if (flags & TME_HOVER) {
        surface->trackHover = true;
        surface->hoverOrigin = surface->mapFromGlobal(QCursor::pos());
        surface->hoverTimer.start(HoverTime);
    }
}

// Affects only the key press being handled, since keyPressEvent clears the flag before each key
// down.
void discardCharMessages() { discardChar = true; }

void imeAssociate(WindowHandle window, bool on) {
    Surface* surface = surfaceOf(window);
    // Asking for the state already set does nothing; otherwise the input method is told to ask
    // ImEnabled again.
    if (!surface || surface->imeOn == on)
        return;
    surface->imeOn = on;
    surface->setAttribute(Qt::WA_InputMethodEnabled, on);
    if (QGuiApplication::inputMethod())
        QGuiApplication::inputMethod()->update(Qt::ImEnabled);
}

bool imeAssociated(WindowHandle window) {
    Surface* surface = surfaceOf(window);
    return surface && surface->imeOn;
}

void setImeCompositionWindow(WindowHandle window, Point position, Rect) {
    Surface* surface = surfaceOf(window);
    if (!surface)
        return;
    // Only the position is used, as a caret 1 pixel wide in device pixels; its height stays as the
    // font set it, or 16 before any font is set.
    surface->imeCursor = QRect(position.x, position.y, 1, surface->imeCursor.height() > 0 ? surface->imeCursor.height() : 16);
    if (QGuiApplication::inputMethod())
        QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
}

void setImeCompositionFont(WindowHandle window, const std::wstring& family, int pixelHeight) {
    Surface* surface = surfaceOf(window);
    if (!surface)
        return;
    surface->imeFont = QFont(QString::fromStdWString(family));
    // The sign of the height is dropped, and the height also becomes the caret's: -16 gives a
    // 16-pixel font and caret.
    surface->imeFont.setPixelSize(std::max(1, std::abs(pixelHeight)));
    surface->imeCursor.setHeight(std::max(1, std::abs(pixelHeight)));
    if (QGuiApplication::inputMethod())
        QGuiApplication::inputMethod()->update(Qt::ImFont | Qt::ImCursorRectangle);
}

std::wstring imeResultString(WindowHandle window) {
    Surface* surface = surfaceOf(window);
    return surface ? surface->imeResult : std::wstring();
}

void registerDragDrop(WindowHandle window, DropReceiver* receiver) {
    // A null receiver stops drag and drop from reaching anything.
    if (Surface* surface = surfaceOf(window))
        surface->drop = receiver;
}

DropReceiver* dropReceiver(WindowHandle window) {
    Surface* surface = surfaceOf(window);
    return surface ? surface->drop : nullptr;
}

} // namespace Platform
