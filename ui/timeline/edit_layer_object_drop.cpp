// The object area's context menu and file drops. The menu's handlers keep the clicked layer, frame,
// object and section point by value, so they act on the place that was clicked even when the view moved.

#include "ui/timeline/edit_layer_object_control.h"

#include "core/file_name.h"
#include "edit/edit_command.h"
#include "edit/edit_service.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "effect/effect_service.h"
#include "platform/window/input.h"
#include "ui/menu/object_menu.h"
#include "ui/timeline/edit_component.h"
#include "ui/timeline/file_drop.h"
#include "window/dialog/message_box.h"
#include "window/tool_tips.h"
#include "window/window_menu.h"

#include <algorithm>

namespace Component {

namespace {

// True when anything is selected, or when a focus object exists whose layer is not -1. The
// selection menu enables most of its items on this.
bool hasTarget(const Edit::Scene& scene) {
    return !scene.selection.empty() || (scene.focusObject && scene.focusObject->layer != -1);
}

} // namespace

// An alias is recognised only by the extension string that getExtension returns being exactly
// L"object". The file's content is not examined.
bool isAliasFile(const std::wstring& path) { return System::FileName::getExtension(path.c_str()) == L"object"; }

// Only the first file decides whether the drop is accepted. Later files are checked one by one in
// placeDroppedFiles, which refuses at the first file that has no effect name.
bool acceptsLayerDrop(const std::vector<std::wstring>& files) {
    if (files.empty())
        return false;
    const std::wstring& file = files.front();
    return isAliasFile(file) || Effect::EffectService::isSupportedMediaFile(file.c_str());
}

// While dragging, a refusal is only a tooltip at the cursor. The error box comes from
// refuseLayerDrop when the drop actually happens.
void hintRefusedLayerDrop() { Window::ToolTips::showAtCursor(UnsupportedFileText, 0); }

// Returns false so that a caller can report the drop as not handled and post the error in one
// statement, as in return refuseLayerDrop().
bool refuseLayerDrop() {
    Dialog::postError(L"%ls", UnsupportedFileText);
    return false;
}

void adjustSceneByDrop(Edit::EditService& edit, const std::vector<std::wstring>& files) {
    auto& scene = edit.currentScene();
    // The scene counts as empty only when lastFrame and lastUsedLayer are both below 1 and layer
    // 0's list holds no object whose own layer is 0. Entries belonging to other layers are
    // ignored, as in the other loops over slot lists.
    const bool emptyScene = scene.lastFrame < 1 && scene.lastUsedLayer < 1 &&
                            std::none_of(scene.getLayer(0).objects.begin(), scene.getLayer(0).objects.end(),
                                         [](const auto& o) { return o->layer == 0; });
    // The scene settings follow the file only when the option is on, the scene is empty and
    // exactly one file was dropped. This runs before any object is created, so the new object
    // lands in the adjusted scene.
    if (edit.adjustSceneByDropFile != 0 && emptyScene && files.size() == 1)
        edit.updateSceneSetting(files.front());
}

// Each file goes one layer below the previous one, all at the same frame. For example, three files
// dropped at layer 4, frame 100 land on layers 4, 5 and 6 at frame 100. Returns true even when
// files past MaxFileLayer were silently left out. Returns false at an unsupported file, and the
// files before it stay placed.
bool placeDroppedFiles(Edit::EditService& edit, const std::vector<std::wstring>& files, int layer, int frame,
                       bool separateAudio) {
    for (const auto& file : files) {
        if (layer > Edit::LayerObjectManager::MaxFileLayer)
            break;
        if (isAliasFile(file)) {
            Edit::EditCommand::loadObjectAlias(edit, file, layer, frame);
        } else {
            const wchar_t* name = Effect::EffectService::getEffectNameForFile(file.c_str());
            if (!name)
                return refuseLayerDrop();
            Edit::EditCommand::createObject(edit, name, layer, frame, Edit::EditCommand::fileInitialiser(file));
            // Audio is split off right after the object is created. canSeparateAudioObject is
            // asked about the scene as createObject left it.
            if (separateAudio && Edit::EditCommand::canSeparateAudioObject(edit.currentScene()))
                Edit::EditCommand::separateAudioObject(edit);
        }
        ++layer;
    }
    return true;
}

void EditLayerObjectControl::procContextMenu(int x, int y) {
    auto& scene = edit.currentScene();
    const int frame = owner.xToFrame(x);
    // Paint leaves the layer lists as the commands made them, so every row the view offers counts as
    // a list here; a click below them acts on the last one.
    const int lists = std::max(scene.getLayerCount(), owner.layerScrollRange + 1);
    // Row index from y, plus the first displayed layer, clamped to 0 .. min(lists - 1,
    // MaxFileLayer). For example, rowHeight 20, y 45 and displayLayer 10 give layer 12, which
    // becomes 10 when lists is 11. A negative y counts as row 0, and max(1, rowHeight) keeps the
    // division away from zero.
    const int layer = std::clamp((y >= 0 ? y / std::max(1, rowHeight) : 0) + scene.displayLayer, 0,
                                 std::clamp(lists - 1, 0, Edit::LayerObjectManager::MaxFileLayer));
    std::shared_ptr<Edit::Object> object;
    int sectionIndex = -1;
    // With Ctrl held no object is hit. Nothing is click-selected, the section items stay disabled,
    // and the click moves the cursor layer instead.
    if (!Platform::isKeyDown(Platform::VK_CONTROL))
        object = objectAt(x, y);
    if (object) {
        // The clicked object is selected before the menu is built, so the selection-based items
        // are enabled for it. sectionIndex is the section point near x, which the delete item
        // needs.
        edit.clickSelectObject(*this, object, edit.clickLayerObjectSelectGroup != 0);
        sectionIndex = findSectionPointNear(*object, x);
    } else if (owner.setCursorLayer(layer)) {
        owner.redrawParts(false, true, false, false, -1);
    }
    // place is the snapped clicked frame, used by paste, insert and the add-object submenus. The
    // temporary line drawn here marks it while the menu is open, and restoreTemporaryImage after
    // show takes it away.
    const int place = snapFrameAt(frame);
    drawTemporaryCursor(place);
    // Splitting and adding a section point use the cursor frame when addSectionSplitByCursorFrame
    // is set, otherwise the clicked place.
    const int split = edit.addSectionSplitByCursorFrame != 0 ? scene.cursorFrame : place;
    Window::PopupMenu menu;
    auto& service = edit;
    const bool target = hasTarget(scene);
    // The range items need both rangeStart and rangeEnd to be 0 or more.
    const bool range = scene.rangeStart >= 0 && scene.rangeEnd >= 0;
    // Which menu appears depends on whether anything is selected, not on whether the click hit an
    // object. Clicking empty space with a selection still gives the object menu.
    if (!scene.selection.empty()) {
        menu.insertItem(L"切り取り", [&service] { Edit::EditCommand::cutObject(service, false); }).enable(target);
        menu.insertItem(L"コピー", [&service] { Edit::EditCommand::copyObject(service); }).enable(target);
        menu.insertItem(L"貼り付け", [&service, layer, place] { Edit::EditCommand::pasteObject(service, layer, place); })
            .enable(!service.copyBuffer.objects.empty());
        menu.insertItem(L"削除", [&service] { Edit::EditCommand::deleteObject(service); }).enable(target);
        menu.insertItem(L"複製", [&service] { Edit::EditCommand::duplicateObject(service); }).enable(target);
        // Split is enabled when at least one target object can be split at the split frame.
        menu.insertItem(L"分割", [&service, split] { Edit::EditCommand::splitObject(service, split); })
            .enable(scene.anyTargetObject([split](Edit::Object* o) { return Edit::EditCommand::canSplitAt(*o, split); }));
        menu.insertSeparator();
        menu.insertItem(L"左側に詰める", [&service] { Edit::EditCommand::removeObjectLeftGap(service); }).enable(target);
        menu.insertItem(L"切り取りして詰める", [&service] { Edit::EditCommand::cutObject(service, true); }).enable(target);
        menu.insertItem(L"切り出し", [&service] { Edit::EditCommand::trimObject(service); }).enable(target && range);
        menu.insertItem(L"長さを変更", [&service] { Edit::EditCommand::changeObjectLength(service); }).enable(target);
        menu.insertSeparator();
        // This item is left out entirely, rather than disabled, when no object was hit or the
        // scene cannot separate audio.
        if (object && Edit::EditCommand::canSeparateAudioObject(scene))
            menu.insertItem(L"音声を分離", [&service] { Edit::EditCommand::separateAudioObject(service); });
        menu.insertItem(L"オブジェクト名を変更", [&service, object] { Edit::EditCommand::renameObject(service, object); })
            .enable(object != nullptr);
        Menu::insertPluginMenu(menu, Menu::pluginMenuList().objectMenu);
        menu.insertSeparator();
        // The layer-range item appears only when the selection has a layer range and holds more
        // than one object.
        if (scene.selectionHasLayerRange && scene.selection.size() > 1) {
            menu.insertItem(L"対象レイヤー範囲を調整", [&service] { Edit::EditCommand::adjustLayerRange(service); });
            menu.insertSeparator();
        }
        // Enabled only for a hit object that reports it can take a new section point at split.
        menu.insertItem(L"中間点を追加", [&service, object, split] { Edit::EditCommand::createSection(service, object, split); })
            .enable(object && object->canCreateSection(split));
        // Enabled only for section indices 1 .. boundary count. An index of -1, where no point was
        // found, or 0 leaves it disabled.
        menu.insertItem(L"中間点を削除",
                        [&service, object, sectionIndex] { Edit::EditCommand::deleteSection(service, object, sectionIndex); })
            .enable(object && sectionIndex >= 1 && sectionIndex <= object->getBoundaryCount());
        menu.insertSeparator();
        service.insertGroupMenu(menu);
        menu.insertSeparator();
        menu.insertItem(L"エイリアスを作成", [&service] { Edit::EditCommand::saveObjectAlias(service); }).enable(target);
    } else {
        Window::BaseMenu media(menu, L"メディアオブジェクトを追加");
        Menu::insertObjectMenu(media, layer, place, 200);
        Window::BaseMenu filterObjects(menu, L"フィルタオブジェクトを追加");
        Menu::insertObjectMenu(filterObjects, layer, place, 202);
        menu.insertSeparator();
        Window::BaseMenu filterEffects(menu, L"フィルタ効果を追加");
        Menu::insertObjectMenu(filterEffects, layer, place, 201);
        menu.insertSeparator();
        menu.insertItem(L"貼り付け", [&service, layer, place] { Edit::EditCommand::pasteObject(service, layer, place); })
            .enable(!service.copyBuffer.objects.empty());
        menu.insertItem(L"空のフレームを挿入", [&service, place] { Edit::EditCommand::insertNullFrame(service, place); });
        menu.insertSeparator();
        menu.insertItem(L"選択範囲を切り取り", [&service] { Edit::EditCommand::cutRangeObject(service, false); }).enable(range);
        menu.insertItem(L"選択範囲を切り取りして詰める", [&service] { Edit::EditCommand::cutRangeObject(service, true); })
            .enable(range);
        menu.insertSeparator();
        Window::BaseMenu selecting(menu, L"オブジェクト選択");
        selecting.insertItem(L"全てのオブジェクトを選択", [this] { selectObjects(0); });
        selecting.insertItem(L"現在のフレーム以降に開始するオブジェクトを選択", [this] { selectObjects(1); });
        selecting.insertItem(L"現在のフレーム以前に終了するオブジェクトを選択", [this] { selectObjects(2); });
        // The object-selection submenu is enabled only if Ctrl is down while the menu is being
        // built.
        Platform::enableMenuItemByPosition(menu.menu, menu.findSubMenuPosition(selecting),
                                           Platform::isKeyDown(Platform::VK_CONTROL));
        Menu::insertPluginMenu(menu, Menu::pluginMenuList().layerMenu);
        menu.insertSeparator();
        owner.appendWindowMenu(menu);
    }
    menu.show();
    restoreTemporaryImage();
}

// Walks layers 0 .. lastUsedLayer and skips list entries whose own layer differs, so an object
// listed in several slots is considered once. Rule 0 takes every object, rule 1 only those
// starting at or after the cursor frame, and rule 2 only those ending at or before it. With the
// cursor at 100, an object spanning 90..120 is skipped by rules 1 and 2 alike. Objects are added
// to the existing selection.
void EditLayerObjectControl::selectObjects(int rule) {
    auto& scene = edit.currentScene();
    const int cursor = scene.cursorFrame;
    for (int layer = 0; layer <= scene.lastUsedLayer; ++layer) {
        for (const auto& object : scene.getLayer(layer).objects) {
            if (object->layer != layer || (rule == 1 && object->start < cursor) || (rule == 2 && object->end > cursor))
                continue;
            edit.selectObject(object, false);
        }
    }
    // With nothing selected, no key hold is set and no selection event is fired.
    if (scene.selection.empty())
        return;
    // Ctrl is set as the held key only when no key-hold target exists yet.
    if (service && !service->keyHoldTarget)
        service->setKeyHold(this, Platform::VK_CONTROL);
    if (auto* events = eventService())
        events->fireEvent(events->selectionEvent);
}

// Always returns true, whether the files are accepted or not. A refusal only shows the tooltip and
// draws no drop line.
bool EditLayerObjectControl::procDragOver(int x, int, Window::DropTarget::DropData& data) {
    if (!acceptsLayerDrop(data.files)) {
        hintRefusedLayerDrop();
        return true;
    }
    drawTemporaryCursor(snapFrameAt(owner.xToFrame(x)));
    Window::ToolTips::showAtCursor(L"レイヤーに追加", 0);
    return true;
}

void EditLayerObjectControl::procDragLeave() { restoreTemporaryImage(); }

bool EditLayerObjectControl::procDrop(int x, int y, Window::DropTarget::DropData& data) {
    // The drop line from procDragOver is taken away first, on every path, including refusal.
    restoreTemporaryImage();
    if (!acceptsLayerDrop(data.files))
        return refuseLayerDrop();
    adjustSceneByDrop(edit, data.files);
    auto& scene = edit.currentScene();
    const int frame = snapFrameAt(owner.xToFrame(x));
    // Unlike the context menu, the layer is not clamped here. placeDroppedFiles stops placing
    // files once the layer passes MaxFileLayer.
    const int layer = (y >= 0 ? y / std::max(1, rowHeight) : 0) + scene.displayLayer;
    return placeDroppedFiles(edit, data.files, layer, frame, owner.separateVideoAudio != 0);
}

} // namespace Component
