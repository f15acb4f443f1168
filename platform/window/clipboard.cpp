#include "platform/window/clipboard.h"

#include "platform/window/message_loop.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <cerrno>

namespace Platform {

namespace {

QClipboard* clipboard() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) || !isUiThread()) {
        errno = EPERM;
        return nullptr;
    }
    QClipboard* board = QGuiApplication::clipboard();
    if (!board)
        errno = ENODEV;
    return board;
}

} // namespace

bool clipboardAvailable() { return clipboard() != nullptr; }

bool clipboardHasText() {
    QClipboard* board = clipboard();
    if (!board)
        return false;
    const QMimeData* data = board->mimeData();
    return data && data->hasText();
}

bool getClipboardText(std::wstring& destination) {
    QClipboard* board = clipboard();
    if (!board)
        return false;
    const QMimeData* data = board->mimeData();
    if (!data || !data->hasText()) {
        errno = ENODATA;
        return false;
    }
    destination = data->text().toStdWString();
    return true;
}

bool setClipboardText(const std::wstring& text) {
    QClipboard* board = clipboard();
    if (!board)
        return false;
    board->setText(QString::fromStdWString(text));
    return true;
}

} // namespace Platform
