#pragma once
// The curve editor of the time-control window: the time curve of one time-controlled number item
// (time fraction 0..1 across, progress 0..1 up) as a chain of cubic Bezier segments through control
// points, each with one handle mirrored on its two sides. Points and handles are dragged with
// snapping, points added and deleted from the context menu, the whole curve copied and pasted; a
// press on empty space scrubs the timeline cursor inside the object.
//
// Every change writes the item's curve vector (every item of its linked group) inside an edit
// section; a drag is one undo step from press to release, every other change one step of its own.
// A plot of 0 pixels or less on either axis takes no press and no drag: its pixel arithmetic would
// divide by zero. UI thread only.

#include "window/window_control.h"

#include <memory>
#include <vector>

namespace Edit {
class Object;
}
namespace Effect {
class EffectBase;
class EffectItemNumber;
}

namespace Component {

class EffectTimeSettingComponent;

class EffectTimeSettingControl : public Window::WindowControlRenderTarget {
public:
    // One control point: time and progress, and the handle toward the next point (mirrored toward
    // the previous one).
    struct ControlAnchor {
        double x = 0;
        double y = 0;
        double hx = 0;
        double hy = 0;
        bool operator==(const ControlAnchor&) const = default;
    };
    // The parts under the pointer and what dragging them changes.
    enum Part : int { PartNone = 0, PartEnd = 1, PartInner = 2, PartIn = 3, PartOut = 4 };
    // The plot's margin on every side.
    static constexpr int Margin = 10;

    EffectTimeSettingControl(Window::ControlContainer& container, int x, int y, int w, int h,
                             EffectTimeSettingComponent& owner);
    ~EffectTimeSettingControl() override;

    // The stored vector to points and back: fewer than 4 values or a count not divisible by 4 gives
    // the two default points; 4 values the two end points with those handles; 4n values n points.
    // Two end points at (0, 0) and (1, 1) with diagonal handles store the empty (linear) vector.
    static std::vector<ControlAnchor> pointsOfParams(const std::vector<double>& params);
    static std::vector<double> paramsOfPoints(const std::vector<ControlAnchor>& points);

    // False when this is the target already; otherwise binds it and reads its curve.
    bool setTarget(const std::shared_ptr<Edit::Object>& object, const std::shared_ptr<Effect::EffectBase>& effect,
                   Effect::EffectItemNumber* item);
    // False when nothing was bound. The copy buffer stays.
    bool clearTarget();
    // The whole curve replaced as one undoable edit.
    void setParams(const std::vector<double>& params);
    void buildPoints(const std::vector<double>& params);
    std::vector<double> buildParams() const;
    // The vector into the item, or into every item of its linked group.
    void writeParams(const std::vector<double>& params);
    void setCurrentFrame(int frame);
    // A point at curve coordinates as one undoable edit.
    void addPoint(double x, double y);
    // An inner point removed as one undoable edit; the end points stay.
    void deletePoint(int index);
    void copyCurve();
    void pasteCurve();

    // The drawn curve: W/3 + 1 samples in control coordinates (x, y pairs).
    std::vector<float> curveSamples() const;
    // Where a curve point is drawn, in control coordinates.
    float screenX(double x) const;
    float screenY(double y) const;

    void procMouseMove(int x, int y) override;
    void procMouseDrag(int x, int y) override;
    void procLeftDown(int x, int y) override;
    void procKeyUp() override;
    void procCaptureLost() override;
    void procContextMenu(int x, int y) override;
    void procPaint() override;
    void procMove() override;

    std::shared_ptr<Edit::Object> object;
    std::shared_ptr<Effect::EffectBase> effect;
    Effect::EffectItemNumber* item = nullptr;
    std::vector<ControlAnchor> points;
    int hoverKind = PartNone;
    int hoverIndex = -1;
    int dragKind = PartNone;
    int dragIndex = -1;
    ControlAnchor dragStart;
    // The cursor's fraction of the object's length, -1 outside the object.
    float timeCursor = -1;
    std::vector<double> copyBuffer;
    int plotWidth = 0;
    int plotHeight = 0;
    EffectTimeSettingComponent& owner;

private:
    void hitTest(int mx, int my);
    void seek(int x);
    void dragPart(int dx, int dy);
    void snapTime(ControlAnchor& point) const;
    void snapValue(ControlAnchor& point, int index) const;
    void endDrag();
    // One undoable edit: section, undo item, the vector written, repaint.
    void writeUndoable(const std::vector<double>& params);
    void commitPoints();
    bool plotUsable() const { return plotWidth > 0 && plotHeight > 0; }
    void drawPoint(int index, int highlight);

    bool scrubbing_ = false;
    int lastX_ = 0;
    int lastY_ = 0;
};

} // namespace Component
