#pragma once
// The tab strip of a grouped client: docked clients of one area can form a group of which only one
// member is visible at a time, in the group's place; the strip above it shows one tab per member
// for switching (click), reordering (drag the visible member's tab) and a context menu. Owned by the
// grouped client while it is visible and docked, made and destroyed by its layout. UI thread only.

#include "media/text_resources.h"
#include "window/window_control.h"

#include <memory>
#include <vector>

namespace Window {

class WindowClient;

class WindowGroupTab {
public:
    class Control : public WindowControlRenderTarget {
    public:
        explicit Control(WindowGroupTab& owner);
        void procMouseMove(int x, int y) override;
        void procMouseDrag(int x, int y) override;
        void procLeftDown(int x, int y) override;
        void procMouseLeave() override;
        void procCaptureLost() override;
        void procContextMenu(int x, int y) override;
        void procPaint() override;
        void updateRect() override;

        // Every docked grouped client of the owner's area, sorted by "group" and renumbered 1, 2 ...
        void rebuildTabs();
        int tabAt(int x) const;

        WindowGroupTab& owner;
        WindowClient* hoverTab = nullptr;
        std::vector<WindowClient*> tabs;
        bool draggingTab = false;
        int lastX = 0;
    };

    explicit WindowGroupTab(WindowClient* client);
    ~WindowGroupTab();

    // The strip's height in pixels, GroupTabHeight of style.conf [Layout] (default 20).
    static int tabHeight();
    // Places the strip above the client's (already moved) rectangle.
    void layout();
    void paint();

    WindowClient* client;
    int stripHeight = 0;
    ControlContainer container;
    std::unique_ptr<Control> strip;
};

} // namespace Window
