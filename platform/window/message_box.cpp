/*
 * Shows a modal message box or answers one without showing it. A hook installed by
 * setMessageBoxHook is copied under a mutex and, when set, answers the request. Without a
 * QApplication, or off the UI thread, the caption and text go to standard error and defaultButton
 * is the answer. Otherwise a QMessageBox is built from the low nibble of the flags (buttons) and
 * the next nibble (icon). It runs inside a ModalLoopScope, and the pressed standard button is
 * mapped back to an ID result.
 */
#include "platform/window/message_box.h"

#include "platform/system/utf8.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QString>

#include <cstdio>
#include <mutex>

namespace Platform {

namespace {

std::mutex hookMutex;
MessageBoxHook hook;

QString toQString(const std::wstring& text) { return QString::fromStdWString(text); }

} // namespace

void setMessageBoxHook(MessageBoxHook newHook) {
    std::lock_guard lock(hookMutex);
    hook = std::move(newHook);
}

// The low nibble picks the button set, and a default flag that names no button of that set is
// ignored. For example, MB_OK | MB_DEFBUTTON2 gives IDOK. MB_YESNOCANCEL | MB_DEFBUTTON3 gives
// IDCANCEL because the third flag is tested before the second.
int defaultButton(unsigned flags) {
    unsigned buttons = flags & 0x0F;
    int second = (flags & MB_DEFBUTTON2) != 0;
    int third = (flags & MB_DEFBUTTON3) != 0;
    switch (buttons) {
    case MB_OKCANCEL: return second ? IDCANCEL : IDOK;
    case MB_YESNO: return second ? IDNO : IDYES;
    case MB_YESNOCANCEL: return third ? IDCANCEL : second ? IDNO : IDYES;
    default: return IDOK;
    }
}

int messageBox(WindowHandle owner, const std::wstring& text, const std::wstring& caption, unsigned flags) {
    MessageBoxHook answer;
    {
        std::lock_guard lock(hookMutex);
        // The hook is copied so that it runs with the mutex released; a hook that installs another
        // hook then does not block on this mutex.
        answer = hook;
    }
    if (answer)
        return answer(MessageBoxRequest{owner, text, caption, flags});

    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || !isUiThread()) {
        std::fprintf(stderr, "%s\n%s\n", Platform::wideToUtf8(caption).c_str(), Platform::wideToUtf8(text).c_str());
        return defaultButton(flags);
    }

    // The program is ending (a quit reached a loop): no box opens, the answer is the escape one.
    const int escape = (flags & 0x0F) == MB_OK ? IDOK : (flags & 0x0F) == MB_YESNO ? IDNO : IDCANCEL;
    if (quitRequested())
        return escape;

    QMessageBox box(owner ? windowWidget(owner) : nullptr);
    box.setWindowTitle(toQString(caption));
    box.setText(toQString(text));
    switch (flags & 0xF0) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
    }
    struct Choice {
        QMessageBox::StandardButton button;
        int result;
    };
    // There are at most three buttons (Yes, No, Cancel). Each entry maps a shown Qt button back to
    // the result it stands for.
    Choice choices[3];
    int count = 0;
    switch (flags & 0x0F) {
    case MB_OKCANCEL:
        choices[count++] = {QMessageBox::Ok, IDOK};
        choices[count++] = {QMessageBox::Cancel, IDCANCEL};
        break;
    case MB_YESNO:
        choices[count++] = {QMessageBox::Yes, IDYES};
        choices[count++] = {QMessageBox::No, IDNO};
        break;
    case MB_YESNOCANCEL:
        choices[count++] = {QMessageBox::Yes, IDYES};
        choices[count++] = {QMessageBox::No, IDNO};
        choices[count++] = {QMessageBox::Cancel, IDCANCEL};
        break;
    default: choices[count++] = {QMessageBox::Ok, IDOK}; break;
    }
    QMessageBox::StandardButtons buttons;
    for (int i = 0; i < count; ++i)
        buttons |= choices[i].button;
    box.setStandardButtons(buttons);
    int wanted = defaultButton(flags);
    for (int i = 0; i < count; ++i) {
        if (choices[i].result == wanted)
            box.setDefaultButton(choices[i].button);
    }
    // Application-modal stands for task-modal; an owned box is modal to its owner's window.
    box.setWindowModality(Qt::ApplicationModal);
    QMessageBox::StandardButton pressed = QMessageBox::NoButton;
    {
        // A quit or an exception escaping a handler while the box is open calls this exit, which
        // rejects the box. The scope is closed before the stored exception is rethrown.
        ModalLoopScope modal([&box] { box.reject(); });
        pressed = static_cast<QMessageBox::StandardButton>(box.exec());
    }
    // An exception that escaped a handler while the box was open was stored and ended the box; it
    // is thrown to the caller here instead of returning an answer.
    rethrowPendingException();
    for (int i = 0; i < count; ++i) {
        if (choices[i].button == pressed)
            return choices[i].result;
    }
    // Closed with the window's close button or ended by the program's end: the escape answer.
    return escape;
}

} // namespace Platform
