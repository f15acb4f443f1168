#pragma once
// Opening a folder in the desktop's file manager or a web address in its browser (QDesktopServices).
// The result is what the desktop reports: false when no program could be started for it (no file
// manager, no browser), which the desktop does not show, so the caller tells the user; a missing folder
// is the file manager's to show. UI thread only; a hook answers in tests, so nothing starts.

#include <functional>
#include <string>

namespace Platform {

// A local folder or file.
bool openLocalPath(const std::wstring& path);
// A web address: an absolute http or https address with a host ("https://..."). Anything else (a
// local file, a script, another scheme, a program's path) is refused, false, and reaches neither the
// desktop nor the hook.
bool openAddress(const std::wstring& address);
// Whether openAddress takes the address.
bool isWebAddress(const std::wstring& address);

// Tests: gets what would be opened (local: a path, else an address) and returns the result.
using ShellOpenHook = std::function<bool(const std::wstring& target, bool local)>;
void setShellOpenHook(ShellOpenHook hook);

} // namespace Platform
