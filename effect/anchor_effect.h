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

#include "core/hook.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Anchor {
class AnchorList;
class AnchorItem;

// What the camera's orbit anchor keeps for its drag: the camera matrix, the target offsets
// (目標X, 目標Y, 目標Z, 1), the target point, and polar angle, azimuth, distance and the relative
// flag (1 when the target follows the eye).
struct OrbitAnchor {
    Effect::Matrix matrix;
    std::array<float, 4> targetOffset{0, 0, 0, 1};
    Effect::Float3 target;
    float polar = 0;
    float azimuth = 0;
    float distance = 0;
    float relative = 0;
};

// One event on an anchor, filled by the preview from the anchor item.
struct AnchorEvent {
    static constexpr int Drag = 1;
    static constexpr int Click = 2;
    static constexpr int CursorRequest = 3;
    static constexpr int OrbitDrag = 4;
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
    Effect::Float3 applied;          // edge drags: the part of the move already written into the items
    float moveX = 0;                 // mouse movement in pixels
    float moveY = 0;
    float axisScale = 1;             // axis drags: world units per pixel along the axis
    float sizeAtStart = 0;           // size drags: the size item's value ÷ 100 at the start
    int key = 0;                     // keys: the virtual-key code
    bool control = false;            // modifier keys held during the drag
    bool shift = false;
    OrbitAnchor orbit;               // orbit drags: the anchor's data (the drag keeps it updated)
    // Script anchors (obj.setanchor): the parameter the anchor edits ("track" or a table parameter's
    // key), the anchor's point in it, whether its points have three values, and the value count.
    std::string scriptTarget;
    int32_t scriptIndex = 0;
    bool script3d = false;
    int32_t scriptValueCount = 0;
};
} // namespace Anchor

namespace Effect {

class CameraView;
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
// Called empty, a hook logs once that it is missing (System::Hook) and the anchor step is skipped.
struct AnchorRenderAccess {
    // Whether the context's object lies on a locked layer.
    System::Hook<bool(Render::RenderingObject&)> isLayerLocked{"Effect::AnchorRenderAccess::isLayerLocked"};
    // The shared pointer by which the context's object holds effect; empty when it does not.
    System::Hook<std::shared_ptr<EffectBase>(Render::RenderingObject&, const EffectBase&)> findEntry{
        "Effect::AnchorRenderAccess::findEntry"};
    // Whether the context's object is the scene's focus object.
    System::Hook<bool(Render::RenderingObject&)> isFocusObject{"Effect::AnchorRenderAccess::isFocusObject"};
    // Saves the context's time, frame and placement fields; the returned callable restores them.
    System::Hook<std::function<void()>(Render::RenderingObject&)> saveState{
        "Effect::AnchorRenderAccess::saveState"};
};
AnchorRenderAccess& anchorRenderAccess();

// What the event handling asks of the edit model and the setting window; installed by them.
struct AnchorEditAccess {
    struct ObjectFrames {
        int32_t start = 0;
        int32_t end = 0;
        std::vector<int32_t> midPoints; // offsets from start
    };
    System::Hook<ObjectFrames(Edit::Object&)> getObjectFrames{"Effect::AnchorEditAccess::getObjectFrames"};
    System::Hook<void(int32_t frame)> setCurrentFrame{"Effect::AnchorEditAccess::setCurrentFrame"};
    // Flips the render setting that shows clipping objects.
    System::Hook<void()> toggleClippingView{"Effect::AnchorEditAccess::toggleClippingView"};
    // Sets the render setting "CameraFreeView" (an edit command) and refreshes the preview.
    System::Hook<void(bool on)> setCameraFreeView{"Effect::AnchorEditAccess::setCameraFreeView"};
    // The render setting "CameraFreeView" as it is now.
    System::Hook<bool()> cameraFreeView{"Effect::AnchorEditAccess::cameraFreeView"};
    // The preview shows the refusal cursor: a drag that cannot be written.
    System::Hook<void()> refuseDrag{"Effect::AnchorEditAccess::refuseDrag"};
    // The free camera of the scene the object belongs to; null when none.
    System::Hook<CameraView*(Edit::Object&)> sceneCamera{"Effect::AnchorEditAccess::sceneCamera"};
    // The setting window selects the section holding frame when it shows object.
    System::Hook<void(Edit::Object&, int32_t frame)> selectSectionByFrame{
        "Effect::AnchorEditAccess::selectSectionByFrame"};
    // Integer settings of section "Edit" ("MediaMoveDelta", "MediaZoomDelta", ...); empty: 1.
    System::Hook<int(const char* key)> editSetting{"Effect::AnchorEditAccess::editSetting"};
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
    static Float3 dragMoveVector(const Anchor::AnchorEvent& event);
    // Click handling: the clipping-view anchor flips its setting; a section point selects its section.
    void selectAnchorSection(Anchor::AnchorEvent& event);
    // The frame of section point index of an object (0 the start, i the (i-1)-th mid-point, past
    // the mid-points the end).
    static int32_t sectionPointFrame(const AnchorEditAccess::ObjectFrames& frames, int32_t index);

