/*
 * Each settings dialog builds its fields from the live members of the edit, settings, logger,
 * cache, input, render and display services, runs create(0) modally and, only on true, writes the
 * chosen values back into those members. Some then call into the services so the change acts at
 * once: cache and file-handle limits are applied, the logger gets its whole settings block,
 * histories are trimmed and the backup timer restarted, and the display dialog sets the current
 * frame to force a redraw. List choices map to stored ints by position.
 */
#include "ui/dialogs/setting_dialogs.h"

#include "core/logger.h"
#include "core/setting_service.h"
#include "core/singleton.h"
#include "edit/edit_service.h"
#include "edit/scene.h"
#include "media/direct3d_service.h"
#include "media/yuv_format.h"
#include "plugin/input_service.h"
#include "render/cache_service.h"
#include "render/render_service.h"
#include "window/dialog/dialog_item.h"
#include "window/dialog/setting_items.h"

#include <initializer_list>

namespace Dialog {

namespace {

// Shorthand for the global instance of a service held by System::Singleton.
template <class Service>
Service& service() {
    return System::Singleton<Service>::get();
}

// The order of the choices fixes the stored value: the item at index n stands for value n, and
// selected is the index shown first.
DialogItemListBox* addChoices(DialogTemplate& dialog, const wchar_t* label, int selected,
                              std::initializer_list<const wchar_t*> choices) {
    auto* list = dialog.addListBox(label, selected);
    for (const wchar_t* choice : choices)
        list->addItem(choice);
    return list;
}

DialogItemListBox* addLogLevel(DialogTemplate& dialog, const wchar_t* label, int level) {
    return addChoices(dialog, label, level, {L"NONE", L"VERBOSE", L"INFO", L"WARN", L"ERROR"});
}

} // namespace

bool CacheSizeDialog::show() {
    auto& caches = *Cache::CacheService::current();
    auto& input = service<Plugin::InputService>();
    auto& player = Render::RenderService::current()->player;
    // The physical memory size from the system settings caps the image, audio, waveform and model
    // caches, with minima of 100 MB for images and 10 MB for the others; VRAM, handles and
    // buffering use fixed ranges.
    const int memory = service<Setting::SettingService>().system.physicalMemory;
    auto* image = addInteger(L"画像キャッシュサイズ [MB]", caches.imageCache.cacheSize, 100, memory);
    auto* audio = addInteger(L"音声キャッシュサイズ [MB]", caches.audioCache.cacheSize, 10, memory);
    auto* waveform = addInteger(L"音声波形キャッシュサイズ [MB]", caches.waveformCache.cacheSize, 10, memory);
    auto* model = addInteger(L"モデルデータキャッシュサイズ [MB]", caches.modelCache.cacheSize, 10, memory);
    auto* vram = addInteger(L"VRAMデータキャッシュサイズ [MB]", caches.vramCache.cacheSize, 0, 65536);
    auto* handles = addInteger(L"ファイルハンドルキャッシュ数", input.fileHandleMax, 5, 200);
    auto* buffer = addInteger(L"プレビュー再生のバッファリング時間 [ms]", player.bufferTime, 100, 30000);
    if (!create(0))
        return false;
    // The stored members and the applying calls below get the same values; the player's buffering
    // time has no applying call and is only stored.
    caches.imageCache.cacheSize = image->value;
    caches.audioCache.cacheSize = audio->value;
    caches.waveformCache.cacheSize = waveform->value;
    caches.modelCache.cacheSize = model->value;
    caches.vramCache.cacheSize = vram->value;
    input.fileHandleMax = handles->value;
    player.bufferTime = buffer->value;
    caches.imageCache.setCacheSize(image->value);
    caches.audioCache.setCacheSize(audio->value);
    caches.waveformCache.setCacheSize(waveform->value);
    caches.modelCache.setCacheSize(model->value);
    caches.vramCache.setCacheSize(vram->value);
    input.setFileHandleLimit(handles->value);
    return true;
}

bool LogSettingDialog::show() {
    auto& logger = service<System::Logger>();
    // Works on a copy of the logger's settings, so fields not on the form keep their current
    // values when the whole block goes back through setSettings.
    System::Logger::Settings settings = logger.settings();
    auto* view = addLogLevel(*this, L"ログウィンドウの表示対象レベル", settings.viewLogLevel);
    auto* file = addLogLevel(*this, L"ログファイルの記録対象レベル", settings.fileLogLevel);
    auto* debugger = addLogLevel(*this, L"OutputDebugStringの出力対象レベル", settings.debuggerLogLevel);
    auto* lines = addInteger(L"ログウィンドウの最大行数", settings.maxViewLine, 1, 10000);
    auto* files = addInteger(L"ログファイルの最大ファイル数", settings.maxFileNum, 1, 100);
    if (!create(0))
        return false;
    // The selected index of each level list is the level itself, 0 for NONE up to 4 for ERROR.
    settings.viewLogLevel = view->selected;
    settings.fileLogLevel = file->selected;
    settings.debuggerLogLevel = debugger->selected;
    settings.maxViewLine = lines->value;
    settings.maxFileNum = files->value;
    logger.setSettings(settings);
    return true;
}

bool GeneralSettingDialog::show() {
    auto& edit = service<Edit::EditService>();
    auto& settings = service<Setting::SettingService>();
    // Each two-choice list stores its index: 0 for the first label, 1 for the second.
    auto* selectRange = addChoices(*this, L"フレーム移動時の範囲選択", edit.moveFrameSelectRangeMode,
                                   {L"しない", L"Shiftキーを押しながらフレーム移動した時"});
    auto* enterSubmit =
        addChoices(*this, L"ダイアログをEnterキーで決定", settings.enableEnterSubmit, {L"決定ボタンが無い時のみ", L"する"});
    auto* altClick = addChoices(*this, L"Alt+左クリックドラックで右クリックドラック操作", edit.altLeftClickToRightClick,
                                {L"しない", L"する"});
    auto* move = addInteger(L"メディア移動量(ショートカットキー)", edit.mediaMoveDelta, 1, 1000);
    auto* zoom = addInteger(L"メディア拡大量(ショートカットキー)", edit.mediaZoomDelta, 1, 1000);
    auto* rotate = addInteger(L"メディア回転量(ショートカットキー)", edit.mediaRotateDelta, 1, 1000);
    auto* moveA = addMoveFrameText(L"カスタムフレーム移動A", edit.customMoveFrameA);
    auto* moveB = addMoveFrameText(L"カスタムフレーム移動B", edit.customMoveFrameB);
    auto* moveC = addMoveFrameText(L"カスタムフレーム移動C", edit.customMoveFrameC);
    auto* moveD = addMoveFrameText(L"カスタムフレーム移動D", edit.customMoveFrameD);
    addStatic(L"移動量は秒数もしくはフレーム数(\"5f\")で指定出来ます");
    if (!create(0))
        return false;
    edit.moveFrameSelectRangeMode = selectRange->selected;
    settings.enableEnterSubmit = enterSubmit->selected;
    edit.altLeftClickToRightClick = altClick->selected;
    edit.mediaMoveDelta = move->value;
    edit.mediaZoomDelta = zoom->value;
    edit.mediaRotateDelta = rotate->value;
    edit.customMoveFrameA = moveA->value;
    edit.customMoveFrameB = moveB->value;
    edit.customMoveFrameC = moveC->value;
    edit.customMoveFrameD = moveD->value;
    return true;
}

bool OutputFileSettingDialog::show() {
    auto& edit = service<Edit::EditService>();
    auto& d3d = service<Media::Direct3DService>();
    auto* sound = addItem(std::make_unique<DialogItemFile>(L"ファイル出力完了時のサウンド", edit.outputCompleteSoundFile, false));
    sound->buttonCaption = L"ファイル";
    sound->buttonId = addButton(nullptr, [sound] {
        // The filter is a list of name and pattern pairs separated by null characters; its length
        // comes from sizeof so the embedded nulls and the final terminator survive into the
        // std::wstring.
        static const wchar_t filter[] = L"WavFile (*.wav)\0*.wav\0";
        sound->browse(std::wstring(filter, sizeof(filter) / sizeof(wchar_t)));
    });
    addMargin(2);
    const auto& tables = Media::YUVformat::rgb2yuv().entries;
    // The first entry is the automatic choice, so table entry i sits at list index i + 1; the
    // preselection comes from getColorTableIndex for the current name.
    auto* space = addListBox(L"YUV色空間", Media::YUVformat::getColorTableIndex(d3d.outputYUVColorSpace));
    space->addItem(L"自動");
    for (const auto& entry : tables)
        space->addItem(entry.name);
    auto* range = addChoices(*this, L"YUVレンジ", d3d.outputYUVColorRange, {L"Limited", L"Full"});
    addStatic(L"ファイル出力時にYUVが利用される場合の設定です");
    if (!create(0))
        return false;
    edit.outputCompleteSoundFile = sound->value;
    const size_t table = static_cast<size_t>(space->selected);
    // Index 0 (automatic) or any index outside 1..size stores an empty name; e.g. index 2 stores
    // the name of tables[1].
    d3d.outputYUVColorSpace = table >= 1 && table <= tables.size() ? tables[table - 1].name : std::wstring();
    d3d.outputYUVColorRange = range->selected;
    return true;
}

void BackupDialog::show() {
    auto& edit = service<Edit::EditService>();
    // Both switches store 0 for disabled and 1 for enabled.
    auto* resume = addChoices(*this, L"編集レジューム", edit.editResume, {L"無効", L"有効"});
    auto* backup = addChoices(*this, L"自動バックアップ", edit.autoBackup, {L"無効", L"有効"});
    auto* interval = addInteger(L"バックアップの間隔(分)", edit.autoBackupInterval, 1, 1000);
    auto* backupMax = addInteger(L"バックアップファイルの最大数", edit.autoBackupFileMax, 1, 100);
    auto* historyMax = addInteger(L"ファイル履歴の最大数", edit.historyFileMax, 1, 100);
    if (!create(0))
        return;
    edit.editResume = resume->selected;
    edit.autoBackup = backup->selected;
    edit.autoBackupInterval = interval->value;
    edit.autoBackupFileMax = backupMax->value;
    edit.historyFileMax = historyMax->value;
    // The new maxima go to both histories and the surplus is dropped at once; startAutoBackup runs
    // last, after the switch, interval and maximum have been stored.
    edit.projectHistory.setMaximum(edit.historyFileMax);
    edit.projectHistory.removeOverflow();
    edit.backupHistory.setMaximum(edit.autoBackupFileMax);
    edit.backupHistory.removeOverflow();
    edit.backupHistory.startAutoBackup();
}

void DislpaySettingDialog::show() {
    auto& d3d = service<Media::Direct3DService>();
    auto* mode = addChoices(*this, L"高DPI表示", d3d.highDpiMode, {L"固定サイズ表示", L"拡大サイズ表示"});
    addStatic(L"アプリケーションの再起動後に反映されます");
    if (!create(0))
        return;
    d3d.highDpiMode = mode->selected;
    // The windows redraw through the frame listeners.
    auto& edit = service<Edit::EditService>();
    edit.setCurrentFrame(edit.currentScene().cursorFrame);
}

} // namespace Dialog
