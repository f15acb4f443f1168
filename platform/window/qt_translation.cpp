/*
 * Keeps at most one Qt translator installed and swaps it when the language changes. The state sits
 * in a heap object that is never deleted. setQtLanguage removes the installed translator before it
 * tries the new one, so when a load fails, none is left installed.
 */
#include "platform/window/qt_translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

namespace Platform {

namespace {

struct Installed {
    std::unique_ptr<QTranslator> translator;
    std::string language;
};

Installed& installed() {
    static auto* value = new Installed;
    return *value;
}

} // namespace

bool setQtLanguage(const std::string& language) {
    Installed& current = installed();
    // Asking again for the installed language does nothing and reports success.
    if (current.translator && current.language == language)
        return true;
    if (current.translator) {
        QCoreApplication::removeTranslator(current.translator.get());
        current.translator.reset();
        current.language.clear();
    }
    // Empty asks only for the removal, which has already run.
    if (language.empty())
        return true;
    if (!QCoreApplication::instance())
        return false;
    // QLocale takes "ja", "pt_BR" or "pt-BR"; a name that is no language gives the C locale.
    const QLocale locale(QString::fromStdString(language));
    if (locale.language() == QLocale::C)
        return false;
    auto translator = std::make_unique<QTranslator>();
    // Looks for qtbase_<locale>.qm in Qt's translations folder, trying the locale's UI languages
    // in turn, so "pt_BR" can fall back to "pt".
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    QCoreApplication::installTranslator(translator.get());
    // The shared state takes ownership only after installation, so the translator lives as long as
    // Qt keeps its pointer.
    current.translator = std::move(translator);
    current.language = language;
    return true;
}

} // namespace Platform
