#pragma once
// The menu bar's "表示": the dockable windows shown and hidden, the preview and timeline zoom, the
// display aids of timeline and preview, and playback. The menu keeps no state: each check mark is
// read from its setting when a menu opens. Items are offered to the shortcut registry as "表示:"
// and their caption. UI thread only.

#include "ui/menu/menu_base.h"

namespace Window {
class WindowMenu;
}

namespace Menu {

class DisplayMenu : public MenuBase {
public:
    // menu: the bar's "表示" submenu, which outlives this.
    explicit DisplayMenu(Window::WindowMenu& menu) : menu(&menu) {}
    void createMenu() override;

    // One preview zoom step from zoom percent: times factor in single precision, rounded half away
    // from zero, kept within 10 .. 4000.
    static int stepPreviewZoom(int zoom, float factor);
    // Sets the preview's zoom (0: fit) and repaints its picture.
    static void setPreviewZoom(int zoom);
    // ズームイン / ズームアウト: the preview's zoom (its fit percentage at fit) stepped by factor.
    static void zoomPreview(float factor);

    Window::WindowMenu* menu;
};

} // namespace Menu
