// The project lifecycle of the edit service: new, open, save, close, the save prompt, and the projects
// of the start-up (recovery, restart, command line, resume) and of crash recovery.

#include "core/application_flags.h"
#include "core/exception.h"
#include "core/file.h"
#include "core/file_name.h"
#include "core/log.h"
#include "core/text.h"
#include "core/translate_service.h"
#include "edit/edit_service.h"
#include "edit/file_text.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "edit/undo_service.h"
#include "effect/effect_base.h"
#include "effect/effect_item.h"
#include "platform/window/message_box.h"
#include "window/dialog/message_box.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cwctype>
#include <filesystem>

namespace Edit {

namespace {

const wchar_t* const ProjectSaveFailed = L"プロジェクトの保存に失敗しました";
const wchar_t* const ProjectLoadFailed = L"プロジェクトの読み込みに失敗しました";
const wchar_t* const NotProjectFile = L"指定のファイルはプロジェクトファイルではありません";
const wchar_t* const OverwriteQuestion =
    L"保存先のファイルはプロジェクトファイルではありません\n上書きして保存しますか？";
const wchar_t* const PartlyReadQuestion =
    L"保存先のプロジェクトファイルは一部を読み込めませんでした\n上書きすると読み込めなかった部分は失われます\n上書きして保存しますか？";

void setStatus(const std::wstring& text) {
    editHooks().setStatusText(text);
}

// The text after the last "/".
std::wstring fileNamePart(const std::wstring& path) {
    const size_t slash = path.rfind(L'/');
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

bool equalsIgnoringCase(const std::wstring& a, const std::wstring& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) { return std::towlower(x) == std::towlower(y); });
}

// The question before a save replaces a file it should not replace unasked; No is the default, so
// Enter keeps the file.
bool askWriteOver(const wchar_t* question) {
    return Dialog::showMessageBox(Translate::messageText(question), Dialog::Caption,
                                  Platform::MB_YESNO | Platform::MB_ICONWARNING | Platform::MB_DEFBUTTON2) ==
           Platform::IDYES;
}

// Whether a save may write over path: a file that does not read as a project is replaced only when
// the user says so. The project's path need not name the file that was read (a recovery or resume
// project keeps the path stored in it).
bool mayWriteOver(const std::wstring& path) {
    if (!fileExists(path) || Project::isProjectFile(path))
        return true;
    System::Log::warn("Edit::EditService::saveProject", L"not a project file : %ls", path.c_str());
    return askWriteOver(OverwriteQuestion);
}

} // namespace

bool EditService::mayWriteOverPartlyRead(const std::wstring& path) {
    // What the last load could not read is in that file alone.
    if (partlyReadFile_.empty() || absoluteFilePath(System::FileName::expanded(path)) != partlyReadFile_ ||
        !fileExists(partlyReadFile_))
        return true;
    System::Log::warn("Edit::EditService::saveProject", L"file not read whole : %ls", path.c_str());
    return askWriteOver(PartlyReadQuestion);
}

void EditService::fireProjectList(Event::ListenerList<> Event::EventService::*list) {
    auto* events = eventService();
    if (!events)
        return;
    try {
        events->fireEvent(events->*list);
    } catch (const std::exception& e) {
        System::Log::error("Edit::EditService", "project listener failed.\n%s", e.what());
    }
}

void EditService::resetProject() {
    {
        UpdateSection section(*this);
        if (undoService_)
            undoService_->modified = false;
        copyBuffer.clear();
        project.clear();
        partlyReadFile_.clear();
        section.sceneEvent = true;
        section.sceneId = 0;
        setCurrentScene(0);
        logCurrentScene();
    }
    // Plug-in handlers may show boxes or read the project: they run after the edit lock is released.
    fireProjectList(&Event::EventService::projectLoadEvent);
}

