#pragma once
// The two scoped sections of the edit model.
//
// Edit::UpdateSection: the transaction every change runs in, on the UI thread. Opening stops playback,
// captures the current scene, takes the edit lock exclusively and raises the edit counter. The caller
// sets refresh requests, the target object, the scene id and (through openUndoStep) the undo step.
// Closing refreshes the captured scene's layers when asked, commits the undo step, releases the lock
// and only then refreshes the windows and fires the listener lists that were requested, so listeners
// may open sections of their own. Nothing in the close throws: a failure there is logged and posted.
//
// Edit::ReadSection: shared access to the current scene from any thread (render workers, plug-ins,
// scripts) for its whole scope.
//
// Both are event instances: listeners added with a section's address as owner are removed when it
// ends (on the thread that ends it).
//
// The lock (Edit::EditLock) queues an update section ahead of new read sections, and the render gives
// its read section up between effects while one waits. A plug-in call cannot be interrupted, though:
// when one keeps the lock's reader beyond the patience (core/foreign_calls.h), opening is refused with
// a box naming the plug-in and Platform::RefusedAction, which ends the handler that asked and nothing
// else. The lock is not re-entrant for writing: opening an update section on a thread that holds
// either section throws. A read section opened inside a read section on the same thread is let in; a
// thread that holds a read section and waits for another thread must pass its section's scene to that
// thread instead of letting it open one (see edit/edit_lock.h).

#include "core/event_service.h"
#include "edit/edit_lock.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex> // std::shared_lock

namespace Edit {

class EditService;
class Object;
class Scene;

// Raised each time an update section opens; UI thread only.
extern uint64_t editCounter;

class UpdateSection : public Event::EventInstance {
public:
    // Throws "edit lock already held by this thread." on a thread inside a section already, and
    // Platform::RefusedAction when refused (above).
    explicit UpdateSection(EditService& service);
    ~UpdateSection() override;
    UpdateSection(const UpdateSection&) = delete;
    UpdateSection& operator=(const UpdateSection&) = delete;

    // The scene that was current when the section opened (also after the command made another current).
    Scene& scene() const { return *scene_; }
    const std::shared_ptr<Scene>& scenePointer() const { return scene_; }
    EditService& service() const { return service_; }

    // Opens the undo step of this section (once): sets the undo-open flag and the undo service's
    // step-open flag and empties its current step.
    void openUndoStep();

    // Marks the project modified for a change that records no undo step (scene settings, paths).
    void setModified();

    bool layerRefresh = false;
    bool settingRebuild = false;
    bool settingSectionReset = false;
    bool settingValues = false;
    bool timeWindow = false;
    bool colorWindow = false;
    bool textWindow = false;
    bool objectEvent = false;
    bool layerEvent = false;
    bool sceneEvent = false;
    bool focusEvent = false;
    bool frameEvent = false;
    bool cursorLayerEvent = false;

    std::shared_ptr<Object> targetObject; // empty: all objects
    int32_t sceneId = 0;
    bool undoOpen = false;

private:
    void closeLocked() noexcept;
    void notify() noexcept;

    EditService& service_;
    std::shared_ptr<Scene> scene_;
    std::unique_lock<EditLock> lock_;
};

class ReadSection : public Event::EventInstance {
public:
    explicit ReadSection(EditService& service);
    ~ReadSection() override;
    ReadSection(ReadSection&&) = delete;
    ReadSection(const ReadSection&) = delete;
    ReadSection& operator=(const ReadSection&) = delete;

    // The scene that was current when the section opened.
    Scene& scene() const { return *scene_; }
    const std::shared_ptr<Scene>& scenePointer() const { return scene_; }

private:
    std::shared_ptr<Scene> scene_;
    std::shared_lock<EditLock> lock_;
};

} // namespace Edit
