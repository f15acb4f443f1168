/*
 * Builds the display menu from small helpers, each adding one item with an optional check handler
 * and registering its shortcut code. Every handler and check function looks up the window, render,
 * edit or preview service at the moment it runs, and does nothing or reports unchecked when that
 * service is absent. Window items are keyed by title and resolved through clientOf on each use
 * rather than through a stored client pointer. The preview zoom helpers are static so that other
 * code can call them. createMenu lists only the window clients that are registered at the moment
 * it runs.
 */
#include "ui/menu/display_menu.h"

#include "core/setting_service.h"
#include "core/singleton.h"
#include "core/wide_format.h"
#include "edit/edit_command.h"
#include "edit/edit_service.h"
#include "edit/frame_zoom.h"
#include "edit/scene.h"
#include "render/render_service.h"
#include "ui/preview/preview_edit_component.h"
#include "ui/timeline/edit_component.h"
#include "window/window_client.h"
#include "window/window_menu.h"
#include "window/window_service.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Menu {

namespace {

using Component::EditComponent;
using Component::PreviewEditComponent;
using Edit::EditService;
namespace Command = Edit::EditCommand;

struct DisplayItems {
    Window::WindowMenu& top;

    // Every item goes through setShortcutKey, also with code 0, so each one is offered to the
    // shortcut registry.
    Window::WindowMenu::Item add(Window::WindowMenu& where, const wchar_t* caption, int code,
                                 std::function<void()> handler, std::function<bool()> checked = nullptr) {
        Window::WindowMenu::Item item = where.insertItem(caption, std::move(handler));
        // Check handlers are registered on the top menu, even for items that sit in a submenu.
        if (checked)
            top.setCheckHandler(item, std::move(checked));
        where.setShortcutKey(item, code);
        return item;
    }
};

// The client registered under title now (a re-created window replaces the pointer), or null.
Window::WindowClient* clientOf(const std::wstring& title) {
    auto* windows = Window::WindowService::current();
    if (!windows)
        return nullptr;
    auto it = windows->clientsByTitle.find(title);
    // A title whose entry holds a null client also yields null.
    return it == windows->clientsByTitle.end() ? nullptr : it->second.client;
}

void addWindowItem(DisplayItems& b, Window::WindowMenu& where, const std::wstring& key, Window::WindowClient& client,
                   bool liveCaption) {
    // The title is captured instead of the client, so toggling and the check mark follow a
    // re-created window.
    auto item = b.add(
        where, client.getTitle().c_str(), 0,
        [key] {
            auto* windows = Window::WindowService::current();
            if (Window::WindowClient* c = clientOf(key); windows && c)
                windows->toggleClient(c);
        },
        [key] {
            Window::WindowClient* c = clientOf(key);
            return c && !c->isHidden();
        });
    // Explorer items re-read their caption from the client's title each time; other items keep the
    // title read at build time.
    if (liveCaption)
        b.top.setCaptionHandler(item, [key] {
            Window::WindowClient* c = clientOf(key);
            return c ? c->getTitle() : std::wstring();
        });
}

std::function<void()> withEdit(std::function<void(EditService&)> body) {
    return [body = std::move(body)] {
        // No edit service: the click is ignored.
        if (auto* service = System::Singleton<EditService>::instance())
            body(*service);
    };
}

Render::RenderService* render() { return Render::RenderService::current(); }

// A render flag toggled through the edit model, which changes it inside an update section.
void addRenderFlag(DisplayItems& b, const wchar_t* caption, int Render::RenderVideoWorker::*flag,
                   void (*set)(EditService&, bool)) {
    b.add(
        b.top, caption, 0,
        withEdit([flag, set](EditService& s) {
            if (auto* r = render())
                set(s, !(r->videoWorker.*flag));
        }),
        [flag] {
            auto* r = render();
            return r && r->videoWorker.*flag != 0;
        });
}

// A timeline view flag: flipped and logged by the edit model, then the timeline repaints.
void addTimelineFlag(DisplayItems& b, const wchar_t* caption, int EditComponent::*flag, void (*toggle)(int&)) {
    b.add(
        b.top, caption, 0,
        [flag, toggle] {
            if (auto* timeline = EditComponent::current()) {
                // The toggle function changes the member in place, and the repaint follows
                // immediately afterwards.
                toggle(timeline->*flag);
                timeline->procPaint();
            }
        },
        [flag] {
            auto* timeline = EditComponent::current();
            return timeline && timeline->*flag != 0;
        });
}

bool playing() {
    auto* service = System::Singleton<EditService>::instance();
    return service && service->currentScene().playing;
}

// Stops while playing (returnToStart: the cursor goes back where playback began), else plays.
std::function<void()> playOrStop(bool returnToStart, bool fillFirst) {
    return [returnToStart, fillFirst] {
        auto* r = render();
        if (!r)
            return;
        // stop receives returnToStart and play receives fillFirst; each press does exactly one of
        // the two.
        if (playing())
            r->player.stop(returnToStart);
        else
            r->player.play(fillFirst);
    };
}

} // namespace

