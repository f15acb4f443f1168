/*
 * Hosts the curve editor in a side window with a title bar; clicking the title opens the target
 * menu and an icon button opens the preset menu. Focus, frame and scene events retarget the editor
 * and move its cursor. installAccess registers hooks through which other code can retarget or
 * refresh it, and removeAccess clears them. The target menu lists the focused object's time-curve
 * items. Presets are loaded through the editor's undoable setParams and saved from its current
 * vector. Display options are loaded in the constructor and saved in the destructor.
 */
#include "ui/panels/time_setting_component.h"

#include "core/ini_file.h"
#include "core/log.h"
#include "core/singleton.h"
#include "core/tables.h"
#include "core/translate_service.h"
#include "core/ui_metrics.h"
#include "edit/edit_hooks.h"
#include "edit/edit_service.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "effect/effect_base.h"
#include "effect/effect_item.h"
#include "effect/effect_item_number.h"
#include "effect/effect_service.h"
#include "effect/movement.h"
#include "effect/movement_params.h"
#include "media/icon_shapes.h"
#include "media/style_set.h"
#include "core/file_name.h"
#include "core/text.h"
#include "ui/menu/define_fill.h"
#include "ui/panels/effect_item_target.h"
#include "ui/panels/time_curve_control.h"
#include "ui/setting/side_windows.h"
#include "window/control/button_control.h"
#include "window/dialog/dialog_item.h"
#include "window/dialog/dialog_template.h"
#include "window/dialog/message_box.h"
#include "window/tool_tips.h"
#include "window/window_menu.h"
#include "window/window_service.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>

