/*
 * Runs the text window. The constructor builds a title bar over a scrollable area that holds the
 * edit field and its scroll bar, loads the window's option from the ini file, subscribes to
 * focus-object and scene events and installs the two edit hooks; the destructor removes the hooks
 * and saves the option. Focus changes go through onFocusChanged: while shown it rebinds the field
 * through updateTarget, and while hidden with the option on it can only show the window.
 * updateTarget asks findTextEffectItem for the object's text item, then either binds it and
 * brightens the caption or clears the field and dims the caption.
 */
#include "ui/panels/text_setting_component.h"

#include "core/ini_file.h"
#include "core/singleton.h"
#include "core/tables.h"
#include "core/ui_metrics.h"
#include "edit/edit_hooks.h"
#include "edit/edit_service.h"
#include "edit/scene.h"
#include "media/style_set.h"
#include "platform/window/frame_window.h"
#include "ui/panels/text_effect_item.h"
#include "ui/setting/setting_services.h"
#include "window/window_menu.h"
#include "window/window_service.h"

namespace Component {

namespace TextSettingComponentFile {

using Brushes = Resource::StyleBrushList;

constexpr size_t MenuIcon = 16; // the cog of the style's bitmaps

Window::WindowClient::DefaultLayout defaultLayout() {
    const auto& p = System::Table::textSettingPlacement;
    // The window's first placement comes from the table; a nonzero shown value makes it start
    // visible.
    return {p.left, p.top, p.right, p.bottom, p.area, p.shown != 0};
}

// A zero or negative configured size falls back to 20 pixels.
int scrollBarWidth() { return Setting::ScrollBarSize > 0 ? Setting::ScrollBarSize : 20; }

std::shared_ptr<Edit::Object> currentFocusObject() {
    Edit::EditService* edit = SettingAccess::editService();
    // Null when there is no edit service, so callers must accept a null object.
    return edit ? edit->currentScene().focusObject : nullptr;
}

} // namespace TextSettingComponentFile


EffectTextSettingComponent* EffectTextSettingComponent::current() {
    return System::Singleton<EffectTextSettingComponent>::instance();
}

// Members are built in declaration order, which this list follows: areaChildren takes area's depth
// and rectangles, and the scroll bar takes the edit field, so each must exist before the one that
// uses it.
EffectTextSettingComponent::EffectTextSettingComponent()
    : WindowClientRenderTarget(L"テキスト編集", "Window.setting.text", TextSettingComponentFile::defaultLayout(), 1),
      EventInstance(Event::EventService::current()), children(this, 200, &rect, &rect),
      title(children, Setting::SettingItemHeight, L"テキスト編集", nullptr),
      area(children, 8, Setting::SettingItemHeight + 8, -8, -8),
      areaChildren(this, area.depth, &area.visibleRect, &area.fullRect),
      edit(areaChildren, *this, 0, -TextSettingComponentFile::scrollBarWidth()),
      scrollBar(areaChildren, &edit, -TextSettingComponentFile::scrollBarWidth(), TextSettingComponentFile::scrollBarWidth()) {
    if (auto* ini = System::Singleton<System::IniFile>::instance())
        settings.load(*ini);
    area.visible = false;
    // Without a bitmap set the menu button gets no icon.
    title.iconButton.bitmap = bitmaps ? bitmaps->get(TextSettingComponentFile::MenuIcon) : nullptr;
    // The caption starts dimmed because nothing is bound yet.
    title.titleText.textBrush = brush(TextSettingComponentFile::Brushes::TextDisable);
    takesWheel = true;
    if (auto* events = eventService()) {
        addListener(events->focusObjectEvent,
                    [this](const std::shared_ptr<Edit::Object>& object) { onFocusChanged(object); });
        // The event's int is ignored; the window rebinds to the new scene's focus object.
        addListener(events->sceneEvent, [this](int) { onFocusChanged(TextSettingComponentFile::currentFocusObject()); });
    }
    // Both hooks capture this, which is why the destructor sets them back to null.
    auto& hooks = Edit::editHooks();
    hooks.startTextEditing = [this](const std::shared_ptr<Edit::Object>& object) { startTextEditing(object); };
    hooks.refreshTextWindow = [this] { edit.refreshFromItem(); };
    // Lays out the children first, so the edit field has its size before the first binding
    // computes its scroll.
    procMove();
    // A window that starts hidden binds nothing.
    if (!isHidden())
        updateTarget(TextSettingComponentFile::currentFocusObject());
}

EffectTextSettingComponent::~EffectTextSettingComponent() {
    auto& hooks = Edit::editHooks();
    hooks.startTextEditing = nullptr;
    hooks.refreshTextWindow = nullptr;
    if (auto* ini = System::Singleton<System::IniFile>::instance())
        settings.save(*ini);
}

void EffectTextSettingComponent::recreateClient() {
    System::Singleton<EffectTextSettingComponent>::recreateInstance();
}

void EffectTextSettingComponent::updateTexts() {
    WindowClientRenderTarget::updateTexts();
    title.setTitle();
    title.procPaint();
}

// ---- target

void EffectTextSettingComponent::setCaptionBound(bool bound) {
    // Called with true after a successful bind and with false only when something was actually
    // unbound.
    title.titleText.textBrush = brush(bound ? TextSettingComponentFile::Brushes::Text : TextSettingComponentFile::Brushes::TextDisable);
    title.procPaint();
}

void EffectTextSettingComponent::updateTarget(const std::shared_ptr<Edit::Object>& object) {
    if (!isHidden() && object) {
        if (const TextEffectItem target = findTextEffectItem(object)) {
            edit.bindTarget(target);
            setCaptionBound(true);
            return;
        }
    }
    // clearTarget returns false when nothing was bound, so an already dimmed caption is not
    // painted again.
    if (edit.clearTarget())
        setCaptionBound(false);
}

void EffectTextSettingComponent::showIfTextObject(const std::shared_ptr<Edit::Object>& object) {
    // findTextEffectItem gives an empty result for a null or non-text object, so such a focus
    // change never shows the window.
    if (!isHidden() || showWindowFocusTextObject == 0 || !findTextEffectItem(object))
        return;
    if (service)
        service->showClient(this);
}

void EffectTextSettingComponent::onFocusChanged(const std::shared_ptr<Edit::Object>& object) {
    if (!isHidden())
        updateTarget(object);
    else if (showWindowFocusTextObject != 0)
        showIfTextObject(object);
}

void EffectTextSettingComponent::startTextEditing(const std::shared_ptr<Edit::Object>& object) {
    // When hidden, the object argument is not used here; the binding is left to showing the
    // window.
    if (isHidden() && service)
        service->showClient(this);
    else
        updateTarget(object);
    // The key that ran the command types nothing here.
    Platform::discardCharMessages();
    // startEditing does nothing when no text object could be bound.
    edit.startEditing();
}

void EffectTextSettingComponent::setVisible(bool visible) {
    WindowClient::setVisible(visible);
    // Hiding unbinds the field, so a hidden window never holds a target.
    updateTarget(visible ? TextSettingComponentFile::currentFocusObject() : nullptr);
}

// ---- layout, painting, input

void EffectTextSettingComponent::procMove() {
    // The outer container goes first because area's rectangles come from it, then the area's
    // children, then the field's scroll range.
    children.updateChildLayout();
    areaChildren.updateChildLayout();
    edit.updateScroll();
}

void EffectTextSettingComponent::procPaint() {
    // Nothing is drawn while hidden or with a zero-sized rectangle.
    if (isHidden() || rect.w <= 0 || rect.h <= 0)
        return;
    Media::RenderTarget::DrawScope scope(*this, rect.x, rect.y, rect.x + rect.w, rect.y + rect.h, true);
    fillRectangle(0, 0, static_cast<float>(rect.w), static_cast<float>(rect.h), brush(TextSettingComponentFile::Brushes::Background));
    title.procPaint();
    edit.procPaint();
    scrollBar.procPaint();
}

void EffectTextSettingComponent::procMouseWheel(int x, int y, int delta) {
    // Turns window-local coordinates into the scroll bar's own: x 10 with rect.x 100 and scroll
    // bar x 300 gives -190. The wheel scrolls the text wherever it turns over the window.
    scrollBar.procMouseWheel(x + rect.x - scrollBar.fullRect.x, y + rect.y - scrollBar.fullRect.y, delta);
}

void EffectTextSettingComponent::appendWindowMenu(Window::PopupMenu& menu) {
    Window::BaseMenu options(menu, L"オプション");
    options
        .insertItem(L"テキストオブジェクトのフォーカス時にウィンドウを表示",
                    [this] { showWindowFocusTextObject = showWindowFocusTextObject != 0 ? 0 : 1; })
        .check(showWindowFocusTextObject != 0);
    // The window's own options come before the base menu's items.
    WindowClient::appendWindowMenu(menu);
}

} // namespace Component
