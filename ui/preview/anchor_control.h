#pragma once
// The anchor state of the preview's picture area: the anchor list on show, laid out in pixels for the
// rectangle the picture is drawn in, the hovered anchor, the anchors the mouse can hit, the snap
// targets and the drag in progress. The geometry (projectAnchors, hitTest) is plain arithmetic;
// drawing and the mouse belong to the video control that mixes this in.
//
// Threads: UI thread only. The list on show is swapped in from the preview window's pending list;
// render workers never touch it.

#include "effect/anchor_effect.h"
#include "effect/anchor_list.h"

#include <memory>
#include <vector>

namespace Anchor {

class AnchorControl {
public:
    struct ImageRect {
        float left = 0, top = 0, right = 0, bottom = 0;
        bool operator==(const ImageRect&) const = default;
        float width() const { return right - left; }
        float height() const { return bottom - top; }
    };
    struct HoverAnchor {
        AnchorItem* item = nullptr;
        std::shared_ptr<Effect::EffectBase> effect;
        int32_t section = 0;
        uint32_t flags = 0;
    };
    using SnapTarget = Anchor::SnapTarget;

    // Screen points, hot points, extents, the button column, hit candidates and snap targets for the
    // picture drawn in rect inside a control controlWidth pixels wide; the hover is found again.
    void projectAnchors(const ImageRect& rect, int controlWidth);
    // The anchor under the control point (x, y), or null. focus: the scene's focus object.
    AnchorItem* hitTest(float x, float y, const Edit::Object* focus) const;
    // False when item is hovered already.
    bool setHoverAnchor(AnchorItem* item);
    void clearHoverAnchor();
    // An event for the anchor with the view's picture rectangle.
    AnchorEvent makeEvent(const AnchorItem& item, int type) const;

    AnchorList displayed;
    HoverAnchor hover;
    std::vector<AnchorItem*> candidates;
    std::vector<SnapTarget> snapTargets;
    ImageRect imageRect;

    // The drag: 0 none, 1 left, 2 right; the raw mouse position of the last step; the events, each
    // with the position it was last sent at.
    int dragMode = 0;
    int rawX = 0, rawY = 0;
    struct DragEvent {
        AnchorEvent event;
        std::shared_ptr<Edit::Object> object;
        int lastX = 0, lastY = 0;
    };
    std::vector<DragEvent> dragEvents;
};

// The style colour of a section point's anchor (kinds 8 and 9 with a point index) of the object the
// setting window shows: "AnchorIn" for the point its section starts at, "AnchorOut" for the next one
// when it shows only between the two points (SectionViewMode 2), else "Anchor".
const char* sectionColourKey(const AnchorItem& item);

} // namespace Anchor