namespace Component {

namespace time_setting_component {

constexpr size_t TimeWindowIcon = 20; // the time-control bitmap of the style set
constexpr int TimeToolTipMs = 3000;

// The default placement comes from the settings table; a nonzero shown value makes the window
// visible.
Window::WindowClient::DefaultLayout timeWindowLayout() {
    const auto& p = System::Table::timeSettingPlacement;
    return {p.left, p.top, p.right, p.bottom, p.area, p.shown != 0};
}

Edit::EditService* timeEditService() { return System::Singleton<Edit::EditService>::instance(); }

// Falls back to 20 px when the configured item height is not positive.
int timeTitleHeight() { return Setting::SettingItemHeight > 0 ? Setting::SettingItemHeight : 20; }

// The effect whose items the window follows: the first, or the one after an input effect.
std::shared_ptr<Effect::EffectBase> timeFollowedEffect(const Edit::Object& object) {
    // No effects gives null. A leading input effect gives the second effect, or null when it is
    // the only one.
    if (object.effects.empty())
        return nullptr;
    if (object.effects.front() && object.effects.front()->kind == Effect::KindInput)
        return object.effects.size() > 1 ? object.effects[1] : nullptr;
    return object.effects.front();
}

bool isTimeWindowItem(const Effect::EffectItem* item) {
    // Only type-1 items that really are number items and whose movement has time control qualify;
    // the dynamic_cast confirms the class.
    if (!item || item->type != 1)
        return false;
    const auto* number = dynamic_cast<const Effect::EffectItemNumber*>(item);
    return number && number->movement && number->movement->timeControl;
}

} // namespace time_setting_component

using namespace time_setting_component;

EffectTimeSettingComponent* EffectTimeSettingComponent::current() {
    return System::Singleton<EffectTimeSettingComponent>::instance();
}

// Settings load before any control is built. The editor is created under the title with zero size,
// and the final procMove lays out both children.
EffectTimeSettingComponent::EffectTimeSettingComponent()
    : WindowClientRenderTarget(L"時間制御編集", "Window.setting.time", timeWindowLayout(), 1),
      EventInstance(Event::EventService::current()), children(this, 200, &rect, &rect) {
    if (auto* ini = System::Singleton<System::IniFile>::instance())
        settings.load(*ini);
    title = std::make_unique<WindowTitleControl>(children, timeTitleHeight(), L"時間制御",
                                                 bitmaps ? bitmaps->get(TimeWindowIcon) : nullptr);
    title->onClick = [this](WindowTitleControl&) { showTargetMenu(); };
    Control::IconButtonControl* preset = title->addIconButton(&Media::IconShapes::preset);
    preset->toolTipText = L"制御点のプリセットを読込";
    preset->clickHandler = [this](Control::ButtonControl&) { showPresetMenu(); };
    editor = std::make_unique<EffectTimeSettingControl>(children, 0, timeTitleHeight(), 0, 0, *this);
    if (auto* events = eventService()) {
        addListener(events->focusObjectEvent,
                    [this](const std::shared_ptr<Edit::Object>& object) { setTargetFromObject(object); });
        addListener(events->frameEvent, [this](int frame) { editor->setCurrentFrame(frame); });
        // A scene switch retargets to that scene's focused object and moves the cursor to its
        // frame.
        addListener(events->sceneEvent, [this](int) {
            if (Edit::EditService* edit = timeEditService()) {
                setTargetFromObject(edit->currentScene().focusObject);
                editor->setCurrentFrame(edit->currentScene().cursorFrame);
            }
        });
    }
    installAccess();
    procMove();
}

// Hooks are removed first, so no outside call reaches this object while its controls are being
// destroyed.
EffectTimeSettingComponent::~EffectTimeSettingComponent() {
    removeAccess();
    editor.reset();
    title.reset();
    if (auto* ini = System::Singleton<System::IniFile>::instance())
        settings.save(*ini);
}

// The hooks capture this, so they stay valid only until removeAccess runs in the destructor.
void EffectTimeSettingComponent::installAccess() {
    Edit::editHooks().refreshTimeWindow = [this](const std::shared_ptr<Edit::Object>& object) {
        refreshTarget(object);
    };
    SideWindowAccess& access = sideWindowAccess();
    access.timeTarget = [this](const std::shared_ptr<Edit::Object>& object, Effect::EffectItem* item) {
        setTargetItem(object, item);
    };
    access.showTargetOnMovementChange = [this] { return showWindowTargetMovement != 0; };
}

void EffectTimeSettingComponent::removeAccess() {
    Edit::editHooks().refreshTimeWindow = nullptr;
    SideWindowAccess& access = sideWindowAccess();
    access.timeTarget = nullptr;
    access.showTargetOnMovementChange = nullptr;
}

void EffectTimeSettingComponent::recreateClient() {
    System::Singleton<EffectTimeSettingComponent>::recreateInstance();
}

void EffectTimeSettingComponent::updateTexts() {
    WindowClientRenderTarget::updateTexts();
    updateTitle();
}

// ---- Target

void EffectTimeSettingComponent::setTargetItem(const std::shared_ptr<Edit::Object>& object, Effect::EffectItem* item) {
    if (!object || !isTimeWindowItem(item))
        return;
    const auto effect = findEffectOfItem(*object, item);
    if (!effect)
        return;
    editor->setTarget(object, effect, static_cast<Effect::EffectItemNumber*>(item));
    updateTitle();
    if (service)
        service->showClient(this);
}

// A hidden window or a null object clears the target. Otherwise the first qualifying item of the
// followed effect is bound; if there is none, the target is cleared.
void EffectTimeSettingComponent::setTargetFromObject(const std::shared_ptr<Edit::Object>& object) {
    if (isHidden() || !object) {
        if (editor->clearTarget())
            updateTitle();
        return;
    }
    if (const auto effect = timeFollowedEffect(*object))
        for (Effect::EffectItem* item : effect->items)
            if (isTimeWindowItem(item)) {
                editor->setTarget(object, effect, static_cast<Effect::EffectItemNumber*>(item));
                updateTitle();
                return;
            }
    if (editor->clearTarget())
        updateTitle();
}

// A null object refreshes whatever is bound; a different object is ignored. The target stays only
// while its layer is not -1, its effect is still in the chain and its item still qualifies; then
// the curve is re-read. Otherwise the target is cleared.
void EffectTimeSettingComponent::refreshTarget(const std::shared_ptr<Edit::Object>& object) {
    if (!editor->item || (object && object != editor->object))
        return;
    const auto& target = editor->object;
    const auto& chain = target->effects;
    const bool kept = target->layer != -1 && std::find(chain.begin(), chain.end(), editor->effect) != chain.end() &&
                      isTimeWindowItem(editor->item);
    if (kept) {
        editor->buildPoints(editor->item->curve());
        editor->procPaint();
        updateTitle();
        return;
    }
    if (editor->clearTarget())
        updateTitle();
}

// Shows the item's caption plus the translated movement name, or the default title when nothing is
// bound.
void EffectTimeSettingComponent::updateTitle() {
    if (!title)
        return;
    if (editor->item) {
        const EffectItemTarget target{editor->object, editor->effect, editor->item, {}};
        std::wstring text = getNumberItemCaption(target);
        if (editor->item->movement && editor->item->movement->name)
            text += L" " + Translate::effectText(editor->item->movement->name);
        title->titleText.text = text;
    } else {
        title->setTitle();
    }
    title->procPaint();
}

// Empty without an item, an object or a movement. The positions come from the movement over the
// object's span and feed both snapValue and the guides in procPaint.
std::vector<double> EffectTimeSettingComponent::midPointPositions() const {
    const Effect::EffectItemNumber* item = editor ? editor->item : nullptr;
    const auto& object = editor ? editor->object : nullptr;
    if (!item || !object || !item->movement)
        return {};
    const Render::ObjectSpan span{object->start, object->end, object->boundaries};
    std::vector<double> positions = item->movement->getPointPositions(*item, span);
    // Drawn as lines and used as snap targets: a position of no finite value is neither.
    std::erase_if(positions, [](double v) { return !std::isfinite(v); });
    return positions;
}

// ---- Menus

void EffectTimeSettingComponent::showTargetMenu() {
    Edit::EditService* edit = timeEditService();
    const auto focus = edit ? edit->currentScene().focusObject : nullptr;
    if (!focus) {
        Window::ToolTips::showAtCursor(L"設定対象のオブジェクトをフォーカスすると表示されます", TimeToolTipMs);
        return;
    }
    const auto candidates = getTimeCurveItems(focus);
    if (candidates.empty()) {
        Window::ToolTips::showAtCursor(L"時間制御の設定対象の項目がありません", TimeToolTipMs);
        return;
    }
    Window::PopupMenu menu;
    for (const auto& candidate : candidates) {
        const std::wstring caption = getNumberItemCaption(candidate);
        auto entry = menu.insertItem(caption.c_str(), [this, candidate] {
            editor->setTarget(candidate.object, candidate.effect, static_cast<Effect::EffectItemNumber*>(candidate.item));
            updateTitle();
        });
        menu.setRadioCheck(entry).check(candidate.item == editor->item);
    }
    menu.show();
}

// A chosen preset goes through setParams, making it one undoable edit.
void EffectTimeSettingComponent::showPresetMenu() {
    if (!editor->item) {
        Window::ToolTips::showAtCursor(L"時間制御の設定対象を選択すると表示されます", TimeToolTipMs);
        return;
    }
    auto* effects = System::Singleton<Effect::EffectService>::instance();
    Window::PopupMenu menu;
    if (effects) {
        const std::function<void(Effect::MovementParamsDefine&)> choose = [this](Effect::MovementParamsDefine& define) {
            editor->setParams(define.params);
        };
        Menu::fillDefineMenu(menu, effects->movementParams.getMenuList(), choose);
    }
    menu.insertSeparator();
    menu.insertItem(L"現在の設定でプリセットを作成", [this] { createPreset(); });
    menu.show();
}

// Offers the distinct non-empty labels of existing presets. The dialog repeats when the path
// lookup throws or when an existing file is not confirmed for overwrite; cancelling returns. A
// failed save is logged and reported, and the preset list is still reloaded. presetName and
// presetLabel persist as the next dialog's defaults.
void EffectTimeSettingComponent::createPreset() {
    auto* effects = System::Singleton<Effect::EffectService>::instance();
    if (!effects)
        return;
    std::vector<std::wstring> labels;
    {
        std::set<std::wstring> distinct;
        for (Effect::MovementParamsDefine* define : effects->movementParams.getMenuList())
            if (!define->label.empty())
                distinct.insert(define->label);
        labels.assign(distinct.begin(), distinct.end());
    }
    std::wstring path;
    for (;;) {
        Dialog::InputNameLabelFolderDialog dialog(L"プリセットを作成 - 時間制御");
        if (!dialog.show(L"プリセット名", presetName, presetLabel, labels))
            return;
        try {
            path = Effect::MovementParamsManager::getUserPresetPath(presetName);
        } catch (const std::exception& e) {
            Dialog::showErrorA("%s", e.what());
            continue;
        }
        std::error_code error;
        if (std::filesystem::exists(std::filesystem::path(System::toUtf8(System::FileName::expanded(path))), error) &&
            !Dialog::showConfirm(L"同名のプリセットが存在しています\n上書きしますか？", false))
            continue;
        break;
    }
    try {
        Effect::MovementParamsDefine::saveMovementParamsFile(path, editor->buildParams());
    } catch (const std::exception& e) {
        System::Log::error("Component::EffectTimeSettingComponent::createPreset", "%s", e.what());
        Dialog::showErrorText(L"プリセットの保存に失敗しました");
    }
    effects->movementParams.loadMovementParams();
    if (Effect::MovementParamsDefine* define = effects->movementParams.find(presetName)) {
        define->label = presetLabel;
        define->saveSettings();
    }
}

void EffectTimeSettingComponent::appendWindowMenu(Window::PopupMenu& menu) {
    // Each toggle flips a setting between 0 and 1. It captures the member by reference, valid
    // while the component lives, and repaints the editor only for the display options.
    const auto toggle = [this](int& key, bool repaint) {
        return [this, &key, repaint] {
            key = key ? 0 : 1;
            if (repaint)
                editor->procPaint();
        };
    };
    menu.insertItem(L"中間点の位置を表示", toggle(displaySectionPosition, true)).check(displaySectionPosition != 0);
    menu.insertItem(L"中間点の時間を表示", toggle(displaySectionTime, true)).check(displaySectionTime != 0);
    menu.insertSeparator();
    {
        Window::BaseMenu options(menu, L"オプション");
        options.insertItem(L"時間制御の設定対象へ変更した時にウィンドウを表示", toggle(showWindowTargetMovement, false))
            .check(showWindowTargetMovement != 0);
    }
    WindowClient::appendWindowMenu(menu);
}

// ---- Layout and paint

void EffectTimeSettingComponent::setVisible(bool visible) { WindowClient::setVisible(visible); }

void EffectTimeSettingComponent::procMove() {
    children.updateChildLayout();
}

// Nothing is painted while hidden or with an empty rectangle.
void EffectTimeSettingComponent::procPaint() {
    if (isHidden() || rect.w <= 0 || rect.h <= 0)
        return;
    if (title)
        title->procPaint();
    if (editor)
        editor->procPaint();
}

} // namespace Component
