#pragma once
// A generic plug-in's own window as a dockable client: the plug-in hands over an X11 window id
// (registerWindowClient) and the host embeds that window below the client's header, shows it at the
// client's first paint, moves it with the client and hides it with the client. Docking, grouping and
// floating work as for every client; floating and docking again make the client anew (the window is
// handed back to the root window and embedded again). The window stays the plug-in's: the host never
// destroys it and never draws into it.
//
// The header's menu (docked) and the floating window's command menu get "設定" when the plug-in has a
// configuration entry. A floating client keeps the header's strip at its top: a right click there
// opens the floating window's command menu, which the window manager's title bar cannot show.
// UI thread only; made by Plugin::CommonPluginService, which owns every client.

#include "platform/window/embedded_window.h"
#include "plugin/sdk/plugin_base.h"
#include "window/control/text_control.h"
#include "window/window_client.h"
#include "window/window_control.h"

#include <memory>
#include <string>

namespace Plugin {

class CommonPlugin;

// The name and section, made before the window client that points at them.
struct CommonWindowClientNames {
    std::wstring name;
    std::string section; // "Window." + the name in UTF-8
};

class CommonWindowClient : private CommonWindowClientNames, public Window::WindowClientRenderTarget {
public:
    // The area below the header: moves the plug-in window while it is shown.
    class Control : public Window::WindowControl {
    public:
        Control(Window::ControlContainer& container, int top, Platform::EmbeddedWindow* window);
        void procPaint() override {}
        void procMove() override;
        // Shows the plug-in window at the control's rectangle (or hides it).
        void show(bool visible);

        bool shown = false;
        Platform::EmbeddedWindow* window;
    };

    // Embeds the plug-in window (hidden) in the window the client lives in.
    CommonWindowClient(CommonPlugin* plugin, const std::wstring& name, const std::string& section, HWND window);
    ~CommonWindowClient() override;

    const std::wstring& name() const { return CommonWindowClientNames::name; }
    const std::string& section() const { return CommonWindowClientNames::section; }

    void procPaint() override;
    void procMove() override;
    void setVisible(bool visible) override;
    // Hands the plug-in window back, then the service makes this client again (this is destroyed).
    void recreateClient() override;
    void procContextMenu(int x, int y) override;
    // Adds "設定" to the floating window's command menu once the plug-in has a configuration entry.
    void addConfigItem();

    CommonPlugin* plugin;
    HWND pluginWindow;
    // Null when the window could not be embedded (the plug-in's window is then never shown).
    std::unique_ptr<Platform::EmbeddedWindow> embedded;
    Window::ControlContainer controls;
    ::Control::TitleHeaderControl header;
    Control control;

private:
    bool configItemAdded_ = false;
    void runConfig();
};

} // namespace Plugin
