// The preview window's context menu: edit items for the selection, the two frame copies, the view
// toggles, the zoom steps, and the options with the grid and level meter dialogs and the anchor
// mouse settings.

#include "ui/preview/preview_edit_component.h"

#include "core/event_service.h"
#include "core/log.h"
#include "core/setting_service.h"
#include "core/singleton.h"
#include "core/wide_format.h"
#include "edit/clipboard_frame.h"
#include "edit/edit_command.h"
#include "edit/edit_service.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "platform/window/input.h"
#include "render/render_service.h"
#include "ui/preview/grid_dialog.h"
#include "ui/preview/preview_services.h"
#include "window/dialog/dialog_item.h"
#include "window/window_menu.h"

#include <algorithm>

namespace Component {

namespace {

// True when any selected object accepts a new section at frame; false for an empty selection.
bool anyCanCreateSection(const Edit::Scene& scene, int frame) {
    return std::any_of(scene.selection.begin(), scene.selection.end(),
                       [frame](const auto& o) { return o->canCreateSection(frame); });
}

// A section point can be deleted only after the object's start, only exactly on a section point,
// and only on an object whose end lies past its start.
bool anyCanDeleteSection(const Edit::Scene& scene, int frame) {
    return std::any_of(scene.selection.begin(), scene.selection.end(), [frame](const auto& o) {
        return frame > o->start && Edit::EditCommand::isOnSectionPoint(*o, frame) && o->end > o->start;
    });
}

} // namespace

// Renders the cursor frame as a FileOutput task instead of a Preview task; the callback made here
// receives the result.
void PreviewEditComponent::copyFrameToClipboard(bool withAlpha) {
    Edit::EditService* edit = editService();
    auto* render = Render::RenderService::current();
    if (!edit || !render)
        return;
    // 88: B8G8R8X8, opaque; 87: B8G8R8A8 with the frame's transparency.
    render->videoWorker.requestRenderingFrame(Render::RenderTaskType::FileOutput, edit->currentScene().cursorFrame,
                                              Edit::makeClipboardFrameCallback(withAlpha ? 87 : 88));
}

void PreviewControl::appendZoomMenu(Window::BaseMenu& menu) {
    // Without a setting service the list stays empty and the submenu gets no items.
    std::vector<int> steps;
    if (auto* settings = System::Singleton<Setting::SettingService>::instance())
        steps = settings->system.previewZoomSteps();
    for (const int step : steps) {
        // A step of 0 keeps the fit caption. Other steps are formatted into the 16-character
        // buffer, for example 150 as "150%".
        wchar_t caption[16] = L"WindowSize";
        if (step != 0)
            System::formatTo(caption, 16, L"%d%%", step);
        auto item = menu.insertItem(caption, [this, step] {
            *zoom = step;
            video.refresh();
        });
        // The steps form a radio group, and the current zoom is checked.
        menu.setRadioCheck(item).check(step == *zoom);
    }
}

// Used after changes to the level meter's visibility or thresholds, since procMove reads both from
// the render service.
void PreviewEditComponent::relayout() {
    procMove();
    procPaint();
}

void PreviewEditComponent::procContextMenu(int x, int y) {
    Edit::EditService* edit = editService();
    auto* render = Render::RenderService::current();
    if (!edit || !render)
        return;
    Edit::Scene& scene = edit->currentScene();
    // An object under the click is selected first (not with Ctrl held).
    if (!Platform::isKeyDown(Platform::VK_CONTROL)) {
        auto& video = preview.video;
        // The click is converted into the video control's coordinates before hit-testing the
        // anchors, with the focused object passed in.
        const float px = float(x + rect.x - video.fullRect.x), py = float(y + rect.y - video.fullRect.y);
        if (Anchor::AnchorItem* hit = video.hitTest(px, py, scene.focusObject.get()); hit && hit->object)
            edit->clickSelectObject(video, hit->object, edit->clickAnchorObjectSelectGroup != 0);
    }
    Window::PopupMenu menu;
    Edit::EditService& service = *edit;
    // The cursor is captured now, so the section commands act on the frame shown when the menu
    // opened.
    const int cursor = scene.cursorFrame;
    if (scene.selection.empty()) {
        menu.insertItem(L"貼り付け", [&service] { Edit::EditCommand::pasteObject(service); })
            .enable(!service.copyBuffer.objects.empty());
        menu.insertSeparator();
    } else {
        service.insertEditMenu(menu);
        menu.insertSeparator();
        menu.insertItem(L"中間点を追加", [&service, cursor] { Edit::EditCommand::createSection(service, cursor); })
            .enable(anyCanCreateSection(scene, cursor));
        menu.insertItem(L"中間点を削除", [&service, cursor] { Edit::EditCommand::deleteSection(service, cursor); })
            .enable(anyCanDeleteSection(scene, cursor));
        menu.insertSeparator();
        service.insertGroupMenu(menu);
        menu.insertSeparator();
    }
    menu.insertItem(L"クリップボードにイメージをコピー", [this] { copyFrameToClipboard(false); });
    menu.insertItem(L"クリップボードにイメージをコピー(背景透過)", [this] { copyFrameToClipboard(true); });
    menu.insertSeparator();
    auto& worker = render->videoWorker;
    auto& player = render->player;
    menu.insertItem(L"グリッド(XY軸)の表示", [&service, &worker] { Edit::EditCommand::setGridXY(service, !worker.gridXY); })
        .check(worker.gridXY != 0);
    menu.insertItem(L"グリッド(カメラ制御)の表示",
                    [&service, &worker] { Edit::EditCommand::setCameraGrid(service, !worker.cameraGrid); })
        .check(worker.cameraGrid != 0);
    menu.insertItem(L"編集視点(カメラ制御)表示",
                    [&service, &worker] { Edit::EditCommand::setCameraFreeView(service, !worker.cameraFreeView); })
        .check(worker.cameraFreeView != 0);
    menu.insertItem(L"クリッピングオブジェクトの視覚化", [&service, &worker] {
        Edit::EditCommand::setVisibleClippingObjectView(service, !worker.visibleClippingObject);
    }).check(worker.visibleClippingObject != 0);
    // Toggling the meter also re-lays the window out so the preview takes or gives back the
    // meter's width.
    menu.insertItem(L"音量レベルメーターの表示", [this, &service, &player] {
        Edit::EditCommand::setVisibleLevelMeter(service, !player.visibleLevelMeter);
        relayout();
    }).check(player.visibleLevelMeter != 0);
    menu.insertSeparator();
    {
        Window::BaseMenu zoom(menu, L"拡大表示");
        preview.appendZoomMenu(zoom);
    }
    menu.insertSeparator();
    Window::BaseMenu options(menu, L"オプション");
    options.insertItem(L"グリッド(XY軸)の設定", [] { Dialog::GridDialog().show(); });
    options.insertItem(L"グリッド(カメラ制御)の設定", [] { Dialog::GridCameraDialog().show(); });
    options.insertItem(L"音量レベルメーターの設定", [this] {
        // A relayout happens only when the dialog reports success, so that new thresholds reach
        // the meter.
        if (Dialog::LevelMeterDialog().show())
            relayout();
    });
    options.insertSeparator();
    options.insertItem(L"再生中のみ音量レベルメーターを反映", [this, &player, &service] {
        player.levelMeterOnlyPlayback = !player.levelMeterOnlyPlayback;
        // Switching to playback-only empties the meter. Switching back re-requests the cursor
        // frame so its audio level reappears.
        if (player.levelMeterOnlyPlayback) {
            levelMeter.record = {};
            levelMeter.procPaint();
        } else {
            requestFrame(service.currentScene().cursorFrame);
        }
    }).check(player.levelMeterOnlyPlayback != 0);
    // Each option is an int flag flipped between 0 and 1, with an optional follow-up run after the
    // flip.
    auto toggle = [&options](const wchar_t* caption, int& flag, std::function<void()> then = nullptr) {
        options.insertItem(caption, [&flag, then] {
            flag = flag ? 0 : 1;
            if (then)
                then();
        }).check(flag != 0);
    };
    auto rerender = [this, &service] { requestFrame(service.currentScene().cursorFrame); };
    toggle(L"シングルクリックでオブジェクトをフォーカス(プレビュー)", service.singleClickFocusAnchorObject);
    toggle(L"クリック時にオブジェクトのグループを選択(プレビュー)", service.clickAnchorObjectSelectGroup);
    toggle(L"オブジェクトのスナップ(プレビュー)", service.anchorObjectMoveSnap);
    toggle(L"マウスホバー時に対象以外のアンカーを非表示", service.mouseHoverHideOtherAnchor);
    // These two options also request a new render of the cursor frame, so the change shows without
    // moving the cursor.
    toggle(L"オブジェクトの移動軌跡に点を表示", service.displayObjectMovePoint, rerender);
    toggle(L"区間のアンカー表示をオブジェクトの中心位置にする", service.displayObjectCenterAnchor, rerender);
    appendWindowMenu(menu);
    menu.show();
}

} // namespace Component
