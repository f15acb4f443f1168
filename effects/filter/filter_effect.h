#pragma once
// The frame every video filter builds on: the class-wide GPU resources shared by the prototype and
// its instances, the conversion of item values, the fixed-size rule, canvas growth with the shift
// of the object's centre, the 16384-pixel limit and the one-pass helpers.
//
// A video filter is an Effect::EffectBase of kind 3 (KindFilter), media 1, menu media 1, whose
// constructor sets its name (a BuiltinName constant), its category and its filter-object flag and
// declares its items as members in display order. It overrides filterVideo and, when it has
// shaders of its own, derives from CommonResourceEffect<Base, Resource> (below). Everything else
// keeps the base behaviour.
//
// filterVideo(context, image) contract:
//  - runs on the video object worker ("RenderObjectWorkerVideo"), which issues all GPU work of
//    frame rendering, one object at a time; nothing here locks;
//  - reads its items at the context's time (EffectItemNumber::getValue with the context), converts
//    them (percent(), radians(), pixels()), returns `image` itself when the values make it a
//    no-op, otherwise draws into new targets and returns the last one; it keeps no reference to the
//    input and none to its result;
//  - writes its constant block into its CommonResource (or the common 16-byte block of the shader
//    list) and uploads it right before the pass that reads it: the blocks are shared per class, so
//    this is safe only because one thread draws;
//  - throws only what the GPU calls it makes throw; the render engine logs it and draws nothing of
//    that object.
//
// Class-wide resources: the registry calls createCommonResource once on the prototype, then every
// new instance's shareResource(prototype), so all instances share the prototype's shaders and
// constant buffer. With a Direct3D service they are built right away (start-up: a shader that
// fails to load fails the registration); without one (tools and tests that never draw) they are
// built on first use.
//
// Shared cores: a filter that runs another filter's core takes that filter's registered prototype
// with Effect::EffectService::getDefaultEffect<Class>() and calls the core on it; the core then uses
// the prototype's CommonResource.

#include "effect/effect_base.h"
#include "platform/picture_limits.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace Media {
class ComputeShader;
class ConstantBufferCommon;
class PixelShader;
class ResourceBuffer;
} // namespace Media
namespace Platform::Gpu {
class Buffer;
class BlendState;
} // namespace Platform::Gpu
namespace Render {
class RenderingObject;
}

namespace Effect {

class EffectService;

// The GPU resources of one filter class, built once. Resource's constructor creates them (it may
// assume the Direct3D service); a throwing constructor leaves nothing built and the next get()
// tries again.
template <class Resource>
class SharedCommonResource {
public:
    Resource& get() {
        std::call_once(once_, [this] { resource_ = std::make_unique<Resource>(); });
        return *resource_;
    }
    bool built() const { return resource_ != nullptr; }

private:
    std::once_flag once_;
    std::unique_ptr<Resource> resource_;
};

// Whether a Direct3D service exists.
bool gpuAvailable();

// Base of an effect with class-wide GPU resources: Base is EffectBase or one of its subclasses
// (with the constructor arguments of Base).
template <class Base, class Resource>
class CommonResourceEffect : public Base {
public:
    using Base::Base;

