/*
 * Implements the object list panel. On each object, frame or scene event, the panel walks the
 * layers from 0 up to occupiedLayerEnd, capped at the last layer index. In each layer it takes the
 * first object that spans the cursor frame and whose first effect's kind and media pass the five
 * display keys. It then either repoints its existing ObjectButtonControl rows or makes new ones.
 * Selection and focus events only repaint the rows. Clicks, toggles and context menus on a row are
 * routed to the edit service singleton and back to the owning panel.
 */
#include "ui/panels/object_list_component.h"

#include "core/ini_file.h"
#include "core/singleton.h"
#include "core/ui_metrics.h"
#include "edit/edit_command.h"
#include "edit/edit_service.h"
#include "edit/layer.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "effect/builtin_names.h"
#include "effect/effect_base.h"
#include "media/style_set.h"
#include "platform/window/input.h"
#include "window/window_menu.h"
#include "window/window_mouse.h"

#include <algorithm>

namespace Component {

using Brushes = Resource::StyleBrushList;

namespace ObjectListParts {

// Looked up on every call, so each caller checks for null and does nothing while no edit service
// exists.
Edit::EditService* editService() { return System::Singleton<Edit::EditService>::instance(); }

bool ctrlDown() { return Platform::isKeyDown(Platform::VK_CONTROL); }

// The position of a resource id in the style icon set, -1 when the set has none.
int iconIndex(int resource) {
    const auto& ids = Resource::StyleBitmapList::resourceIds();
    const auto at = std::find(ids.begin(), ids.end(), resource);
    // Turns the found iterator into its offset; for example, a match at the third id gives 2.
    return at == ids.end() ? -1 : static_cast<int>(at - ids.begin());
}

// The named effects are told by their registry name's address: one array per built-in name.
bool isBuiltin(const Effect::EffectBase& effect, const wchar_t* name) { return effect.name == name; }

// Chooses the icon from the first effect alone: its kind first, then clipping (inputs only), then
// built-in names, and last the media. Callers must make sure effects is non-empty, because front()
// is read unchecked.
int iconResourceOf(const Edit::Object& object) {
    const Effect::EffectBase& first = *object.effects.front();
    using namespace Effect;
    switch (first.kind) {
    case KindInput:
        // Clipping is tested before any built-in name, so a clipped text or movie input gets the
        // same icon as any other clipped input.
        if (object.clipping)
            return 147;
        if (isBuiltin(first, BuiltinName::MovieLoad) || isBuiltin(first, BuiltinName::SceneLoad))
            return 150;
        if (isBuiltin(first, BuiltinName::TextInput))
            return 156;
        // The remaining inputs split only on pure audio, so a video-with-audio input shares the
        // non-audio icon.
        return first.media == MediaAudio ? 142 : 151;
    case KindControl:
        if (isBuiltin(first, BuiltinName::CameraControl))
            return 138;
        if (isBuiltin(first, BuiltinName::GroupControl) || isBuiltin(first, BuiltinName::GroupAudioControl))
            return 152;
        return 154;
    case KindFilter:
        // Filters split on media too, but only pure video gets 155; audio and video-with-audio
        // filters share 154 with plain controls and unknown kinds.
        return first.media == MediaVideo ? 155 : 154;
    default:
        return 154;
    }
}

} // namespace ObjectListParts

// ---- ObjectButtonControl ------------------------------------------------------------------------

ObjectButtonControl::ObjectButtonControl(ObjectListComponent& list, Control::ListItemControl& rows)
    : ButtonControl(rows.rowsContainer, 0, 0, 0, listRowHeight()), owner(list),
      enableToggle(*this, 0, 0, 0, 0), lockToggle(*this, 0, 0, 0, 0, false) {
    // The row names itself as the item's control, which ObjectListComponent::row relies on when it
    // casts control back to this type.
    this->list = &rows;
    control = this;
    takesContextMenu = true;
    // The lock toggle paints its idle state with the row's current background, so it follows the
    // row's selection and hover colours.
    lockToggle.idleBrushProvider = [this] { return backgroundBrush(); };
    lockToggle.toolTipText = L"プレビュー編集の操作をロック";
    // Without a bitmap set, the lock toggle keeps its defaults. An id absent from the icon set
    // leaves that state's bitmap null instead of indexing with -1.
    if (bitmaps) {
        const int on = ObjectListParts::iconIndex(144), off = ObjectListParts::iconIndex(145);
        lockToggle.onBitmap = on < 0 ? nullptr : bitmaps->get(static_cast<size_t>(on));
        lockToggle.offBitmap = off < 0 ? nullptr : bitmaps->get(static_cast<size_t>(off));
    }
    // Both handlers read the row's current object when they fire, so after rebuild reuses a row
    // they act on the newly shown object. Nothing is sent while the row is empty or no edit
    // service exists.
    enableToggle.setCheckHandler([this](Control::CheckButtonControl& toggle) {
        if (auto* edit = ObjectListParts::editService(); edit && object)
            Edit::EditCommand::setEnableObjectTarget(*edit, object, toggle.checked);
    });
    lockToggle.setCheckHandler([this](Control::CheckButtonControl& toggle) {
        if (auto* edit = ObjectListParts::editService(); edit && object)
            Edit::EditCommand::setLockObjectTarget(*edit, object, toggle.checked);
    });
    placeToggles();
}

void ObjectButtonControl::placeToggles() {
    // A box from 2H - 6 left of the right edge, 3 pixels down, H - 6 high: the lock square at its
    // left, the enable toggle from H - 3 into it to 3 pixels before the right edge.
    const int H = Setting::ListItemHeight;
    // max keeps the square at zero instead of negative when rows are under 6 high. For example, H
    // = 20 gives a side of 14, the lock at -34 and the enable toggle at -17.
    const int side = std::max(0, H - 6);
    lockToggle.setPlacement(-(2 * H - 6), 3, side, side);
    enableToggle.setPlacement(-(H - 3), 3, side, side);
}

void ObjectButtonControl::setObject(const std::shared_ptr<Edit::Object>& shown) {
    // rebuild calls this for every reused row on every event, so the icon is recomputed only when
    // the pointer changes. The flags below are read each time because the same object's effects
    // may have changed.
    if (shown != object) {
        object = shown;
        // An absent object or an empty effect list gives icon 0, so iconResourceOf never reads
        // front() of an empty list.
        iconResource = object && !object->effects.empty() ? ObjectListParts::iconResourceOf(*object) : 0;
    }
    if (!object || object->effects.empty())
        return;
    const Effect::EffectBase& first = *object->effects.front();
    enableToggle.checked = first.disabled == 0;
    enableToggle.toolTipText =
        first.kind == Effect::KindFilter ? L"フィルタ効果の有効・無効" : L"オブジェクトの表示・非表示";
    lockToggle.checked = first.locked != 0;
    lockToggle.visible = first.media != Effect::MediaAudio;
}

std::wstring ObjectButtonControl::rowName() const {
    if (!object || object->effects.empty())
        return {};
    if (!object->name.empty())
        return object->name;
    const auto& effects = object->effects;
    const bool filterObject = ObjectListParts::isBuiltin(*effects[0], Effect::BuiltinName::FilterObject);
    // A built-in filter object with a second effect shows that effect's name; for example, effects
    // [filter object, X] show X's display name. A lone filter object shows its own name.
    Effect::EffectBase& shown = filterObject && effects.size() > 1 ? *effects[1] : *effects[0];
    return shown.getDisplayName();
}

std::wstring ObjectButtonControl::hoverText() const {
    auto* edit = ObjectListParts::editService();
    if (!edit || !object || object->effects.empty())
        return {};
    return edit->getLayerName(object->layer) + L" : " + object->effects.front()->getDisplayName();
}

Platform::Brush* ObjectButtonControl::backgroundBrush() {
    auto* edit = ObjectListParts::editService();
    if (object && edit) {
        const Edit::Scene& scene = edit->currentScene();
        // A row is drawn selected when its object's selected flag is set, or when nothing is
        // selected and it is the scene's focus object.
        if (object->selected || (scene.selection.empty() && scene.focusObject == object))
            return brush(Brushes::ButtonBodySelect);
    }
    return brush(hovered ? Brushes::ButtonBodyHover : Brushes::ButtonBody);
}

// The toggle placement is relative to the row's right edge, so it is redone on every move or
// resize.
void ObjectButtonControl::procMove() { placeToggles(); }

void ObjectButtonControl::procPaint() {
    if (!paintable())
        return;
    {
        // The paint scope closes before the toggles paint, so they draw over the finished row. The
        // text width leaves three row heights minus 6 at the right; for example, w = 200 and H =
        // 20 give 146.
        Window::ControlPaintScope scope(*this);
        drawListRow(*this, *textFormats, backgroundBrush(), iconResource, rowName(),
                    fullRect.w - 3 * Setting::ListItemHeight + 6);
    }
    enableToggle.procPaint();
    lockToggle.procPaint();
}

void ObjectButtonControl::procLeftDown(int x, int y) {
    ButtonControl::procLeftDown(x, y);
    auto* edit = ObjectListParts::editService();
    if (!edit || !object)
        return;
    // A local reference keeps the object alive even if an event-driven rebuild repoints this row
    // during the calls below.
    const auto held = object;
    Edit::Scene& scene = edit->currentScene();
    // Without Ctrl, the object becomes the focus before it is click-selected. With Ctrl and an
    // empty selection, the current focus object is passed to clickSelectObject first, then this
    // row's object.
    if (ObjectListParts::ctrlDown()) {
        if (scene.selection.empty() && scene.focusObject)
            edit->clickSelectObject(*this, scene.focusObject, false);
    } else {
        edit->setFocusObject(held);
    }
    edit->clickSelectObject(*this, held, false);
}

void ObjectButtonControl::procCaptureLost() {
    // Losing capture and releasing a key both end a press, so each hands the row to
    // resetSelectionOnClick.
    ButtonControl::procCaptureLost();
    if (auto* edit = ObjectListParts::editService())
        edit->resetSelectionOnClick(*this);
}

void ObjectButtonControl::procKeyUp() {
    if (auto* edit = ObjectListParts::editService())
        edit->resetSelectionOnClick(*this);
}

void ObjectButtonControl::procContextMenu(int, int) {
    auto* edit = ObjectListParts::editService();
    if (!edit || !object)
        return;
    // With Ctrl held and something already selected, the right click keeps the selection as it is.
    // Otherwise this row's object is click-selected first, so the menu acts on it.
    if (!ObjectListParts::ctrlDown() || edit->currentScene().selection.empty())
        edit->clickSelectObject(*this, object, false);
    // The menu's commands may rebuild the list and delete this row: nothing of it is used after.
    owner.showContextMenu();
}

void ObjectButtonControl::procHover() { Control::showHoverToolTip(hoverText()); }

// ---- ObjectListComponent ------------------------------------------------------------------------

ObjectListComponent* ObjectListComponent::current() { return System::Singleton<ObjectListComponent>::instance(); }

ObjectListComponent::ObjectListComponent()
    : ListPanelComponent(L"オブジェクトリスト", "Window.object.list", System::Table::objectListPlacement) {
    // Settings are loaded before the listeners and the first rebuild, so the first collection
    // already uses the saved display keys.
    if (auto* ini = System::Singleton<System::IniFile>::instance())
        settings.load(*ini);
    header.menuExtender = [this](Window::PopupMenu& menu) {
        menu.insertSeparator();
        appendOptions(menu);
    };
    if (auto* events = eventService()) {
        // Object, frame and scene changes alter which objects are listed, so they rebuild.
        // Selection and focus changes only alter row colours, so a repaint is enough.
        addListener(events->objectEvent, [this](const std::shared_ptr<Edit::Object>&) { rebuild(); });
        addListener(events->frameEvent, [this](int) { rebuild(); });
        addListener(events->sceneEvent, [this](int) { rebuild(); });
        addListener(events->selectionEvent, [this] { repaintRows(); });
        addListener(events->focusObjectEvent, [this](const std::shared_ptr<Edit::Object>&) { repaintRows(); });
    }
    rebuild();
}

ObjectListComponent::~ObjectListComponent() {
    // Rows hold a reference to this panel, so they are destroyed first; the display keys are
    // written back to the ini file last.
    list.rows.clear();
    objects.clear();
    if (auto* ini = System::Singleton<System::IniFile>::instance())
        settings.save(*ini);
}

void ObjectListComponent::recreateClient() { System::Singleton<ObjectListComponent>::recreateInstance(); }

ObjectButtonControl* ObjectListComponent::row(size_t index) const {
    // The cast is valid because every row this panel adds is an ObjectButtonControl whose control
    // is itself.
    return index < list.rows.size() ? static_cast<ObjectButtonControl*>(list.rows[index]->control) : nullptr;
}

void ObjectListComponent::collectObjects() {
    objects.clear();
    auto* edit = ObjectListParts::editService();
    if (!edit)
        return;
    Edit::Scene& scene = edit->currentScene();
    const int frame = scene.cursorFrame;
    // For example, 100 layers with an occupiedLayerEnd of 120 stop the loop at layer 99.
    const int last = std::min(scene.occupiedLayerEnd(), scene.getLayerCount() - 1);
    for (int layer = 0; layer <= last; ++layer) {
        const auto& slot = scene.getLayer(layer).objects;
        // Only the first matching object in a layer's list is taken, so each layer lists at most
        // one object. Both ends are inclusive: an object with start 10 and end 20 matches frames
        // 10 through 20.
        const auto at = std::find_if(slot.begin(), slot.end(), [&](const std::shared_ptr<Edit::Object>& o) {
            return o->layer == layer && o->start <= frame && frame <= o->end && !o->effects.empty();
        });
        if (at == slot.end())
            continue;
        const Effect::EffectBase& first = *(*at)->effects.front();
        // Kinds other than input, control and filter map to 0 and are always skipped.
        const int kindShown = first.kind == Effect::KindInput     ? displayMediaObject
                              : first.kind == Effect::KindControl ? displayControlObject
                              : first.kind == Effect::KindFilter  ? displayFilterObject
                                                                  : 0;
        if (!kindShown)
            continue;
        // Video-with-audio counts as video and is governed by the video key alone; every other
        // media, audio included, goes by the audio key.
        const bool video = first.media == Effect::MediaVideo || first.media == Effect::MediaVideoAudio;
        if (!(video ? displayVideoObject : displayAudioObject))
            continue;
        objects.push_back(*at);
    }
}

void ObjectListComponent::rebuild() {
    if (isHidden())
        return;
    collectObjects();
    // When the count is unchanged, the rows are repointed in place rather than made again on each
    // frame step. A changed count discards every row and builds new ones in object order.
    if (list.rows.size() == objects.size()) {
        for (size_t i = 0; i < objects.size(); ++i)
            row(i)->setObject(objects[i]);
    } else {
        list.rows.clear();
        for (const auto& object : objects) {
            auto made = std::make_unique<ObjectButtonControl>(*this, list);
            made->setObject(object);
            list.rows.push_back(std::move(made));
        }
    }
    showRows();
}

void ObjectListComponent::repaintRows() {
    if (isHidden())
        return;
    list.procPaint();
}

void ObjectListComponent::procContextMenu(int, int) { showContextMenu(); }

void ObjectListComponent::showContextMenu() {
    auto* edit = ObjectListParts::editService();
    if (!edit)
        return;
    const Edit::Scene& scene = edit->currentScene();
    Window::PopupMenu menu;
    if (scene.selection.empty()) {
        menu.insertItem(L"貼り付け", [edit] { Edit::EditCommand::pasteObject(*edit); })
            .enable(!edit->copyBuffer.objects.empty());
    } else {
        edit->insertEditMenu(menu);
        menu.insertSeparator();
        // The layer range command appears only when two or more objects are selected and at least
        // one starts with a control effect.
        const bool control = std::any_of(scene.selection.begin(), scene.selection.end(), [](const auto& object) {
            return !object->effects.empty() && object->effects.front()->kind == Effect::KindControl;
        });
        if (control && scene.selection.size() > 1) {
            menu.insertItem(L"対象レイヤー範囲を調整", [edit] { Edit::EditCommand::adjustLayerRange(*edit); });
            menu.insertSeparator();
        }
        edit->insertGroupMenu(menu);
    }
    menu.insertSeparator();
    appendWindowMenu(menu);
    menu.show();
}

void ObjectListComponent::appendOptions(Window::BaseMenu& menu) {
    Window::BaseMenu options(menu, L"オプション");
    // Each item captures a reference to one display key of this panel, flips it and rebuilds at
    // once.
    const auto toggle = [this](int& key) {
        return [this, &key] {
            // Any nonzero value, including one read from settings such as 2, becomes 0; 0 becomes
            // 1.
            key = key ? 0 : 1;
            rebuild();
        };
    };
    options.insertItem(L"メディアオブジェクトを表示する", toggle(displayMediaObject)).check(displayMediaObject != 0);
    options.insertItem(L"フィルタオブジェクトを表示する", toggle(displayFilterObject)).check(displayFilterObject != 0);
    options.insertItem(L"制御オブジェクトを表示する", toggle(displayControlObject)).check(displayControlObject != 0);
    options.insertSeparator();
    options.insertItem(L"映像(画像)系のオブジェクトを表示する", toggle(displayVideoObject)).check(displayVideoObject != 0);
    options.insertItem(L"音声系のオブジェクトを表示する", toggle(displayAudioObject)).check(displayAudioObject != 0);
}

void ObjectListComponent::appendWindowMenu(Window::PopupMenu& menu) {
    // The options come before the base window items, so both the row and panel context menus carry
    // them.
    appendOptions(menu);
    WindowClient::appendWindowMenu(menu);
}

} // namespace Component
