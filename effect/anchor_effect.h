#pragma once
// Effects that can be moved directly in the preview. During a preview render they report handles
// (anchors) into the render's anchor list; when the user drags, clicks or nudges one, the preview
// sends an anchor event, which the effect turns into changes of its number items.
//
// This file holds the shared event handling and arithmetic (event dispatch, cursor requests, section
// clicks, the keypad nudges and the size drag) and the anchor families' data. Drawing the handles
// needs the render context and the anchor list of the preview: they reach the effect through
// AnchorRenderAccess, which the render engine installs.
//
// Threads: anchors are collected on the video object render worker; events arrive on the UI thread
// inside an edit transaction.

#include "effect/effect_base.h"
#include "effect/output_view.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Anchor {
class AnchorList;
class AnchorItem;

// One event on an anchor, filled by the preview from the anchor item.
struct AnchorEvent {
    static constexpr int Drag = 1;
    static constexpr int Click = 2;
    static constexpr int CursorRequest = 3;
    static constexpr int Key = 5;

    Edit::Object* object = nullptr;
    std::shared_ptr<Effect::EffectBase> effect;
    int32_t section = 0;
    uint32_t flags = 0;
    int type = 0;
    Effect::Matrix matrix;           // drags: the anchor's stored matrix
    Effect::Float3 startPoint;       // the anchor's point when the drag began
    Effect::Float3 currentPoint;     // the point now
    Effect::Float3 referencePoint;   // size drags: the fixed corner
    Effect::Float3 centerOffset;     // size drags: the view's centre offset
    Effect::Float3 baseOffset;       // the context's base offsets
    float moveX = 0;                 // mouse movement in pixels
    float moveY = 0;
    float axisScale = 1;             // axis drags: world units per pixel along the axis
    float sizeAtStart = 0;           // size drags: the size item's value ÷ 100 at the start
    int key = 0;                     // keys: the virtual-key code
    // Script anchors (obj.setanchor): the parameter the anchor edits ("track" or a table parameter's
    // key), the anchor's point in it, whether its points have three values, and the value count.
    std::string scriptTarget;
    int32_t scriptIndex = 0;
    bool script3d = false;
    int32_t scriptValueCount = 0;
};
} // namespace Anchor

namespace Effect {

class EffectItemNumber;
class EffectItemNumberGroup;

// Section indices of anchors.
inline constexpr int32_t AnchorAllPoints = 100000000;
inline constexpr int32_t AnchorClippingView = 200000000;

// Anchor flag bits set by the effects.
inline constexpr uint32_t AnchorAxisX = 0x4;
inline constexpr uint32_t AnchorAxisY = 0x8;
inline constexpr uint32_t AnchorAxisZ = 0x10;
inline constexpr uint32_t AnchorPosition = 0x10000;
inline constexpr uint32_t AnchorSectionPoint = 0x80000;
inline constexpr uint32_t AnchorAxisHandle = 0x100000;
inline constexpr uint32_t AnchorSizeHandle = 0x200000;
inline constexpr uint32_t AnchorSizeOfInput = 0x400000;
inline constexpr uint32_t AnchorSnap = 0x2000000;
inline constexpr uint32_t AnchorFlat = 0x4000000;
inline constexpr uint32_t AnchorHidden = 0x20000000;

// What anchor handling asks of the render engine, the edit model and the windows; installed by them.
struct AnchorRenderAccess {
    // Whether the context's object lies on a locked layer.
    std::function<bool(Render::RenderingObject&)> isLayerLocked;
    // The shared pointer by which the context's object holds effect; empty when it does not.
    std::function<std::shared_ptr<EffectBase>(Render::RenderingObject&, const EffectBase&)> findEntry;
    // Whether the context's object is the scene's focus object.
    std::function<bool(Render::RenderingObject&)> isFocusObject;
    // Saves the context's time, frame and placement fields; the returned callable restores them.
    std::function<std::function<void()>(Render::RenderingObject&)> saveState;
};
AnchorRenderAccess& anchorRenderAccess();

// What the event handling asks of the edit model and the setting window; installed by them.
struct AnchorEditAccess {
    struct ObjectFrames {
        int32_t start = 0;
        int32_t end = 0;
        std::vector<int32_t> midPoints; // offsets from start
    };
    std::function<ObjectFrames(Edit::Object&)> getObjectFrames;
    std::function<void(int32_t frame)> setCurrentFrame;
    // Flips the render setting that shows clipping objects.
    std::function<void()> toggleClippingView;
    // The setting window selects the section holding frame when it shows object.
    std::function<void(Edit::Object&, int32_t frame)> selectSectionByFrame;
    // Integer settings of section "Edit" ("MediaMoveDelta", "MediaZoomDelta", ...); empty: 1.
    std::function<int(const char* key)> editSetting;
};
AnchorEditAccess& anchorEditAccess();

class AnchorEffectBase : public EffectBase {
public:
    using EffectBase::EffectBase;