bool EditService::loadProject(const std::wstring& path, bool askSave, bool relocate, bool asBackup) {
    // Absolute, so that the project's path and its recent entry name the file from any folder.
    const std::wstring expandedPath = absoluteFilePath(System::FileName::expanded(path));
    if (!fileExists(expandedPath)) {
        Dialog::showError(L"%ls", L"指定のファイルが存在しません");
        return false;
    }
    // Refused before anything changes: read, such a file would leave an empty project whose save
    // writes over it.
    switch (Project::checkProjectFile(expandedPath)) {
    case Project::FileKind::Project:
        break;
    case Project::FileKind::Unreadable:
        System::Log::warn("Edit::EditService::loadProject", "project file cannot be read : %s (%s)",
                          System::toUtf8(expandedPath).c_str(), std::strerror(errno));
        Dialog::showError(L"%ls", ProjectLoadFailed);
        return false;
    case Project::FileKind::NotProject:
        System::Log::warn("Edit::EditService::loadProject", L"not a project file : %ls",
                          expandedPath.c_str());
        Dialog::showError(L"%ls", NotProjectFile);
        return false;
    }
    if (askSave && !confirmSaveModified())
        return false;
    resetProject();
    System::Log::info("Edit::EditService::loadProject", L"load project file : %ls", path.c_str());
    setStatus(L"Loading...");
    std::wstring relocateFrom;
    {
        UpdateSection section(*this);
        lastLoadFailed_ = false;
        try {
            if (!project.loadProjectFile(expandedPath)) {
                partlyReadFile_ = expandedPath;
                Dialog::postError(L"%ls", L"一部のオブジェクトの読み込みに失敗しました");
            }
        } catch (const std::exception& e) {
            System::Log::error("Edit::EditService::loadProject", "%s", e.what());
            project.clear();
            partlyReadFile_.clear();
            lastLoadFailed_ = true;
            Dialog::postError(L"%ls", ProjectLoadFailed);
        }
        if (lastLoadFailed_) {
            // The empty project that stays names no file (cleared above): a save asks for one
            // instead of writing the empty project over the file that could not be read.
        } else if (asBackup) {
            project.path = System::FileName::expanded(System::FileName::getDirectory(project.path) + L"/");
        } else if (relocate) {
            if (!fileNamePart(project.path).empty() && !equalsIgnoringCase(project.path, expandedPath))
                relocateFrom = project.path;
            project.path = expandedPath;
        }
        section.sceneEvent = true;
        section.sceneId = project.currentSceneId;
        setCurrentScene(project.currentSceneId);
        logCurrentScene();
        setStatus(L"");
        if (!asBackup)
            projectHistory.add(project.path);
    }
    fireProjectList(&Event::EventService::projectLoadEvent);
    // The relocation question is a modal box: it runs after the section released the edit lock.
    if (!relocateFrom.empty())
        relocateFilePaths(relocateFrom);
    return true;
}

void EditService::relocateFilePaths(const std::wstring& oldPath) {
    const std::wstring oldDirectory = System::FileName::expanded(System::FileName::getDirectory(oldPath) + L"/");
    const std::wstring newDirectory = System::FileName::expanded(System::FileName::getDirectory(project.path) + L"/");
    // Collect first; the question and the change follow outside any lock.
    std::vector<std::pair<Effect::EffectItem*, std::wstring>> moves;
    std::vector<std::shared_ptr<Effect::EffectBase>> keepAlive;
    {
        ReadSection read(*this);
        for (const auto& [id, scene] : project.scenes)
            for (int i = 0; i <= scene->lastUsedLayer && i < scene->getLayerCount(); ++i)
                for (const auto& object : scene->getLayer(i).objects)
                    for (const auto& effect : object->effects)
                        for (Effect::EffectItem* item : effect->items) {
                            const wchar_t* file = item->getFilePath();
                            if (!file)
                                continue;
                            const std::wstring current = file;
                            if (current.size() < oldDirectory.size() ||
                                !equalsIgnoringCase(current.substr(0, oldDirectory.size()), oldDirectory) ||
                                fileExists(current))
                                continue;
                            std::wstring moved = current;
                            for (size_t at = moved.find(oldDirectory); at != std::wstring::npos;
                                 at = moved.find(oldDirectory, at + newDirectory.size()))
                                moved.replace(at, oldDirectory.size(), newDirectory);
                            moves.emplace_back(item, moved);
                            keepAlive.push_back(effect);
                        }
    }
    if (moves.empty())
        return;
    const int answer = Dialog::showMessageBox(
        Translate::messageText(L"プロジェクトファイルのパスが変更されています。\n\n以前のプロジェクトパスの配下の指定ファイルが存在しない場合は\n現在のプロジェクトパスの配下に変更しますか？"),
        Dialog::Caption, Platform::MB_OKCANCEL | Platform::MB_ICONWARNING);
    if (answer != Platform::IDOK)
        return;
    UpdateSection section(*this);
    section.objectEvent = true;
    section.settingRebuild = true;
    section.setModified();
    for (auto& [item, moved] : moves) {
        System::Log::info("Edit::Project::updateEffectItemFilePath", L"update file path [%ls] -> [%ls]",
                          item->getFilePath(), moved.c_str());
        item->setFilePath(moved.c_str());
    }
}

