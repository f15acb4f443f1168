/*
 * Translates Qt key events into the Windows-style virtual-key codes the program works with, and
 * keeps its own table of which keys are down. It also answers pointer, screen and cursor queries
 * through Qt. Key codes come from virtualKey and virtualKeyFromQt. Key state goes in through
 * noteModifiers, setKeyDown and refreshModifierState, and isKeyDown and mouseKeyState read it
 * back. On the offscreen and minimal platforms, pointer queries fall back to the last point
 * recorded by notePointerEvent or setCursorPos. Cursors are loaded once per id into a process-wide
 * table, their QCursor addresses serve as handles, and setCursor remembers each window's handle
 * for currentCursor.
 */
#include "platform/window/input.h"

#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPixmap>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <unordered_map>

namespace Platform {

namespace {

// Whether the platform has a real pointer and keyboard (not offscreen or minimal).
bool hasPointer() {
    // Computed on the first call and cached for the process, so the platform name is compared only
    // once.
    static const bool real = QGuiApplication::platformName() != QLatin1String("offscreen") &&
                             QGuiApplication::platformName() != QLatin1String("minimal");
    return real;
}

// Key states by virtual-key code.
std::array<bool, 256>& keyStates() {
    // One entry per code 0..255, all false at start; callers check the range before indexing.
    static std::array<bool, 256> states{};
    return states;
}

// Physical keys of the punctuation rows (evdev codes, X keycode − 8) to their codes on a US layout,
// so that the OEM codes stay those of the key whatever the layout's characters.
int oemFromScanCode(uint32_t scanCode) {
    // Codes below 8 cannot be X keycodes (the subtraction would wrap), so they give no OEM code.
    if (scanCode < 8)
        return 0;
    // Example: X keycode 20 gives evdev 12, which is VK_OEM_MINUS whatever character the active
    // layout puts on that key.
    switch (scanCode - 8) {
    case 12: return VK_OEM_MINUS;
    case 13: return VK_OEM_PLUS;
    case 26: return VK_OEM_4;
    case 27: return VK_OEM_6;
    case 39: return VK_OEM_1;
    case 40: return VK_OEM_7;
    case 41: return VK_OEM_3;
    case 43: return VK_OEM_5;
    case 51: return VK_OEM_COMMA;
    case 52: return VK_OEM_PERIOD;
    case 53: return VK_OEM_2;
    case 86: return VK_OEM_102;
    case 89: return VK_OEM_102; // the Japanese "ro" key
    case 124: return VK_OEM_5;  // the Japanese yen key
    default: return 0;
    }
}

} // namespace

// Checks keypad, letters, digits, function keys, named keys, the scan code and finally the
// character, in that order, and the first match wins. The keypad check comes first so keypad
// digits get VK_NUMPAD codes instead of '0'..'9'. Example: keypad Key_7 gives VK_NUMPAD0 + 7.
// Key_C gives 'A' + 2 = 'C'. Key_F5 gives VK_F1 + 4. Returns 0 when nothing matches.
int virtualKeyFromQt(int key, bool keypad, uint32_t scanCode) {
    if (keypad) {
        if (key >= Qt::Key_0 && key <= Qt::Key_9)
            return VK_NUMPAD0 + (key - Qt::Key_0);
        switch (key) {
        case Qt::Key_Asterisk: return VK_MULTIPLY;
        case Qt::Key_Plus: return VK_ADD;
        case Qt::Key_Minus: return VK_SUBTRACT;
        case Qt::Key_Period:
        case Qt::Key_Comma: return VK_DECIMAL;
        case Qt::Key_Slash: return VK_DIVIDE;
        default: break;
        }
    }
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return 'A' + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return '0' + (key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return VK_F1 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Pause: return VK_PAUSE;
    case Qt::Key_Print: return VK_SNAPSHOT;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt:
    case Qt::Key_AltGr: return VK_MENU;
    case Qt::Key_CapsLock: return VK_CAPITAL;
    case Qt::Key_NumLock: return VK_NUMLOCK;
    case Qt::Key_ScrollLock: return VK_SCROLL;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_Menu: return 0x5D; // the application key
    case Qt::Key_Meta:
    case Qt::Key_Super_L: return 0x5B;
    case Qt::Key_Super_R: return 0x5C;
    default: break;
    }
    // The scan code outranks the character, so a key on a non-US layout still reports its physical
    // US code.
    if (int oem = oemFromScanCode(scanCode))
        return oem;
    // Without a scan code (synthetic events): the characters of a US layout.
    switch (key) {
    case Qt::Key_Semicolon:
    case Qt::Key_Colon: return VK_OEM_1;
    case Qt::Key_Equal: return VK_OEM_PLUS;
    case Qt::Key_Plus: return VK_OEM_PLUS;
    case Qt::Key_Comma:
    case Qt::Key_Less: return VK_OEM_COMMA;
    case Qt::Key_Minus:
    case Qt::Key_Underscore: return VK_OEM_MINUS;
    case Qt::Key_Period:
    case Qt::Key_Greater: return VK_OEM_PERIOD;
    case Qt::Key_Slash:
    case Qt::Key_Question: return VK_OEM_2;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde: return VK_OEM_3;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft: return VK_OEM_4;
    case Qt::Key_Backslash:
    case Qt::Key_Bar:
    case Qt::Key_yen: return VK_OEM_5;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight: return VK_OEM_6;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl: return VK_OEM_7;
    // Shifted digit-row characters report their digit key. Example: Shift+1 arrives as Key_Exclam
    // and gives '1'.
    case Qt::Key_Exclam: return '1';
    case Qt::Key_At: return '2';
    case Qt::Key_NumberSign: return '3';
    case Qt::Key_Dollar: return '4';
    case Qt::Key_Percent: return '5';
    case Qt::Key_AsciiCircum: return '6';
    case Qt::Key_Ampersand: return '7';
    case Qt::Key_Asterisk: return '8';
    case Qt::Key_ParenLeft: return '9';
    case Qt::Key_ParenRight: return '0';
    default: return 0;
    }
}

int virtualKey(const QKeyEvent& event) {
    return virtualKeyFromQt(event.key(), (event.modifiers() & Qt::KeypadModifier) != 0, event.nativeScanCode());
}

// Codes outside 0..255 are never down.
bool isKeyDown(int vk) {
    if (vk < 0 || vk > 255)
        return false;
    auto& states = keyStates();
    switch (vk) {
    // The generic code is down when it, or either side, is recorded. A side code is also down when
    // only the generic code is set, because noteModifiers and refreshModifierState record only
    // generic codes.
    case VK_SHIFT: return states[VK_SHIFT] || states[VK_LSHIFT] || states[VK_RSHIFT];
    case VK_CONTROL: return states[VK_CONTROL] || states[VK_LCONTROL] || states[VK_RCONTROL];
    case VK_MENU: return states[VK_MENU] || states[VK_LMENU] || states[VK_RMENU];
    case VK_LSHIFT:
    case VK_RSHIFT: return states[vk] || states[VK_SHIFT];
    case VK_LCONTROL:
    case VK_RCONTROL: return states[vk] || states[VK_CONTROL];
    case VK_LMENU:
    case VK_RMENU: return states[vk] || states[VK_MENU];
    default: return states[vk];
    }
}

// Reads the modifier flags carried by the event itself, so a modifier pressed or released while
// another window had focus is corrected at the next key event.
void noteModifiers(const QKeyEvent& event) {
    const Qt::KeyboardModifiers mods = event.modifiers();
    setKeyDown(VK_SHIFT, (mods & Qt::ShiftModifier) != 0);
    setKeyDown(VK_CONTROL, (mods & Qt::ControlModifier) != 0);
    setKeyDown(VK_MENU, (mods & Qt::AltModifier) != 0);
}

// Out-of-range codes are ignored. Pressing a generic code does not mark either side down.
void setKeyDown(int vk, bool down) {
    if (vk < 0 || vk > 255)
        return;
    auto& states = keyStates();
    states[vk] = down;
    // A generic modifier code releases the left and right ones too.
    if (!down) {
        // Without this, an isKeyDown(VK_LSHIFT) query would stay true after the generic Shift was
        // released.
        if (vk == VK_SHIFT)
            states[VK_LSHIFT] = states[VK_RSHIFT] = false;
        if (vk == VK_CONTROL)
            states[VK_LCONTROL] = states[VK_RCONTROL] = false;
        if (vk == VK_MENU)
            states[VK_LMENU] = states[VK_RMENU] = false;
    }
}

// Skips the query when the process has no QGuiApplication (qobject_cast gives null) or the
// platform has no real keyboard.
void refreshModifierState() {
    // Without a desktop keyboard (offscreen) the program's own record is all there is.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) || !hasPointer())
        return;
    Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers();
    setKeyDown(VK_SHIFT, (mods & Qt::ShiftModifier) != 0);
    setKeyDown(VK_CONTROL, (mods & Qt::ControlModifier) != 0);
    setKeyDown(VK_MENU, (mods & Qt::AltModifier) != 0);
}

// Built only from the recorded table, so the mouse buttons count as down only when
// setKeyDown(VK_LBUTTON/VK_RBUTTON) recorded them. Example: left button plus Shift gives
// MK_LBUTTON | MK_SHIFT.
WPARAM mouseKeyState() {
    WPARAM state = 0;
    if (isKeyDown(VK_LBUTTON))
        state |= MK_LBUTTON;
    if (isKeyDown(VK_RBUTTON))
        state |= MK_RBUTTON;
    if (isKeyDown(VK_SHIFT))
        state |= MK_SHIFT;
    if (isKeyDown(VK_CONTROL))
        state |= MK_CONTROL;
    return state;
}

namespace {

// The last pointer position recorded by notePointerEvent or setCursorPos, in screen coordinates,
// starting at a default-constructed Point.
Point& lastPointer() {
    static Point point;
    return point;
}

} // namespace


Point cursorPos() {
    // On the offscreen and minimal platforms QCursor has no real position, so the recorded point
    // stands in.
    if (!hasPointer())
        return lastPointer();
    QPoint p = QCursor::pos();
    return {p.x(), p.y()};
}

void setCursorPos(Point point) {
    // Recorded on every platform, so a later cursorPos on the offscreen platform returns this
    // point.
    lastPointer() = point;
    if (hasPointer())
        QCursor::setPos(point.x, point.y);
}

void notePointerEvent(Point screenPoint) { lastPointer() = screenPoint; }

int cursorHeight() {
    // The X cursor size the desktop uses; 32 pixels is what the common themes ship.
    QByteArray size = qgetenv("XCURSOR_SIZE");
    bool ok = false;
    int value = size.toInt(&ok);
    // Example: XCURSOR_SIZE=48 gives 48. An unset, non-numeric, zero or negative value gives 32.
    return ok && value > 0 ? value : 32;
}

Rect virtualScreenRect() {
    QScreen* primary = QGuiApplication::primaryScreen();
    // With no primary screen, a 1920×1080 box at the origin is returned. Rects are converted from
    // Qt's origin-and-size form to left, top, right and bottom edges.
    if (!primary)
        return {0, 0, 1920, 1080};
    QRect r = primary->virtualGeometry();
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

Rect primaryScreenRect() {
    QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return {0, 0, 1920, 1080};
    QRect r = primary->geometry();
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

bool rectOnSomeScreen(const Rect& rect) {
    QRect r(rect.left, rect.top, rect.width(), rect.height());
    const auto screens = QGuiApplication::screens();
    // With no screens known, any rectangle is accepted, so callers do not move windows against an
    // empty layout.
    if (screens.isEmpty())
        return true;
    for (QScreen* screen : screens)
        if (screen->geometry().intersects(r))
            return true;
    return false;
}

ScreenLayout screenLayout() {
    ScreenLayout layout;
    layout.box = virtualScreenRect();
    layout.primary = primaryScreenRect();
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect r = screen->geometry();
        layout.screens.push_back({r.left(), r.top(), r.left() + r.width(), r.top() + r.height()});
    }
    return layout;
}

Rect fitToScreens(int x, int y, int width, int height, int minWidth, int minHeight) {
    return fitToScreens(x, y, width, height, minWidth, minHeight, screenLayout());
}

// Returns the colour as 0xRRGGBB, or nullopt with a message in error when error is non-null.
// Example: red 0x12, green 0x34, blue 0x56 gives 0x123456.
std::optional<uint32_t> screenPixel(Point point, std::wstring* error) {
    QString platform = QGuiApplication::platformName();
    // Only an X server gives other programs' pixels; Wayland compositors and the offscreen
    // platform refuse (grabWindow returns an empty or black picture there).
    if (platform != QLatin1String("xcb")) {
        if (error)
            *error = L"この環境では画面の色を取得できません (" + platform.toStdWString() + L")";
        return std::nullopt;
    }
    // A point outside every screen falls back to the primary screen. grabWindow takes coordinates
    // local to the screen, hence the subtraction of its top-left corner.
    QScreen* screen = QGuiApplication::screenAt(QPoint(point.x, point.y));
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen) {
        if (error)
            *error = L"画面がありません";
        return std::nullopt;
    }
    QPoint local = QPoint(point.x, point.y) - screen->geometry().topLeft();
    QPixmap pixel = screen->grabWindow(0, local.x(), local.y(), 1, 1);
    if (pixel.isNull()) {
        if (error)
            *error = L"画面の色を取得できませんでした";
        return std::nullopt;
    }
    QRgb rgb = pixel.toImage().pixel(0, 0);
    return static_cast<uint32_t>((qRed(rgb) << 16) | (qGreen(rgb) << 8) | qBlue(rgb));
}

namespace {

// Maps from id to the owned QCursor for the system and program cursors, plus the handle last
// applied to each window.
struct CursorTable {
    std::map<int, std::unique_ptr<QCursor>> system;
    std::map<int, std::unique_ptr<QCursor>> program;
    std::unordered_map<WindowHandle, CursorHandle> applied;
};

CursorTable& cursors() {
    // Allocated once and never destroyed, so handles given out stay valid through static
    // destruction at exit.
    static CursorTable* table = new CursorTable;
    return *table;
}

std::filesystem::path programFolder() {
    std::error_code ec;
    // When /proc/self/exe cannot be read, the path is empty and the icon path becomes relative to
    // the working directory.
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : exe.parent_path();
}

} // namespace

// Each id is loaded once, and later calls return the same handle, which is the QCursor's address.
// An unknown id sets errno to EINVAL, returns 0 and caches nothing.
CursorHandle loadSystemCursor(int id) {
    auto& table = cursors().system;
    auto it = table.find(id);
    if (it != table.end())
        return reinterpret_cast<CursorHandle>(it->second.get());
    Qt::CursorShape shape;
    switch (id) {
    case IDC_ARROW: shape = Qt::ArrowCursor; break;
    case IDC_IBEAM: shape = Qt::IBeamCursor; break;
    case IDC_WAIT: shape = Qt::WaitCursor; break;
    case IDC_SIZEWE: shape = Qt::SizeHorCursor; break;
    case IDC_SIZENS: shape = Qt::SizeVerCursor; break;
    case IDC_SIZEALL: shape = Qt::SizeAllCursor; break;
    case IDC_NO: shape = Qt::ForbiddenCursor; break;
    case IDC_HAND: shape = Qt::PointingHandCursor; break;
    case IDC_APPSTARTING: shape = Qt::BusyCursor; break;
    // The scroll cursors: up-down, left-right, all ways, and the single directions.
    case 32652: shape = Qt::SplitVCursor; break;
    case 32653: shape = Qt::SplitHCursor; break;
    case 32654: shape = Qt::SizeAllCursor; break;
    case 32655:
    case 32656: shape = Qt::SplitVCursor; break;
    case 32657:
    case 32658: shape = Qt::SplitHCursor; break;
    default: errno = EINVAL; return 0;
    }
    auto cursor = std::make_unique<QCursor>(shape);
    CursorHandle handle = reinterpret_cast<CursorHandle>(cursor.get());
    table.emplace(id, std::move(cursor));
    return handle;
}

// Loads icons/<id>.png beside the executable with the hotspot at the image centre. Example: 32×32
// gives (16, 16). A failed load sets errno to ENOENT and is not cached, so a later call tries the
// file again.
CursorHandle loadProgramCursor(int id) {
    auto& table = cursors().program;
    auto it = table.find(id);
    if (it != table.end())
        return reinterpret_cast<CursorHandle>(it->second.get());
    std::filesystem::path file = programFolder() / "icons" / (std::to_string(id) + ".png");
    QPixmap pixmap;
    if (!pixmap.load(QString::fromStdString(file.string()))) {
        errno = ENOENT;
        return 0;
    }
    auto cursor = std::make_unique<QCursor>(pixmap, pixmap.width() / 2, pixmap.height() / 2);
    CursorHandle handle = reinterpret_cast<CursorHandle>(cursor.get());
    table.emplace(id, std::move(cursor));
    return handle;
}

const QCursor* cursorOf(CursorHandle cursor) { return reinterpret_cast<const QCursor*>(cursor); }

void setCursor(WindowHandle window, CursorHandle cursor) {
    // Recorded even when the handle has no widget, so currentCursor reports it either way. Handle
    // 0 hides the pointer over the widget.
    cursors().applied[window] = cursor;
    QWidget* widget = windowWidget(window);
    if (!widget)
        return;
    if (cursor)
        widget->setCursor(*cursorOf(cursor));
    else
        widget->setCursor(Qt::BlankCursor);
}

// There is no separate class cursor: the window's own cursor is set.
void setClassCursor(WindowHandle window, CursorHandle cursor) { setCursor(window, cursor); }

// 0 for a window that never had a cursor set.
CursorHandle currentCursor(WindowHandle window) {
    auto it = cursors().applied.find(window);
    return it == cursors().applied.end() ? 0 : it->second;
}

} // namespace Platform