int DisplayMenu::stepPreviewZoom(int zoom, float factor) {
    const float scaled = static_cast<float>(zoom) * factor;
    // Example: 100 × 1.1f is about 110.0 and rounds to 110; 10 × 0.9f gives 9, which is clamped up
    // to 10; 3900 × 1.1f is about 4290 and is clamped to 4000.
    return static_cast<int>(std::clamp(std::lround(scaled), 10L, 4000L));
}

void DisplayMenu::setPreviewZoom(int zoom) {
    if (auto* preview = PreviewEditComponent::current()) {
        preview->displayZoom = zoom;
        preview->preview.video.refresh();
    }
}

void DisplayMenu::zoomPreview(float factor) {
    auto* preview = PreviewEditComponent::current();
    if (!preview)
        return;
    // A zoom of 0 means fit, so the step starts from the fit percentage; for example, fit at 50
    // with factor 1.1 gives 55.
    const int zoom = preview->displayZoom != 0 ? preview->displayZoom : preview->getFitZoom();
    setPreviewZoom(stepPreviewZoom(zoom, factor));
}

void DisplayMenu::createMenu() {
    Window::WindowMenu& top = *menu;
    DisplayItems b{top};

    // The windows in order of first registration; explorers go into their own submenu.
    std::vector<std::pair<std::wstring, Window::WindowClient*>> explorers;
    if (auto* windows = Window::WindowService::current()) {
        // Titles are paired with their stored registration numbers and sorted by them, which puts
        // the windows in order of first registration.
        std::vector<std::pair<int, std::wstring>> order;
        for (const auto& [title, reference] : windows->clientsByTitle)
            if (reference.client)
                order.emplace_back(reference.order, title);
        std::sort(order.begin(), order.end());
        for (const auto& [number, title] : order) {
            // The title comes from the same map, so operator[] finds the existing entry rather
            // than inserting a new one.
            Window::WindowClient* client = windows->clientsByTitle[title].client;
            // rfind from position 0 tests whether the section name starts with the prefix.
            if (client->sectionName.rfind("Window.explorer", 0) == 0)
                explorers.emplace_back(title, client);
            else
                addWindowItem(b, top, title, *client, false);
        }
    }
    {
        // The explorer submenu is created even when the list of explorers is empty.
        Window::WindowMenu sub(top, L"メディアエクスプローラー", top.caption, -1);
        for (auto& [title, client] : explorers)
            addWindowItem(b, sub, title, *client, true);
    }

    top.insertSeparator();
    {
        Window::WindowMenu zoom(top, L"プレビュー編集の拡大表示", top.caption, -1);
        std::vector<int> steps;
        if (auto* settings = System::Singleton<Setting::SettingService>::instance())
            steps = settings->system.previewZoomSteps();
        for (const int step : steps) {
            // Step 0 keeps the caption WindowSize and sets zoom 0, which is fit; any other step is
            // captioned as a percentage, for example 150 becomes 150%.
            wchar_t caption[16] = L"WindowSize";
            if (step != 0)
                System::formatTo(caption, 16, L"%d%%", step);
            b.add(zoom, caption, 0, [step] { setPreviewZoom(step); });
        }
        zoom.insertSeparator();
        b.add(zoom, L"ズームイン", 0x6B, [] { zoomPreview(1.1f); });
        b.add(zoom, L"ズームアウト", 0x6D, [] { zoomPreview(0.9f); });
    }
    {
        Window::WindowMenu layers(top, L"レイヤー編集の拡大表示", top.caption, -1);
        // Zoom in steps once from the current zoom, keeping the cursor frame as the anchor.
        b.add(layers, L"ズームイン(レイヤー)", 0xDE, [] {
            if (auto* timeline = EditComponent::current())
                timeline->stepFrameZoom(1, timeline->scene().cursorFrame);
        });
        b.add(layers, L"ズームアウト(レイヤー)", 0xDC, [] {
            auto* timeline = EditComponent::current();
            if (!timeline)
                return;
            // Zoom out takes the step one index below the current zoom in the FrameZoom table,
            // clamped to the table's bounds, so index 0 stays at 0. It then applies that step with
            // the clamp limiter and false as the last argument.
            const int index = std::clamp(Edit::FrameZoom::findZoomIndex(timeline->scene().displayZoom.zoom) - 1, 0,
                                         Edit::FrameZoom::StepCount - 1);
            Edit::FrameZoom zoom(Edit::FrameZoom::steps[index]);
            zoom.setLimiter(Edit::FrameZoom::clampLimiter());
            timeline->setFrameZoom(zoom, timeline->scene().cursorFrame, false);
        });
        layers.insertSeparator();
        b.add(layers, L"レイヤーの縦幅を大きく", 0x40DE, [] {
            if (auto* timeline = EditComponent::current())
                timeline->stepLayerHeight(1);
        });
        b.add(layers, L"レイヤーの縦幅を小さく", 0x40DC, [] {
            if (auto* timeline = EditComponent::current())
                timeline->stepLayerHeight(-1);
        });
    }

    top.insertSeparator();
    // Timeline flags are flipped by the command functions acting as toggles; render flags go
    // through setters that receive the negated value.
    addTimelineFlag(b, L"グリッド(BPM)の表示", &EditComponent::tempoGrid, Command::setTempoGrid);
    addRenderFlag(b, L"グリッド(XY軸)の表示", &Render::RenderVideoWorker::gridXY, Command::setGridXY);
    addRenderFlag(b, L"グリッド(カメラ制御)の表示", &Render::RenderVideoWorker::cameraGrid, Command::setCameraGrid);
    addTimelineFlag(b, L"音声波形の表示", &EditComponent::displayWaveform, Command::setWaveform);
    addRenderFlag(b, L"編集視点(カメラ制御)表示", &Render::RenderVideoWorker::cameraFreeView,
                  Command::setCameraFreeView);
    addRenderFlag(b, L"クリッピングオブジェクトの視覚化", &Render::RenderVideoWorker::visibleClippingObject,
                  Command::setVisibleClippingObjectView);
    b.add(
        top, L"音量レベルメーターの表示", 0,
        withEdit([](EditService& s) {
            if (auto* r = render())
                Command::setVisibleLevelMeter(s, !r->player.visibleLevelMeter);
            // The preview relayout runs whether or not a render service was found.
            if (auto* preview = PreviewEditComponent::current())
                preview->relayout();
        }),
        [] {
            auto* r = render();
            return r && r->player.visibleLevelMeter != 0;
        });

    top.insertSeparator();
    {
        Window::WindowMenu play(top, L"プレビュー再生", top.caption, -1);
        // The three playback items differ only in the returnToStart and fillFirst values passed to
        // playOrStop.
        b.add(play, L"プレビュー再生・停止", 0x20, playOrStop(true, false));
        b.add(play, L"プレビュー再生・一時停止", 0x4020, playOrStop(false, false));
        b.add(play, L"再生バッファの最大まで取得して再生", 0x6020, playOrStop(true, true));
    }
}

} // namespace Menu