bool EditService::writeProject(const std::wstring& path, bool backupMode, bool recovery) {
    System::Log::info("Edit::EditService::saveProject", L"save project file : %ls", path.c_str());
    if (!backupMode)
        setStatus(L"Saving...");
    if (!recovery)
        fireProjectList(&Event::EventService::projectSaveEvent);
    bool written = false;
    try {
        project.saveProjectFile(System::FileName::expanded(path));
        written = true;
    } catch (const std::exception& e) {
        System::Log::error("Edit::EditService::saveProject", "%s", e.what());
        if (!recovery)
            Dialog::postError(L"%ls", ProjectSaveFailed);
    }
    if (written && !backupMode && undoService_)
        undoService_->modified = false;
    // Once written over, the file holds what the project holds.
    if (written && !backupMode && !partlyReadFile_.empty() &&
        absoluteFilePath(System::FileName::expanded(path)) == partlyReadFile_)
        partlyReadFile_.clear();
    if (!backupMode) {
        setStatus(L"");
        if (written)
            projectHistory.add(project.path);
    }
    return written;
}

bool EditService::saveProject(const std::wstring& path, bool backupMode) { return writeProject(path, backupMode, false); }

bool EditService::saveProjectAs() {
    std::wstring chosen = project.path;
    if (!editHooks().showSaveFileDialog(chosen))
        return false;
    // The dialog asked before replacing a file.
    const std::wstring target = absoluteFilePath(System::FileName::expanded(chosen));
    if (!mayWriteOverPartlyRead(target))
        return false;
    if (target == project.path)
        return saveProject(target, false);
    {
        UpdateSection section(*this);
        section.sceneEvent = true;
        section.sceneId = currentScene_->id;
        project.path = target;
    }
    return saveProject(target, false);
}

bool EditService::saveCurrentProject() {
    if (fileNamePart(project.path).empty())
        return saveProjectAs();
    if (!mayWriteOver(project.path) || !mayWriteOverPartlyRead(project.path))
        return false;
    return saveProject(project.path, false);
}

bool EditService::confirmSaveModified() {
    if (Core::restartRequested || !undoService_ || !undoService_->modified)
        return true;
    const int answer = Dialog::showMessageBox(
        Translate::messageText(L"現在の編集データは更新されています\nプロジェクトを保存しますか？"), Dialog::Caption,
        Platform::MB_YESNOCANCEL | Platform::MB_ICONWARNING | Platform::MB_DEFBUTTON3);
    if (answer == Platform::IDYES)
        return saveCurrentProject(); // a failed save keeps the caller from discarding the work
    return answer == Platform::IDNO;
}

bool EditService::createProject(int width, int height, int rate, int scale, int audioRate,
                                std::array<float, 4> background) {
    if (!editHooks().showSceneDialog(width, height, rate, scale, audioRate, background))
        return false;
    resetProject();
    System::Log::info("Edit::EditService::createProject", "create project file");
    UpdateSection section(*this);
    section.sceneEvent = true;
    section.sceneId = 0;
    setCurrentScene(0);
    logCurrentScene();
    backupHistory.startAutoBackup();
    Scene& scene = *currentScene_;
    scene.width = width;
    scene.height = height;
    scene.rate = rate;
    scene.scale = scale;
    scene.audioRate = audioRate;
    scene.background = background;
    return true;
}

} // namespace Edit
