/*
 * Fills the shared anchor edit access with callbacks that answer from the edit and render
 * services. Each callback looks its service up on every call, so it returns a default when the
 * service is gone. The three answers about what the setting window shows are set only when empty,
 * so answers already present win. removeAnchorEditAccess resets everything else and keeps those
 * three and selectSectionByFrame.
 */
#include "ui/preview/anchor_edit_access.h"

#include "core/singleton.h"
#include "edit/edit_command.h"
#include "edit/edit_service.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "effect/anchor_effect.h"
#include "render/render_service.h"
#include "ui/preview/preview_services.h"
#include "window/window_mouse.h"

#include <cstring>

namespace Component {

void installAnchorEditAccess() {
    auto& access = Effect::anchorEditAccess();
    access.getObjectFrames = [](Edit::Object& object) {
        // The object's start, end and boundaries are copied at call time.
        return Effect::AnchorEditAccess::ObjectFrames{object.start, object.end, object.boundaries};
    };
    access.setCurrentFrame = [](int32_t frame) {
        if (Edit::EditService* edit = editService())
            edit->setCurrentFrame(frame);
    };
    access.toggleClippingView = [] {
        auto* render = Render::RenderService::current();
        if (Edit::EditService* edit = editService(); edit && render)
            Edit::EditCommand::setVisibleClippingObjectView(*edit, render->videoWorker.visibleClippingObject == 0);
    };
    access.setCameraFreeView = [](bool on) {
        if (Edit::EditService* edit = editService())
            Edit::EditCommand::setCameraFreeView(*edit, on);
    };
    access.cameraFreeView = [] {
        auto* render = Render::RenderService::current();
        return render && render->videoWorker.cameraFreeView != 0;
    };
    access.refuseDrag = [] {
        if (auto* mouse = Window::WindowMouseService::current())
            mouse->setCursor(mouse->cursor(Window::WindowMouseService::MouseCursor::No));
    };
    // The object is ignored: the answer points at the current scene's camera view.
    access.sceneCamera = [](Edit::Object&) -> Effect::CameraView* {
        Edit::EditService* edit = editService();
        return edit ? &edit->currentScene().cameraView : nullptr;
    };
    access.editSetting = [](const char* key) {
        Edit::EditService* edit = editService();
        // A missing edit service and an unknown key both give 1.
        if (!edit)
            return 1;
        if (std::strcmp(key, "MediaMoveDelta") == 0)
            return edit->mediaMoveDelta;
        if (std::strcmp(key, "MediaZoomDelta") == 0)
            return edit->mediaZoomDelta;
        if (std::strcmp(key, "MediaRotateDelta") == 0)
            return edit->mediaRotateDelta;
        if (std::strcmp(key, "AnchorObjectMoveSnap") == 0)
            return edit->anchorObjectMoveSnap;
        if (std::strcmp(key, "DisplayObjectMovePoint") == 0)
            return edit->displayObjectMovePoint;
        if (std::strcmp(key, "DisplayObjectCenterAnchor") == 0)
            return edit->displayObjectCenterAnchor;
        return 1;
    };
    // What the object setting window shows is its own to answer; until a window does, the preview
    // takes the focus object, the section holding the cursor, the start and end of that section.
    if (!access.shownObject)
        access.shownObject = []() -> const Edit::Object* {
            Edit::EditService* edit = editService();
            return edit ? edit->currentScene().focusObject.get() : nullptr;
        };
    if (!access.shownSection)
        access.shownSection = [] {
            Edit::EditService* edit = editService();
            if (!edit)
                return 0;
            const Edit::Scene& scene = edit->currentScene();
            // Without a focus object, or without the edit service, the section is 0.
            return scene.focusObject ? scene.focusObject->getSectionIndex(scene.cursorFrame) : 0;
        };
    if (!access.sectionViewMode)
        access.sectionViewMode = [] { return 2; };
}

void removeAnchorEditAccess() {
    auto& access = Effect::anchorEditAccess();
    // The setting window's answers stay with it.
    Effect::AnchorEditAccess kept;
    kept.selectSectionByFrame = access.selectSectionByFrame;
    kept.shownObject = access.shownObject;
    kept.shownSection = access.shownSection;
    kept.sectionViewMode = access.sectionViewMode;
    access = std::move(kept);
}

} // namespace Component
