/*
 * Runs the preview window: it asks the render workers for the cursor frame and its audio, receives
 * their results through a shared hand-over object, and shows them on the UI thread. Edit events
 * call requestFrame, and the worker callbacks fill the hand-over under its mutexes and then post a
 * result event. deliverFrame and deliverAudio turn those results into the bitmap, the anchors and
 * the meter record. During playback, deliverFrame takes the image and levels from the player
 * instead. A file-scope pointer holds the live window for current() and for the anchor-edit and
 * clipboard hooks.
 */
#include "ui/preview/preview_edit_component.h"

#include "ui/preview/anchor_edit_access.h"

#include "core/clipboard.h"
#include "core/ini_file.h"
#include "core/log.h"
#include "core/setting_service.h"
#include "core/singleton.h"
#include "core/ui_metrics.h"
#include "edit/edit_service.h"
#include "edit/scene.h"
#include "media/audio_buffer.h"
#include "media/render_buffer.h"
#include "platform/draw/bitmap.h"
#include "render/level_meter.h"
#include "render/render_service.h"
#include "ui/preview/preview_services.h"

#include <algorithm>
#include <cmath>

namespace Component {

namespace {

// Zero until the binding below fills it; playerControlHeight() and levelMeterWidth() fall back to
// 36 and 24 for any value of zero or less.
int playerHeight = 0;
int meterWidth = 0;

// Read with the other style metrics, so a reload of the settings takes new values too.
const bool bound = [] {
    Setting::bindValue(playerHeight, [](Setting::SettingService& s) {
        return s.styleLayout.findValue("PlayerControlHeight").toInt(36);
    });
    Setting::bindValue(meterWidth, [](Setting::SettingService& s) {
        return s.styleLayout.findValue("LevelMeterWidth").toInt(24);
    });
    return true;
}();


// Set by the constructor and cleared only by the destructor of the same instance, so an older
// window's teardown cannot clear a newer window's registration.
PreviewEditComponent* live = nullptr;

} // namespace

PreviewEditComponent* PreviewEditComponent::current() { return live; }

int playerControlHeight() { return playerHeight > 0 ? playerHeight : 36; }
int levelMeterWidth() { return meterWidth > 0 ? meterWidth : 24; }

PreviewEditComponent::PreviewEditComponent(std::unique_ptr<PreviewEditComponent>* s)
    : WindowClientRenderTarget(L"プレビュー編集", "Window.preview", {0.3f, 0, 1, 0.6f, 4, true}, 1), slot(s),
      handover(std::make_shared<Handover>()), children(this, 200, &rect, &rect), preview(children, &displayZoom),
      levelMeter(children, -levelMeterWidth(), 0, levelMeterWidth(), -playerControlHeight()),
      player(children, playerControlHeight()) {
    if (auto* ini = System::Singleton<System::IniFile>::instance())
        settings.load(*ini);
    else
        displayZoomParameter.reset();
    live = this;
    installAnchorEditAccess();
    takesContextMenu = true;
    takesWheel = true;
    takesDrop = true;
    preview.place(levelMeterWidth(), playerControlHeight());
    // Shared by several listeners below, each holding its own copy. It asks for the scene's
    // current cursor frame rather than a frame carried by the event.
    auto request = [this] {
        if (Edit::EditService* edit = editService())
            requestFrame(edit->currentScene().cursorFrame);
    };
    auto* events = Event::EventService::current();
    if (events) {
        addListener(events->frameEvent, [this](int frame) { requestFrame(frame); });
        addListener(events->objectEvent, [request](const std::shared_ptr<Edit::Object>&) { request(); });
        addListener(events->sceneEvent, [request](int) { request(); });
        addListener(events->focusObjectEvent, [request](const std::shared_ptr<Edit::Object>&) { request(); });
        addListener(events->anchorSectionEvent, [request](int) { request(); });
        // A selection change only repaints the video control with its current anchors; no new
        // render is requested.
        addListener(events->selectionEvent, [this] { preview.video.procPaint(); });
        addListener(events->videoResultEvent, [this](Render::RenderTaskType type, int) { deliverFrame(type); });
        addListener(events->audioResultEvent, [this](Render::RenderTaskType type, int) { deliverAudio(type); });
        // A copied frame reaches the clipboard here, on the UI thread.
        events->commandHooks.setClipboardImage = [](const Media::ImageBuffer& image) {
            System::Clipboard::setImage(image);
        };
        // Only the stop of playback matters here: the meter is emptied so it does not keep the
        // last played level.
        addListener(events->playEvent, [this](bool playing) {
            if (playing)
                return;
            levelMeter.record = {};
            levelMeter.procPaint();
        });
    }
}

// Only the live instance unregisters the shared hooks. Every instance saves its settings, and the
// next constructor loads them again.
PreviewEditComponent::~PreviewEditComponent() {
    if (live == this) {
        live = nullptr;
        removeAnchorEditAccess();
        if (auto* events = Event::EventService::current())
            events->commandHooks.setClipboardImage = nullptr;
    }
    if (auto* ini = System::Singleton<System::IniFile>::instance())
        settings.save(*ini);
}

// The slot is copied first because reset() destroys this object. The old window's destructor
// therefore runs, and saves the zoom, before the new window is built and loads it.
void PreviewEditComponent::recreateClient() {
    auto* s = slot;
    s->reset();
    *s = std::make_unique<PreviewEditComponent>(s);
    (*s)->setVisible(true);
}

// Skips drawing while hidden or when the client area has no size, then clears with the first brush
// and lets each child paint over it.
void PreviewEditComponent::procPaint() {
    if (isHidden() || rect.w <= 0 || rect.h <= 0)
        return;
    Media::RenderTarget::DrawScope scope(*this, rect.x, rect.y, rect.x + rect.w, rect.y + rect.h, true);
    fillRectangle(brush(0));
    for (Window::WindowControl* child : children.children)
        child->procPaint();
}

void PreviewEditComponent::procMove() {
    auto* render = Render::RenderService::current();
    // Without a render service the meter counts as shown, which matches the constructor's layout.
    const bool meter = !render || render->player.visibleLevelMeter != 0;
    preview.place(meter ? levelMeterWidth() : 0, playerControlHeight());
    if (meter) {
        levelMeter.setPlacement(-levelMeterWidth(), 0, levelMeterWidth(), -playerControlHeight());
        levelMeter.visible = true;
    } else {
        // An empty rectangle at the bottom-right corner, kept by later layouts.
        levelMeter.setPlacement(-1, -1, -1, -1);
        levelMeter.visible = false;
    }
    if (render) {
        levelMeter.thresholdYellow = render->player.levelMeterThresholdYellow;
        levelMeter.thresholdRed = render->player.levelMeterThresholdRed;
    }
    children.updateChildLayout();
}

void PreviewEditComponent::procMouseWheel(int, int, int delta) {
    Edit::EditService* edit = editService();
    if (!edit)
        return;
    // Any upward wheel step (positive delta) moves one frame back and any downward step one frame
    // forward, whatever the size of delta. For example, cursor 10 with delta 120 becomes 9.
    edit->setCurrentFrame(edit->currentScene().cursorFrame + (delta > 0 ? -1 : 1));
}

void PreviewEditComponent::setVisible(bool visible) {
    WindowClient::setVisible(visible);
    if (Edit::EditService* edit = editService())
        requestFrame(edit->currentScene().cursorFrame);
}

void PreviewEditComponent::requestFrame(int frame) {
    Edit::EditService* edit = editService();
    auto* render = Render::RenderService::current();
    // While the scene plays, frames come from the player through deliverFrame's playback path, so
    // preview renders are not requested.
    if (!edit || !render || isHidden() || edit->currentScene().playing)
        return;
    // The callbacks capture a shared_ptr copy, so the hand-over outlives this window if a render
    // finishes after it is gone.
    std::shared_ptr<Handover> target = handover;
    render->videoWorker.requestRenderingFrame(
        Render::RenderTaskType::Preview, frame,
        [target](int f, Media::RenderBuffer& buffer, Anchor::AnchorList& anchors) {
            onFrameRendered(*target, f, buffer, anchors);
        });
    // In playback-only meter mode the preview frame's audio is not rendered, so the meter stays as
    // deliverAudio or the menu left it.
    if (render->player.levelMeterOnlyPlayback)
        return;
    render->audioWorker.requestRenderingAudio(Render::RenderTaskType::Preview, frame,
                                              [target](int f, Media::AudioBuffer& buffer) {
                                                  onAudioRendered(*target, f, buffer);
                                              });
}

void PreviewEditComponent::addGridLines(int w, int h, int ix, int iy, const std::vector<int32_t>& customX,
                                        const std::vector<int32_t>& customY, Anchor::AnchorList& list) {
    // Lines are placed in normalised coordinates from -1 to 1 around the frame centre, with half
    // the width or height as the unit.
    const float hw = float(w) * 0.5f, hh = float(h) * 0.5f;
    auto line = [&list](Anchor::Point2 a, Anchor::Point2 b) {
        auto& item = list.add(std::make_unique<Anchor::AnchorItem>(Anchor::KindGridLine, Anchor::FlagGrid, nullptr,
                                                                   nullptr, 0));
        item.points = {a, b};
        item.planePoints = item.points;
    };
    // Intervals below 8 pixels draw no grid, and the hw > 0 check keeps the step finite so the
    // loop ends. Example: w 1920 and ix 240 give t = 0, 0.25, 0.5, 0.75, 1, which is nine vertical
    // lines, because k = 0 (the centre) is drawn once.
    if (ix >= 8 && hw > 0)
        for (int k = 0;; ++k) {
            const float t = float(k) * float(ix) / hw;
            if (t > 1)
                break;
            line({t, -1}, {t, 1});
            if (k > 0)
                line({-t, -1}, {-t, 1});
        }
    if (iy >= 8 && hh > 0)
        for (int k = 0;; ++k) {
            const float t = float(k) * float(iy) / hh;
            if (t > 1)
                break;
            line({-1, t}, {1, t});
            if (k > 0)
                line({-1, -t}, {1, -t});
        }
    for (int32_t v : customX) {
        // Non-negative offsets count from the left edge and negative ones from the right. With hw
        // 960, v 480 gives -0.5 and v -480 gives 0.5. Results outside [-1, 1], and the non-finite
        // values a zero width gives, fail the range check.
        const float x = v >= 0 ? float(v) / hw - 1 : float(v) / hw + 1;
        if (x >= -1 && x <= 1)
            line({x, -1}, {x, 1});
    }
    for (int32_t v : customY) {
        const float y = v >= 0 ? float(v) / hh - 1 : float(v) / hh + 1;
        // Custom horizontal lines are drawn at -y, the opposite sign from the value computed for
        // the offset.
        if (y >= -1 && y <= 1)
            line({-1, -y}, {1, -y});
    }
}

void PreviewEditComponent::onFrameRendered(Handover& handover, int frame, Media::RenderBuffer& buffer,
                                           Anchor::AnchorList& anchors) {
    // The render holds the edit lock shared until the callback returns: the scene's grid is stable.
    auto* render = Render::RenderService::current();
    Edit::EditService* edit = editService();
    if (render && edit && render->videoWorker.gridXY) {
        const Edit::Scene& scene = edit->currentScene();
        addGridLines(buffer.width, buffer.height, scene.gridWidth, scene.gridHeight, scene.gridX, scene.gridY,
                     anchors);
    }
    // The image is copied before the anchor lock is taken, so this thread never holds two
    // hand-over locks at once.
    handover.image.copyFrom(buffer);
    {
        std::lock_guard lock(handover.anchorMutex);
        // After the swap the hand-over owns the new anchors and the caller's list holds the empty
        // one. anchorsPending tells deliverFrame that a new set is waiting.
        handover.anchors.clear();
        handover.anchors.swap(anchors);
        handover.anchorsPending = true;
    }
    Event::postEventCommand(Event::VideoResult, frame);
}

LevelRecord PreviewEditComponent::levelsOf(int frame, const Media::AudioBuffer& buffer) {
    const auto levels = Render::LevelMeter::measureBlock(buffer);
    LevelRecord record;
    record.frame = frame;
    float* channels[2] = {record.left, record.right};
    // A single preview frame has no history, so the hold slots repeat the current peak and RMS:
    // index 0 and 2 hold peak, 1 and 3 hold RMS, all in decibels.
    for (int ch = 0; ch < 2; ++ch) {
        const float peak = Render::LevelMeter::toDecibels(levels.peak[ch]);
        const float rms = Render::LevelMeter::toDecibels(levels.rms[ch]);
        channels[ch][0] = peak;
        channels[ch][1] = rms;
        channels[ch][2] = peak;
        channels[ch][3] = rms;
    }
    return record;
}

void PreviewEditComponent::onAudioRendered(Handover& handover, int frame, const Media::AudioBuffer& buffer) {
    const LevelRecord record = levelsOf(frame, buffer);
    {
        std::lock_guard lock(handover.levelMutex);
        handover.levels = record;
    }
    Event::postEventCommand(Event::AudioResult, frame);
}

void PreviewEditComponent::deliverFrame(Render::RenderTaskType type) {
    if (isHidden())
        return;
    if (type == Render::RenderTaskType::Preview) {
        Anchor::AnchorList anchors;
        bool pending = false;
        {
            std::lock_guard lock(handover->anchorMutex);
            if (handover->anchorsPending) {
                anchors.swap(handover->anchors);
                handover->anchorsPending = false;
                pending = true;
            }
        }
        {
            std::lock_guard lock(handover->image.mutex);
            // No image has been handed over yet, so nothing is drawn.
            if (handover->image.image.width <= 0)
                return;
            Platform::Bitmap* made = nullptr;
            // The bitmap is made for the video control's render target; preview.bitmap takes
            // ownership through reset.
            handover->image.image.createRenderTargetBitmap(made, preview.video.target, 3);
            preview.bitmap.reset(made);
        }
        if (pending)
            preview.video.displayed.swap(anchors);
        preview.video.refresh();
        return;
    }
    if (type != Render::RenderTaskType::Playback)
        return;
    auto* render = Render::RenderService::current();
    Edit::EditService* edit = editService();
    if (!render || !edit)
        return;
    // The player fires this list holding its frame mutex: the front entry is the frame now due, its
    // image complete since it was queued.
    if (!render->player.frames.empty()) {
        const auto& image = render->player.frames.front().image;
        if (image) {
            Platform::Bitmap* made = nullptr;
            image->createRenderTargetBitmap(made, preview.video.target, 3);
            preview.bitmap.reset(made);
        }
    }
    // Playback frames carry no anchors, so the displayed set and the hover anchor are cleared.
    preview.video.displayed.clear();
    preview.video.clearHoverAnchor();
    preview.video.refresh();
    player.update();
    // The player's levels for the scene's play frame are copied field by field into the meter's
    // two four-slot channel arrays.
    const Render::PlayerLevels levels = render->player.levelMeter.take(edit->currentScene().playFrame);
    levelMeter.record = {levels.frame,
                         {levels.leftPeak, levels.leftRms, levels.leftPeakHold, levels.leftSpare},
                         {levels.rightPeak, levels.rightRms, levels.rightPeakHold, levels.rightSpare}};
    if (levelMeter.visible)
        levelMeter.procPaint();
}

void PreviewEditComponent::deliverAudio(Render::RenderTaskType type) {
    auto* render = Render::RenderService::current();
    // Playback audio is ignored here because deliverFrame already fills the meter from the player.
    if (isHidden() || type != Render::RenderTaskType::Preview || (render && render->player.levelMeterOnlyPlayback))
        return;
    {
        std::lock_guard lock(handover->levelMutex);
        levelMeter.record = handover->levels;
    }
    levelMeter.procPaint();
}

void PreviewEditComponent::showZoomToolTip(Window::WindowControl& control) {
    // A zoom of 0 means fit to window.
    control.showToolTip(displayZoom == 0 ? std::wstring(L"WindowSize") : std::to_wstring(displayZoom) + L"%");
}

int PreviewEditComponent::getFitZoom() {
    if (!preview.bitmap || preview.bitmap->width() <= 0)
        return 100;
    // When scroll bars are shown, their size is added back so the fit is computed for the area
    // without them.
    const int bar = preview.scrollBarsShown ? std::max(Setting::ScrollBarSize, 1) : 0;
    const ImagePlacement p = placeImage(preview.bitmap->width(), preview.bitmap->height(),
                                       preview.video.fullRect.w + bar, preview.video.fullRect.h + bar, 0, 0, 0);
    // The fit is the placed width relative to the bitmap width, rounded and at least 1. A
    // 1920-wide bitmap placed 960 wide gives 50.
    return std::max(1, int(std::lround(p.rect.width() * 100 / float(preview.bitmap->width()))));
}

} // namespace Component
