#pragma once
// The one main window of the program and the manager of every dockable window.
//
// Window::WindowService owns the main window (a frame window whose client area the program draws:
// the dock area above the footer), its menu bar (it is the Window::WindowMenuManager), the message
// loop of the UI thread with its wait handles, the routing of every framework window's messages
// (first the input lock, then the mouse and keyboard dispatcher, then the window's own procedure),
// the dock layout of the clients with its separators, the footer texts (status with progress, left
// and right texts), the tray notice (in the footer without a notification area), and the main
// window's placement (section "Window" of korvel2.ini: "x", "y", "w" 1280, "h" 720, "zoom"; a
// placement off every screen comes back onto the primary screen).
//
// Created once by the entry function after the event service and the mouse service, released near
// the end of shutdown; reach it through current(). Everything here runs on the UI thread; other
// threads reach it only by posting event commands to the main window or signalling wait handles.

#include "core/config.h"
#include "core/event_service.h"
#include "core/timer.h"
#include "media/render_target_window.h"
#include "platform/system/waitable.h"
#include "window/window_client.h"
#include "window/window_menu.h"
#include "window/window_mouse.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Window {

// The receiver of a framework window's messages.
class WindowProcHook {
public:
    virtual ~WindowProcHook() = default;
    virtual Platform::LRESULT procMessage(Platform::WindowHandle window, uint32_t message, Platform::WPARAM wparam,
                                          Platform::LPARAM lparam) = 0;
};

