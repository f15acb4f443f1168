/*
 * Opens and closes edit sections around the edit lock and keeps the editor's current scene, cursor
 * frame, cursor layer, focus object and selection. An UpdateSection stops playback and takes the
 * lock exclusively with a plug-in give-up. On destruction it refreshes layers and commits its undo
 * step under the lock, then releases the lock before calling the window hooks and firing the
 * events its flags ask for. A ReadSection holds the edit lock for its lifetime with a copy of the
 * current scene pointer. EditService registers its settings, loads the histories, wires automatic
 * backup to saveProject, and sets up the root scene inside its first update section.
 */
#include "edit/edit_service.h"

#include "core/exception.h"
#include "core/file.h"
#include "core/file_name.h"
#include "core/foreign_calls.h"
#include "core/ini_file.h"
#include "core/log.h"
#include "core/singleton.h"
#include "core/text.h"
#include "core/translate_service.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "edit/undo_service.h"
#include "platform/system/crash_recovery.h"
#include "platform/window/message_box.h"
#include "platform/window/message_loop.h"
#include "window/dialog/message_box.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cwctype>
#include <filesystem>

namespace Edit {

// Raised once per update section that obtained the lock; a refused section leaves it unchanged.
uint64_t editCounter = 0;

// ---- UpdateSection and ReadSection ----

namespace {

constexpr const wchar_t* PluginBusy = L"プラグイン「%ls」が処理中のため編集できません";
// How often a waiting edit looks for a plug-in call that keeps a reader.
constexpr auto LockSlice = std::chrono::milliseconds(50);

// Readers give the lock up between their steps once an edit waits, so the edit waits for one step.
// A plug-in call cannot be interrupted: when one has run for the patience the edit is refused, and
// the user is told which plug-in holds the program up.
void takeEditLock(EditLock& lock) {
    // Filled by System::foreignCallOverdue, asked every 50 ms slice while the edit waits; a true
    // answer ends the wait, and the name goes into PluginBusy's %ls.
    std::wstring plugin;
    if (lock.lock([&plugin] { return System::foreignCallOverdue(&plugin); }, LockSlice))
        return;
    static bool telling = false; // a refusal's box is open: the edits its loop runs are refused unsaid
    const std::wstring text = System::formatString(PluginBusy, plugin.c_str());
    if (!telling) {
        telling = true;
        // Told resets the flag even when showErrorText throws, so a later refusal shows its box
        // again.
        struct Told {
            ~Told() { telling = false; }
        } told;
        Dialog::showErrorText(text);
    }
    // Whether a box was shown or not, the refusal is thrown as RefusedAction, so the UpdateSection
    // constructor throws without holding the lock.
    throw Platform::RefusedAction(System::toUtf8(text));
}

} // namespace

// Playback stops before the lock is taken; if takeEditLock throws, lock_ stays empty and
// editCounter is not raised.
UpdateSection::UpdateSection(EditService& service) : Event::EventInstance(service.events()), service_(service) {
    // No player yet (the first project is made before the render service) means nothing plays.
    if (const auto& stopPlayback = editHooks().stopPlayback)
        stopPlayback();
    scene_ = service.currentScene_;
    takeEditLock(service.editLock);
    // adopt_lock hands the already held lock to lock_, so the destructor's unlock releases it.
    lock_ = std::unique_lock<EditLock>(service.editLock, std::adopt_lock);
    ++editCounter;
}

// Opens at most one undo step per section; closeLocked commits it while the lock is still held.
void UpdateSection::openUndoStep() {
    if (undoOpen)
        return;
    undoOpen = true;
    if (auto* undo = service_.undoService_) {
        undo->stepOpen = true;
        undo->beginStep();
    }
}

// Marks the project modified without opening an undo step; with no undo service it does nothing.
void UpdateSection::setModified() {
    if (auto* undo = service_.undoService_)
        undo->modified = true;
}

void UpdateSection::closeLocked() noexcept {
    try {
        // After a layer refresh, a focus object whose layer is -1 is dropped and focusEvent set so
        // notify reports it; a failure is logged and the undo step is still committed.
        if (layerRefresh && scene_) {
            scene_->updateLayers();
            if (scene_->focusObject && scene_->focusObject->layer == -1) {
                scene_->focusObject.reset();
                focusEvent = true;
            }
        }
    } catch (const std::exception& e) {
        System::Log::error("Edit::UpdateSection::~UpdateSection", "%s", e.what());
    }
    if (undoOpen && service_.undoService_)
        service_.undoService_->commitStep();
}

void UpdateSection::notify() noexcept {
    // Each step stands alone: a failing window or listener is logged and posted, never thrown out of
    // a destructor, and the later steps still run.
    const auto guarded = [](const char* what, auto&& step) {
        try {
            step();
        } catch (const std::exception& e) {
            System::Log::error("Edit::UpdateSection::~UpdateSection", "%s failed.\n%s", what, e.what());
            Dialog::postError(L"%ls", System::toWide(e.what()).c_str());
        }
    };
    // Setting panels are rebuilt or refreshed, never both: settingRebuild wins over settingValues.
    const EditHooks& hooks = editHooks();
    if (settingSectionReset)
        guarded("setting section reset", [&] { hooks.resetSettingSectionCount(); });
    if (settingRebuild)
        guarded("setting rebuild", [&] { hooks.rebuildSettingPanels(); });
    else if (settingValues)
        guarded("setting values", [&] { hooks.updateSettingValues(); });
    if (timeWindow)
        guarded("time window", [&] { hooks.refreshTimeWindow(targetObject); });
    if (colorWindow)
        guarded("colour window", [&] { hooks.refreshColorWindow(); });
    if (textWindow)
        guarded("text window", [&] { hooks.refreshTextWindow(); });
    Event::EventService* events = service_.events();
    // Without an event service no listener fires; without a scene the focus, frame and
    // cursor-layer events are skipped, as they read scene_.
    if (!events)
        return;
    if (objectEvent)
        guarded("object listeners", [&] { events->fireEvent(events->objectEvent, targetObject); });
    if (layerEvent)
        guarded("layer listeners", [&] { events->fireEvent(events->layerStateEvent); });
    if (sceneEvent)
        guarded("scene listeners", [&] { events->fireEvent(events->sceneEvent, sceneId); });
    if (!scene_)
        return;
    if (focusEvent)
        guarded("focus listeners", [&] { events->fireEvent(events->focusObjectEvent, scene_->focusObject); });
    if (frameEvent)
        guarded("frame listeners", [&] { events->fireEvent(events->frameEvent, scene_->cursorFrame); });
    if (cursorLayerEvent)
        guarded("layer listeners", [&] { events->fireEvent(events->layerEvent, scene_->cursorLayer); });
}

UpdateSection::~UpdateSection() {
    closeLocked();
    // The lock is released before notify, so hooks and listeners on this thread may open their own
    // sections; lock() and lock_shared() throw on a thread already holding it.
    lock_.unlock();
    notify();
}

ReadSection::ReadSection(EditService& service) : Event::EventInstance(service.events()), lock_(service.editLock) {
    // The pointer is copied under the lock: the UI thread changes it only inside an update section.
    scene_ = service.currentScene_;
}

ReadSection::~ReadSection() {
    lock_.unlock();
    scene_.reset();
}

// ---- construction ----

namespace Config = System::Config;

EditService::EditService() : undoService_(System::Singleton<Undo::UndoService>::instance()) {
    const auto addInt = [&](const char* key, int& member, int value) {
        intParameters_.push_back(std::make_unique<Config::Int>(parameters, key, member, value));
    };
    const auto addText = [&](const char* key, std::wstring& member, const wchar_t* value) {
        textParameters_.push_back(std::make_unique<Config::String>(parameters, key, member, value));
    };
    addInt("EditResume", editResume, 0);
    addInt("AutoBackup", autoBackup, 1);
    addInt("AutoBackupInterval", autoBackupInterval, 5);
    addInt("AutoBackupFileMax", autoBackupFileMax, 20);
    addInt("HistoryFileMax", historyFileMax, 10);
    addInt("CursorFrameMoveSnap", cursorFrameMoveSnap, 0);
    addInt("LayerObjectMoveSnap", layerObjectMoveSnap, 1);
    addInt("AnchorObjectMoveSnap", anchorObjectMoveSnap, 1);
    addInt("SingleClickFocusLayerObject", singleClickFocusLayerObject, 1);
    addInt("SingleClickFocusAnchorObject", singleClickFocusAnchorObject, 0);
    addInt("ClickLayerObjectSelectGroup", clickLayerObjectSelectGroup, 1);
    addInt("ClickAnchorObjectSelectGroup", clickAnchorObjectSelectGroup, 1);
    addInt("DisplayObjectMovePoint", displayObjectMovePoint, 1);
    addInt("DisplayObjectCenterAnchor", displayObjectCenterAnchor, 0);
    addInt("MouseHoverHideOtherAnchor", mouseHoverHideOtherAnchor, 0);
    addInt("AddSectionSplitByCursorFrame", addSectionSplitByCursorFrame, 0);
    addInt("FixedMovieTimeRange", fixedMovieTimeRange, 0);
    addInt("MoveFrameSelectRangeMode", moveFrameSelectRangeMode, 1);
    addInt("MoveFrameFollowFocusObject", moveFrameFollowFocusObject, 0);
    addText("CustomMoveFrameA", customMoveFrameA, L"5f");
    addText("CustomMoveFrameB", customMoveFrameB, L"1");
    addText("CustomMoveFrameC", customMoveFrameC, L"30");
    addText("CustomMoveFrameD", customMoveFrameD, L"60");
    addText("OutputCompleteSoundFile", outputCompleteSoundFile, L"");
    addInt("AltLeftClickToRightClick", altLeftClickToRightClick, 0);
    addInt("AdjustSceneByDropFile", adjustSceneByDropFile, 0);
    addInt("MediaMoveDelta", mediaMoveDelta, 1);
    addInt("MediaZoomDelta", mediaZoomDelta, 1);
    addInt("MediaRotateDelta", mediaRotateDelta, 1);
    // With an ini file the parameters are bound to it; otherwise each parameter is reset.
    if (auto* ini = System::Singleton<System::IniFile>::instance())
        binding_ = std::make_unique<Config::Binding>(parameters, *ini);
    else
        for (auto* parameter : parameters.parameters)
            parameter->reset();

    projectHistory.load();
    backupHistory.load();
    // The backup owner reads the settings through this on each call, so later changes to
    // autoBackup and its limits take effect; backups are written by saveProject with its second
    // argument true.
    backupHistory.setOwner({[this] { return autoBackup; }, [this] { return autoBackupInterval; },
                            [this] { return autoBackupFileMax; },
                            [this](const std::wstring& path) { return saveProject(path, true); }});
    if (auto* events = eventService()) {
        addListener(events->beginEvent, [this] { applicationBegin(); });
        addListener(events->endEvent, [this] { applicationEnd(); });
    }
    installEffectHooks();
    // Scene 0 is set up inside an update section because setCurrentScene replaces currentScene_,
    // which read sections copy under the lock.
    UpdateSection section(*this);
    setCurrentScene(0);
}

EditService::~EditService() {
    Platform::unregisterCrashRecovery();
    backupHistory.stopAutoBackup();
    projectHistory.save();
    backupHistory.save();
    removeEffectHooks();
    // The undo service is detached from the scene's history before the scenes are released.
    if (undoService_)
        undoService_->setHistory(nullptr);
    // Scenes go before the bindings, listeners after: the base removes them last.
    currentScene_.reset();
    project.clear();
}

// ---- current scene, frame, layer, focus, selection ----

void EditService::setCurrentScene(int id) {
    // Scene caches are dropped on every switch, even to the same id.
    editHooks().dropSceneCaches();
    // A new scene is project data; the root scene always exists in a project.
    if (id != 0 && !project.getScene(id) && undoService_)
        undoService_->modified = true;
    project.currentSceneId = id;
    // The undo service then works on the new scene's own history, or none when there is no scene.
    currentScene_ = project.getOrCreateScene(id);
    if (undoService_)
        undoService_->setHistory(currentScene_ ? &currentScene_->undoHistory : nullptr);
}

void EditService::logCurrentScene() {
    System::Log::info("Edit::EditService::updateScene", L"set current scnene [%ls](%d)",
                      currentScene_->name.c_str(), currentScene_->id);
}

// The scene event fires with id when the section closes, after the lock is released.
void EditService::updateScene(int id) {
    UpdateSection section(*this);
    section.sceneEvent = true;
    section.sceneId = id;
    setCurrentScene(id);
    logCurrentScene();
}

void EditService::setCurrentFrame(int frame) {
    Scene& scene = *currentScene_;
    // Clamped to 0 .. lastFrame, and to 0 when lastFrame is negative; the frame event fires at
    // once, not through a section.
    frame = std::clamp(frame, 0, std::max(0, scene.lastFrame));
    scene.cursorFrame = frame;
    if (auto* events = eventService())
        events->fireEvent(events->frameEvent, frame);
    if (!moveFrameFollowFocusObject || !scene.focusObject)
        return;
    const auto& focus = scene.focusObject;
    // With follow on, leaving the focus object's frame range moves focus to the object at frame on
    // the same layer; when none is there the old focus stays.
    if (frame >= focus->start && frame <= focus->end)
        return;
    const auto& found = scene.getLayer(focus->layer).findObjectAt(frame);
    if (found && found != focus) {
        scene.focusObject = found;
        if (auto* events = eventService())
            events->fireEvent(events->focusObjectEvent, scene.focusObject);
    }
}

bool EditService::setCurrentLayer(int layer) {
    Scene& scene = *currentScene_;
    // Clamped to the scene's layers, so with 10 layers 15 becomes 9; an unchanged layer returns
    // false and fires nothing.
    layer = std::clamp(layer, 0, std::max(0, scene.getLayerCount() - 1));
    if (layer == scene.cursorLayer)
        return false;
    scene.cursorLayer = layer;
    if (auto* events = eventService())
        events->fireEvent(events->layerEvent, layer);
    return true;
}

void EditService::setFocusObject(const std::shared_ptr<Object>& object) {
    Scene& scene = *currentScene_;
    if (scene.focusObject == object)
        return;
    scene.focusObject = object;
    if (auto* events = eventService())
        events->fireEvent(events->focusObjectEvent, scene.focusObject);
}

bool EditService::selectObject(const std::shared_ptr<Object>& object, bool notify) {
    // Returns false only for an already selected object; on a locked layer the object is not
    // added.
    if (object->selected)
        return false;
    Scene& scene = *currentScene_;
    if (!scene.getLayer(object->layer).layer->lock) {
        if (object->layerRange)
            scene.selectionHasLayerRange = true;
        // selectionLastLayer keeps the highest layer in the selection, and each new selection
        // forgets the remembered anchor.
        scene.selectionLastLayer = std::max(scene.selectionLastLayer, object->layer);
        scene.rememberedAnchor = nullptr;
        object->selected = true;
        scene.selection.push_back(object);
    }
    if (notify)
        if (auto* events = eventService())
            events->fireEvent(events->selectionEvent);
    return true;
}

void EditService::clearSelection(bool notify) {
    Scene& scene = *currentScene_;
    // An empty selection returns before any event, even with notify.
    if (scene.selection.empty())
        return;
    scene.rememberedAnchor = nullptr;
    scene.selectionHasLayerRange = false;
    scene.selectionLastLayer = 0;
    for (auto& object : scene.selection)
        object->selected = false;
    scene.selection.clear();
    if (notify)
        if (auto* events = eventService())
            events->fireEvent(events->selectionEvent);
}

void EditService::clickSelectObject(Window::WindowMouse& control, const std::shared_ptr<Object>& object, bool withGroup) {
    if (withGroup) {
        if (!currentScene_->selectObjectWithGroup(object))
            return;
        if (auto* events = eventService())
            events->fireEvent(events->selectionEvent);
    } else if (!selectObject(object, true)) {
        return;
    }
    // Reached only when the click changed the selection; the control becomes the key-hold target
    // with the Ctrl code unless it already holds a code.
    const EditHooks& hooks = editHooks();
    if (hooks.getKeyHoldCode(control) == 0)
        hooks.setKeyHoldTarget(control, KeyHoldCtrl);
}

void EditService::resetSelectionOnClick(Window::WindowMouse& control) {
    if (currentScene_->selection.empty())
        return;
    const EditHooks& hooks = editHooks();
    const int code = hooks.getKeyHoldCode(control);
    const auto hold = [&](int wanted) {
        if (code == 0)
            hooks.setKeyHoldTarget(control, wanted);
    };
    // Ctrl down keeps the selection when the control holds no code or the Ctrl code; a focus
    // control does the same with the focus code. Example: Ctrl down with the focus code held falls
    // to the second test and keeps the selection. Any other code clears it.
    if (hooks.isCtrlDown()) {
        if (code == 0 || code == KeyHoldCtrl) {
            hold(KeyHoldCtrl);
            return;
        }
    }
    if (hooks.hasFocusControl()) {
        if (code == 0 || code == KeyHoldFocus) {
            hold(KeyHoldFocus);
            return;
        }
    }
    clearSelection(true);
}

std::wstring EditService::getLayerName(int index) const {
    const std::wstring& name = currentScene_->getLayer(index).layer->name;
    if (!name.empty())
        return name;
    // An unnamed layer gets the translated word plus index + 1, widened to 64 bits so index
    // INT_MAX cannot overflow; index 0 gives suffix 1.
    return Translate::nameText(L"Layer") + std::to_wstring(static_cast<int64_t>(index) + 1);
}

// Digits then f mean frames; digits alone, or digits, a point and at least one digit, mean
// seconds; anything else is None. Examples: 5f frames, 30 and 1.5 seconds, while 1., .5, f and 5fx
// are None.
EditService::StepUnit EditService::customStepUnit(const std::wstring& text) {
    const auto digit = [](wchar_t c) { return c >= L'0' && c <= L'9'; };
    size_t i = 0;
    while (i < text.size() && digit(text[i]))
        ++i;
    if (i == 0)
        return StepUnit::None;
    if (i == text.size())
        return StepUnit::Seconds;
    if (text[i] == L'f')
        return i + 1 == text.size() ? StepUnit::Frames : StepUnit::None;
    if (text[i] != L'.' || i + 1 == text.size())
        return StepUnit::None;
    for (size_t k = i + 1; k < text.size(); ++k)
        if (!digit(text[k]))
            return StepUnit::None;
    return StepUnit::Seconds;
}

void EditService::moveCustomFrame(const std::wstring& text, int direction) {
    const StepUnit unit = customStepUnit(text);
    if (unit == StepUnit::None)
        return;
    int64_t step = 0;
    try {
        if (unit == StepUnit::Frames) {
            // stoi throws on a count beyond int, which the catch turns into no move.
            step = std::stoi(text.substr(0, text.size() - 1));
        } else {
            // Seconds; the text holds only digits and a point, read the same under every locale.
            const std::string plain = System::toUtf8(text);
            double seconds = 0;
            if (std::from_chars(plain.data(), plain.data() + plain.size(), seconds).ec != std::errc())
                return;
            const Scene& scene = *currentScene_;
            // Example: 1.5 seconds at rate 30, scale 1 gives 45 frames; a result that is not
            // finite or lies beyond the int range is ignored.
            const double frames = seconds * scene.rate / scene.scale;
            if (!std::isfinite(frames) || std::fabs(frames) > INT32_MAX)
                return;
            step = std::llround(frames);
        }
    } catch (const std::exception&) {
        return;
    }
    // Computed in 64 bits and clamped to int; setCurrentFrame then clamps it to the scene, so a
    // huge step lands on frame 0 or lastFrame.
    const int64_t target = static_cast<int64_t>(currentScene_->cursorFrame) + direction * step;
    setCurrentFrame(static_cast<int>(std::clamp<int64_t>(target, INT32_MIN, INT32_MAX)));
}

std::function<bool(const std::shared_ptr<Scene>&)> EditService::makeSceneFilter(int id) {
    // Accepts only existing scenes other than the root scene and scene id itself.
    return [id](const std::shared_ptr<Scene>& scene) { return scene && scene->id != 0 && scene->id != id; };
}

std::wstring EditService::getSceneName(int id) const {
    // An unknown id gives an empty name.
    auto scene = project.getScene(id);
    return scene ? scene->name : std::wstring();
}

} // namespace Edit
