/*
 * Edits one colour item of one effect, and optionally the same item in peer effects, through a
 * wheel, RGB and HSV slider groups, a two-colour swatch, a palette and a screen pick. A target
 * arrives from the side window hook, the title's target menu, or focus and scene events, and
 * setTargetItem loads it into previousColor and the current colour. Controls change the colour
 * with setColor or setHsv, then call applyColor, which writes the bytes inside an
 * Edit::UpdateSection and adds an undo step unless one is already open. Gestures and swaps open
 * that step themselves, so a whole drag or swap becomes one undo step. Hooks are installed in the
 * constructor and removed in the destructor, and the ini settings are loaded and saved at the same
 * two points.
 */
#include "ui/panels/color_setting_component.h"

#include "core/color.h"
#include "core/ini_file.h"
#include "core/singleton.h"
#include "core/translate_service.h"
#include "core/ui_metrics.h"
#include "edit/edit_hooks.h"
#include "edit/edit_service.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "edit/undo_service.h"
#include "edit/update_section.h"
#include "effect/effect_base.h"
#include "effect/effect_item.h"
#include "media/style_set.h"
#include "ui/setting/effect_item_control.h"
#include "ui/setting/side_windows.h"
#include "window/dialog/dialog_item.h"
#include "window/dialog/dialog_template.h"
#include "window/tool_tips.h"
#include "window/window_menu.h"
#include "window/window_service.h"

#include <algorithm>

