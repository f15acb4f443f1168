#pragma once
// The one edit service: owns the project, knows the current scene, holds the settings of section
// "Edit", the recent-project and backup histories and the edit lock, and runs the project lifecycle
// (new, open, save, close, the save prompt) and the start-up and crash-recovery projects.
//
// Every change to the edit model runs in an Edit::UpdateSection on the UI thread; readers on other
// threads use beginReadSection. The neighbours the service calls but does not own (windows, the
// player, the caches, dialogs) are reached through Edit::editHooks(); an empty hook is skipped and
// reported once.
//
// Threads: UI thread, except beginReadSection and the crash recovery save (which may run on another
// thread while the UI thread is stuck: it only tries the edit lock and calls no listener).

#include "core/config.h"
#include "core/event_service.h"
#include "edit/edit_hooks.h"
#include "edit/file_history.h"
#include "edit/object_copy_buffer.h"
#include "edit/project.h"
#include "edit/update_section.h"

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Undo {
class UndoService;
}

namespace Window {
class BaseMenu;
}

namespace Edit {

class Object;
class Scene;


class EditService : public Event::EventInstance {
public:
    // Binds section "Edit", builds the empty project, subscribes to the application begin and end
    // lists and makes scene 0 current inside an update section.
    EditService();
    ~EditService() override;
    EditService(const EditService&) = delete;
    EditService& operator=(const EditService&) = delete;

    ReadSection beginReadSection() { return ReadSection(*this); }

    // Inside the caller's update section: makes scene id current (creating it, which marks the project
    // modified) and points undo at its history.
    void setCurrentScene(int id);
    // Opens its own section with the scene event.
    void updateScene(int id);
    Scene& currentScene() const { return *currentScene_; }
    const std::shared_ptr<Scene>& currentScenePointer() const { return currentScene_; }

    void setCurrentFrame(int frame);
    bool setCurrentLayer(int layer);
    void setFocusObject(const std::shared_ptr<Object>& object);
    bool selectObject(const std::shared_ptr<Object>& object, bool notify);
    void clearSelection(bool notify);
    // A click on an object in a window: selects it (with its group when asked) and holds the Ctrl
    // key state for the control's window.
    void clickSelectObject(Window::WindowMouse& control, const std::shared_ptr<Object>& object, bool withGroup);
    // A click that may start a new selection: clears it unless Ctrl or a focused control keeps it.
    void resetSelectionOnClick(Window::WindowMouse& control);
    static constexpr int KeyHoldCtrl = 17;
    static constexpr int KeyHoldFocus = 0x10000;
    std::wstring getLayerName(int index) const;
    void moveCustomFrame(const std::wstring& text, int direction);
    // The unit of a step typed for moveCustomFrame: digits followed by "f" count frames; digits, or
    // digits with one "." between digits, are seconds; any other text is no step.
    enum class StepUnit { None, Frames, Seconds };
    static StepUnit customStepUnit(const std::wstring& text);
    std::wstring getSceneName(int id) const;
    // The scene menus of the item editors: accepts a scene whose id is neither 0 nor id.
    static std::function<bool(const std::shared_ptr<Scene>&)> makeSceneFilter(int id);

    // Project lifecycle.
    bool createProject(int width, int height, int rate, int scale, int audioRate, std::array<float, 4> background);
    // A path that is missing, names a file that cannot be opened, or one that does not read as a
    // project (Project::checkProjectFile, from the file's head) is refused with an error box before
    // anything changes. The path taken over is made absolute. A file that cannot be read leaves the
    // empty project without a path (a save asks for one); a file read only in part is remembered, and
    // the first save over it asks first.
    bool loadProject(const std::wstring& path, bool askSave, bool relocate, bool asBackup);
    // False when the file could not be written (the previous file is then unchanged).
    bool saveProject(const std::wstring& path, bool backupMode);
    // False when the dialog was cancelled or the user would not write over a file read only in part.
    bool saveProjectAs();
    // Saves to the project's path, or as saveProjectAs when it names no file. An existing file there
    // that does not read as a project, or that the last load read only in part, is written over only
    // after the user agreed (false when not).
    bool saveCurrentProject();
    void resetProject();
    // True when the caller may go on: nothing to save, saved, or the user chose not to save.
    bool confirmSaveModified();

