/*
 * Builds the edit menu: each item is added through EditItems with its shortcut code and an
 * optional enable rule, and most handlers are wrapped by run so they only reach the edit service
 * when it exists. Enable rules read the current scene through rule, which reports the item as
 * disabled when the service is missing. The static helpers objectAtCursor, neighbourObject and
 * canDeleteSectionAtCursor compute their answers from the scene's per-layer object lists and can
 * also be used outside the menu. Plugin items come from an item list whose callbacks look up the
 * plugin service and dispatch by index each time they run.
 */
#include "ui/menu/edit_menu.h"

#include "core/singleton.h"
#include "edit/edit_command.h"
#include "edit/edit_service.h"
#include "edit/layer.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "edit/undo_service.h"
#include "effect/effect_base.h"
#include "plugin/common_plugin_service.h"
#include "ui/panels/text_effect_item.h"
#include "ui/preview/preview_edit_component.h"
#include "ui/timeline/edit_component.h"
#include "window/window_menu.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace Menu {

namespace {

using Edit::EditService;
using Edit::Object;
using Edit::Scene;
namespace Command = Edit::EditCommand;

// Handlers and rules find the services when they run: a key may arrive at any point of the run.
std::function<void()> run(std::function<void(EditService&)> body) {
    return [body = std::move(body)] {
        if (auto* service = System::Singleton<EditService>::instance())
            body(*service);
    };
}

std::function<bool()> rule(std::function<bool(const Scene&)> test) {
    return [test = std::move(test)] {
        auto* service = System::Singleton<EditService>::instance();
        // With no edit service the rule gives false, so the item shows as disabled.
        return service && test(service->currentScene());
    };
}

bool hasTargets(const Scene& scene) { return !Command::targetObjects(scene).empty(); }

// Both ends must be non-negative; selectRange uses -1 for an end that is not set.
bool hasRange(const Scene& scene) { return scene.rangeStart >= 0 && scene.rangeEnd >= 0; }

// The shared steps of every item: insert, enable rule, shortcut entry (also without a default key).
struct EditItems {
    Window::WindowMenu& top;

    Window::WindowMenu::Item add(Window::WindowMenu& where, const wchar_t* caption, int code,
                                 std::function<void()> handler, std::function<bool()> enabled = nullptr) {
        Window::WindowMenu::Item item = where.insertItem(caption, std::move(handler));
        // Enable handlers go on the top menu, even for items that sit in a submenu.
        if (enabled)
            top.setEnableHandler(item, std::move(enabled));
        where.setShortcutKey(item, code);
        return item;
    }
};

void moveCustom(EditService& service, const std::wstring EditService::*text, int direction) {
    // The pointer selects which EditService string member holds the custom step, and that string
    // is read at run time, so later edits to it apply.
    service.moveCustomFrame(service.*text, direction);
}

// The range ends through the timeline, which repaints its gauge and tells the range listeners.
void selectRange(int start, int end) {
    if (auto* timeline = Component::EditComponent::current())
        timeline->selectFrameRange(start, end);
}

void focusAndMove(EditService& service, const std::shared_ptr<Object>& object, bool moveCursor) {
    if (!object)
        return;
    // setFocusObject is skipped when the object is already the focus object.
    if (service.currentScene().focusObject != object)
        service.setFocusObject(object);
    if (moveCursor)
        service.setCurrentFrame(object->start);
}

void copyFrame(bool withAlpha) {
    if (auto* preview = Component::PreviewEditComponent::current())
        preview->copyFrameToClipboard(withAlpha);
}

void toggleShown(EditService& service) {
    const auto targets = Command::targetObjects(service.currentScene());
    // Nothing happens when there are no targets or when the first target has no effects.
    if (targets.empty() || targets.front()->effects.empty())
        return;
    // The first target decides: a disabled one makes all enabled, an enabled one all disabled.
    Command::setEnableObject(service, targets, targets.front()->effects.front()->disabled != 0);
}

bool canUngroup(const Scene& scene) {
    if (!scene.selection.empty())
        return std::all_of(scene.selection.begin(), scene.selection.end(),
                           [](const std::shared_ptr<Object>& object) { return object->group != nullptr; });
    // With a selection, every selected object must belong to a group; without one, the focus
    // object must be on a layer (layer >= 0) and grouped.
    return scene.focusObject && scene.focusObject->layer >= 0 && scene.focusObject->group != nullptr;
}

Undo::UndoService* undoService() { return System::Singleton<Undo::UndoService>::instance(); }

} // namespace