namespace Component {

namespace color_setting {

using Brushes = Resource::StyleBrushList;

// Positions of the style's bitmap list.
constexpr size_t PaletteSwitchIcon = 5; // two circular arrows
constexpr size_t ScreenPickIcon = 19;   // the eyedropper
constexpr size_t WindowIcon = 21;       // three overlapping colour discs

Edit::EditService* editService() { return System::Singleton<Edit::EditService>::instance(); }
Undo::UndoService* undoService() { return System::Singleton<Undo::UndoService>::instance(); }

// Only these two item types count as colour items for the focus and target menus; setTargetItem
// also requires an EffectItemColor.
bool isColorItem(const Effect::EffectItem& item) { return item.type == 7 || item.type == 14; }

// Scales each byte to 0..1 and sets alpha to 1, so red 255 and green 128 give 1.0 and about 0.502.
ColorSettingTarget::Color colorOfItem(const Effect::EffectItemColor& item) {
    return {item.red / 255.0f, item.green / 255.0f, item.blue / 255.0f, 1.0f};
}

// Colours are compared through these bytes, so two float colours that give the same bytes count as
// equal.
Media::RGB8 bytesOf(const ColorSettingTarget::Color& c) { return System::Color::toRGB8(c[0], c[1], c[2]); }

void writeBytes(Effect::EffectItemColor& item, const Media::RGB8& bytes) {
    item.red = bytes.r;
    item.green = bytes.g;
    item.blue = bytes.b;
    // Every write clears unset, so an item that was unset holds the written colour afterwards.
    item.unset = 0;
}

} // namespace color_setting

using namespace color_setting;

EffectColorSettingComponent* EffectColorSettingComponent::current() {
    return System::Singleton<EffectColorSettingComponent>::instance();
}

// Every control is built on children. The palette gets closures from paletteOwner that read this
// object's fields when they are called, not when the palette is built.
EffectColorSettingComponent::EffectColorSettingComponent()
    : WindowClientRenderTarget(L"色設定", "Window.setting.color", {0.8f, 0.7f, 1.0f, 1.0f, 1, false}, 1),
      EventInstance(Event::EventService::current()), margin(settingItemMarginWidth()),
      itemHeight(Setting::SettingItemHeight), children(this, 200, &rect, &rect),
      titleBar(children, itemHeight, L"色設定", bitmaps ? bitmaps->get(WindowIcon) : nullptr),
      separator(children, 0, 0, 0, 0), preview(children, *this), rgbInput(children, *this), circle(children, *this),
      hsvInput(children, *this), palette(children, 0, 0, 0, 0, paletteOwner()) {
    // Loading here fills colorCircleAngle and selectPalette through their bound parameters, before
    // setPalette uses selectPalette below.
    if (auto* ini = System::Singleton<System::IniFile>::instance())
        settings.load(*ini);
    separator.fillBrush = brush(Brushes::Background);

    paletteButton = titleBar.addBitmapButton(bitmaps ? bitmaps->get(PaletteSwitchIcon) : nullptr);
    paletteButton->toolTipText = L"パレットを切替";
    paletteButton->clickHandler = [this](Control::ButtonControl&) { palette.selectPalette(); };
    pickButton = titleBar.addBitmapButton(bitmaps ? bitmaps->get(ScreenPickIcon) : nullptr);
    pickButton->toolTipText = L"画面上から色を取得";
    pickButton->clickHandler = [this](Control::ButtonControl&) { beginScreenPick(); };
    menuButton = titleBar.addIconButton(&Media::IconShapes::menu);
    menuButton->clickHandler = [this](Control::ButtonControl&) {
        Window::PopupMenu menu;
        appendWindowMenu(menu);
        menu.show();
    };
    titleBar.onClick = [this](WindowTitleControl&) { showTargetMenu(); };
    // The pick result comes back here; a null pointer means no colour was picked.
    titleBar.onColorPick = [this](const uint8_t* rgb) { onColorPicked(rgb); };

    // A focus change and a scene change both retarget to the focus object, or drop the target (see
    // setFocusObject).
    if (auto* events = eventService()) {
        addListener(events->focusObjectEvent,
                    [this](const std::shared_ptr<Edit::Object>& object) { setFocusObject(object); });
        addListener(events->sceneEvent, [this](int) {
            if (Edit::EditService* edit = editService())
                setFocusObject(edit->currentScene().focusObject);
        });
    }
    // Lets the side window and the edit hooks reach this instance; removeAccess in the destructor
    // undoes it.
    installAccess();
    palette.setPalette(selectPalette);
    // With no target yet, the title shows the window name in the disabled brush.
    updateTitle();
    layoutChildren();
}

EffectColorPaletteOwner EffectColorSettingComponent::paletteOwner() {
    EffectColorPaletteOwner owner;
    owner.getColor = [this] { return currentColor; };
    // A palette pick writes straight into the target. applyColor runs even when setColor skipped
    // the same bytes.
    owner.takeColor = [this](const PaletteColor& colour) {
        setColor(colour);
        applyColor();
    };
    owner.getCopiedColor = [this] { return copiedColor; };
    owner.setCopiedColor = [this](const PaletteColor& colour) { copiedColor = colour; };
    owner.getSelectPalette = [this] { return selectPalette; };
    owner.setSelectPalette = [this](const std::wstring& name) { selectPalette = name; };
    owner.appendWindowMenu = [this](Window::PopupMenu& menu) { appendWindowMenu(menu); };
    return owner;
}

EffectColorSettingComponent::~EffectColorSettingComponent() {
    // The hooks are cleared before anything else so that no caller reaches this object while it is
    // being destroyed.
    removeAccess();
    if (auto* ini = System::Singleton<System::IniFile>::instance())
        settings.save(*ini);
}

void EffectColorSettingComponent::installAccess() {
    // The object setting window's colour item editor always targets with peers.
    sideWindowAccess().colorTarget = [this](const std::shared_ptr<Edit::Object>& object, Effect::EffectItem* item) {
        setTargetItem(object, item, true);
    };
    // applyColor's update section sets colorWindow, which leads back here and reloads the colour
    // from the item.
    Edit::editHooks().refreshColorWindow = [this] { updateFromTarget(); };
}

void EffectColorSettingComponent::removeAccess() {
    sideWindowAccess().colorTarget = nullptr;
    Edit::editHooks().refreshColorWindow = nullptr;
}

void EffectColorSettingComponent::recreateClient() {
    System::Singleton<EffectColorSettingComponent>::recreateInstance();
}

void EffectColorSettingComponent::updateTexts() {
    WindowClientRenderTarget::updateTexts();
    updateTitle();
}

// ---- Target

void EffectColorSettingComponent::setTargetItem(const std::shared_ptr<Edit::Object>& object, Effect::EffectItem* item,
                                                bool withPeers) {
    // A null object or item changes nothing, and the peers are left as they were.
    if (!object || !item)
        return;
    std::shared_ptr<Effect::EffectBase> effect = findEffectOfItem(*object, item);
    auto* colour = dynamic_cast<Effect::EffectItemColor*>(item);
    // The item must lie in one of the object's effects and be an EffectItemColor; otherwise the
    // old target stays.
    if (!effect || !colour)
        return;
    // Cleared first so that a target taken alone never keeps the peers of an earlier target.
    target.peers.clear();
    if (withPeers)
        if (Edit::EditService* edit = editService())
            target.peers = edit->currentScene().getSameEffects(*object, *effect);
    target.object = object;
    target.effect = std::move(effect);
    target.item = item;
    // The previous swatch shows the item's colour as it was at targeting time. If its bytes equal
    // the current colour, setColor returns early and the hue triple stays as it was.
    previousColor = colorOfItem(*colour);
    setColor(previousColor);
    updateTitle();
    rgbInput.refresh();
    hsvInput.refresh();
    redrawColorControls();
    if (auto* windows = Window::WindowService::current())
        windows->showClient(this);
}

void EffectColorSettingComponent::updateFromTarget() {
    // Only an EffectItemColor is ever stored as target.item. Without a target the controls are
    // only refreshed.
    if (auto* colour = dynamic_cast<Effect::EffectItemColor*>(target.item))
        setColor(colorOfItem(*colour));
    rgbInput.refresh();
    hsvInput.refresh();
    redrawColorControls();
}

void EffectColorSettingComponent::setFocusObject(const std::shared_ptr<Edit::Object>& object) {
    // Only the input effect's colour is taken by itself; the menu offers the others.
    if (!isHidden() && object && !object->effects.empty()) {
        // Copies the first effect's item list and looks only at it, and the target is taken
        // without peers.
        const auto items = object->effects.front()->items;
        for (Effect::EffectItem* item : items)
            if (isColorItem(*item)) {
                setTargetItem(object, item, false);
                updateTitle();
                return;
            }
    }
    // Reached when the window is hidden, the object is null or has no effects, or its first effect
    // has no colour item. The target is dropped, but peers are left in place.
    if (target.item) {
        target.object.reset();
        target.effect.reset();
        target.item = nullptr;
        updateTitle();
    }
}

void EffectColorSettingComponent::updateTitle() {
    Control::TextControl& text = titleBar.titleText;
    // A target shows its caption in the normal brush; no target shows the window name in the
    // disabled brush.
    if (target.item) {
        text.text = target.getCaption();
        text.textBrush = brush(Brushes::Text);
    } else {
        text.text = getTitle();
        text.textBrush = brush(Brushes::TextDisable);
    }
    titleBar.procPaint();
}

void EffectColorSettingComponent::showTargetMenu() {
    Edit::EditService* edit = editService();
    std::shared_ptr<Edit::Object> focus = edit ? edit->currentScene().focusObject : nullptr;
    if (!focus) {
        Window::ToolTips::showAtCursor(L"設定対象のオブジェクトをフォーカスすると表示されます", 3000);
        return;
    }
    // Lists every colour item of every effect of the focus object, in order. The peers are empty,
    // so the captions carry no multiple marker.
    std::vector<EffectItemTarget> records;
    for (const auto& effect : focus->effects)
        for (Effect::EffectItem* item : effect->items)
            if (isColorItem(*item))
                records.push_back({focus, effect, item, {}});
    if (records.empty()) {
        Window::ToolTips::showAtCursor(L"色の設定対象項目がありません", 3000);
        return;
    }
    Window::PopupMenu menu;
    for (const EffectItemTarget& record : records) {
        Effect::EffectItem* item = record.item;
        const std::wstring caption = record.getCaption();
        // The closure keeps the focus object alive until the menu is gone. Choosing an entry
        // retargets without peers, and the entry that is the current target is shown checked.
        menu.setRadioCheck(menu.insertItem(caption.c_str(), [this, focus, item] {
                setTargetItem(focus, item, false);
                updateTitle();
            })).check(item == target.item);
    }
    menu.show();
}

// ---- Colour

void EffectColorSettingComponent::setColor(const Color& rgba) {
    // For example, 0.5001 and 0.5 give the same bytes, so the call returns and the hue, saturation
    // and value triple stays unchanged.
    if (bytesOf(currentColor) == bytesOf(rgba))
        return;
    takeColor(rgba);
}

void EffectColorSettingComponent::takeColor(const Color& rgba) {
    currentColor = rgba;
    const System::Color::HSV hsv = System::Color::rgbToHsv(rgba[0], rgba[1], rgba[2]);
    // Value always follows the colour. Saturation follows only above black and hue only above
    // grey, so moving to black keeps the wheel's hue and saturation.
    value = hsv.v;
    if (hsv.v <= 0)
        return;
    saturation = hsv.s;
    if (hsv.s <= 0)
        return;
    hue = hsv.h;
}

void EffectColorSettingComponent::setHsv(float h, float s, float v) {
    // The triple is kept as given even where hue or saturation is undefined; the colour comes from
    // hsvToRgb with alpha 1.
    hue = h;
    saturation = s;
    value = v;
    const System::Color::RGBA rgb = System::Color::hsvToRgb(h, s, v);
    currentColor = {rgb.r, rgb.g, rgb.b, 1.0f};
}

void EffectColorSettingComponent::setColors(const Color& current, const Color& previous) {
    previousColor = previous;
    // Taken even at equal bytes: the hue, saturation and value follow the colour put back.
    takeColor(current);
}

void EffectColorSettingComponent::applyColor() {
    Edit::EditService* edit = editService();
    auto* item = dynamic_cast<Effect::EffectItemColor*>(target.item);
    // Without a colour target or an edit service, nothing is written and the controls are only
    // redrawn.
    if (!item || !edit) {
        rgbInput.refresh();
        hsvInput.refresh();
        redrawColorControls();
        return;
    }
    // The section's close refreshes this window, which may take another target: keep this one.
    const EffectItemTarget writing = target;
    {
        // The section closes at the end of this block, after every byte below has been written.
        Edit::UpdateSection section(*edit);
        section.settingValues = true;
        section.timeWindow = true;
        section.colorWindow = true;
        section.objectEvent = true;
        section.targetObject = writing.object;
        Undo::UndoService* undo = undoService();
        // A gesture's step already holds the items.
        if (undo && !undo->stepOpen) {
            section.openUndoStep();
            // The effect and its peers are recorded before the write, so the undo step holds the
            // old bytes.
            writing.pushUndo(*undo);
        }
        const Media::RGB8 bytes = bytesOf(currentColor);
        writeBytes(*item, bytes);
        const auto& own = writing.effect->items;
        // Peers are matched by the item's position in its own effect's item list; an item not
        // found in that list updates no peer.
        const auto at = std::find(own.begin(), own.end(), writing.item);
        if (at != own.end()) {
            const size_t index = static_cast<size_t>(at - own.begin());
            for (const auto& peer : writing.peers) {
                // Null peers, and peers with too few items to reach that position, are skipped.
                if (!peer || peer->items.size() <= index)
                    continue;
                Effect::EffectItem* other = peer->items[index];
                auto* otherColour = dynamic_cast<Effect::EffectItemColor*>(other);
                // A peer item is written only if it has the same type and label, so a peer whose
                // item in that position has another label is left alone.
                if (otherColour && other->type == item->type && other->label == item->label)
                    writeBytes(*otherColour, bytes);
            }
        }
    }
}

void EffectColorSettingComponent::swapColors() {
    // Equal bytes make the swap a no-op, and no undo step is opened.
    if (bytesOf(previousColor) == bytesOf(currentColor))
        return;
    Undo::UndoService* undo = target.item ? undoService() : nullptr;
    if (undo) {
        // stepOpen stops applyColor from opening its own step, so the swap is undone as one step.
        // The window's two colours are recorded ahead of the effects.
        undo->stepOpen = true;
        undo->beginStep();
        undo->pushColorSettingUpdate(*this);
        target.pushUndo(*undo);
    }
    // Current red and previous blue become current blue and previous red; the new current colour
    // is then written to the target.
    const Color old = previousColor;
    previousColor = currentColor;
    setColor(old);
    applyColor();
    if (undo)
        undo->commitStep();
    redrawColorControls();
}

bool EffectColorSettingComponent::beginGestureStep() {
    Undo::UndoService* undo = undoService();
    // Returns false without a target or undo service, or when a step is already open here, so a
    // gesture opens at most one step.
    if (!target.item || !undo || stepOpenedHere_)
        return false;
    stepOpenedHere_ = true;
    // While stepOpen is set, each applyColor call during the drag writes without opening a new
    // step.
    undo->stepOpen = true;
    undo->beginStep();
    target.pushUndo(*undo);
    return true;
}

void EffectColorSettingComponent::endGestureStep() {
    // Commits only a step that beginGestureStep opened, so an unmatched end call does nothing.
    if (!stepOpenedHere_)
        return;
    stepOpenedHere_ = false;
    if (Undo::UndoService* undo = undoService())
        undo->commitStep();
}

void EffectColorSettingComponent::beginScreenPick() {
    // The title shows a prompt until onColorPicked restores it with updateTitle, which also
    // happens when the pick gives no colour.
    titleBar.titleText.text = Translate::messageText(L"マウスクリックで色を取得");
    titleBar.titleText.textBrush = brush(Brushes::Text);
    titleBar.procPaint();
    titleBar.beginColorPick();
}

void EffectColorSettingComponent::onColorPicked(const uint8_t* rgb) {
    updateTitle();
    if (!rgb)
        return;
    setColor({rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f, 1.0f});
    applyColor();
}

// ---- Window

void EffectColorSettingComponent::askCircleAngle() {
    Dialog::InputIntegerDialog dialog(L"カラーサークルの基準角度");
    // Accepts 0 to 360 degrees; a cancelled dialog leaves the angle unchanged.
    auto* field = dialog.addInteger(L"基準角度", colorCircleAngle, 0, 360);
    if (!dialog.create(0))
        return;
    colorCircleAngle = field->value;
    // Invalidated before painting so that the wheel is drawn with the new base angle.
    circle.invalidatePicture();
    circle.procPaint();
}

void EffectColorSettingComponent::appendWindowMenu(Window::PopupMenu& menu) {
    // The options submenu comes first, then the base window items.
    Window::BaseMenu options(menu, L"オプション");
    options.insertItem(L"カラーサークルの基準角度", [this] { askCircleAngle(); });
    WindowClient::appendWindowMenu(menu);
}

void EffectColorSettingComponent::redrawColorControls() {
    // Repaints only the four colour-dependent controls; the title and palette are not drawn again.
    if (isHidden() || rect.w <= 0 || rect.h <= 0)
        return;
    Media::RenderTarget::DrawScope scope(*this, rect.x, rect.y, rect.x + rect.w, rect.y + rect.h, true);
    preview.procPaint();
    circle.procPaint();
    rgbInput.procPaint();
    hsvInput.procPaint();
}

int EffectColorSettingComponent::swatchSide() const {
    // Three slider rows with 2-pixel gaps plus 2; an itemHeight of 20 gives 3 × 22 + 2 = 68.
    return 3 * (itemHeight + 2) + 2;
}

int EffectColorSettingComponent::wheelTop() const {
    // The title, two margins, the swatch and one and a half margins; itemHeight 20 and margin 8
    // give 20 + 16 + 68 + 8 + 4 = 116.
    return itemHeight + 2 * margin + swatchSide() + margin + margin / 2;
}

Window::Dock::PixelSize EffectColorSettingComponent::minimumSize() {
    // Each square has a side of the palette grid times a slider row; the width fits two squares
    // with their margins.
    const int side = EffectColorPaletteControl::GridSize * (itemHeight + 2);
    return {2 * (side + margin), wheelTop() + side + margin / 2};
}

void EffectColorSettingComponent::layoutChildren() {
    const int W = rect.w, Hc = rect.h, M = margin, H = itemHeight;
    titleBar.setPlacement(0, 0, 0, H);
    separator.setPlacement(0, H, 0, M);
    const int S = swatchSide();
    const int y1 = H + 2 * M;
    preview.setPlacement(M, y1, S, S);
    // For example, W 300, M 8 and S 68 give (300 − 24 − 68) / 2 = 104 per group, never less than
    // 1.
    const int G = std::max(1, (W - 3 * M - S) / 2);
    if (G < rgbInput.minimumWidth()) {
        // Too narrow for two groups: the RGB group alone, to the right margin.
        rgbInput.setPlacement(M + S, y1, -M, S);
        hsvInput.setPlacement(-1, -1, -1, -1);
        hsvInput.visible = false;
    } else {
        rgbInput.setPlacement(M + S, y1, G, S);
        hsvInput.setPlacement(-(M + G), y1, G, S);
        hsvInput.visible = true;
    }
    const int y2 = wheelTop();
    // The wheel square is limited by the height left below wheelTop and by half the width. Hc 400
    // and W 300 with y2 116 and M 8 give min(280, 142) = 142.
    const int D = std::max(1, std::min(Hc - M / 2 - y2, (W - 2 * M) / 2));
    circle.setPlacement(M / 2, y2, D, D);
    // The palette sits to the right of the wheel, one margin away, in a square of the same size.
    palette.setPlacement(M / 2 + M + D, y2, D, D);
    children.updateChildLayout();
}

void EffectColorSettingComponent::procMove() { layoutChildren(); }

void EffectColorSettingComponent::procPaint() {
    if (isHidden() || rect.w <= 0 || rect.h <= 0)
        return;
    Media::RenderTarget::DrawScope scope(*this, rect.x, rect.y, rect.x + rect.w, rect.y + rect.h, true);
    // Fills the whole client area with the Grouping brush, then draws every control on top.
    fillRectangle(0, 0, static_cast<float>(rect.w), static_cast<float>(rect.h), brush(Brushes::Grouping));
    titleBar.procPaint();
    separator.procPaint();
    preview.procPaint();
    rgbInput.procPaint();
    circle.procPaint();
    hsvInput.procPaint();
    palette.procPaint();
}

} // namespace Component