    // Nothing for a locked effect or layer; filters only for the focus object; then drawAnchors,
    // with the context's time, frame and placement restored afterwards.
    void collectAnchors(Render::RenderingObject& context, int width, int height) override;
    // 1 drag, 2 click, 3 cursor request, 5 key: handled; other types: not handled.
    bool anchorEvent(Anchor::AnchorEvent& event) override;

    virtual void drawAnchors(Render::RenderingObject& context, const std::shared_ptr<EffectBase>& entry, int width,
                             int height) = 0;
    virtual void dragAnchor(Anchor::AnchorEvent& event) = 0;
    virtual void anchorKey(Anchor::AnchorEvent& event);
    virtual Anchor::AnchorItem* addAnchor(Anchor::AnchorList& list, Edit::Object& object,
                                          const std::shared_ptr<EffectBase>& effect, int32_t section,
                                          const Float3& point, const Matrix& matrix, uint32_t flags);
    virtual void setCurrentAnchor(Render::RenderingObject& context, const std::shared_ptr<EffectBase>& entry,
                                  int32_t section, uint32_t flags);
    virtual void setSectionAnchor(Render::RenderingObject& context, const std::shared_ptr<EffectBase>& entry,
                                  int32_t section, uint32_t flags);
    virtual std::array<float, 4> getAnchorPosition(Render::RenderingObject& context, double time) = 0;
    virtual void addAnchorShape(Anchor::AnchorList& list, const std::shared_ptr<EffectBase>& effect,
                                const Float3& point, const Matrix& matrix);

    // The world move of a drag (ListOperations::getMoveVector, else current minus start point).
    static Float3 moveVector(const Anchor::AnchorEvent& event);
    // Click handling: the clipping-view anchor flips its setting; a section point selects its section.
    void selectAnchorSection(Anchor::AnchorEvent& event);
    // The frame of section point index of an object (0 the start, i the (i-1)-th mid-point, past
    // the mid-points the end).
    static int32_t sectionPointFrame(const AnchorEditAccess::ObjectFrames& frames, int32_t index);

    // The anchor list's own operations (subsystem 11) that addAnchor and addAnchorShape use; set by
    // the preview. Empty: no anchors are added.
    struct ListOperations {
        std::function<Anchor::AnchorItem*(Anchor::AnchorList&, Edit::Object&, const std::shared_ptr<EffectBase>&,
                                          int32_t, const Float3&, const Matrix&, uint32_t)>
            addPoint, addControlPoint;
        std::function<void(Anchor::AnchorList&, const std::shared_ptr<EffectBase>&, const std::array<float, 4>&,
                           const uint32_t* colour)>
            addObjectCenter;
        // The colour of the style file's "Anchor" key (filters' centre markers).
        std::function<uint32_t()> anchorColour;
        // The world move at the anchor's depth for the event's mouse movement; empty: the
        // difference between the event's current and start points.
        std::function<Float3(const Anchor::AnchorEvent&)> getMoveVector;
    };
    static ListOperations& listOperations();
};

// Filters placed by an X/Y pair (mask, partial filter, clippings, ripple, displacement, gradation,
// image composite). position's first two members are X and Y.
class MoveXYAnchorEffect : public AnchorEffectBase {
public:
    using AnchorEffectBase::AnchorEffectBase;

    // X and Y receive the difference between the event's current and start points.
    void dragAnchor(Anchor::AnchorEvent& event) override;

    EffectItemNumberGroup* position = nullptr;
};

// The coordinate filter; its anchor operations belong to the standard transforms.
class MoveXYZAnchorEffect : public AnchorEffectBase {
public:
    using AnchorEffectBase::AnchorEffectBase;
};

// The output effects, the camera control and the group control.
class MoveEffect : public AnchorEffectBase {
public:
    using AnchorEffectBase::AnchorEffectBase;

    // Size handles, axis handles, or X/Y/Z by the three differences.
    void dragAnchor(Anchor::AnchorEvent& event) override;
    // Keypad 2/4/6/8 move, +/- zoom, * and / rotate by the edit settings' steps.
    void anchorKey(Anchor::AnchorEvent& event) override;

    // The result of a size drag: the new size (percent) and the new X, Y, Z.
    struct SizeDrag {
        double size;
        Float3 position;
    };
    // c the fixed corner, a the dragged corner's start, b its current point, w the centre offset,
    // o the base offsets, sizeAtStart the size ÷ 100 when the drag began.
    static SizeDrag computeSizeDrag(const Float3& c, const Float3& a, const Float3& b, const Float3& w,
                                    const Float3& o, double sizeAtStart);
    // The size item a size drag changes: the input's "サイズ" (flag 0x400000) or zoom. Set by the
    // effect before the drag; null: zoom.
    EffectItemNumber* sizeItem = nullptr;

    EffectItemNumberGroup* position = nullptr;
    bool showCenter = false;
    EffectItemNumber* zoom = nullptr;
    EffectItemNumber* rotation = nullptr;
};

} // namespace Effect
