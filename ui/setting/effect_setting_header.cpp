/*
 * Builds and drives the header row of one effect panel. The constructor hides every right-side
 * button, gives the toggles their style pictures and runs buildHeaderRow once. buildHeaderRow
 * shows only the buttons this effect needs, placing each through placeButton; each placement moves
 * the title's right end further left. The click handlers look up the window's focused object when
 * they run, not when they are built, and pass it to edit commands or popup menus. Painting draws
 * the effect background first, then gives the buttons the row's brush for the selected or hover
 * state and repaints them; toggleFold rebuilds the panel and lays out the window again.
 */
#include "ui/setting/effect_setting_header.h"

#include "core/singleton.h"
#include "edit/edit_command.h"
#include "edit/edit_service.h"
#include "edit/object.h"
#include "effect/builtin_names.h"
#include "effect/effect_base.h"
#include "effect/effect_host.h"
#include "effect/effect_preset.h"
#include "media/icon_shapes.h"
#include "media/style_set.h"
#include "ui/menu/define_menu.h"
#include "ui/setting/effect_item_control.h"
#include "ui/setting/effect_setting.h"
#include "ui/setting/setting_component.h"
#include "window/window_menu.h"

#include <cwchar>

namespace Component {

namespace {

// Positions of the toggle pictures in the window's style bitmaps: the bright picture of a pair is
// the state that is on.
constexpr size_t CameraOnBitmap = 1;  // icon 138
constexpr size_t CameraOffBitmap = 2; // icon 137
constexpr size_t SwitchBitmap = 5;    // icon 141
constexpr size_t LockOnBitmap = 8;    // icon 144, closed
constexpr size_t LockOffBitmap = 9;   // icon 145, open
constexpr size_t ClipOnBitmap = 10;   // icon 147
constexpr size_t ClipOffBitmap = 11;  // icon 148

// Exact, case-sensitive match of the effect's name; both strings must be non-null.
bool named(const Effect::EffectBase& effect, const wchar_t* name) { return std::wcscmp(effect.name, name) == 0; }

const wchar_t* const SwitchObjectTip = L"オブジェクトの切替\n同じラベルのオブジェクトに切り替えます";

// The menu is a local object, so it exists only while this call runs; fill must add every item
// before show.
void showMenu(const std::function<void(Window::PopupMenu&)>& fill) {
    Window::PopupMenu menu;
    fill(menu);
    menu.show();
}

} // namespace

// The fold button is square (rowHeight wide) at the left and the title starts just right of it;
// every other button starts with zero size until placeButton sizes it.
EffectSettingHeader::EffectSettingHeader(EffectSettingPanel& owner, Window::WindowControl& parent)
    : Window::WindowControlRenderTarget(parent, 0, 2, 0, 0), panel(owner),
      edit(System::Singleton<Edit::EditService>::get()), rowHeight(settingItemHeight()),
      foldButton(*this, 0, 0, rowHeight, 0, nullptr, false), title(*this, rowHeight, 0, 0, 0, L"", 0),
      lockToggle(*this, 0, 0, 0, 0, false), enableCheck(*this, 0, 0, 0, 0),
      cameraToggle(*this, 0, 0, 0, 0, false), clippingToggle(*this, 0, 0, 0, 0, false),
      switchButton(*this, 0, 0, 0, 0, nullptr, false, nullptr), presetButton(*this, 0, 0, 0, 0, nullptr, false) {
    // Everything starts hidden, so any button that buildHeaderRow never places stays invisible for
    // this effect.
    for (Window::WindowControl* button : {static_cast<Window::WindowControl*>(&lockToggle),
                                          static_cast<Window::WindowControl*>(&enableCheck),
                                          static_cast<Window::WindowControl*>(&cameraToggle),
                                          static_cast<Window::WindowControl*>(&clippingToggle),
                                          static_cast<Window::WindowControl*>(&switchButton),
                                          static_cast<Window::WindowControl*>(&presetButton)})
        button->visible = false;
    // Without style bitmaps, the toggles and the switch button get no pictures.
    if (bitmaps) {
        lockToggle.onBitmap = bitmaps->get(LockOnBitmap);
        lockToggle.offBitmap = bitmaps->get(LockOffBitmap);
        cameraToggle.onBitmap = bitmaps->get(CameraOnBitmap);
        cameraToggle.offBitmap = bitmaps->get(CameraOffBitmap);
        clippingToggle.onBitmap = bitmaps->get(ClipOnBitmap);
        clippingToggle.offBitmap = bitmaps->get(ClipOffBitmap);
        switchButton.bitmap = bitmaps->get(SwitchBitmap);
    }
    presetButton.icon = &Media::IconShapes::preset;
    buildHeaderRow();
}

// Null when the panel has no window or the window has no focused object; every handler checks this
// and then does nothing.
std::shared_ptr<Edit::Object> EffectSettingHeader::shownObject() const {
    return panel.window ? panel.window->focusObject : nullptr;
}

// A panel made before the window lists it, or with no window at all, counts as first.
bool EffectSettingHeader::isFirstPanel() const {
    return !panel.window || panel.window->panels.empty() || panel.window->panels.front().get() == &panel;
}

// The nth placed button sits n row heights from the right edge. With rowHeight 20, the third
// button is at -60, and the title ends at -60, so it never runs under a button. The first button
// placed is the rightmost.
void EffectSettingHeader::placeButton(Window::WindowControl& button) {
    ++buttonCount;
    button.visible = true;
    button.setPlacement(-buttonCount * rowHeight, 4, rowHeight - 6, -2);
    title.setPlacement(rowHeight, 0, -buttonCount * rowHeight, 0);
}

// The first panel of a non-filter effect shows or hides the object itself; any other panel enables
// or disables a filter effect. The tooltip follows this choice.
void EffectSettingHeader::addEnableCheck(std::function<void(Control::CheckButtonControl&)> handler) {
    enableCheck.setCheckHandler(std::move(handler));
    placeButton(enableCheck);
    const bool showsObject = isFirstPanel() && panel.effect && panel.effect->kind != Effect::KindFilter;
    enableCheck.toolTipText = showsObject ? L"オブジェクトの表示・非表示" : L"フィルタ効果の有効・無効";
}

void EffectSettingHeader::addSwitchButton(const std::wstring& tooltip,
                                          std::function<void(Control::ButtonControl&)> handler) {
    switchButton.toolTipText = tooltip;
    switchButton.clickHandler = std::move(handler);
    placeButton(switchButton);
}

// Does nothing without an effect. Both controls repaint at once, so the new flags show without a
// full window paint.
void EffectSettingHeader::updateState() {
    if (!panel.effect)
        return;
    enableCheck.checked = panel.effect->disabled == 0;
    lockToggle.checked = panel.effect->locked != 0;
    enableCheck.procPaint();
    lockToggle.procPaint();
}

// The order of placeButton calls below sets the right-to-left order: enable, lock, switch, preset,
// clipping, camera.
void EffectSettingHeader::buildHeaderRow() {
    const auto effect = panel.effect;
    const auto output = panel.pairedEffect;
    if (!effect)
        return;
    // An effect with no items gets no fold handler and no preset button.
    const bool hasItems = !effect->items.empty();
    if (hasItems) {
        foldButton.icon = effect->folded ? &Media::IconShapes::folded : &Media::IconShapes::unfolded;
        foldButton.clickHandler = [this](Control::ButtonControl&) { toggleFold(); };
    }

    enableCheck.checked = effect->disabled == 0;
    // The handler keeps its own shared pointer to the effect, so the command targets that effect;
    // the object is looked up at click time.
    addEnableCheck([this, effect](Control::CheckButtonControl& check) {
        if (const auto object = shownObject())
            Edit::EditCommand::setEnableEffect(edit, object, effect, check.checked);
    });

    // No lock toggle for audio effects or for the FilterObject built-in.
    if (effect->media != Effect::MediaAudio && !named(*effect, Effect::BuiltinName::FilterObject)) {
        lockToggle.checked = effect->locked != 0;
        lockToggle.toolTipText = L"プレビュー編集の操作をロック";
        lockToggle.setCheckHandler([this, effect](Control::CheckButtonControl& check) {
            if (const auto object = shownObject())
                Edit::EditCommand::setLockEffect(edit, object, effect, check.checked);
        });
        placeButton(lockToggle);
    }

    // Filters switch among filters, a pair panel's input switches among input effects, and a
    // time-control control effect switches among control effects. Each choice opens its own popup
    // menu.
    if (effect->kind == Effect::KindFilter)
        addSwitchButton(L"フィルタ効果を切替\n同じラベルのフィルタに切り替えます", [this, effect](Control::ButtonControl&) {
            if (const auto object = shownObject())
                showMenu([&](Window::PopupMenu& menu) { Menu::insertFilterEffectMenu(menu, object, *effect); });
        });
    if (output)
        addSwitchButton(SwitchObjectTip, [this, effect](Control::ButtonControl&) {
            if (const auto object = shownObject())
                showMenu([&](Window::PopupMenu& menu) { Menu::insertInputEffectMenu(menu, object, *effect); });
        });
    if (effect->kind == Effect::KindControl && effect->media == Effect::MediaTimeControl)
        addSwitchButton(SwitchObjectTip, [this, effect](Control::ButtonControl&) {
            if (const auto object = shownObject())
                showMenu([&](Window::PopupMenu& menu) { Menu::insertControlEffectMenu(menu, object, *effect); });
        });

    if (hasItems) {
        presetButton.toolTipText = L"プリセットを適用";
        presetButton.clickHandler = [this, effect](Control::ButtonControl&) {
            if (const auto object = shownObject())
                Effect::EffectPresetManager::showPresetMenu(*object, effect, false);
        };
        placeButton(presetButton);
    }

    // Clipping and camera appear only on a pair panel whose output is video or video-with-audio
    // and not SimpleOutput, and only if an object is focused while the row is built. Their checks
    // start from that object's flags.
    const auto object = shownObject();
    if (output && object && (output->media == Effect::MediaVideo || output->media == Effect::MediaVideoAudio) &&
        !named(*output, Effect::BuiltinName::SimpleOutput)) {
        using Command = void (*)(Edit::EditService&, const std::shared_ptr<Edit::Object>&, bool);
        // The command is a plain function pointer, so both flags share this setup. The handler
        // looks up the shown object again on each click.
        const auto placeFlag = [this](Control::CheckBitmapButtonControl& toggle, bool checked, const wchar_t* tip,
                                      Command command) {
            toggle.checked = checked;
            toggle.toolTipText = tip;
            toggle.setCheckHandler([this, command](Control::CheckButtonControl& check) {
                if (const auto shown = shownObject())
                    command(edit, shown, check.checked);
            });
            placeButton(toggle);
        };
        placeFlag(clippingToggle, object->clipping,
                  L"クリッピングオブジェクトの有効・無効\n下位レイヤーのオブジェクトを切り抜きする",
                  &Edit::EditCommand::setEnableClippingObject);
        placeFlag(cameraToggle, object->camera, L"カメラ制御の対象", &Edit::EditCommand::setEnableCameraObject);
    }

    // For example, a pair panel with input A and output B shows "A [B]", using each name's
    // translation.
    std::wstring text = Effect::translateEffect(effect->name);
    if (output)
        text += L" [" + Effect::translateEffect(output->name) + L"]";
    title.text = text;
}

// The folded flag is kept as 0 or 1. The panel's rows are rebuilt before the window lays out,
// because the layout depends on the new row count.
void EffectSettingHeader::toggleFold() {
    auto* window = panel.window;
    panel.effect->folded = panel.effect->folded ? 0 : 1;
    foldButton.icon = panel.effect->folded ? &Media::IconShapes::folded : &Media::IconShapes::unfolded;
    panel.rebuildItems();
    if (!window)
        return;
    window->layoutPanels();
    window->procMove();
    window->procPaint();
}

// Only a press held by the header itself (not by one of its buttons) is forwarded. The panel takes
// over the press, and the point becomes panel-local: with the header at x 10, the panel at x 0 and
// a press at 5, the panel gets 15.
void EffectSettingHeader::procLeftDown(int x, int y) {
    auto* mouse = Window::WindowMouseService::current();
    if (!mouse || mouse->pressed != this)
        return;
    mouse->pressed = &panel;
    panel.procLeftDown(x + fullRect.x - panel.fullRect.x, y + fullRect.y - panel.fullRect.y);
}

// Entering or leaving changes the hover brush chosen in procPaint, so the row repaints.
void EffectSettingHeader::procMouseEnter() { procPaint(); }

void EffectSettingHeader::procMouseLeave() { procPaint(); }

// Only children whose placement is based on this header's rectangle are re-measured and moved.
void EffectSettingHeader::procMove() {
    if (container)
        for (auto* child : container->children)
            if (child->base == &fullRect) {
                child->updateRect();
                child->procMove();
            }
}

void EffectSettingHeader::procPaint() {
    if (!paintable())
        return;
    {
        // The background is painted in its own scope, which closes before any child paints.
        Window::ControlPaintScope scope(*this);
        EffectSettingPanel::paintEffectBackground(*this, panel.effect.get());
    }
    using Brushes = Resource::StyleBrushList;
    // Selection wins over hover, and hover wins over the plain grouping brush.
    Platform::Brush* background =
        brush(panel.selected ? Brushes::GroupingSelect : hovered ? Brushes::GroupingHover : Brushes::Grouping);
    for (Control::CheckButtonControl* check : {static_cast<Control::CheckButtonControl*>(&lockToggle), &enableCheck,
                                                static_cast<Control::CheckButtonControl*>(&cameraToggle),
                                                static_cast<Control::CheckButtonControl*>(&clippingToggle)})
        check->idleBrush = background;
    switchButton.idleBrush = background;
    // Flat icons are drawn over their own body, so a repaint after hovering leaves no glow behind.
    foldButton.bodyBrush = background;
    presetButton.bodyBrush = background;
    // The title and buttons are repainted after their brushes are set, so they match the row's
    // current state.
    title.procPaint();
    for (Window::WindowControlRenderTarget* child :
         {static_cast<Window::WindowControlRenderTarget*>(&foldButton), static_cast<Window::WindowControlRenderTarget*>(&lockToggle),
          static_cast<Window::WindowControlRenderTarget*>(&enableCheck), static_cast<Window::WindowControlRenderTarget*>(&cameraToggle),
          static_cast<Window::WindowControlRenderTarget*>(&clippingToggle), static_cast<Window::WindowControlRenderTarget*>(&switchButton),
          static_cast<Window::WindowControlRenderTarget*>(&presetButton)})
        child->procPaint();
}

} // namespace Component