std::shared_ptr<Object> EditMenu::objectAtCursor(const Scene& scene) {
    const int cursor = scene.cursorFrame;
    // Layers 0 through lastUsedLayer are searched; when lastUsedLayer is -1, count is 0 and the
    // loop, with its modulo, never runs.
    const int count = scene.lastUsedLayer + 1;
    const auto& focus = scene.focusObject;
    int first = 0;
    // When the focus object covers the cursor, the search starts on the layer after it, so
    // repeated use walks through the objects at the cursor layer by layer.
    if (focus && focus->layer >= 0 && focus->start <= cursor && cursor <= focus->end)
        first = focus->layer + 1;
    for (int i = 0; i < count; ++i) {
        // Example: lastUsedLayer 3 (count 4) and a focus object on layer 2 covering the cursor
        // gives the search order 3, 0, 1, 2, so the focus object itself is found last.
        const Edit::LayerObjectList& list = scene.getLayer((first + i) % count);
        auto it = list.lowerBoundEnd(cursor);
        // The object found by lowerBoundEnd counts only if it also starts at or before the cursor.
        if (it != list.objects.end() && (*it)->start <= cursor)
            return *it;
    }
    return nullptr;
}

std::shared_ptr<Object> EditMenu::neighbourObject(const Scene& scene, int direction) {
    const auto& focus = scene.focusObject;
    // Only a focus object that sits on a layer has neighbours.
    if (!focus || focus->layer < 0)
        return nullptr;
    const Edit::LayerObjectList& list = scene.getLayer(focus->layer);
    if (direction > 0) {
        // Next: the object that lowerBoundEnd finds from the frame after the focus object's end,
        // or null at the end of the list.
        auto it = list.lowerBoundEnd(focus->end + 1);
        return it == list.objects.end() ? nullptr : *it;
    }
    auto it = list.upperBoundStart(focus->start - 1);
    // Previous: the object just before the upperBoundStart bound taken from the frame before the
    // focus object's start; a bound at begin means there is none.
    return it == list.objects.begin() ? nullptr : *std::prev(it);
}

bool EditMenu::canDeleteSectionAtCursor(const Scene& scene) {
    const int cursor = scene.cursorFrame;
    return scene.anyTargetObject([cursor](Object* object) {
        // The rule holds when the cursor is exactly the start of a section of some target object
        // and that object's canCreateSection accepts the cursor.
        const int k = object->getSectionIndex(cursor);
        return object->getSectionStart(k) == cursor && object->canCreateSection(cursor);
    });
}