    // The anchor list's own operations (subsystem 11) that addAnchor and addAnchorShape use; set by
    // the preview. Empty: no anchors are added.
    struct ListOperations {
        System::Hook<Anchor::AnchorItem*(Anchor::AnchorList&, Edit::Object&,
                                         const std::shared_ptr<EffectBase>&, int32_t, const Float3&,
                                         const Matrix&, uint32_t)>
            addPoint{"Effect::AnchorEffectBase::ListOperations::addPoint"},
            addControlPoint{"Effect::AnchorEffectBase::ListOperations::addControlPoint"};
        System::Hook<void(Anchor::AnchorList&, const std::shared_ptr<EffectBase>&,
                          const std::array<float, 4>&, const uint32_t* colour)>
            addObjectCenter{"Effect::AnchorEffectBase::ListOperations::addObjectCenter"};
        // The colour of the style file's "Anchor" key (filters' centre markers).
        System::Hook<uint32_t()> anchorColour{"Effect::AnchorEffectBase::ListOperations::anchorColour"};
        // The world move at the anchor's depth for the event's mouse movement; empty: the
        // difference between the event's current and start points.
        System::Hook<Float3(const Anchor::AnchorEvent&)> getMoveVector{
            "Effect::AnchorEffectBase::ListOperations::getMoveVector"};
        // Stores in a point anchor the matrix that projects its plane and its view position.
        System::Hook<void(Anchor::AnchorItem&, const Matrix& viewProjection, const std::array<float, 4>& position)>
            setPlacement{"Effect::AnchorEffectBase::ListOperations::setPlacement"};
        // A line of projected (homogeneous) points drawn in the preview (the motion path).
        System::Hook<void(Anchor::AnchorList&, const std::shared_ptr<EffectBase>&,
                          const std::vector<std::array<float, 4>>&, uint32_t colour)>
            addPolyline{"Effect::AnchorEffectBase::ListOperations::addPolyline"};
        // An object anchor (the camera's free-view switch: section 200000001, state 0 to 2).
        System::Hook<Anchor::AnchorItem*(Anchor::AnchorList&, Edit::Object&, const std::shared_ptr<EffectBase>&,
                                         int32_t section, int32_t state)>
            addObject{"Effect::AnchorEffectBase::ListOperations::addObject"};
        // A clip-point anchor (the crop's edge handles): edge is the handle's edge bit.
        System::Hook<Anchor::AnchorItem*(Anchor::AnchorList&, Edit::Object&, const std::shared_ptr<EffectBase>&,
                                         int32_t section, uint32_t edge)>
            addClipPoint{"Effect::AnchorEffectBase::ListOperations::addClipPoint"};
        // The camera's orbit anchor.
        System::Hook<Anchor::AnchorItem*(Anchor::AnchorList&, Edit::Object&, const std::shared_ptr<EffectBase>&,
                                         int32_t section, const Anchor::OrbitAnchor&)>
            addOrbit{"Effect::AnchorEffectBase::ListOperations::addOrbit"};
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