class WindowService : public Media::RenderTargetWindow,
                      public WindowMouse,
                      public WindowMenuManager,
                      public WindowProcHook,
                      public Event::EventInstance {
public:
    static constexpr const wchar_t* DefaultTitle = L"Korvel Zandri2";

    struct WindowClientReference {
        int order = 0;
        WindowClient* client = nullptr;
    };

    // The footer: status text with progress, or the notice, or the left text; the right text.
    struct Footer {
        std::wstring leftText;
        std::wstring rightText;
        std::wstring statusText;
        // The end-of-output notice where the desktop has no notification area.
        std::wstring noticeText;
        float progress = 0;
        // The text shown on the left.
        const std::wstring& shownLeftText() const {
            return !statusText.empty() ? statusText : !noticeText.empty() ? noticeText : leftText;
        }
    };

    // Builds the service and shows the main window. Throws on any failure ("CreateWindowExW" at
    // "Window::WindowService::createWindowManager", "SetMenu" ...).
    WindowService();
    // Destroys the main window (unless the program ends through crash recovery or a restart) and
    // stores the "Window" placement into the settings ini. Closing the main window only ends the
    // message loop: the window lives until here, so every window released before this service still
    // has its widgets.
    ~WindowService() override;
    WindowService(const WindowService&) = delete;
    WindowService& operator=(const WindowService&) = delete;

    // The live service, null before its construction has ended and after its release began.
    static WindowService* current();

    // Runs the message loop until WM_QUIT; exceptions of handlers pass through it.
    int processMessage();
    // The loop runs the callback on the UI thread whenever the handle is signalled. A handle
    // registered twice keeps its first callback. Unregistering is safe from the handle's own callback.
    void registerWaitHandle(Platform::Waitable handle, std::function<void()> callback);
    void unregisterWaitHandle(Platform::Waitable handle);

    // text is translated; detail (may be null) follows after a blank; progress > 0 draws the bar.
    void setStatusText(const wchar_t* text, const wchar_t* detail, float progress);
    // A null text stays as it is.
    void setFooterText(const wchar_t* left, const wchar_t* right);

    // Lays out the main window and shows, lays out or hides the floating windows.
    void updateLayout();
    // After a language change: every client makes the texts it keeps again (WindowClient::updateTexts).
    void updateClientTexts();
    // updateLayout at the end of the start: the docked windows are placed but not painted, as the
    // main window's paint its show has scheduled paints them all in the message loop's first turn.
    void updateLayoutPaintingLater();
    // Whether the docked windows' paints wait for the main window's next paint (set only inside
    // updateLayoutPaintingLater and the main window's first show).
    bool paintHeld() const { return paintHeld_; }
    // Whether the main window has had its first paint (the footer's changes before it are painted by it).
    bool mainPainted() const { return mainPainted_; }
    void showClient(WindowClient* client);
    void toggleClient(WindowClient* client);
    void dockClient(WindowClient* client);
    void replaceGroupClient(WindowClient* client);
    void setArea(WindowClient* client, int area);
    void toggleGroup(WindowClient* client);
    void moveFirst(WindowClient* client);
    void moveUp(WindowClient* client);
    void moveDown(WindowClient* client);
    void moveLast(WindowClient* client);
    // The visible docked clients of an area ordered by their position along the area's axis.
    std::vector<WindowClient*> areaClients(int area) const;

    // Normalises and tiles the docked clients, lays out each visible one, then paints the empty
    // area, the footer, the separators and the frames. Callers hold a draw scope.
    void layoutDocked();

    // The part of message handling the main and the floating windows share (also the procedure of
    // a window without a receiver).
    static Platform::LRESULT defaultWindowProc(Platform::WindowHandle window, uint32_t message, Platform::WPARAM wparam,
                                               Platform::LPARAM lparam);
    Platform::LRESULT procMessage(Platform::WindowHandle window, uint32_t message, Platform::WPARAM wparam,
                                  Platform::LPARAM lparam) override;
    // The procedure of every framework window.
    static Platform::LRESULT windowProc(Platform::WindowHandle window, uint32_t message, Platform::WPARAM wparam,
                                        Platform::LPARAM lparam);

    // The notice that a file output has ended, for 5 seconds: a balloon of the notification area, or
    // the footer's notice where the desktop has none.
    void showTrayNotification();
    void removeTrayNotification();

    // What the window draws changes what the shared tool tip describes.
    void drawing(int x, int y, int width, int height) override;

    // The separator drag.
    void procMouseMove(int x, int y) override;
    void procMouseDrag(int x, int y) override;
    void procLeftDown(int x, int y) override;
    void procCaptureLost() override;

    // Client registry (Window::WindowClient's constructor and destructor).
    void registerClient(WindowClient* client);
    void unregisterClient(WindowClient* client);
    // The references ordered by first registration.
    std::vector<WindowClientReference> orderedClients() const;

    Platform::WindowHandle mainWindow = 0;
    std::wstring title = DefaultTitle;
    int areaWidth = 0;
    int areaHeight = 0;
    std::unordered_map<std::wstring, WindowClientReference> clientsByTitle;
    std::vector<WindowClient*> dockedClients;
    std::vector<WindowClient*> separatorClients;
    uint8_t separatorOrientation = 0;
    float separatorPosition = 0;
    Footer footer;
    // Whether the notice is shown (in the notification area or the footer).
    bool trayShown = false;

    System::Config::ParameterList placement{"Window"};
    int placementX = 0, placementY = 0, placementW = 1280, placementH = 720, placementZoom = 0;

    // The input lock of a running file output: while inputEnabled is 0, clicks, keys, menu commands,
    // WM_CLOSE and file drops reach the windows only when inputFilter takes them.
    static uint8_t inputEnabled;
    static std::function<bool(Platform::WindowHandle, uint32_t, Platform::WPARAM, Platform::LPARAM)> inputFilter;

private:
    System::Config::Int xParameter_{placement, "x", placementX, 0};
    System::Config::Int yParameter_{placement, "y", placementY, 0};
    System::Config::Int wParameter_{placement, "w", placementW, 1280};
    System::Config::Int hParameter_{placement, "h", placementH, 720};
    System::Config::Int zoomParameter_{placement, "zoom", placementZoom, 0};
    Rect mouseRect_;
    std::unordered_map<int, uint64_t> waitHandles_;
    std::unique_ptr<System::Timer> trayTimer_;
    bool trayListening_ = false;
    bool paintHeld_ = false;
    // Set by the main window's first paint; before it the footer's changes wait for that paint.
    bool mainPainted_ = false;

    void createWindowManager();
    // Paints the footer after a change of its texts, unless the main window's first paint, which
    // paints it, has not come yet.
    void footerChanged();
    void sizeChanged(int width, int height);
    void paintWindow();
    void paintFooter();
    void paintSeparators();
    void paintEmptyArea();
    // Separator drag.
    bool hitSeparator(int px, int py);
    bool extendSeparator();
    bool extendDirection(bool towardLarger);
    void dragSeparator(int dx, int dy);
    void reorderBySeparator(bool towardLarger);
    void relayoutWithScope();
    std::vector<Dock::Member> visibleMembers() const;
    // The extent along the drag axis a separator drag leaves client: 24 pixels, or its minimum.
    float minimumExtent(WindowClient* client, bool horizontal) const;
    WindowClient* firstGroupMember(int area, WindowClient* except) const;
    void handFractionsTo(WindowClient* client, int area);
};

} // namespace Window