void EditMenu::createMenu() {
    Window::WindowMenu& top = *menu;
    EditItems b{top};

    {
        Window::WindowMenu move(top, L"移動", top.caption, -1);
        auto frameBy = [](int delta) {
            // The frame is read from the scene when the item runs, not when the menu is built.
            return run([delta](EditService& s) { s.setCurrentFrame(s.currentScene().cursorFrame + delta); });
        };
        b.add(move, L"次のフレームに移動", 0x27, frameBy(1));
        b.add(move, L"前のフレームに移動", 0x25, frameBy(-1));
        b.add(move, L"次のセクションに移動", 0x28, run([](EditService& s) { Command::moveFrameNextSection(s); }));
        b.add(move, L"前のセクションに移動", 0x26, run([](EditService& s) { Command::moveFramePrevSection(s); }));
        b.add(move, L"先頭のフレームに移動", 0x24, run([](EditService& s) { s.setCurrentFrame(0); }));
        b.add(move, L"最後のフレームに移動", 0x23,
              run([](EditService& s) { s.setCurrentFrame(s.currentScene().lastFrame); }));
        b.add(move, L"選択開始フレームに移動", 0, run([](EditService& s) {
                  const Scene& scene = s.currentScene();
                  // Without a range, the start item goes to frame 0 and the end item to the last
                  // frame.
                  s.setCurrentFrame(hasRange(scene) ? scene.rangeStart : 0);
              }));
        b.add(move, L"選択終了フレームに移動", 0, run([](EditService& s) {
                  const Scene& scene = s.currentScene();
                  s.setCurrentFrame(hasRange(scene) ? scene.rangeEnd : scene.lastFrame);
              }));
        move.insertSeparator();
        const struct {
            const wchar_t* forward;
            const wchar_t* back;
            int forwardKey, backKey;
            std::wstring EditService::*text;
        } custom[] = {
            {L"カスタムフレーム次移動A", L"カスタムフレーム前移動A", 0x22, 0x21, &EditService::customMoveFrameA},
            {L"カスタムフレーム次移動B", L"カスタムフレーム前移動B", 0, 0, &EditService::customMoveFrameB},
            {L"カスタムフレーム次移動C", L"カスタムフレーム前移動C", 0, 0, &EditService::customMoveFrameC},
            {L"カスタムフレーム次移動D", L"カスタムフレーム前移動D", 0, 0, &EditService::customMoveFrameD},
        };
        for (const auto& c : custom) {
            // The member pointer is copied into both lambdas, so the forward and back items of a
            // row use the same string.
            auto text = c.text;
            b.add(move, c.forward, c.forwardKey, run([text](EditService& s) { moveCustom(s, text, 1); }));
            b.add(move, c.back, c.backKey, run([text](EditService& s) { moveCustom(s, text, -1); }));
        }
        move.insertSeparator();
        b.add(move, L"指定時間に移動", 0, run([](EditService& s) { Command::moveFrameByDialog(s); }));
    }

    top.insertSeparator();
    // One rule object is shared by every item that needs at least one target.
    const auto targets = rule(hasTargets);
    b.add(top, L"オブジェクトを切り取り", 0x4058, run([](EditService& s) { Command::cutObject(s, false); }), targets);
    b.add(top, L"オブジェクトをコピー", 0x4043, run([](EditService& s) { Command::copyObject(s); }), targets);
    b.add(top, L"オブジェクトを貼り付け", 0x4056, run([](EditService& s) { Command::pasteObject(s); }), [] {
        auto* service = System::Singleton<EditService>::instance();
        // Paste is enabled only while the copy buffer holds objects.
        return service && !service->copyBuffer.objects.empty();
    });
    b.add(top, L"オブジェクトを削除", 0x2E, run([](EditService& s) { Command::deleteObject(s); }), targets);
    b.add(top, L"オブジェクトを複製", 0x4044, run([](EditService& s) { Command::duplicateObject(s); }), targets);
    b.add(top, L"オブジェクトを分割", 0x53,
          run([](EditService& s) { Command::splitObject(s, s.currentScene().cursorFrame); }),
          rule([](const Scene& scene) {
              const int cursor = scene.cursorFrame;
              // Split needs the cursor strictly after a target's start and no later than its end:
              // an object spanning 10..20 can be split at 11 through 20, but not at 10.
              return scene.anyTargetObject([cursor](Object* o) { return o->start < cursor && cursor <= o->end; });
          }));
    top.insertSeparator();
    b.add(top, L"オブジェクトを左側に詰める", 0, run([](EditService& s) { Command::removeObjectLeftGap(s); }), targets);
    b.add(top, L"オブジェクトを切り取りして詰める", 0x6058, run([](EditService& s) { Command::cutObject(s, true); }),
          targets);
    b.add(top, L"オブジェクトを切り出し", 0x4054, run([](EditService& s) { Command::trimObject(s); }),
          rule([](const Scene& scene) { return hasTargets(scene) && hasRange(scene); }));
    b.add(top, L"オブジェクトの長さを変更", 0, run([](EditService& s) { Command::changeObjectLength(s); }), targets);
    b.add(top, L"オブジェクト名を変更", 0x71, run([](EditService& s) {
              const auto objects = Command::targetObjects(s.currentScene());
              // The item is enabled for any non-empty target set, but renaming runs only when
              // there is exactly one target.
              if (objects.size() == 1)
                  Command::renameObject(s, objects.front());
          }),
          targets);
    top.insertSeparator();
    const auto range = rule(hasRange);
    b.add(top, L"選択範囲を切り取り", 0, run([](EditService& s) { Command::cutRangeObject(s, false); }), range);
    b.add(top, L"選択範囲を切り取りして詰める", 0x202E, run([](EditService& s) { Command::cutRangeObject(s, true); }),
          range);
    top.insertSeparator();
    b.add(top, L"クリップボードにイメージをコピー", 0, [] { copyFrame(false); });
    b.add(top, L"クリップボードにイメージをコピー(背景透過)", 0, [] { copyFrame(true); });
    top.insertSeparator();
    b.add(top, L"オブジェクトの中間点を追加", 0x50,
          run([](EditService& s) { Command::createSection(s, s.currentScene().cursorFrame); }),
          rule([](const Scene& scene) {
              const int cursor = scene.cursorFrame;
              return scene.anyTargetObject([cursor](Object* o) { return o->canCreateSectionAt(cursor); });
          }));
    b.add(top, L"オブジェクトの中間点を削除", 0,
          run([](EditService& s) { Command::deleteSection(s, s.currentScene().cursorFrame); }),
          rule(canDeleteSectionAtCursor));
    top.insertSeparator();
    b.add(top, L"オブジェクトのグループ化", 0x4047, run([](EditService& s) { Command::setGroup(s); }),
          rule([](const Scene& scene) { return scene.selection.size() > 1; }));
    b.add(top, L"オブジェクトのグループ解除", 0x6047, run([](EditService& s) { Command::clearGroup(s); }),
          rule(canUngroup));
    top.insertSeparator();
    b.add(top, L"オブジェクトの表示・非表示", 0, run(toggleShown), targets);
    top.insertSeparator();

    {
        Window::WindowMenu ranges(top, L"フレーム範囲選択", top.caption, -1);
        b.add(ranges, L"現在のフレームを選択開始フレームにする", 0xDB,
              run([](EditService& s) { selectRange(s.currentScene().cursorFrame, -1); }));
        b.add(ranges, L"現在のフレームを選択終了フレームにする", 0xDD,
              run([](EditService& s) { selectRange(-1, s.currentScene().cursorFrame); }));
        // Clearing calls selectRange directly without run and is enabled only while a range
        // exists.
        b.add(ranges, L"フレーム範囲選択を解除", 0, [] { selectRange(-1, -1); }, range);
    }
    top.insertSeparator();
    b.add(top, L"現在のフレームのオブジェクトを選択", 0x09,
          run([](EditService& s) { focusAndMove(s, objectAtCursor(s.currentScene()), false); }));
    b.add(top, L"次のオブジェクトを選択", 0xBE,
          run([](EditService& s) { focusAndMove(s, neighbourObject(s.currentScene(), 1), true); }));
    b.add(top, L"前のオブジェクトを選択", 0xBC,
          run([](EditService& s) { focusAndMove(s, neighbourObject(s.currentScene(), -1), true); }));
    top.insertSeparator();

    {
        Window::WindowMenu media(top, L"メディア操作", top.caption, -1);
        // The media items need only a focus object, not a target set.
        const auto focused = rule([](const Scene& scene) { return scene.focusObject != nullptr; });
        const struct {
            const wchar_t* caption;
            int code;
            void (*apply)(EditService&);
        } nudges[] = {
            {L"メディアを上に移動", 0x68, [](EditService& s) { Command::moveMediaPosition(s, 0, -1); }},
            {L"メディアを下に移動", 0x62, [](EditService& s) { Command::moveMediaPosition(s, 0, 1); }},
            {L"メディアを左に移動", 0x64, [](EditService& s) { Command::moveMediaPosition(s, -1, 0); }},
            {L"メディアを右に移動", 0x66, [](EditService& s) { Command::moveMediaPosition(s, 1, 0); }},
            {L"メディアを拡大", 0x6B, [](EditService& s) { Command::zoomMediaObject(s, 1); }},
            {L"メディアを縮小", 0x6D, [](EditService& s) { Command::zoomMediaObject(s, -1); }},
            {L"メディアを左回転", 0x6F, [](EditService& s) { Command::rotateMediaObject(s, -1); }},
            {L"メディアを右回転", 0x6A, [](EditService& s) { Command::rotateMediaObject(s, 1); }},
        };
        for (const auto& n : nudges)
            b.add(media, n.caption, n.code, run(n.apply), focused);
        media.insertSeparator();
        b.add(media, L"テキストを編集", 0x4045, run([](EditService& s) { Command::editObjectText(s); }),
              rule([](const Scene& scene) {
                  const auto objects = Command::targetObjects(scene);
                  // Text editing needs exactly one target that has a text effect item.
                  return objects.size() == 1 && Component::findTextEffectItem(objects.front());
              }));
    }

    auto* plugins = Plugin::CommonPluginService::current();
    // The plugin submenu is built only when plugins have registered edit menus by the time
    // createMenu runs.
    if (plugins && !plugins->editMenus.empty()) {
        Window::WindowMenu sub(top, L"プラグイン", top.caption, -1);
        // The item count is fixed when the list is created.
        const int count = static_cast<int>(plugins->editMenus.size());
        auto* list = Window::WindowMenu::ItemList::create(
            sub, count,
            [](int i) {
                // The index passed to the callback is the item's position in editMenus, looked up
                // again when the item is clicked.
                if (auto* service = Plugin::CommonPluginService::current())
                    service->editMenuCallback(static_cast<size_t>(i));
            },
            [] {
                // The names are read from the plugin service each time the list asks for them.
                std::vector<std::wstring> names;
                if (auto* service = Plugin::CommonPluginService::current())
                    for (const auto& entry : service->editMenus)
                        names.push_back(entry.name);
                return names;
            });
        // folders is set before reload, so reload builds the items with folder handling on.
        list->folders = true;
        list->reload(top);
    }
    top.insertSeparator();

    b.add(top, L"元に戻す", 0x405A,
          [] {
              if (auto* undo = undoService())
                  undo->undo();
          },
          [] {
              auto* undo = undoService();
              auto* history = undo ? undo->getHistory() : nullptr;
              // Undo is enabled while redoPosition is below the number of steps; redo is enabled
              // while redoPosition is above 0.
              return history && history->redoPosition < history->steps.size();
          });
    b.add(top, L"やり直し", 0x605A,
          [] {
              if (auto* undo = undoService())
                  undo->redo();
          },
          [] {
              auto* undo = undoService();
              auto* history = undo ? undo->getHistory() : nullptr;
              return history && history->redoPosition > 0;
          });
    top.insertSeparator();
    // Clearing the cache has no enable rule and runs only through run.
    b.add(top, L"キャッシュを破棄", 0x74, run([](EditService& s) { Command::clearCache(s); }));
}

} // namespace Menu
