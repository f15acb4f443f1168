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

bool openAddress(const std::wstring& address) {
    if (shellHook())
        return shellHook()(address, false);
    return QDesktopServices::openUrl(QUrl(QString::fromStdWString(address), QUrl::StrictMode));
}

void setShellOpenHook(ShellOpenHook hook) { shellHook() = std::move(hook); }

} // namespace Platform
