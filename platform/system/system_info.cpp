/*
 * Reads what the desktop and system report: Qt's style hints and primary screen for input timing
 * and screen size, sysconf for installed memory, and the locale environment variables for the
 * language. keyRepeatDelay is never filled here.
 */
#include "platform/system/system_info.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyleHints>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace Platform {

SystemValues querySystemValues() {
    SystemValues values;
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // Without a QGuiApplication, such as under a plain core application, every field stays unset.
    if (!app)
        return values;
    const QStyleHints* hints = QGuiApplication::styleHints();
    // Qt gives no repeat delay; the repeat rate is in events per second.
    if (int rate = hints->keyboardAutoRepeatRate(); rate > 0)
        values.keyRepeatInterval = 1000 / rate;
    // Qt's flash time is a whole on-off cycle; 0 means the caret does not blink, which keeps the default.
    if (int flash = hints->cursorFlashTime(); flash > 0)
        values.caretBlinkTime = flash / 2;
    values.dragSize = hints->startDragDistance();
    values.doubleClickTime = hints->mouseDoubleClickInterval();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const double ratio = screen->devicePixelRatio();
        // Qt gives the screen size in device-independent pixels; times the ratio and rounded it is
        // device pixels, e.g. 1280 × 1.5 = 1920.
        values.screenWidth = static_cast<int>(std::lround(screen->size().width() * ratio));
        values.screenHeight = static_cast<int>(std::lround(screen->size().height() * ratio));
        values.systemDpi = screen->logicalDotsPerInch();
    }
    return values;
}

std::optional<uint64_t> physicalMemoryKilobytes() {
    // Cleared so a failure that sets no errno can be told apart and reported as ENOSYS.
    errno = 0;
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) {
        if (errno == 0)
            errno = ENOSYS;
        return std::nullopt;
    }
    // Multiplied in 64 bits: 4,194,304 pages of 4096 bytes give 16,777,216 KB.
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize) / 1024;
}

std::string userInterfaceLanguage() {
    const char* names[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    for (const char* name : names) {
        const char* value = std::getenv(name);
        if (!value || !*value)
            continue;
        std::string text = value;
        // Example: "de_DE:en" becomes "de_DE".
        text = text.substr(0, text.find(':')); // LANGUAGE is a list; its first entry counts
        if (text.empty())
            continue;
        // "C", "C.UTF-8" and "POSIX" end the search with an empty result instead of falling
        // through to later variables.
        if (text == "C" || text.rfind("C.", 0) == 0 || text == "POSIX")
            return "";
        // Example: "pt_BR.UTF-8@euro" gives "pt", and "EN-us" gives "en" after lowering.
        std::string language = text.substr(0, text.find_first_of("_.@-"));
        for (char& c : language)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return language;
    }
    return "";
}

} // namespace Platform
