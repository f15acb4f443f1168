#pragma once
// A standard output's placement as the draw tests set it: each field one item of the output at time 0.

#include "effects/object/basic_output.h"
#include "tests/effects/effects_fixture.h"

namespace EffectsTest {

struct Placement {
    double x = 0, y = 0, zoom = 100, rotation = 0, aspect = 0, transparency = 0, tilt = 0, turnY = 0;
};

inline void place(Effect::VideoOutput& output, const Placement& p) {
    output.x.setValue(p.x, 0);
    output.y.setValue(p.y, 0);
    output.zoomItem.setValue(p.zoom, 0);
    output.rotationZ.setValue(p.rotation, 0);
    output.aspect.setValue(p.aspect, 0);
    output.transparency.setValue(p.transparency, 0);
    output.rotationX.setValue(p.tilt, 0);
    output.rotationY.setValue(p.turnY, 0);
}

// The matrix the standard output, placed as given, draws its picture with into a w x h frame (its
// transform, then the camera's).
inline Effect::Matrix placedMatrix(const Placement& p, uint32_t w, uint32_t h) {
    auto output = std::make_shared<Effect::VideoOutput>();
    Stage stage(w, h, output);
    place(*output, p);
    auto frame = makeFrame(w, h, {});
    auto context = stage.context(*frame);
    Effect::OutputView view = context.getOutputView();
    view.target = frame.get();
    view.targetWidth = w;
    view.targetHeight = h;
    return Effect::OutputView::getTransformMatrix(view) * Effect::OutputView::getCameraMatrix(view);
}

} // namespace EffectsTest