    // Scenes (edit/edit_service_scene.cpp). Each opens one update section with the scene event, marks
    // the project modified and records no undo step. beforeId names the scene a new one is placed
    // before (after the root, or last when there is no such scene).
    bool createScene(const SceneValues& values, int beforeId);
    bool createDefaultScene(int beforeId);
    void settingScene(int id, const SceneValues& values);
    void renameScene(int id);
    void duplicateScene(int id);
    // Asks first when the scene holds an object; the root scene is never deleted.
    void deleteScene(int id);
    void copyScene(int id);
    void pasteScene(int beforeId);
    bool loadScene(const std::wstring& path, int beforeId);
    // A new current scene from a zno file of the older editor generation; false, with no new scene
    // and "シーンの読み込みに失敗しました" posted, when its header cannot be read. Objects that fail are
    // left out and "一部のオブジェクトの読み込みに失敗しました" is posted once.
    bool importZnoScene(const std::wstring& path);
    bool saveScene(int id);
    // A new scene sized after a media file (the scene dialog may change it) holding one object of the
    // file on layer 0; an unsupported or unreadable file posts "このファイルには対応していません".
    bool createSceneFromFile(const std::wstring& path, int beforeId);
    // The current scene takes a movie file's size and rates (no undo step).
    void updateSceneSetting(const std::wstring& path);
    // The object popup menus (edit/scene_menu.cpp): cut, copy, paste, delete, duplicate; group, ungroup.
    void insertEditMenu(Window::BaseMenu& menu);
    void insertGroupMenu(Window::BaseMenu& menu);
    // The values of scene id for the scene dialog.
    static SceneValues sceneValues(const Scene& scene);
    static const wchar_t* const SceneFileFilter;

    // Start-up and crash recovery.
    enum CommandLineKind { ProjectArgument = 1, Restart = 2, Recovered = 3 };
    std::map<int, std::wstring> parseCommandLine() const;
    void applicationBegin();
    void applicationEnd();
    // Sets Core::abnormalEnd and saves the exception backup and the recovery project. Safe from a
    // failing thread while another may hold the edit lock: it only tries the lock (and saves nothing
    // while an edit is half done) and fires no listener. True when the recovery project was written.
    bool applicationRecovery();
    // The run ends on SIGTERM or SIGINT, after the message loop (UI thread): with unsaved changes the
    // project is saved as by applicationRecovery, so the next start offers it, and no resume project
    // follows; without, nothing is written. Core::abnormalEnd stays as it was. True when the recovery
    // project was written.
    bool applicationEndBySignal();

    Project project;
    ObjectCopyBuffer copyBuffer; // the object clipboard
    ProjectHistory projectHistory;
    BackupHistory backupHistory;
    EditLock editLock;

    // Settings of section "Edit".
    System::Config::ParameterList parameters{"Edit"};
    int editResume = 0;
    int autoBackup = 1;
    int autoBackupInterval = 5;
    int autoBackupFileMax = 20;
    int historyFileMax = 10;
    int cursorFrameMoveSnap = 0;
    int layerObjectMoveSnap = 1;
    int anchorObjectMoveSnap = 1;
    int singleClickFocusLayerObject = 1;
    int singleClickFocusAnchorObject = 0;
    int clickLayerObjectSelectGroup = 1;
    int clickAnchorObjectSelectGroup = 1;
    int displayObjectMovePoint = 1;
    int displayObjectCenterAnchor = 0;
    int mouseHoverHideOtherAnchor = 0;
    int addSectionSplitByCursorFrame = 0;
    int fixedMovieTimeRange = 0;
    int moveFrameSelectRangeMode = 1;
    int moveFrameFollowFocusObject = 0;
    std::wstring customMoveFrameA;
    std::wstring customMoveFrameB;
    std::wstring customMoveFrameC;
    std::wstring customMoveFrameD;
    std::wstring outputCompleteSoundFile;
    int altLeftClickToRightClick = 0;
    int adjustSceneByDropFile = 0;
    int mediaMoveDelta = 1;
    int mediaZoomDelta = 1;
    int mediaRotateDelta = 1;

private:
    friend class UpdateSection;
    friend class ReadSection;

    Event::EventService* events() const { return eventService(); }
    // The effect framework's edits (presets, palettes) through this service (edit/effect_session.cpp).
    void installEffectHooks();
    void removeEffectHooks();
    void logCurrentScene();
    // A new scene filled by read (false: some objects failed, which is posted) and made current; on an
    // exception the scene goes again, the failure is logged under place and posted, and null returns.
    std::shared_ptr<Scene> readNewScene(UpdateSection& section, const char* place,
                                        const std::function<bool(Scene&)>& read);
    // From the recovery path no listener runs and a failure is only logged (no message to the UI thread).
    bool writeProject(const std::wstring& path, bool backupMode, bool recovery);
    // The exception backup and its copy "%AppData%/recover.kvp2"; logs both paths.
    bool writeRecoveryProject();
    // Fires a no-argument project list; a listener that throws ends the calls (logged).
    void fireProjectList(Event::ListenerList<> Event::EventService::*list);
    void relocateFilePaths(const std::wstring& oldPath);
    // Asks before a save replaces the file the last load read only in part; true when it may.
    bool mayWriteOverPartlyRead(const std::wstring& path);

    Undo::UndoService* undoService_;
    bool lastLoadFailed_ = false; // the last loadProject could not read its file
    std::atomic<bool> recoveryWritten_{false}; // this run left a recovery project
    std::wstring partlyReadFile_;  // the file the open project was read from in part, until written over
    std::vector<std::unique_ptr<System::Config::Int>> intParameters_;
    std::vector<std::unique_ptr<System::Config::String>> textParameters_;
    std::unique_ptr<System::Config::Binding> binding_;
    std::shared_ptr<Scene> currentScene_;
};

} // namespace Edit