    // The resources are built when the class first draws, not at registration: start-up then
    // compiles no shader of a filter nobody uses.
    void createCommonResource() override { common_ = std::make_shared<SharedCommonResource<Resource>>(); }
    void shareResource(const EffectBase* prototype) override {
        if (const auto* same = dynamic_cast<const CommonResourceEffect*>(prototype); same && same->common_)
            common_ = same->common_;
    }
    // The class's resources; an instance that was never given any (made outside the registry)
    // makes its own.
    Resource& common() {
        if (!common_)
            common_ = std::make_shared<SharedCommonResource<Resource>>();
        return common_->get();
    }
    const std::shared_ptr<SharedCommonResource<Resource>>& commonResource() const { return common_; }

private:
    std::shared_ptr<SharedCommonResource<Resource>> common_;
};

namespace Filter {

// No side of a GPU picture is larger (platform/picture_limits.h, which also bounds its pixels).
inline constexpr int32_t MaxImageSide = static_cast<int32_t>(Platform::MaxPictureSide);

// A pixel size, count or radius: rounded to the nearest integer, halves away from zero, within
// the int range.
int32_t pixels(double value);
// A percentage as a factor (× 0.01) and an angle in degrees as radians (× 0.017453292).
inline float percent(double value) { return static_cast<float>(value * 0.01); }
inline float radians(double value) { return static_cast<float>(value) * 0.017453292f; }

// The fixed-size rule: the filter keeps the picture's size when its "サイズ固定" check is on, and
// always on a filter object ("フィルタオブジェクト" on top of the context's object), whose picture
// is the frame.
bool isFixedSize(const Render::RenderingObject& context, bool fixedSizeChecked);
bool isFilterObject(const Render::RenderingObject& context);
// The view the context's picture is drawn through: the output effect's own placement composed on
// the context's view (Render::RenderingObject::getOutputView), or the context's view as it is on a
// filter object, whose picture is the frame. Its world matrix shows where a pixel of the picture
// lands, which is where the filters' handles go.
OutputView pictureView(Render::RenderingObject& context);

// Seconds since the object's start at the context's moment (0 without a scene or rate).
double objectSeconds(const Render::RenderingObject& context);

// A canvas that covers source columns left .. right and rows top .. bottom of a w × h source
// (left <= 0 <= w <= right, top <= 0 <= h <= bottom).
struct CanvasSpan {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};
struct CanvasSize {
    uint32_t width = 0;
    uint32_t height = 0;
};
// Grows the canvas while keeping the source pixels where they were in the scene: a span wider or
// taller than MaxImageSide loses pixels at its far edge (right, bottom) first, and a canvas of more
// pixels than a picture holds loses rows at its bottom edge; then the context's
// centre offset moves by (left + right - w) / 2 and (top + bottom - h) / 2, which is nothing for an
// even growth. Returns the canvas size.
CanvasSize growCanvas(Render::RenderingObject& context, CanvasSpan span, int32_t width, int32_t height);
// The source pixels of a width × height picture that the frame's draw can read, with the margin
// its filtered read takes, or nothing when the picture's place in the frame is not known for
// sure. It is known where `self` is the last video filter of the object's chain, the object is
// drawn flat by "標準描画" or "映像再生" (no camera, group, pieces, own geometry, sampler or
// fixed size, an affine placement) and no later object takes its picture. A filter whose canvas
// grows past the frame keeps no more of it than this: the frame is the same.
std::optional<CanvasSpan> visibleSpan(Render::RenderingObject& context, const EffectBase& self, int32_t width,
                                      int32_t height);

// A new picture in the pipeline's format (each side clamped to MaxImageSide), transparent.
std::shared_ptr<Media::ResourceBuffer> makeImage(uint32_t width, uint32_t height);
// The same with whatever contents the pool left in it: for the target of a pass that writes every
// pixel without blending (pixelPass without blend, a compute pass that covers it), which saves
// the clear of a reused texture.
std::shared_ptr<Media::ResourceBuffer> makeTarget(uint32_t width, uint32_t height);

// A copy of a picture, made without a pass; null stays null.
std::shared_ptr<Media::ResourceBuffer> copyImage(const std::shared_ptr<Media::ResourceBuffer>& image);

// Uploads a whole constant block into its buffer (bind it through the pass below).
void uploadConstants(Media::ConstantBufferCommon& buffer, const void* block);
// The common 16-byte block of the shader list, for classes without a constant buffer of their own:
// the memory copy to fill, then uploadCommonConstants() before the pass that reads it.
void* commonConstants();
Platform::Gpu::Buffer* uploadCommonConstants();

// Fills the common block with size bytes of values (the rest zero) and uploads it.
Platform::Gpu::Buffer* commonBlock(const void* values, size_t size);
// Entry index of the common full-screen passes.
Media::PixelShader& commonPass(size_t index);
// Entry index of the common blend-state list.
Platform::Gpu::BlendState* blendState(size_t index);
// Binds entry index of the common sampler list to pixel sampler slot 0 unless it is bound already.
void bindSampler(size_t index);
// Target pixel (x, y) takes source (x + ox, y + oy), transparent outside (the common offset copy);
// blend null replaces.
void drawOffset(Media::ResourceBuffer& target, Media::ResourceBuffer& source, int32_t ox, int32_t oy,
                Platform::Gpu::BlendState* blend = nullptr);
// The same over the target pixels of area only (a blend that adds nothing where the source is
// transparent needs no more than the source's rectangle).
void drawOffset(Media::ResourceBuffer& target, Media::ResourceBuffer& source, int32_t ox, int32_t oy,
                Platform::Gpu::BlendState* blend, const CanvasSpan& area);

// The registry whose prototypes run the shared cores (registry().getDefaultEffect<Class>()); throws
// "default effect not found" when no registry exists.
EffectService& registry();

// One pixel pass over the whole target with source at texture0 and constants at pixel slot 0;
// blend null: the shader's output replaces the target.
void pixelPass(Media::PixelShader& shader, Media::ResourceBuffer& target, Media::ResourceBuffer* source,
               Platform::Gpu::Buffer* constants, Platform::Gpu::BlendState* blend = nullptr);
// The same over the target pixels [left, right) x [top, bottom) of area only; the rest keeps its
// values.
void pixelPass(Media::PixelShader& shader, Media::ResourceBuffer& target, Media::ResourceBuffer* source,
               Platform::Gpu::Buffer* constants, Platform::Gpu::BlendState* blend, const CanvasSpan& area);
// One compute pass: source as `src`, the target's unordered-access view as `dst`, constants at
// compute slot 0, (x, y, z) groups; both views are unbound afterwards.
void computePass(Media::ComputeShader& shader, Media::ResourceBuffer& target, Media::ResourceBuffer& source,
                 Platform::Gpu::Buffer* constants, uint32_t x, uint32_t y, uint32_t z);

} // namespace Filter
} // namespace Effect
