/*
 * Cuts the picture in three ways: a rectangular crop with draggable edge handles, a straight cut
 * (half-plane or band), and a fan-shaped cut. It also installs hooks that let transition masks
 * reuse the line cut, the fan cut and the blur. The line and fan cuts work on a copy and run one
 * pixel pass with the mask blend over it. Their execute methods take plain values, so the
 * transition cores can call them on the registry's default instances. The crop either shrinks the
 * picture or, on a filter object, keeps the frame and paints the cut margins. collectAnchors
 * places one handle per edge, and anchorEvent turns drags into whole-pixel changes of those edge
 * values.
 */
#include "effects/filter/clip_filter.h"

#include "edit/scene.h"
#include "effect/anchor_list.h"
#include "effect/effect_block.h"
#include "effect/effect_service.h"
#include "effect/movement.h"
#include "effects/filter/bokashi_filter.h"
#include "effects/filter/common_entries.h"
#include "effects/filter/shaders/angle_clip_narrow_ps.spv.h"
#include "effects/filter/shaders/angle_clip_wide_ps.spv.h"
#include "effects/filter/shaders/line_clip_band_ps.spv.h"
#include "effects/filter/shaders/line_clip_half_ps.spv.h"
#include "effects/object/point_anchor.h"
#include "media/resource_buffer.h"
#include "media/shader_resource.h"
#include "media/transition_list.h"
#include "render/rendering_object.h"

#include <algorithm>
#include <cmath>

