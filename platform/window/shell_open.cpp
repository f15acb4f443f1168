#include "platform/window/shell_open.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

namespace Platform {

namespace {

ShellOpenHook& shellHook() {
    static ShellOpenHook instance;
    return instance;
}

} // namespace

bool openLocalPath(const std::wstring& path) {
    if (shellHook())
        return shellHook()(path, true);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdWString(path)));
}

bool isWebAddress(const std::wstring& address) {
    const QUrl url(QString::fromStdWString(address), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool openAddress(const std::wstring& address) {
    // The desktop opens whatever it is given (a file, a program, a script address), so only the
    // browser's own addresses go to it.
    if (!isWebAddress(address))
        return false;
    if (shellHook())
        return shellHook()(address, false);
    return QDesktopServices::openUrl(QUrl(QString::fromStdWString(address), QUrl::StrictMode));
}

void setShellOpenHook(ShellOpenHook hook) { shellHook() = std::move(hook); }

} // namespace Platform
