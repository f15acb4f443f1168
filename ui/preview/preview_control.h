#pragma once
// The picture area of the preview window: the bitmap of the frame on show placed by the zoom
// (DisplayZoom percent, 0 = fit), scrolled when larger than the area, and the anchors over it.
// Component::PreviewControl holds the bitmap and the scroll bars; Component::PreviewVideoControl is
// the area the picture is drawn in and the anchors' mouse and keys.
//
// Zoom below 100 % (fit included) draws with QPainter's smooth scaling (bilinear), at 100 % and above
// with nearest neighbour.
//
// Threads: UI thread only.

#include "core/event_service.h"
#include "ui/preview/anchor_control.h"
#include "window/control/scroll_bar_control.h"
#include "window/window_control.h"

#include <memory>
#include <string>
#include <vector>

namespace Media {
class ImageBuffer;
}
namespace Window {
class BaseMenu;
}

namespace Component {

class PreviewControl;

// The most zoom steps the menus list. Each step is a menu item, and a menu grows by one item in
// time that rises with its length: a hundred thousand steps still held the start for about ten
// seconds once the menu items were found in constant time.
inline constexpr size_t MaxPreviewZoomSteps = 1000;

// The zoom steps of system.conf [Config] "PreviewZoom": integers of 0 or more, in order, at most
// MaxPreviewZoomSteps of them (a WARN line tells when more are left out); an entry that is not such
// an integer is skipped with a WARN line.
std::vector<int> parsePreviewZoom(const std::wstring& text);

// The rectangle a w x h bitmap is drawn in inside a W x H area at zoom percent (0: fit), with the
// scroll starts used where the picture is larger than the area.
struct ImagePlacement {
    Anchor::AnchorControl::ImageRect rect;
    bool scrollBars = false;
    int rangeX = 0, rangeY = 0;
};
ImagePlacement placeImage(int w, int h, int W, int H, int zoom, int scrollX, int scrollY);

// The hover tip of an anchor: the clipping view and camera view buttons and the size handles have
// fixed texts; other anchors name the layer and the effect or object they belong to.
std::wstring anchorHoverText(const Anchor::AnchorItem& item, const std::wstring& layerName);

class PreviewVideoControl : public Window::WindowControlRenderTarget, public Anchor::AnchorControl {
public:
    PreviewVideoControl(PreviewControl& owner, Window::ControlContainer& container);
    ~PreviewVideoControl() override;

    void procPaint() override;
    void procMouseMove(int x, int y) override;
    void procMouseDrag(int x, int y) override;
    void procEndDrag() override;
    bool procDragKey(int vk) override;
    void procKeyUp() override;
    void procLeftDown(int x, int y) override;
    void procRightDown(int x, int y) override;
    void procMouseLeave() override;
    void procCaptureLost() override;
    void procHover() override;

    // Projects the anchors for the current image rectangle and paints at once.
    void refresh();
    // Draws the anchors on show inside the open draw scope.
    void drawAnchors();

    PreviewControl& owner;

private:
    void startDrag(int x, int y, int mode, Anchor::AnchorItem* item);
    void dragStep();
    void endDrag();
    // Sends an event to its effect inside one edit transaction; the effect's answer.
    bool send(Anchor::AnchorEvent& event, const std::shared_ptr<Edit::Object>& object);
    const Platform::Brush* styleBrush(const char* key);
    const Platform::StrokeStyle* dashStyle();

    std::vector<std::pair<std::string, Platform::Ref<Platform::Brush>>> brushes_;
    Platform::Ref<Platform::StrokeStyle> dash_;
};

// The video control and its two scroll bars, children of the preview window's container, placed
// in the area left of the level meter and above the player bar.
class PreviewControl {
public:
    // zoom: the preview window's DisplayZoom, which outlives the control.
    PreviewControl(Window::ControlContainer& container, int* zoom);
    ~PreviewControl();

    // The area ends right pixels from the container's right and bottom pixels from its bottom; the
    // children are laid out by the container afterwards.
    void place(int right, int bottom);

    // A bitmap of the image (RGBA8, alpha ignored) replaces the one on show; with anchors, the new
    // list is swapped in. Then the video control is laid out again and painted.
    void update(const Media::ImageBuffer& image, Anchor::AnchorList* anchors);
    // The rectangle of the bitmap for the zoom; shows or hides the scroll bars.
    Anchor::AnchorControl::ImageRect getImageRect();
    void setScrollPosition(int x, int y);
    // One radio item per zoom step of system.conf ("WindowSize" for 0, else "<n>%"), the current
    // zoom's checked; choosing one sets the zoom and repaints.
    void appendZoomMenu(Window::BaseMenu& menu);
    bool hasBitmap() const { return static_cast<bool>(bitmap); }

    int* zoom;
    Platform::Ref<Platform::Bitmap> bitmap;
    bool scrollBarsShown = true;
    int areaRight = 0, areaBottom = 0;
    PreviewVideoControl video;
    Control::ScrollBarControl horizontal;
    Control::ScrollBarControl vertical;

private:
    void showScrollBars(int rangeX, int rangeY);
    void hideScrollBars();
    void placeChildren();
};

} // namespace Component
