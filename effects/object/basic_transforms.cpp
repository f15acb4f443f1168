/*
 * Implements the standard video filters of one category. Move, scale, transparency and rotation
 * only change the render context's offset, scale, alpha and rotation and return the picture
 * untouched, so they stack with what earlier effects set. Expand and invert make new pictures with
 * pixel passes. Each of those passes gets its parameters by writing the shared 16-byte constant
 * block and then uploading it. Move also serves as a point anchor through PointAnchor, using the
 * context's current output view, and drags add the world move to its three items.
 */
#include "effects/object/basic_transforms.h"

#include "effect/effect_block.h"
#include "effects/object/shaders/invert_alpha_ps.spv.h"
#include "effects/object/shaders/invert_color_ps.spv.h"
#include "effects/object/shaders/invert_mirror_ps.spv.h"
#include "effects/object/point_anchor.h"
#include "media/resource_buffer.h"
#include "media/shader_resource.h"
#include "render/rendering_object.h"

#include <cstring>

namespace Effect {

namespace {

constexpr const wchar_t* Category = L"基本効果";

void setFilterHeader(EffectBase& effect) { effect.category = Category; }

} // namespace

// ---- 座標 ----

BasicMove::BasicMove() : MoveXYZAnchorEffect(Name, KindFilter, MediaVideo) {
    setFilterHeader(*this);
    // Linking the three items to xyz lets the anchor helpers, which are handed xyz, read and write
    // them as one point.
    x.group = y.group = z.group = &xyz;
}

EffectBase::Image BasicMove::filterVideo(Render::RenderingObject& context, const Image& image) {
    // Adds rather than sets, so an offset already in the view is kept: an ox of 10 with X at 5
    // becomes 15.
    context.ox() += static_cast<float>(x.getValue(context));
    context.oy() += static_cast<float>(y.getValue(context));
    context.oz() += static_cast<float>(z.getValue(context));
    return image;
}

std::shared_ptr<EffectBase> BasicMove::create() { return makeEffect<BasicMove>(); }

namespace {

OutputView composedView(Render::RenderingObject& context) { return context.getOutputView(); }

} // namespace

void BasicMove::drawAnchors(Render::RenderingObject& context, const std::shared_ptr<EffectBase>& entry, int, int) {
    if (context.screenAligned || context.intermediateDraw)
        return;
    // The subtraction is made on the context itself and undoes what filterVideo added, so the
    // anchor helper sees the view as it stood before this filter.
    context.ox() -= static_cast<float>(x.getValue(context));
    context.oy() -= static_cast<float>(y.getValue(context));
    context.oz() -= static_cast<float>(z.getValue(context));
    PointAnchor::drawAnchors(*this, context, entry, xyz, composedView);
}

void BasicMove::setCurrentAnchor(Render::RenderingObject& context, const std::shared_ptr<EffectBase>& entry,
                                 int32_t section, uint32_t flags) {
    PointAnchor::setCurrentAnchor(*this, context, entry, xyz, composedView, section, flags);
}

void BasicMove::setSectionAnchor(Render::RenderingObject& context, const std::shared_ptr<EffectBase>& entry,
                                 int32_t section, uint32_t flags) {
    PointAnchor::setSectionAnchor(*this, context, entry, xyz, composedView, section, flags);
}

std::array<float, 4> BasicMove::getAnchorPosition(Render::RenderingObject& context, double time) {
    return PointAnchor::getAnchorPosition(context, xyz, composedView, time);
}

void BasicMove::dragAnchor(Anchor::AnchorEvent& event) {
    const Float3 move = dragMoveVector(event);
    auto& access = anchorEditAccess();
    // The number of mid points of the dragged object tells addValueAtPoint how many sections there
    // are; without an object or a frame accessor it is 0.
    const int32_t boundaries = event.object && access.getObjectFrames
                                   ? static_cast<int32_t>(access.getObjectFrames(*event.object).midPoints.size())
                                   : 0;
    // Each axis takes its own component of the move: a move of (3, -2, 0) adds 3 to X, -2 to Y and
    // nothing to Z at the dragged section.
    x.addValueAtPoint(event.section, boundaries, move.x);
    y.addValueAtPoint(event.section, boundaries, move.y);
    z.addValueAtPoint(event.section, boundaries, move.z);
    // The next drag step adds only its own increment.
    event.currentPoint = {event.currentPoint.x + move.x, event.currentPoint.y + move.y, event.currentPoint.z + move.z};
}

// ---- 拡大率, 透明度, 回転 ----

BasicScale::BasicScale() : EffectBase(Name, KindFilter, MediaVideo) { setFilterHeader(*this); }

EffectBase::Image BasicScale::filterVideo(Render::RenderingObject& context, const Image& image) {
    // The overall zoom and the per-axis factors multiply: zoom 200 with X 50 leaves sx unchanged
    // (×2 × 0.5), and any factor of 0 collapses that axis.
    const float s = static_cast<float>(zoom.getValue(context) / 100.0);
    context.sx() *= s;
    context.sy() *= s;
    context.sz() *= s;
    context.sx() *= static_cast<float>(x.getValue(context) / 100.0);
    context.sy() *= static_cast<float>(y.getValue(context) / 100.0);
    context.sz() *= static_cast<float>(z.getValue(context) / 100.0);
    return image;
}

std::shared_ptr<EffectBase> BasicScale::create() { return makeEffect<BasicScale>(); }

BasicAlpha::BasicAlpha() : EffectBase(Name, KindFilter, MediaVideo) { setFilterHeader(*this); }

EffectBase::Image BasicAlpha::filterVideo(Render::RenderingObject& context, const Image& image) {
    // Transparency 0 keeps alpha, 25 multiplies it by 0.75 and 100 drops it to 0; because it
    // multiplies, it compounds with earlier alpha.
    context.alpha() *= static_cast<float>(1.0 - transparency.getValue(context) / 100.0);
    return image;
}

std::shared_ptr<EffectBase> BasicAlpha::create() { return makeEffect<BasicAlpha>(); }

BasicAngle::BasicAngle() : EffectBase(Name, KindFilter, MediaVideo) { setFilterHeader(*this); }

EffectBase::Image BasicAngle::filterVideo(Render::RenderingObject& context, const Image& image) {
    context.rx() += static_cast<float>(x.getValue(context));
    context.ry() += static_cast<float>(y.getValue(context));
    context.rz() += static_cast<float>(z.getValue(context));
    return image;
}

std::shared_ptr<EffectBase> BasicAngle::create() { return makeEffect<BasicAngle>(); }

// ---- 領域拡張 ----

BasicExpand::BasicExpand() : EffectBase(Name, KindFilter, MediaVideo) { setFilterHeader(*this); }

EffectBase::Image BasicExpand::filterVideo(Render::RenderingObject& context, const Image& image) {
    if (!image)
        return image;
    const int32_t t = Filter::pixels(top.getValue(context));
    const int32_t b = Filter::pixels(bottom.getValue(context));
    const int32_t l = Filter::pixels(left.getValue(context));
    const int32_t r = Filter::pixels(right.getValue(context));
    if (t <= 0 && b <= 0 && l <= 0 && r <= 0)
        return image;
    // The sum is done in 64 bits before narrowing; L 10, width 100 and R 20 give a 130-pixel-wide
    // canvas.
    const auto width = static_cast<uint32_t>(int64_t{l} + image->width + r);
    const auto height = static_cast<uint32_t>(int64_t{t} + image->height + b);
    auto target = Filter::makeImage(width, height);
    // The source offset (-L, -T) fills the first 8 bytes, and the memset has cleared the rest of
    // the 16-byte block so bytes left by an earlier use do not reach the shader.
    const int32_t offset[2] = {-l, -t};
    auto* block = static_cast<uint8_t*>(Filter::commonConstants());
    std::memset(block, 0, 16);
    std::memcpy(block, offset, sizeof(offset));
    auto* constants = Filter::uploadCommonConstants();
    auto& shaders = Resource::ShaderLists::current().shaders;
    Filter::pixelPass(shaders.pixelShaders[fill.value ? 6 : 5], *target, image.get(), constants);
    return target;
}

std::shared_ptr<EffectBase> BasicExpand::create() { return makeEffect<BasicExpand>(); }

// ---- 反転 ----

BasicInvertResource::BasicInvertResource() {
    // Each pass's pixel shader is loaded from its embedded code when the common resource is built.
    mirror.loadFromMemory(Shader::Code::invert_mirror_ps);
    color.loadFromMemory(Shader::Code::invert_color_ps);
    alpha.loadFromMemory(Shader::Code::invert_alpha_ps);
}

BasicInvert::BasicInvert() : CommonResourceEffect(Name, KindFilter, MediaVideo) {
    setFilterHeader(*this);
    filterObject = 1;
}

EffectBase::Image BasicInvert::filterVideo(Render::RenderingObject&, const Image& image) {
    if (!image)
        return image;
    // Both flips share one mirror pass and both colour inversions share one colour pass, so at
    // most three passes run.
    const bool mirror = flipHorizontal.value || flipVertical.value;
    const bool colour = invertLuminance.value || invertHue.value;
    if (!mirror && !colour && !invertAlpha.value)
        return image;
    CommonResource& resource = common();
    Image current = image;
    auto* block = static_cast<uint8_t*>(Filter::commonConstants());
    // Each pass renders current into a fresh picture of the same size and makes it the new
    // current, so the passes chain as mirror, colour, alpha; the caller's image serves only as the
    // first source.
    auto pass = [&](Media::PixelShader& shader, Platform::Gpu::Buffer* constants) {
        auto target = Filter::makeImage(current->width, current->height);
        Filter::pixelPass(shader, *target, current.get(), constants);
        current = std::move(target);
    };
    if (mirror) {
        // A horizontal flip of a 100-pixel-wide picture gives offset 99 and step -1; an unflipped
        // axis keeps offset 0 and step 1.
        int32_t values[4] = {0, 0, 1, 1};  // offset x, y; step x, y
        if (flipHorizontal.value) {
            values[0] = static_cast<int32_t>(current->width) - 1;
            values[2] = -1;
        }
        if (flipVertical.value) {
            values[1] = static_cast<int32_t>(current->height) - 1;
            values[3] = -1;
        }
        // The common block is rewritten right before each upload, so the colour pass does not see
        // the mirror's values.
        std::memcpy(block, values, sizeof(values));
        pass(resource.mirror, Filter::uploadCommonConstants());
    }
    if (colour) {
        float values[4] = {0.0f, 1.0f, 1.0f, 0.0f};  // offset, step, invert
        // Luminance inversion sets offset 1 and step -1; hue inversion only sets the third value
        // to -1, and the fourth stays 0.
        if (invertLuminance.value) {
            values[0] = 1.0f;
            values[1] = -1.0f;
        }
        if (invertHue.value)
            values[2] = -1.0f;
        std::memcpy(block, values, sizeof(values));
        pass(resource.color, Filter::uploadCommonConstants());
    }
    if (invertAlpha.value)
        pass(resource.alpha, nullptr);
    return current;
}

std::shared_ptr<EffectBase> BasicInvert::create() { return makeEffect<BasicInvert>(); }

} // namespace Effect
