/*
 * Implements the standard outputs. BasicOutput composes position, rotation, centre, zoom, aspect,
 * transparency and blend mode onto a copy of the view. It draws with drawObject, or aligned when
 * the context is an intermediate draw. Its anchors start from that view with X, Y and Z taken back
 * out. SimpleOutput composes fewer items, and when the context's view has unit scale, no rotation
 * and whole coordinates, it moves the context's position and draws aligned instead. MovieOutput's
 * audio uses the shared volume, pan and mix steps.
 */
#include "effects/object/basic_output.h"

#include "core/choice_lists.h"
#include "effect/effect_block.h"
#include "effects/object/move_anchor.h"
#include "media/audio_buffer.h"
#include "media/resource_buffer.h"
#include "render/rendering_object.h"

#include <algorithm>
#include <cmath>

namespace Effect {

std::shared_ptr<SelectSharedList> blendModeList() {
    // Built on the first call from the blend-mode choices; every later call returns the same list.
    static const auto list = SelectSharedList::fromChoices(System::Table::blendModeChoices());
    return list;
}

void applyBlendChoice(OutputView& view, int32_t selected) {
    // Index 0 keeps the view's current mode; any other index is clamped to 0..23, so 30 becomes
    // 23.
    if (selected != 0)
        view.blend = std::clamp(selected, 0, 23);
}

// ---- BasicOutput ----

BasicOutput::BasicOutput(const wchar_t* name, uint8_t media) : MoveEffect(name, KindOutput, media) {
    // The three position items share the group xyz, which also serves as the move effect's
    // position; zoom and rotation point at the zoom item and Z rotation.
    x.group = y.group = z.group = &xyz;
    position = &xyz;
    zoom = &zoomItem;
    rotation = &rotationZ;
}

OutputView& BasicOutput::getOutputView(OutputView& view, Render::RenderingObject& context) {
    // With ignorePosition set, X, Y and Z are skipped, while rotation, centre, zoom and the rest
    // still apply.
    if (!context.ignorePosition) {
        view.position.x += static_cast<float>(x.getValue(context));
        view.position.y += static_cast<float>(y.getValue(context));
        view.position.z += static_cast<float>(z.getValue(context));
    }
    view.rotation.x += static_cast<float>(rotationX.getValue(context));
    view.rotation.y += static_cast<float>(rotationY.getValue(context));
    view.rotation.z += static_cast<float>(rotationZ.getValue(context));
    view.centre.x += static_cast<float>(centreX.getValue(context));
    view.centre.y += static_cast<float>(centreY.getValue(context));
    view.centre.z += static_cast<float>(centreZ.getValue(context));
    // Zoom scales all three axes: 200 doubles each.
    const float s = static_cast<float>(zoomItem.getValue(context) / 100.0);
    view.scale = {view.scale.x * s, view.scale.y * s, view.scale.z * s};
    // Aspect narrows one side only: 40 scales X by 0.6, and -40 scales Y by 0.6.
    const double r = aspect.getValue(context);
    if (r > 0)
        view.scale.x *= static_cast<float>((100.0 - r) / 100.0);
    else if (r < 0)
        view.scale.y *= static_cast<float>((r + 100.0) / 100.0);
    // Transparency 25 keeps 0.75 of the alpha the view already had.
    view.alpha *= static_cast<float>(1.0 - transparency.getValue(context) / 100.0);
    applyBlendChoice(view, blendMode.selected);
    return view;
}

void BasicOutput::outputVideo(Render::RenderingObject& context, Media::RenderBuffer& target, const Image& image) {
    // An intermediate draw only places the picture aligned and skips a null one; otherwise
    // drawObject gets the picture pointer, which may be null.
    if (context.intermediateDraw) {
        if (image)
            drawAligned(context, target, *image);
        return;
    }
    drawObject(context, target, image.get());
}

OutputView BasicOutput::anchorBaseView(Render::RenderingObject& context) {
    OutputView view = context.outputView;
    getOutputView(view, context);
    // getOutputView added X, Y and Z only when position is honoured, so they are removed under the
    // same condition and the anchors add them themselves.
    if (!context.ignorePosition) {
        view.position.x -= static_cast<float>(x.getValue(context));
        view.position.y -= static_cast<float>(y.getValue(context));
        view.position.z -= static_cast<float>(z.getValue(context));
    }
    return view;
}

void BasicOutput::drawAnchors(Render::RenderingObject& context, const std::shared_ptr<EffectBase>& entry, int width,
                              int height) {
    // Screen-aligned and intermediate draws show no anchors.
    if (context.screenAligned || context.intermediateDraw)
        return;
    MoveAnchor::drawAnchors(*this, context, entry, xyz, [this](Render::RenderingObject& c) { return anchorBaseView(c); },
                            width, height);
}

std::array<float, 4> BasicOutput::getAnchorPosition(Render::RenderingObject& context, double time) {
    return PointAnchor::getAnchorPosition(context, xyz, [this](Render::RenderingObject& c) { return anchorBaseView(c); },
                                          time);
}

std::shared_ptr<EffectBase> VideoOutput::create() { return makeEffect<VideoOutput>(); }

void MovieOutput::outputAudio(Render::RenderingObject& context, Media::AudioBuffer& target, const Audio& audio) {
    if (!audio)
        return;
    applyVolumePan(context, audioItems.volume.getValue(context), audioItems.pan.getValue(context));
    mixAudio(context, target, *audio);
}

std::shared_ptr<EffectBase> MovieOutput::create() { return makeEffect<MovieOutput>(); }

// ---- SimpleOutput ----

SimpleOutput::SimpleOutput() : EffectBase(Name, KindOutput, MediaVideo) { x.group = y.group = &xy; }

OutputView& SimpleOutput::getOutputView(OutputView& view, Render::RenderingObject& context) {
    if (!context.ignorePosition) {
        // X and Y are rounded to whole pixels, as in the shortcut, so both paths land on the same
        // pixel.
        view.position.x += static_cast<float>(std::round(x.getValue(context)));
        view.position.y += static_cast<float>(std::round(y.getValue(context)));
    }
    const float s = static_cast<float>(zoomItem.getValue(context) / 100.0);
    view.scale = {view.scale.x * s, view.scale.y * s, view.scale.z * s};
    view.alpha *= static_cast<float>(1.0 - transparency.getValue(context) / 100.0);
    applyBlendChoice(view, blendMode.selected);
    return view;
}

bool SimpleOutput::takesShortcut(Render::RenderingObject& context) const {
    const OutputView& v = context.outputView;
    // whole tests for no fractional part; a position of 10.5 sends the object down the full draw.
    auto whole = [](float a) { return a == std::trunc(a); };
    // The shortcut needs the zoom item at 100 and the context's view at unit scale, with no
    // rotation and whole position and centre; transparency and blend mode do not block it.
    return zoomItem.getValue(context) == 100.0 && v.scale.x == 1 && v.scale.y == 1 && v.scale.z == 1 &&
           v.rotation.x == 0 && v.rotation.y == 0 && v.rotation.z == 0 && whole(v.position.x) &&
           whole(v.position.y) && whole(v.position.z) && whole(v.centre.x) && whole(v.centre.y) && whole(v.centre.z);
}

void SimpleOutput::outputVideo(Render::RenderingObject& context, Media::RenderBuffer& target, const Image& image) {
    if (takesShortcut(context)) {
        if (!image)
            return;
        if (!context.ignorePosition) {
            context.ox() += static_cast<float>(std::round(x.getValue(context)));
            context.oy() += static_cast<float>(std::round(y.getValue(context)));
        }
        // The layer matrix's x and y offset is moved onto the context's position as well.
        if (const auto& layer = context.outputView.layerMatrix) {
            context.ox() += static_cast<float>(layer->x);
            context.oy() += static_cast<float>(layer->y);
        }
        // The composed view would add X and Y again; the aligned draw reads only its alpha and
        // blend mode, and the context's own position.
        drawAligned(context, target, *image);
        return;
    }
    // drawObject then runs with neither camera nor group in the context's view.
    context.outputView.cameraObject.reset();
    context.outputView.groupObject.reset();
    drawObject(context, target, image.get());
}

std::shared_ptr<EffectBase> SimpleOutput::create() { return makeEffect<SimpleOutput>(); }

} // namespace Effect