namespace Effect {

using Image = EffectBase::Image;

namespace {

// Entries of the common lists (effects/filter/common_entries.h).
using Filter::MaskBlend;
using Filter::DegreeToRadian;

// Its 32-byte size, fixed by the assert below, must match the line-cut shaders' cbuffer.
struct alignas(16) LineConstant {
    float offset[2];
    float direction[2];
    float edgeLength;
    float range;
    float reserved[2];
};
static_assert(sizeof(LineConstant) == 32);

// Three float2 directions after the offset put range at byte 32, for a 48-byte block.
struct alignas(16) AngleConstant {
    float offset[2];
    float directionS[2];
    float directionE[2];
    float directionL[2];
    float range;
    float limit;
    float reserved[2];
};
static_assert(sizeof(AngleConstant) == 48);

Platform::Gpu::BlendState* maskBlend() { return Filter::blendState(MaskBlend); }

} // namespace

// ---- "クリッピング" ----

ClipFilter::ClipFilter() : EffectBase(Name, KindFilter, MediaVideo) {
    category = Filter::ClippingCategory;
    filterObject = 1;
}

std::shared_ptr<EffectBase> ClipFilter::create() { return makeEffect<ClipFilter>(); }

Image ClipFilter::filterVideo(Render::RenderingObject& context, const Image& image) {
    if (!image)
        return image;
    // The four margins are in pixels; negative values are passed through unchanged.
    const int32_t t = Filter::pixels(top.getValue(context)), b = Filter::pixels(bottom.getValue(context));
    const int32_t l = Filter::pixels(left.getValue(context)), r = Filter::pixels(right.getValue(context));
    if (t == 0 && b == 0 && l == 0 && r == 0)
        return image;
    const int32_t W = static_cast<int32_t>(image->width), H = static_cast<int32_t>(image->height);
    // The arithmetic is done in int64 so large margins cannot overflow. For example, W = 100, l =
    // 30 and r = 80 give w = −10, which clears the frame or returns no picture.
    const int64_t w = int64_t{W} - r - l, h = int64_t{H} - b - t;

    if (Filter::isFilterObject(context)) {
        // The frame keeps its size; the clipped margins take the background colour.
        float colour[4] = {0, 0, 0, 0};
        if (context.scene) {
            const auto& bg = context.scene->background;
            colour[0] = bg[0] * bg[3];
            colour[1] = bg[1] * bg[3];
            colour[2] = bg[2] * bg[3];
            colour[3] = bg[3];
        }
        Image frame = Filter::copyImage(image);
        if (w < 1 || h < 1) {
            frame->clear(colour);
            return frame;
        }
        // The four bands are left, top, right and bottom; where they overlap at the corners they
        // are simply painted twice.
        frame->clearRect(colour, 0, 0, l, H);
        frame->clearRect(colour, 0, 0, W, t);
        frame->clearRect(colour, W - r, 0, W, H);
        frame->clearRect(colour, 0, H - b, W, H);
        return frame;
    }
    if (w < 1 || h < 1)
        return nullptr;
    // The crop's origin is −l, −t, so the kept part's top-left corner lands at (0, 0).
    Image cropped(image->createCrop(static_cast<int32_t>(w), static_cast<int32_t>(h), -l, -t));
    if (!moveCenter.value) {
        // Unless moveCenter is set, the centre shifts to keep what remains where it was. For
        // example, l = 20, r = 0 moves cx by −10.
        context.cx() -= static_cast<float>(l - r) * 0.5f;
        context.cy() -= static_cast<float>(t - b) * 0.5f;
    }
    return cropped;
}

void ClipFilter::collectAnchors(Render::RenderingObject& context, int width, int height) {
    auto& access = anchorRenderAccess();
    // Handles are offered only for an unlocked, focused effect on an unlocked layer whose entry
    // can be found.
    if (locked || !context.anchors || !context.object || !access.findEntry.available())
        return;
    if (!access.isFocusObject(context) || access.isLayerLocked(context))
        return;
    const auto entry = access.findEntry(context, *this);
    if (!entry)
        return;
    const bool frame = Filter::isFilterObject(context);
    const OutputView view = Filter::pictureView(context);
    const Matrix world = OutputView::getTransformMatrix(view) * OutputView::getCameraMatrix(view);
    const float w = static_cast<float>(width) * 0.5f, h = static_cast<float>(height) * 0.5f;
    // On a filter object the frame keeps its size, so a handle sits inset by its margin; otherwise
    // it sits on the picture's edge, since the picture is already cropped. For example, width 200
    // and left 30 on a frame gives x = −70.
    auto inset = [&](EffectItemNumber& item) { return frame ? static_cast<float>(item.getValue(context)) : 0.0f; };
    // A handle edits the section point the frame stands on (the end point on the last frame),
    // every point in between.
    const auto& span = context.objectSpan();
    const auto& position = context.sectionPosition;
    // On or after the span's end, the handle edits the end point. At the exact start of a section
    // it edits that section's point; elsewhere it edits every point.
    const int32_t section = context.frame >= span.end ? position.count
                            : position.time == 0     ? position.index
                                                     : AnchorAllPoints;
    struct Handle {
        EffectItemNumber& item;
        uint32_t edge;
        Float3 local;
    } handles[] = {
        {left, LeftEdge, {inset(left) - w, 0, 0}},
        {top, TopEdge, {0, inset(top) - h, 0}},
        {right, RightEdge, {w - inset(right), 0, 0}},
        {bottom, BottomEdge, {0, h - inset(bottom), 0}},
    };
    for (Handle& handle : handles) {
        // A moving item that cannot be edited at this section gets no handle. Items with no
        // movement, or with the no-move movement, are always offered.
        if (handle.item.movement && handle.item.movement != noMoveMovement() && !handle.item.canEditAtSection(context))
            continue;
        context.anchors->addClipPoint(context.object, entry, section, handle.local, world, handle.edge);
    }
}

bool ClipFilter::anchorEvent(Anchor::AnchorEvent& event) {
    if (event.type != Anchor::AnchorEvent::Drag)
        return false;
    // Each step moves the current point; the edges follow the whole move since the press. A step
    // that cannot be worked out (a matrix that cannot be inverted) changes nothing.
    const Float3 step = AnchorEffectBase::dragMoveVector(event);
    // The drag is consumed either way, so a step that cannot be computed is not passed on.
    if (!std::isfinite(step.x) || !std::isfinite(step.y) || !std::isfinite(step.z))
        return true;
    event.currentPoint = {event.currentPoint.x + step.x, event.currentPoint.y + step.y, event.currentPoint.z + step.z};
    const Float3 total{event.currentPoint.x - event.startPoint.x, event.currentPoint.y - event.startPoint.y,
                       event.currentPoint.z - event.startPoint.z};
    // Whole pixels only: what a step cannot write yet waits for the next one.
    const double dx = std::round(double(total.x) - event.applied.x);
    const double dy = std::round(double(total.y) - event.applied.y);
    const int32_t boundaries =
        event.object ? static_cast<int32_t>(anchorEditAccess().getObjectFrames(*event.object).midPoints.size()) : 0;
    bool changedX = false, changedY = false;
    if (dx != 0 && (event.flags & LeftEdge))
        changedX = left.addValueAtPoint(event.section, boundaries, dx) || changedX;
    // Dragging right grows the left margin but shrinks the right one, hence the negated value for
    // the right and bottom edges.
    if (dx != 0 && (event.flags & RightEdge))
        changedX = right.addValueAtPoint(event.section, boundaries, -dx) || changedX;
    if (dy != 0 && (event.flags & TopEdge))
        changedY = top.addValueAtPoint(event.section, boundaries, dy) || changedY;
    if (dy != 0 && (event.flags & BottomEdge))
        changedY = bottom.addValueAtPoint(event.section, boundaries, -dy) || changedY;
    // applied advances only when an edit took place, so a rejected edit is retried on the next
    // step.
    if (changedX)
        event.applied.x += static_cast<float>(dx);
    if (changedY)
        event.applied.y += static_cast<float>(dy);
    return true;
}

// ---- the centre anchor of the line and fan cuts ----

// The point is a pixel of the object's picture: it shows where the object's world matrix puts it.
void drawCentreAnchors(AnchorEffectBase& effect, Render::RenderingObject& context,
                       const std::shared_ptr<EffectBase>& entry, const EffectItemNumberGroup& group) {
    // Centre anchors are skipped for screen-aligned objects and intermediate draws.
    if (context.screenAligned || context.intermediateDraw)
        return;
    PointAnchor::drawAnchors(effect, context, entry, group, Filter::pictureView, PointAnchor::PointSpace::Picture);
}

std::array<float, 4> centreAnchorPosition(Render::RenderingObject& context, const EffectItemNumberGroup& group,
                                          double time) {
    return PointAnchor::getAnchorPosition(context, group, Filter::pictureView, time, PointAnchor::PointSpace::Picture);
}

// ---- "斜めクリッピング" ----

LineClipFilterResource::LineClipFilterResource() {
    half.loadFromMemory(Shader::Code::line_clip_half_ps);
    band.loadFromMemory(Shader::Code::line_clip_band_ps);
    Media::ConstantBufferCommon::create(constants.buffer, nullptr, sizeof(LineConstant));
}

LineClipFilter::LineClipFilter() : CentreAnchorFilter(Name, KindFilter, MediaVideo) {
    category = Filter::ClippingCategory;
    filterObject = 1;
    // The centre anchor reads and edits the x/y pair through group.
    position = &group;
}

std::shared_ptr<EffectBase> LineClipFilter::create() { return makeEffect<LineClipFilter>(); }

Image LineClipFilter::filterVideo(Render::RenderingObject& context, const Image& image) {
    if (!image)
        return image;
    // The input may be handed out again (a cached picture): the cut works on a copy.
    Image out = Filter::copyImage(image);
    execute(*out, static_cast<float>(angle.getValue(context)), Filter::pixels(width.getValue(context)),
            static_cast<float>(x.getValue(context)), static_cast<float>(y.getValue(context)),
            Filter::pixels(blur.getValue(context)));
    return out;
}

void LineClipFilter::execute(Media::ResourceBuffer& image, float angle, int32_t width, float x, float y,
                             int32_t blur) {
    const float a = angle * DegreeToRadian;
    LineConstant block{};
    // The offset moves the origin to the picture's centre plus (x, y).
    block.offset[0] = -(static_cast<float>(image.width) * 0.5f + x);
    block.offset[1] = -(static_cast<float>(image.height) * 0.5f + y);
    // The direction is (sin a, −cos a): 0° gives (0, −1) and 90° gives (1, 0).
    block.direction[0] = std::sin(a);
    block.direction[1] = -std::cos(a);
    // The blur widens the soft edge; blur 0 still gives a one-pixel edge.
    block.edgeLength = static_cast<float>(blur) + 1.0f;
    block.range = static_cast<float>(width) * 0.5f;
    auto& resource = common();
    Filter::uploadConstants(resource.constants, &block);
    // Width 0 selects the half-plane shader; any other width cuts a band of half-width range.
    Filter::pixelPass(width == 0 ? resource.half : resource.band, image, nullptr, resource.constants.buffer.get(),
                      maskBlend());
}

// ---- "扇クリッピング" ----

AngleClipFilterResource::AngleClipFilterResource() {
    narrow.loadFromMemory(Shader::Code::angle_clip_narrow_ps);
    wide.loadFromMemory(Shader::Code::angle_clip_wide_ps);
    Media::ConstantBufferCommon::create(constants.buffer, nullptr, sizeof(AngleConstant));
}

AngleClipFilter::AngleClipFilter() : CentreAnchorFilter(Name, KindFilter, MediaVideo) {
    category = Filter::ClippingCategory;
    filterObject = 1;
    position = &group;
}

std::shared_ptr<EffectBase> AngleClipFilter::create() { return makeEffect<AngleClipFilter>(); }

Image AngleClipFilter::filterVideo(Render::RenderingObject& context, const Image& image) {
    if (!image)
        return image;
    const float r = static_cast<float>(range.getValue(context));
    if (r == 0)
        return image;
    Image out = Filter::copyImage(image);
    execute(*out, static_cast<float>(base.getValue(context)), r, static_cast<float>(x.getValue(context)),
            static_cast<float>(y.getValue(context)), Filter::pixels(blur.getValue(context)), centred.value);
    return out;
}

void AngleClipFilter::execute(Media::ResourceBuffer& image, float b, float r, float x, float y, int32_t blur,
                              bool centredOnBase) {
    // When centred, the base is the fan's middle. For example, base 0 with range 90 becomes −45
    // spanning 90. A negative range first turns the base by 180°.
    if (centredOnBase) {
        if (r < 0)
            b += 180.0f;
        b -= r * 0.5f;
    }
    // A negative range is turned into a positive one by starting at its other end. For example, b
    // = 10, r = −30 becomes b = −20, r = 30.
    if (r < 0) {
        b += r;
        r = -r;
    }
    if (r <= 0)
        return;
    // A full turn or more cuts everything, so the picture is cleared without a pass.
    if (r >= 360) {
        const float transparent[4] = {0, 0, 0, 0};
        image.clear(transparent);
        return;
    }
    const float k = DegreeToRadian;
    AngleConstant block{};
    block.offset[0] = -(static_cast<float>(image.width) * 0.5f + x);
    block.offset[1] = -(static_cast<float>(image.height) * 0.5f + y);
    block.directionS[0] = -std::sin(b * k);
    block.directionS[1] = std::cos(b * k);
    block.directionE[0] = -std::sin((b + r + 180.0f) * k);
    block.directionE[1] = std::cos((b + r + 180.0f) * k);
    block.directionL[0] = -std::sin((b + r / 2 - 90.0f) * k);
    block.directionL[1] = std::cos((b + r / 2 - 90.0f) * k);
    const float R = (static_cast<float>(blur) + 1.0f) * 0.5f;
    block.range = R;
    // The limit scales the edge half-width R by the fan's opening. For r = 90 the factor is 0 +
    // 0.354 + 1 = 1.354, and for r = 180 it is 2 + 0.5 + 1 = 3.5.
    block.limit = (std::max(0.0f, 90.0f - std::fabs(r - 180.0f)) / 45.0f + std::sin(r / 2 * k) * 0.5f + 1.0f) * R;
    auto& resource = common();
    Filter::uploadConstants(resource.constants, &block);
    // Fans under 180° use the narrow shader, and wider ones the wide shader.
    Filter::pixelPass(r < 180 ? resource.narrow : resource.wide, image, nullptr, resource.constants.buffer.get(),
                      maskBlend());
}

// ---- the transition masks' cores ----

void Filter::installTransitionCores() {
    // Each hook calls the registry's default instance, so transition masks share those filters'
    // resources and constant buffers.
    auto& cores = Resource::transitionCores();
    cores.lineClip = [](Media::ResourceBuffer& image, float angle, int32_t width, float x, float y, int32_t blur) {
        Filter::registry().getDefaultEffect<LineClipFilter>()->execute(image, angle, width, x, y, blur);
    };
    cores.angleClip = [](Media::ResourceBuffer& image, float base, float range, float x, float y, int32_t blur,
                         bool centred) {
        Filter::registry().getDefaultEffect<AngleClipFilter>()->execute(image, base, range, x, y, blur, centred);
    };
    cores.blur = [](const std::shared_ptr<Media::ResourceBuffer>& image, int32_t size) {
        // The transition blur always uses the FixedRepeat mode with a zero second argument.
        return Filter::registry().getDefaultEffect<BokashiFilter>()->execute(image, size, 0.0f,
                                                                             BokashiFilter::FixedRepeat);
    };
}

} // namespace Effect
