#pragma once
// The object area of the timeline: the layer rows right of the header and below the ruler, every
// object of the current scene a bar from its start to its end frame. Input (hit regions, the nine
// press modes, selection, snapping, tooltips) is in edit_layer_object_control.cpp; painting in
// edit_layer_object_paint.cpp; moving, trimming and section points (the drags that change the scene,
// each press one undo step) in edit_layer_object_move.cpp; the context menu and file drops in
// edit_layer_object_drop.cpp.
//
// Frames and pixels: x of a frame = ((frame - first frame) * zoom + 5000) / 10000 and frame at x =
// x * 10000 / zoom + first frame, 64-bit, truncating; layer at y = y / rowHeight + first layer.
//
// Built and owned by Component::EditComponent. UI thread only; every change of objects runs in an
// Edit::UpdateSection of its own.

#include "core/event_service.h"
#include "media/render_target.h"
#include "window/window_control.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace Edit {
class EditService;
class Object;
class Scene;
} // namespace Edit
namespace Undo {
class UndoService;
}

namespace Component {

class EditComponent;

class EditLayerObjectControl : public Window::WindowControlRenderTarget, public Event::EventInstance {
public:
    // The hovered or the focused object, each repainting its row when it changes.
    class ObjectMarker {
    public:
        void set(const std::shared_ptr<Edit::Object>& object);
        void clear();
        // The hover marker's: only while the object is still on the timeline; resets region and section.
        void clearHoverObject();

        std::shared_ptr<Edit::Object> object;
        int region = 0;   // 0 body, 1 start edge, 2 end edge, 3 section point
        int section = -1; // 1-based section point, -1 none
        std::function<void(int layer)> repaintRow;
    };

    struct HitRegion {
        int region;
        int section;
    };

    // The extent of the selection at the press: all drag arithmetic uses totals from the press.
    struct DragSpan {
        int minLayer = 0, maxLayer = 0, minStart = 0, maxEnd = 0;
        std::map<int, std::pair<int, int>> layers; // layer -> {earliest start, latest end}
    };

    EditLayerObjectControl(Window::ControlContainer& container, EditComponent& owner);

    // Input.
    void procMouseMove(int x, int y) override;
    void procMouseDrag(int x, int y) override;
    void procEndDrag() override;
    bool procDragKey(int vk) override;
    void procKeyUp() override;
    void procLeftDown(int x, int y) override;
    void procRightDown(int x, int y) override;
    void procMouseLeave() override;
    void procCaptureLost() override;
    void procMouseWheel(int x, int y, int delta) override;
    void procContextMenu(int x, int y) override;
    bool procDragOver(int x, int y, Window::DropTarget::DropData& data) override;
    bool procDrop(int x, int y, Window::DropTarget::DropData& data) override;
    void procDragLeave() override;
    // The menu's selection shortcuts: 0 every object, 1 those starting at or after the cursor frame,
    // 2 those ending at or before it; locked layers skipped. A selection made holds Ctrl.
    void selectObjects(int rule);
    void procHover() override;
    void procPaint() override;

    std::shared_ptr<Edit::Object> objectAt(int x, int y) const;
    HitRegion hitRegion(const Edit::Object& object, int x) const;
    int findSectionPointNear(const Edit::Object& object, int x) const;
    void snap(int frame, int& offset, bool skipSelected, bool useGrid, bool useCursor) const;
    int snapFrameAt(int frame) const;
    void snapDragDelta(int& delta) const;
    int gridLineNear(int frame) const;
    int snapRadius() const;
    void recordPress(int mode, int x, int y);
    void openPress(int mode, int x, int y);
    void releasePress(bool resetSelection);
    void closePress();
    void showEditTimeTip();

    // Moving, trimming, section points (edit_layer_object_move.cpp).
    int moveDrag(int x, int y);
    void applyMove(int& dLayer, int& dFrame);
    bool resolveMove(int& dLayer, int& dFrame, int requestedFrameDelta);
    // One collision test of the whole span at total offsets (layerOffset, base); left: scan for a left
    // search. Returns true when free; otherwise push holds the next offset to try.
    bool findFreeOffset(int layerOffset, int base, bool left, int& push) const;
    void trimStart(int& delta);
    void trimEnd(int& delta);
    void trimEdge(bool start, int& delta);
    void clampStartDelta(const Edit::Object& object, int& delta) const;
    void clampEndDelta(const Edit::Object& object, int& delta) const;
    void moveSectionPoint(int& delta);
    void notifyTrimmedInputs();

    // Painting (edit_layer_object_paint.cpp).
    void paintObjectRow(int layer);
    void drawPlayerCursor();
    void drawTemporaryCursor(int frame);
    // The waveform of an object between the pixels a and b of its row (H high); true when the name is
    // to be left out. Nothing is drawn while the waveform is still being built.
    bool drawWaveform(const std::shared_ptr<Edit::Object>& object, int a, int b, int width, int height);
    // Forgets the waveform columns computed for painting (objects or the scene changed).
    void dropWaveformColumns() { waveformColumns.clear(); }
    // Puts back the strip under a temporary line and forgets it.
    void restoreTemporaryImage();
    bool hasTemporaryImage() const { return temporaryImageHeld; }

    EditComponent& owner;
    Edit::EditService& edit;
    Undo::UndoService* undo;

    Media::WindowTemporaryImage temporaryImage;
    bool temporaryImageHeld = false;
    DragSpan span;
    int mode = 0;
    int side = 0;
    int firstLayerAtPress = 0, firstFrameAtPress = 0;
    int pressX = 0, pressY = 0; // the press point (right drags report offsets from it)
    int pressLayer = 0, pressFrame = 0, currentLayer = 0, currentFrame = 0;
    std::vector<int> savedEdges;
    int zoomAtPress = 0, layerHeightAtPress = 0;
    int rowHeight = 20;
    int nameOffset = 0;
    ObjectMarker hoverMarker;
    ObjectMarker focusMarker;
    int bandLeft = 0, bandTop = 0, bandRight = 0, bandBottom = 0;
    int bandX = 0, bandY = 0, bandDx = 0, bandDy = 0;
    // The waveform columns last drawn per object, so a row repaint (hover, focus) reads no entries. They
    // are kept while the waveform, the view and the object's place stay the same.
    struct WaveformColumns {
        std::weak_ptr<Edit::Object> object;
        const void* source = nullptr;
        int firstFrame = 0, zoom = 0, left = 0, right = 0, start = 0, end = 0, shift = 0;
        bool absolute = false;
        std::vector<float> low, high; // byte values per column; NaN: no entry under the column
    };
    std::map<const Edit::Object*, WaveformColumns> waveformColumns;
    // Whether the pointer passed the drag threshold during the current press.
    bool pressDragged = false;

private:
    void selectForEdge(const std::shared_ptr<Edit::Object>& object, int region);
    void selectInRectangle();
    void moveCursorTo(int x, int y, bool press);
    void computeSpan();
    bool pressCaptured(int grabX, int grabY, int cursor);
    bool objectFrames(const Edit::Object& object, int& a, int& b) const;
    void paintRowContent(int layer, int width, int height);
    void drawObjectBar(const std::shared_ptr<Edit::Object>& object, int a, int b, int width, int height, bool hidden);
    void drawGridLines(int width, int height);
    void drawSectionMark(float x, int left, int right, size_t brush);
};

} // namespace Component
