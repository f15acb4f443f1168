/*
 * Three modal dialogs that fill their fields from the current scene or from the player, run the
 * dialog, and write the results back only on OK. A false return means the edit or render service
 * is missing or the dialog was not confirmed, and in that case nothing is written. Scene values
 * change inside an Edit::UpdateSection, so the change is one edit of the scene. The grid values
 * are then copied into the setting service as well.
 */
#include "ui/preview/grid_dialog.h"

#include "core/setting_service.h"
#include "core/singleton.h"
#include "edit/edit_service.h"
#include "edit/frame_zoom.h"
#include "edit/scene.h"
#include "edit/update_section.h"
#include "render/render_service.h"
#include "window/dialog/dialog_item.h"

namespace Dialog {

bool GridDialog::show() {
    auto* edit = System::Singleton<Edit::EditService>::instance();
    if (!edit)
        return false;
    title = L"グリッド(XY軸)の設定";
    const Edit::Scene& scene = edit->currentScene();
    // The dialog field limits the width and height to 8..10000. The camera dialog below limits the
    // step to 1..10000 and the range to 10..100000.
    auto* width = addInteger(L"横幅", scene.gridWidth, 8, 10000);
    auto* height = addInteger(L"縦幅", scene.gridHeight, 8, 10000);
    auto* x = addItem(std::make_unique<DialogItemText>(L"任意X軸", Edit::formatIntList(scene.gridX), false));
    auto* y = addItem(std::make_unique<DialogItemText>(L"任意Y軸", Edit::formatIntList(scene.gridY), false));
    if (!create(0))
        return false;
    // The axis lists are parsed once, before the section opens. The settings then get the parsed
    // lists formatted again, not the raw text, so the scene and the settings hold the same
    // numbers.
    std::vector<int32_t> listX = Edit::parseIntList(x->value), listY = Edit::parseIntList(y->value);
    {
        // The scope of the section holds the scene change. Its timeWindow and objectEvent flags
        // mark what the change touches; both grid dialogs set the same two flags.
        Edit::UpdateSection section(*edit);
        section.timeWindow = true;
        section.objectEvent = true;
        Edit::Scene& target = section.scene();
        target.gridX = listX;
        target.gridY = listY;
        target.gridWidth = width->value;
        target.gridHeight = height->value;
    }
    // The settings are written only when the setting service exists. The scene has already changed
    // by this point either way.
    if (auto* settings = System::Singleton<Setting::SettingService>::instance()) {
        settings->gridX = Edit::formatIntList(listX);
        settings->gridY = Edit::formatIntList(listY);
        settings->gridWidth = width->value;
        settings->gridHeight = height->value;
    }
    return true;
}

bool GridCameraDialog::show() {
    auto* edit = System::Singleton<Edit::EditService>::instance();
    if (!edit)
        return false;
    title = L"グリッド(カメラ制御)の設定";
    const Edit::Scene& scene = edit->currentScene();
    auto* step = addNumber(L"表示間隔", scene.gridStep, 1, 10000);
    auto* range = addNumber(L"表示範囲", scene.gridRange, 10, 100000);
    if (!create(0))
        return false;
    {
        Edit::UpdateSection section(*edit);
        section.timeWindow = true;
        section.objectEvent = true;
        section.scene().gridStep = float(step->value);
        section.scene().gridRange = float(range->value);
    }
    if (auto* settings = System::Singleton<Setting::SettingService>::instance()) {
        settings->gridStep = float(step->value);
        settings->gridRange = float(range->value);
    }
    return true;
}

bool LevelMeterDialog::show() {
    auto* render = Render::RenderService::current();
    if (!render)
        return false;
    title = L"音量レベルメーターの設定";
    auto& player = render->player;
    auto* red = addInteger(L"音量レベル(赤)のしきい値 [dB]", player.levelMeterThresholdRed, -60, 0);
    auto* yellow = addInteger(L"音量レベル(黄)のしきい値 [dB]", player.levelMeterThresholdYellow, -60, 0);
    if (!create(0))
        return false;
    // Only the player holds these thresholds; neither the scene nor the settings are written. Red
    // and yellow are not checked against each other.
    player.levelMeterThresholdRed = red->value;
    player.levelMeterThresholdYellow = yellow->value;
    return true;
}

} // namespace Dialog
