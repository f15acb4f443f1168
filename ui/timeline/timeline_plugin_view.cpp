// The timeline's answers to the generic plug-in host (plugin/timeline_view.h). Each looks up the live
// timeline window, so the hooks stay right across its recreation and answer false while none exists.

#include "platform/window/frame_window.h"
#include "platform/window/input.h"
#include "plugin/timeline_view.h"
#include "ui/timeline/edit_component.h"

namespace Component {

// Each hook returns false, or does nothing, while no timeline exists, and then leaves its output
// arguments untouched. mousePosition maps the screen cursor into the timeline window's client
// area. screenToClient maps the given point in place. scrollRanges copies the timeline's layer and
// frame scroll ranges and visible counts as they are. setScroll and selectFrameRange pass their
// arguments straight to the live timeline.
void installTimelineViewHooks() {
    auto& hooks = Plugin::timelineViewHooks();
    hooks.mousePosition = [](int& x, int& y) {
        auto* timeline = EditComponent::current();
        if (!timeline || !timeline->clientWindow())
            return false;
        const Platform::Point p = Platform::screenToClient(timeline->clientWindow(), Platform::cursorPos());
        x = p.x;
        y = p.y;
        return true;
    };
    hooks.screenToClient = [](int& x, int& y) {
        auto* timeline = EditComponent::current();
        if (!timeline || !timeline->clientWindow())
            return false;
        const Platform::Point p = Platform::screenToClient(timeline->clientWindow(), {x, y});
        x = p.x;
        y = p.y;
        return true;
    };
    hooks.clientToLayerFrame = [](int x, int y, int& layer, int& frame) {
        auto* timeline = EditComponent::current();
        return timeline && timeline->pointToLayerFrame(x, y, layer, frame);
    };
    hooks.scrollRanges = [](int& layerRange, int& visibleLayers, int& frameRange, int& visibleFrames) {
        auto* timeline = EditComponent::current();
        if (!timeline)
            return false;
        layerRange = timeline->layerScrollRange;
        visibleLayers = timeline->visibleLayerCount;
        frameRange = timeline->frameScrollRange;
        visibleFrames = timeline->visibleFrameCount;
        return true;
    };
    hooks.setScroll = [](int layer, int frame) {
        if (auto* timeline = EditComponent::current())
            timeline->setScroll(layer, frame);
    };
    hooks.selectFrameRange = [](int start, int end) {
        if (auto* timeline = EditComponent::current())
            timeline->selectFrameRange(start, end);
    };
}

} // namespace Component
