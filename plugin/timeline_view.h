#pragma once
// What the generic plug-in host asks of the timeline window, which lives above it: the mouse
// position it received, the conversion of its points to layer and frame, its scroll ranges, the
// scroll and the frame range selection. The timeline installs these hooks while it exists; without
// them the questions answer false and the view changes do nothing.
// UI thread.

#include "core/hook.h"

namespace Plugin {

struct TimelineViewHooks {
    // The last mouse position in the timeline window's client coordinates; false without one.
    System::Hook<bool(int& x, int& y)> mousePosition{"Plugin::TimelineViewHooks::mousePosition"};
    // A screen point in the timeline window's client coordinates; false without the window.
    System::Hook<bool(int& x, int& y)> screenToClient{"Plugin::TimelineViewHooks::screenToClient"};
    // The layer and frame under a client point (each not below 0); false outside the object area.
    System::Hook<bool(int x, int y, int& layer, int& frame)> clientToLayerFrame{
        "Plugin::TimelineViewHooks::clientToLayerFrame"};
    // The scroll ranges and the visible counts of layers and frames.
    System::Hook<bool(int& layerRange, int& visibleLayers, int& frameRange, int& visibleFrames)> scrollRanges{
        "Plugin::TimelineViewHooks::scrollRanges"};
    System::Hook<void(int layer, int frame)> setScroll{"Plugin::TimelineViewHooks::setScroll"};
    System::Hook<void(int start, int end)> selectFrameRange{"Plugin::TimelineViewHooks::selectFrameRange"};
};
TimelineViewHooks& timelineViewHooks();

} // namespace Plugin
