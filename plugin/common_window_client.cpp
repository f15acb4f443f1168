/*
 * Hosts a plug-in's native window inside a dockable client. The constructor embeds the window into
 * the client's window, stacks a title header and a Control beneath it, and adds the "設定" item to
 * the header menu and the floating window's system menu. The first paint of a visible client shows
 * the embedded window, and Control::procMove moves it with each layout change. Hiding through
 * setVisible or through the group hides it. Control::shown records whether the window is shown, so
 * the handlers call show only when that state changes. recreateClient drops the embedding before
 * the service rebuilds a client under the same name.
 */
#include "plugin/common_window_client.h"

#include "platform/window/input.h"
#include "platform/window/menu.h"
#include "platform/window/message_loop.h"
#include "plugin/common_plugin_service.h"
#include "window/window_floating.h"
#include "window/window_menu.h"

#include <algorithm>

namespace Plugin {

namespace {

// Below the dock area's other clients until the user shows it.
constexpr Window::WindowClient::DefaultLayout PluginWindowLayout{0.0f, 0.7f, 1.0f, 1.0f, 4, false};

} // namespace

// ---- CommonWindowClient::Control ---------------------------------------------------------------

CommonWindowClient::Control::Control(Window::ControlContainer& container, int top, Platform::EmbeddedWindow* embedded)
    : WindowControl(container, 0, top, 0, 0), window(embedded) {}

// Only a shown control moves the window, so a hidden one stays where it is while the layout
// changes.
void CommonWindowClient::Control::procMove() {
    if (shown && window)
        window->place(visibleRect.x, visibleRect.y, visibleRect.w, visibleRect.h);
}

// The rectangle is applied before showing, so the window appears at its current place rather than
// its last one. With a null window only the flag changes.
void CommonWindowClient::Control::show(bool visible) {
    shown = visible;
    if (!window)
        return;
    if (visible)
        window->place(visibleRect.x, visibleRect.y, visibleRect.w, visibleRect.h);
    window->show(visible);
}

// ---- CommonWindowClient ------------------------------------------------------------------------

CommonWindowClient::CommonWindowClient(CommonPlugin* owner, const std::wstring& clientName,
                                       const std::string& clientSection, HWND window)
    : CommonWindowClientNames{clientName, clientSection},
      WindowClientRenderTarget(CommonWindowClientNames::name.c_str(), CommonWindowClientNames::section.c_str(),
                               PluginWindowLayout, 1),
      plugin(owner), pluginWindow(window), embedded(Platform::embedWindow(clientWindow(), window)),
      controls(this, 200, &rect, &rect), header(controls, CommonWindowClientNames::name),
      control(controls, ::Control::TitleHeaderControl::headerHeight(), embedded.get()) {
    takesContextMenu = true;
    // The extender runs each time the header menu opens, so the item appears only while the
    // plug-in has a configMenu.
    header.menuExtender = [this](Window::PopupMenu& menu) {
        if (!plugin || !plugin->configMenu)
            return;
        menu.insertSeparator();
        menu.insertItem(L"設定", [this] { runConfig(); });
    };
    // Only a floating client gets the item here. configItemAdded_ stops later calls from adding a
    // second one.
    addConfigItem();
    controls.updateChildLayout();
}

// The embedding (a member) is released before the base destroys the floating window.
CommonWindowClient::~CommonWindowClient() = default;

void CommonWindowClient::addConfigItem() {
    if (configItemAdded_ || !floatingWindow || !plugin || !plugin->configMenu)
        return;
    configItemAdded_ = true;
    Platform::insertMenu(floatingWindow->systemMenu, -1, Platform::MF_SEPARATOR, 0, L"");
    floatingWindow->insertSystemMenu(L"設定", [this] { runConfig(); }, -1);
}

void CommonWindowClient::runConfig() {
    auto* service = CommonPluginService::current();
    if (!service || !plugin || !plugin->configMenu)
        return;
    const auto& list = service->configMenus;
    // The service's callback takes the entry's position in configMenus, found by matching the
    // plug-in's pointer. If nothing matches, nothing runs.
    auto at = std::find_if(list.begin(), list.end(), [this](const auto& entry) { return entry.get() == plugin->configMenu; });
    if (at != list.end())
        service->configMenuCallback(static_cast<size_t>(at - list.begin()),
                                    Platform::nativeWindowId(Platform::mainWindow()));
}

void CommonWindowClient::procPaint() {
    if (isHidden())
        return;
    // The first paint of a visible client shows the plug-in window at the control's rectangle.
    if (!control.shown)
        control.show(true);
    if (rect.w <= 0 || rect.h <= 0)
        return;
    // Fills the client's rectangle with brush 0, then lets the header and control paint over it.
    Media::RenderTarget::DrawScope scope(*this, rect.x, rect.y, rect.x + rect.w, rect.y + rect.h, true);
    fillRectangle(brush(0));
    for (Window::WindowControl* child : controls.children)
        child->procPaint();
}

void CommonWindowClient::procMove() {
    // A client hidden by its group (not through setVisible) takes the window along too.
    if (isHidden() && control.shown)
        control.show(false);
    controls.updateChildLayout();
}

void CommonWindowClient::setVisible(bool visible) {
    WindowClient::setVisible(visible);
    if (!visible && control.shown)
        control.show(false);
}

void CommonWindowClient::recreateClient() {
    setVisible(false);
    // The embedding is released before the service call destroys this client. control.window is
    // cleared so nothing reaches the released window in between.
    embedded.reset();
    control.window = nullptr;
    auto* service = CommonPluginService::current();
    if (!service)
        return;
    const std::wstring kept = name(); // this client goes inside the call
    service->recreateWindowClient(kept)->setVisible(true);
}

void CommonWindowClient::procContextMenu(int x, int y) {
    if (!floatingWindow) {
        WindowClient::procContextMenu(x, y);
        return;
    }
    Window::WindowFloating* floating = floatingWindow.get();
    // The chosen command is posted to the floating window as WM_SYSCOMMAND, as if picked from its
    // own menu. A result of 0 means the menu was dismissed.
    const int command = Platform::trackPopupMenu(floating->systemMenu, Platform::cursorPos(), floating->hwnd);
    if (command)
        Platform::postMessage(floating->hwnd, Platform::WM_SYSCOMMAND, static_cast<Platform::WPARAM>(command), 0);
}

} // namespace Plugin
