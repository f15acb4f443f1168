#pragma once
// The preview window: the rendered frame at the cursor with the anchors the effects report, the
// level meter and the player bar. An edit fires the event lists; the window asks the
// render engine for the frame (type 1) and its audio; the workers hand the results back through
// callbacks that copy them into the hand-over buffers and post to the main window; the UI thread
// makes the bitmap, swaps the anchors in and repaints. During playback the player's frames and
// levels are shown instead (type 2).
//
// Threads: UI thread, except onFrameRendered (video object worker) and onAudioRendered (audio
// request worker), which touch only the hand-over buffers, each under its own mutex, never two at
// once. The hand-over buffers are shared with the queued callbacks, so a render that ends after the
// window went writes into buffers nobody reads.

#include "core/config.h"
#include "core/event_service.h"
#include "core/render_task_type.h"
#include "effect/anchor_list.h"
#include "media/image_buffer.h"
#include "ui/preview/level_meter_control.h"
#include "ui/preview/player_navigate_control.h"
#include "ui/preview/preview_control.h"
#include "window/window_client.h"
#include "window/window_control.h"

#include <memory>
#include <mutex>
#include <vector>

namespace Edit {
class Scene;
}
namespace Media {
class AudioBuffer;
class RenderBuffer;
}

namespace Component {

class PreviewEditComponent : public Window::WindowClientRenderTarget, public Event::EventInstance {
public:
    // What the workers hand over.
    struct Handover {
        Media::DisplayImageBuffer image;
        std::mutex anchorMutex;
        Anchor::AnchorList anchors;
        bool anchorsPending = false;
        std::mutex levelMutex;
        LevelRecord levels;
    };

    // slot: where the window lives, for recreateClient.
    explicit PreviewEditComponent(std::unique_ptr<PreviewEditComponent>* slot);
    ~PreviewEditComponent() override;
    // The live window, null before its creation and after its release.
    static PreviewEditComponent* current();

    void procPaint() override;
    void procMove() override;
    void procMouseWheel(int x, int y, int delta) override;
    void procContextMenu(int x, int y) override;
    bool procDragOver(int x, int y, Window::DropTarget::DropData& data) override;
    bool procDrop(int x, int y, Window::DropTarget::DropData& data) override;
    void setVisible(bool visible) override;
    void recreateClient() override;

    // A render of frame unless the scene plays or the window is hidden.
    void requestFrame(int frame);
    // The render callbacks (workers).
    static void onFrameRendered(Handover& handover, int frame, Media::RenderBuffer& buffer,
                                Anchor::AnchorList& anchors);
    static void onAudioRendered(Handover& handover, int frame, const Media::AudioBuffer& buffer);
    // The levels of a preview frame's audio: per channel peak (max |x|), RMS, peak, RMS in dB.
    static LevelRecord levelsOf(int frame, const Media::AudioBuffer& buffer);
    // UI thread: a frame of type 1 from the hand-over, or of type 2 from the player.
    void deliverFrame(Render::RenderTaskType type);
    void deliverAudio(Render::RenderTaskType type);
    // The XY grid (intervals ix, iy of 8 or more) and the custom axis lines (pixel offsets, negative
    // from the right or bottom edge) of a w x h frame as grid-line anchors (kind 13).
    static void addGridLines(int w, int h, int ix, int iy, const std::vector<int32_t>& customX,
                             const std::vector<int32_t>& customY, Anchor::AnchorList& list);
    // The zoom in percent at which the bitmap fits the area.
    int getFitZoom();
    // Beside the control: the zoom ("120%"), or "WindowSize" at fit.
    void showZoomToolTip(Window::WindowControl& control);
    // Renders the cursor frame for the clipboard: opaque, or with the frame's transparency.
    void copyFrameToClipboard(bool withAlpha);
    // Lays the window out again (the level meter shown or hidden, its thresholds) and repaints.
    void relayout();

    std::unique_ptr<PreviewEditComponent>* slot;
    int displayZoom = 0;
    System::Config::ParameterList settings{"Window.preview"};
    System::Config::Int displayZoomParameter{settings, "DisplayZoom", displayZoom, 0};
    std::shared_ptr<Handover> handover;
    Window::ControlContainer children;
    PreviewControl preview;
    LevelMeterControl levelMeter;
    PlayerNavigateControl player;
};

// The first layer from `from` on with no object at frame (a layer past the last one is free).
int firstFreeLayer(const Edit::Scene& scene, int from, int frame);

// Style metrics of [Layout]: the player bar's height and the level meter's width.
int playerControlHeight();
int levelMeterWidth();

} // namespace Component
