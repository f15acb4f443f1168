/*
 * Provides the program's passing windows over Qt widgets: one shared tool tip label, one shared
 * drop-down list and one tray icon for notices. Each is made on first use and held through a
 * function-local QPointer, so a widget Qt has deleted reads as null and is made again on the next
 * request instead of dangling. The tip label installs an application-wide filter that hides it
 * whenever a QMenu is shown, and a tip is refused while a menu popup is active. The list popup
 * passes Escape, hover, clicks and focus loss to the callbacks in ListPopup::events.
 */
#include "platform/window/popups.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QToolTip>
#include <QWheelEvent>

namespace Platform {

namespace {

// A menu that opens takes the tip away: the tip would cover it (menus of the bar included).
class MenuWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// With create false this only looks and returns null when no label exists; with create true the
// label is built once and then reused.
QLabel* toolTipLabel(bool create) {
    static QPointer<QLabel> label;
    if (!label && create) {
        // The tip is a top-level window with no parent, shown without taking activation, and mouse
        // events pass through it, so it never takes focus or clicks from the window under it.
        label = new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        label->setAttribute(Qt::WA_ShowWithoutActivating);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->setTextFormat(Qt::PlainText);
        label->setMargin(3);
        label->setForegroundRole(QPalette::ToolTipText);
        label->setBackgroundRole(QPalette::ToolTipBase);
        label->setPalette(QToolTip::palette());
        label->setAutoFillBackground(true);
        label->setFrameStyle(QFrame::Box | QFrame::Plain);
        // The filter object is a child of the label, so it goes away with the label; with no
        // application object no filter is installed.
        if (QCoreApplication* application = QCoreApplication::instance())
            application->installEventFilter(new MenuWatch(label));
    }
    return label;
}

bool MenuWatch::eventFilter(QObject* watched, QEvent* event) {
    // The receiver first: every event of the program passes here, also those other threads posted
    // (the message loop's wakes), which are not the filter's to read.
    if (qobject_cast<QMenu*>(watched) && event->type() == QEvent::Show)
        hideToolTipWindow();
    // The filter only watches: returning false lets every event go on to its receiver.
    return false;
}

bool menuOpen() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }

} // namespace

// Text and size are reset only when the text changed, so a repeated call with the same text just
// moves the label; false, with any tip hidden, while a menu popup is active.
bool showToolTipWindow(const std::wstring& text, Point point) {
    if (menuOpen()) {
        hideToolTipWindow();
        return false;
    }
    QLabel* label = toolTipLabel(true);
    QString qtext = QString::fromStdWString(text);
    if (label->text() != qtext) {
        label->setText(qtext);
        label->adjustSize();
    }
    label->move(point.x, point.y);
    if (!label->isVisible())
        label->show();
    return true;
}

void hideToolTipWindow() {
    if (QLabel* label = toolTipLabel(false))
        label->hide();
}

bool toolTipWindowVisible() {
    QLabel* label = toolTipLabel(false);
    return label && label->isVisible();
}

std::wstring toolTipWindowText() {
    QLabel* label = toolTipLabel(false);
    return label ? label->text().toStdWString() : std::wstring();
}

// Edges are left, top, right, bottom with right and bottom exclusive: a frame at (10, 20) sized
// 100 by 30 gives {10, 20, 110, 50}; an empty Rect when the label is hidden or was never made.
Rect toolTipWindowRect() {
    QLabel* label = toolTipLabel(false);
    if (!label || !label->isVisible())
        return {};
    QRect r = label->frameGeometry();
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

// ---- drop-down list ----------------------------------------------------------------------------

namespace {

class ListWidget : public QListWidget {
public:
    explicit ListWidget(ListPopup::Events* events) : QListWidget(nullptr), events_(events) {
        setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
        setMouseTracking(true);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setFrameStyle(QFrame::Box | QFrame::Plain);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape && events_->escape) {
            events_->escape();
            return;
        }
        QListWidget::keyPressEvent(event);
    }
    // The index is -1 over no item; when a hoverSelect callback is set the selection is left to
    // it, otherwise the current row follows the pointer.
    void mouseMoveEvent(QMouseEvent* event) override {
        QListWidgetItem* item = itemAt(event->position().toPoint());
        int index = item ? row(item) : -1;
        if (events_->hoverSelect)
            events_->hoverSelect(index);
        else
            setCurrentRow(index);
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton)
            return;
        if (!rect().contains(event->position().toPoint())) {
            // A press outside a popup closes it.
            if (events_->focusLost)
                events_->focusLost();
            return;
        }
        // The choice is currentRow(), not the row under the press; the row follows the pointer on
        // its own only when there is no hoverSelect callback.
        if (events_->choose)
            events_->choose(currentRow());
    }
    void focusOutEvent(QFocusEvent* event) override {
        QListWidget::focusOutEvent(event);
        // A focus change with PopupFocusReason is not reported as a loss.
        if (event->reason() != Qt::PopupFocusReason && events_->focusLost)
            events_->focusLost();
    }
    void hideEvent(QHideEvent* event) override {
        QListWidget::hideEvent(event);
        // hiding is true only inside ListPopup::hide, so only a hide from elsewhere is reported as
        // a loss of focus.
        if (isVisibleTo(nullptr) == false && events_->focusLost && !hiding)
            events_->focusLost();
    }
    void wheelEvent(QWheelEvent* event) override {
        // One notch is 120 units; a smaller nonzero delta counts as one notch in its direction.
        // Each notch moves the top row by two: top 10 with +120 becomes 8, with -240 becomes 14,
        // never below 0.
        int notches = event->angleDelta().y() / 120;
        if (notches == 0)
            notches = event->angleDelta().y() > 0 ? 1 : event->angleDelta().y() < 0 ? -1 : 0;
        int top = indexAt(QPoint(0, 0)).row();
        top = std::max(0, top - notches * 2);
        if (top < count())
            scrollToItem(item(top), QAbstractItemView::PositionAtTop);
        // Accepted so the wheel does not go on to another widget.
        event->accept();
    }

public:
    bool hiding = false;

private:
    ListPopup::Events* events_;
};

} // namespace

