// The start-up projects (recovery, restart, command line, resume), the resume save at the end, and the
// recovery project saved after a crash or at an end by a signal with unsaved changes.

#include "core/application_flags.h"
#include "core/exception.h"
#include "core/file.h"
#include "core/file_name.h"
#include "core/log.h"
#include "core/text.h"
#include "core/translate_service.h"
#include "edit/edit_service.h"
#include "edit/file_text.h"
#include "edit/scene.h"
#include "edit/undo_service.h"
#include "platform/system/crash_recovery.h"
#include "platform/system/file_system.h"
#include "platform/window/message_box.h"
#include "window/dialog/message_box.h"

#include <filesystem>
#include <fstream>
#include <mutex>

namespace Edit {

namespace {

std::wstring appDataFile(const wchar_t* name) { return System::FileName::expanded(std::wstring(L"%AppData%/") + name); }

// A project that could not be opened is kept for the user in "%Backup%" instead of being offered
// again at every start; one that cannot be kept there stays, and is offered again.
void moveToBackup(const std::wstring& path) {
    const std::wstring target =
        System::FileName::makeTimeStampName(L"%Backup%/", System::FileName::getStem(path).c_str(), L"kvp2");
    std::error_code error;
    std::filesystem::rename(fsPath(path), fsPath(target), error);
    // A backup folder on another file system takes a copy; the file goes only once it is kept there.
    if (error && Platform::copyFile(System::toUtf8(path), System::toUtf8(target))) {
        error.clear();
        System::File::deleteFile(path.c_str());
    }
    if (error) {
        // It stays where it is, to be offered again: the work in it is not thrown away unread.
        System::Log::error("Edit::EditService::applicationBegin", L"failed to keep [%ls] : %ls", path.c_str(),
                           System::toWide(error.message()).c_str());
    } else {
        System::Log::warn("Edit::EditService::applicationBegin", L"unreadable project kept as [%ls]", target.c_str());
    }
}

// The arguments of this process after the program name, as the kernel keeps them.
std::vector<std::wstring> processArguments() {
    std::vector<std::wstring> arguments;
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string argument;
    bool first = true;
    while (std::getline(in, argument, '\0')) {
        if (!first)
            arguments.push_back(System::toWide(argument));
        first = false;
    }
    return arguments;
}

} // namespace

std::map<int, std::wstring> EditService::parseCommandLine() const {
    std::map<int, std::wstring> result;
    const auto arguments = editHooks().commandLine ? editHooks().commandLine() : processArguments();
    for (const std::wstring& argument : arguments) {
        if (!argument.empty() && argument[0] == L'-') {
            if (argument == L"-restart") {
                result[Restart] = L"";
                System::Log::info("Edit::EditService::parseCommandLine", "option : restart");
            }
            continue;
        }
        const std::wstring expanded = System::FileName::expanded(argument);
        if (System::FileName::getExtension(expanded.c_str()) == L"kvp2") {
            result[ProjectArgument] = argument;
            System::Log::info("Edit::EditService::parseCommandLine", L"project : %ls", argument.c_str());
        }
    }
    return result;
}

void EditService::applicationBegin() {
    auto options = parseCommandLine();
    const auto markModified = [this] {
        if (undoService_)
            undoService_->modified = true;
    };

    const std::wstring recover = appDataFile(L"recover.kvp2");
    if (fileExists(recover)) {
        const int answer = Dialog::showMessageBox(
            Translate::messageText(L"前回アプリケーションが正常に終了しませんでした\n\nプロジェクトを復元しますか？"),
            Dialog::Caption, Platform::MB_OKCANCEL | Platform::MB_ICONWARNING);
        bool keep = false;
        if (answer == Platform::IDOK) {
            options[Recovered] = L"";
            // A project read from a recovery file has not been saved by the user yet.
            const bool read = loadProject(recover, false, false, false) && !lastLoadFailed_;
            if (read)
                markModified();
            keep = !read;
        }
        if (keep)
            moveToBackup(recover);
        else
            System::File::deleteFile(recover.c_str());
    }

    if (options.count(Recovered)) {
        // The recovery project is open.
    } else if (options.count(Restart)) {
        const std::wstring restart = appDataFile(L"restart.kvp2");
        if (fileExists(restart)) {
            // Like the recovery project: the work of the last session is not deleted unread.
            if (loadProject(restart, false, false, false) && !lastLoadFailed_) {
                markModified();
                System::File::deleteFile(restart.c_str());
            } else {
                moveToBackup(restart);
            }
        }
    } else if (options.count(ProjectArgument)) {
        loadProject(options[ProjectArgument], false, true, false);
    } else if (editResume && fileExists(appDataFile(L"resume.kvp2"))) {
        loadProject(appDataFile(L"resume.kvp2"), false, false, false);
    } else if (auto* events = eventService()) {
        events->fireEvent(events->sceneEvent, project.currentSceneId);
    }

    projectHistory.setMaximum(historyFileMax);
    projectHistory.removeOverflow();
    backupHistory.setMaximum(autoBackupFileMax);
    backupHistory.removeOverflow();
    backupHistory.startAutoBackup();

    Platform::registerCrashRecovery([this] { applicationRecovery(); });
}

void EditService::applicationEnd() {
    backupHistory.stopAutoBackup();
    // A run that left a recovery project leaves no resume project beside it: the next start offers
    // the recovery project alone.
    if (editResume && !Core::abnormalEnd && !recoveryWritten_)
        saveProject(appDataFile(L"resume.kvp2"), true);
}

bool EditService::applicationRecovery() {
    Core::abnormalEnd = true;
    // A signal's end may have written it already; nothing changed since.
    return recoveryWritten_ || writeRecoveryProject();
}

bool EditService::applicationEndBySignal() {
    if (Core::abnormalEnd || recoveryWritten_)
        return recoveryWritten_;
    if (!undoService_ || !undoService_->modified) {
        System::Log::info("Edit::EditService::applicationEndBySignal", "no unsaved changes");
        return false;
    }
    System::Log::warn("Edit::EditService::applicationEndBySignal", "unsaved changes kept as the recovery project");
    return writeRecoveryProject();
}

bool EditService::writeRecoveryProject() {
    // The failing thread may be inside an update section, with the model half changed: save only
    // what can be read whole, and never wait for a thread that will not come back.
    std::shared_lock<EditLock> lock(editLock, std::try_to_lock);
    if (!lock.owns_lock()) {
        System::Log::error("Edit::EditService::applicationRecovery", "edit in progress, no recovery project");
        return false;
    }
    const std::wstring path = System::FileName::makeTimeStampName(L"%Backup%/", L"ExceptionBackup", L"kvp2");
    System::Log::info("Edit::EditService::applicationRecovery", L"exception backup : %ls", path.c_str());
    // No project-save listeners: plug-in code must not run on a failing process's recovery path.
    if (!writeProject(path, true, true))
        return false;
    const std::wstring recover = appDataFile(L"recover.kvp2");
    if (!Platform::copyFile(System::toUtf8(path), System::toUtf8(recover))) {
        System::Log::error("Edit::EditService::applicationRecovery", "failed to write the recovery project");
        return false;
    }
    System::Log::info("Edit::EditService::applicationRecovery", L"recovery project : %ls", recover.c_str());
    System::File::deleteFile(appDataFile(L"resume.kvp2").c_str());
    recoveryWritten_ = true;
    return true;
}

} // namespace Edit
