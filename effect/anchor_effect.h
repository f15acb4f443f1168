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
#include "effect/anchor_list.h"
#include "effect/output_view.h"

#include "core/hook.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Anchor {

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
    Effect::Float3 centerOffset;     // size drags: the view's centre through the object's scale and rotation
    Effect::Float3 baseOffset;       // the context's base offsets
    // The part of the move already written into the items: edge drags (whole pixels) and object
    // drags (the written point, which a snap may hold apart from the free one), from the start point.
    Effect::Float3 applied;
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
    // The view that sends the event and the rectangle (left, top, right, bottom, pixels) its picture
    // is drawn in; an event made without a view leaves them empty.
    const void* view = nullptr;
    std::array<float, 4> imageRect{};
    // The points a snapping drag may land on (the view's, kept up to date by it); null: none.
    const std::vector<SnapTarget>* snapTargets = nullptr;

    bool hasView() const { return imageRect[2] > imageRect[0] && imageRect[3] > imageRect[1]; }
    // The world point that projects dx, dy pixels of the view away from point (x, y, z, 1) at its
    // depth, by matrix; not finite when matrix cannot be inverted.
    Float4 getMoveVector(const Float4& point, const Effect::Matrix& matrix, float dx, float dy) const;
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
    // A colour of the style's Color section, straight RGBA: "Anchor" for filters' centre marks,
    // "CenterGroup" for the group's centre shown with its focused member.
    System::Hook<Anchor::Float4(const char* key)> styleColour{"Effect::AnchorRenderAccess::styleColour"};
    // The render setting "VisibleClippingObject": whether preview renders tint clipping objects.
    System::Hook<bool()> clippingObjectView{"Effect::AnchorRenderAccess::clippingObjectView"};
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
    // What the object setting window shows: its object (null: none), the section of it (the index of
    // its starting point) and its SectionViewMode (0 no section view, 1 section view, 2 only between
    // the two points). The window fills these in when it exists; until then the preview installs its
    // own answers: the focus object, the section holding the cursor frame, 2. Read on the render
    // worker under the frame's shared edit lock, like the focus object.
    System::Hook<const Edit::Object*()> shownObject{"Effect::AnchorEditAccess::shownObject"};
    System::Hook<int32_t()> shownSection{"Effect::AnchorEditAccess::shownSection"};
    System::Hook<int()> sectionViewMode{"Effect::AnchorEditAccess::sectionViewMode"};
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
    // addControlPoint for filters, addPoint for the others; null when the point lies behind.
    virtual Anchor::AnchorItem* addAnchor(Anchor::AnchorList& list, const std::shared_ptr<Edit::Object>& object,
                                          const std::shared_ptr<EffectBase>& effect, int32_t section,
                                          const Float3& point, const Matrix& matrix, uint32_t flags);
    virtual void setCurrentAnchor(Render::RenderingObject& context, const std::shared_ptr<EffectBase>& entry,
                                  int32_t section, uint32_t flags);
    virtual void setSectionAnchor(Render::RenderingObject& context, const std::shared_ptr<EffectBase>& entry,
                                  int32_t section, uint32_t flags);
    virtual std::array<float, 4> getAnchorPosition(Render::RenderingObject& context, double time) = 0;
    virtual void addAnchorShape(Anchor::AnchorList& list, const std::shared_ptr<EffectBase>& effect,
                                const Float3& point, const Matrix& matrix);

    // The world move of a drag step: the move at the current point's depth that the step's pixels
    // make (getMoveVector; an event without a view counts its picture as one pixel wide). A move
    // that is not finite (a matrix that cannot be inverted) comes back as NaN, which no number item
    // takes.
    static Float3 dragMoveVector(const Anchor::AnchorEvent& event);
    // The move of a drag step within the plane z = 0 of the event's matrix (a point on an object's
    // picture): to where that plane meets the ray under the step's pixels (Anchor::moveInPlane),
    // from the current point. NaN when it cannot be worked out (behind the camera, seen edge on).
    static Float3 planeMoveVector(const Anchor::AnchorEvent& event);
    // point, moved separately in x and y onto the nearest snap target of the event's view within 8
    // pixels of where it shows (the targets of its own object left out); unchanged without targets.
    static Float3 snapPoint(const Anchor::AnchorEvent& event, const Float3& point);
    // The world distance along axis (0 X, 1 Y, 2 Z) that the step's pixels make when they are laid
    // onto the handle drawn from the current point to 40 units back along that axis; 0 when the
    // handle does not show (behind the camera, or seen end on).
    static double axisMove(const Anchor::AnchorEvent& event, int axis);
    // Click handling: the clipping-view anchor flips its setting; a section point selects its section.
    void selectAnchorSection(Anchor::AnchorEvent& event);
    // The frame of section point index of an object (0 the start, i the (i-1)-th mid-point, past
    // the mid-points the end).
    static int32_t sectionPointFrame(const AnchorEditAccess::ObjectFrames& frames, int32_t index);

};

// Filters placed by an X/Y pair (mask, partial filter, line and fan clips, displacement, image
// composite). position's first two members are X and Y: a point of the object's picture.
class MoveXYAnchorEffect : public AnchorEffectBase {
public:
    using AnchorEffectBase::AnchorEffectBase;

    // The point, a pixel of the object's picture, moves in the object's plane to where the mouse
    // shows (planeMoveVector); X and Y receive the move since the press that they do not hold yet,
    // in whole steps of each item, so that rounding does not add up over the steps (the event's
    // `applied`). A step that cannot be worked out changes nothing.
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
    // The input's "サイズ" item that size handles change instead of zoom: the first effect's number
    // item of that label while it keeps the no-move movement; null when there is none.
    static EffectItemNumber* inputSizeItem(const Edit::Object& object);

    EffectItemNumberGroup* position = nullptr;
    bool showCenter = false;
    EffectItemNumber* zoom = nullptr;
    EffectItemNumber* rotation = nullptr;
};

} // namespace Effect