struct ListPopup::Impl {
    QPointer<ListWidget> list;
};

ListPopup::ListPopup() : impl_(new Impl) {}

// The popup is never freed, so the events pointer handed to the list stays valid; a list Qt
// deleted is made again here.
ListPopup& ListPopup::instance() {
    static ListPopup* popup = new ListPopup;
    if (!popup->impl_->list)
        popup->impl_->list = new ListWidget(&popup->events);
    return *popup;
}

void ListPopup::clear() { impl_->list->clear(); }

int ListPopup::addItem(const std::wstring& text) {
    impl_->list->addItem(QString::fromStdWString(text));
    return impl_->list->count() - 1;
}

int ListPopup::count() const { return impl_->list->count(); }

// The first row's size hint; with no items or a zero hint, the font height plus 2 pixels.
int ListPopup::itemHeight() const {
    ListWidget* list = impl_->list;
    if (list->count() > 0) {
        int h = list->sizeHintForRow(0);
        if (h > 0)
            return h;
    }
    return list->fontMetrics().height() + 2;
}

void ListPopup::show(const Rect& r) {
    ListWidget* list = impl_->list;
    list->setGeometry(r.left, r.top, r.width(), r.height());
    list->show();
    list->raise();
    list->setFocus(Qt::PopupFocusReason);
}

void ListPopup::hide() {
    ListWidget* list = impl_->list;
    list->hiding = true;
    list->hide();
    list->hiding = false;
}

bool ListPopup::visible() const { return impl_->list->isVisible(); }

Rect ListPopup::rect() const {
    QRect r = impl_->list->geometry();
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

void ListPopup::setCurrent(int index) { impl_->list->setCurrentRow(index); }

int ListPopup::current() const { return impl_->list->currentRow(); }

void ListPopup::setTopIndex(int index) {
    ListWidget* list = impl_->list;
    if (index >= 0 && index < list->count())
        list->scrollToItem(list->item(index), QAbstractItemView::PositionAtTop);
}

// Returns 0 when no item is at the top-left of the viewport, as for an empty list.
int ListPopup::topIndex() const {
    QModelIndex index = impl_->list->indexAt(QPoint(1, 1));
    return index.isValid() ? index.row() : 0;
}

void ListPopup::setFont(const std::wstring& family, int pixelSize) {
    QFont font(QString::fromStdWString(family));
    // The pixel size is kept at 1 or more.
    font.setPixelSize(std::max(1, pixelSize));
    impl_->list->setFont(font);
}

int ListPopup::itemAt(Point screenPoint) const {
    ListWidget* list = impl_->list;
    // The screen point is mapped into viewport coordinates, where itemAt works; -1 when no item is
    // there.
    QPoint local = list->viewport()->mapFromGlobal(QPoint(screenPoint.x, screenPoint.y));
    QListWidgetItem* item = list->itemAt(local);
    return item ? list->row(item) : -1;
}

// Selects the row and chooses it as a press would; the second argument is not used.
void ListPopup::click(int index, bool) {
    impl_->list->setCurrentRow(index);
    if (events.choose)
        events.choose(index);
}

// ---- tray --------------------------------------------------------------------------------------

namespace {

QPointer<QSystemTrayIcon>& trayIcon() {
    static QPointer<QSystemTrayIcon> icon;
    return icon;
}

} // namespace

// When set, its answer replaces Qt's check for a system tray.
std::function<bool()>& trayAvailableHook() {
    static std::function<bool()> hook;
    return hook;
}

bool trayAvailable() {
    if (const auto& hook = trayAvailableHook())
        return hook();
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool showTrayNotice(const std::wstring& title, const std::wstring& text) {
    if (!trayAvailable())
        return false;
    auto& icon = trayIcon();
    // The icon is made once: the application's window icon, or the standard information icon when
    // there is none.
    if (!icon) {
        icon = new QSystemTrayIcon;
        QIcon program = QApplication::windowIcon();
        icon->setIcon(program.isNull() ? QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation)
                                       : program);
    }
    icon->show();
    icon->showMessage(QString::fromStdWString(title), QString::fromStdWString(text), QSystemTrayIcon::Information,
                      5000);
    return true;
}

void removeTrayNotice() {
    // The icon is hidden but kept, so the next notice reuses it.
    if (auto& icon = trayIcon())
        icon->hide();
}

bool trayNoticeShown() {
    auto& icon = trayIcon();
    return icon && icon->isVisible();
}

} // namespace Platform
