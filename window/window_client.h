#pragma once
// Dockable tool windows. A window client (the timeline, the preview, the setting and side windows,
// plug-in windows) keeps its placement in its own section of korvel2.ini ("Window." + name), lives
// docked in the main window or in a floating window of its own, may belong to a tab group of its
// area, and offers a window menu for arranging it.
//
// Placement keys: "left", "top", "right", "bottom" (fractions of the dock area), "area" (0 left,
// 1 right, 2 top, 3 bottom, 4 centre), "hide", "group" (0: none; else its place in the area's group),
// "floating", and the floating window's "x", "y", "w", "h", "zoom". Values read from the file are
// checked: a damaged section (an area out of range, a fraction that is not a number) gives the
// constructor's default layout, and the rest is normalised by the layout.
//
// A client is docked or floating for its object's life: switching destroys it and constructs a new
// one of the same class (recreateClient), which reads the section again. The section is written
// when the client object is destroyed. UI thread only; the window service must exist.

#include "core/config.h"
#include "media/render_target.h"
#include "window/dock_layout.h"
#include "window/window_mouse.h"

#include <memory>
#include <string>

namespace Media {
class RenderTargetWindow;
}
namespace Resource {
class StyleBrushList;
class StyleBitmapList;
}

namespace Window {

class WindowService;
class WindowFloating;
class WindowGroupTab;
class PopupMenu;
class BaseMenu;

class WindowClient : public WindowMouse {
public:
    static constexpr int HiddenPosition = 65536;

    struct DefaultLayout {
        float left = 0, top = 0, right = 1, bottom = 1;
        int area = 4;
        bool visible = true;
    };

    // kind: 0 may not float; 1 floats with a caption; 2 floats without a caption bar.
    WindowClient(const wchar_t* title, const char* section, const DefaultLayout& layout, int kind);
    ~WindowClient() override;

    virtual void procPaint() = 0;
    // The rectangle changed; subclasses lay out their controls here.
    virtual void procMove();
    virtual void appendWindowMenu(PopupMenu& menu);
    // The title, translated through the menu table.
    virtual std::wstring getTitle();
    virtual std::wstring getTabTitle();
    // The language changed: the texts kept from the old one are made again. The base gives the
    // floating window its caption and command menu; a client that keeps texts of its own (a title
    // bar, labels) makes those again too and calls the base.
    virtual void updateTexts();
    // "hide" = not visible, then updateLayout (not forced).
    virtual void setVisible(bool visible);
    // Destroys this client and constructs a new one of the same class in its place.
    virtual void recreateClient() = 0;
    // The smallest size in pixels (0: none) the dock gives the client, docked, while the main window
    // has room for the minimums of all visible clients: what its content needs to stay usable.
    virtual Dock::PixelSize minimumSize();
    // The window menu at the pointer.
    void procContextMenu(int x, int y) override;

    // The parts of the window menu: the area radio items, the move submenu (filled when the client
    // is among the visible clients of its area), and the detach and group items.
    void appendAreaItems(BaseMenu& menu);
    void appendMoveMenu(BaseMenu& menu);
    void appendFloatGroupItems(BaseMenu& menu);

    void updateLayout(bool forced);
    // Switches between docked and floating (the client object is made again); false when already so.
    bool setFloating(bool floating);

    bool isHidden() const { return hide != 0; }
    // A docked client's paints wait for the main window's next paint (WindowService::paintHeld).
    bool paintWaits() const;
    bool isFloating() const { return floating != 0; }
    bool isGrouped() const { return group != 0; }
    // The window the client lives in: its floating window, else the main window.
    Platform::WindowHandle clientWindow() const;
    Media::RenderTargetWindow& renderWindow() const;
    // Height of the tab strip above the client (0 without one).
    int tabStripHeight() const;

    WindowService* service;
    Rect rect;
    const wchar_t* title;
    std::unique_ptr<WindowFloating> floatingWindow;
    std::unique_ptr<WindowGroupTab> groupTab;
    int kind;
    // Edge indices (0 left, 1 top, 2 right, 3 bottom) while a separator is dragged.
    int nearEdge = 0;
    int farEdge = 0;

    std::string sectionName;
    System::Config::ParameterList layout;
    Dock::Fractions fractions;
    int area = 4;
    int hide = 0;
    int group = 0;
    int floating = 0;
    int floatingX = 0, floatingY = 0, floatingW = 0, floatingH = 0, floatingZoom = 0;

private:
    System::Config::Float leftParameter_, topParameter_, rightParameter_, bottomParameter_;
    System::Config::Int areaParameter_, hideParameter_, groupParameter_, floatingParameter_;
    System::Config::Int xParameter_, yParameter_, wParameter_, hParameter_, zoomParameter_;
    DefaultLayout defaults_;

    void validateLayout();
};

// A client that paints with the 2-D layer on its window's target with that window's style lists.
class WindowClientRenderTarget : public WindowClient, public Media::RenderTarget {
public:
    WindowClientRenderTarget(const wchar_t* title, const char* section, const DefaultLayout& layout, int kind);
    Platform::Brush* brush(size_t index);

    Resource::StyleBrushList* brushes = nullptr;
    Resource::StyleBitmapList* bitmaps = nullptr;
};

} // namespace Window
