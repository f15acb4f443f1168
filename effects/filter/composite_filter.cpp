/*
 * Composites a media source into the object's picture and draws the object, placed, into a
 * frame-sized picture. ImageComposite::filterVideo turns zoom, X, Y and mode into a 32-byte
 * constant block, uploads it to the shared resource, binds a sampler by "ループ画像" and draws the
 * composite pass over a copy of the picture with the mode's blend state. updateItemState and
 * notifyEvent keep "ループ再生" in step with the source. TempDraw draws under the chain's first object,
 * puts the context's object back, then neutralises the placement and sets intermediateDraw, so a
 * later TempDraw in the same context returns its input unchanged.
 */
#include "effects/filter/composite_filter.h"

#include "core/file_name.h"
#include "core/singleton.h"
#include "edit/object.h"
#include "edit/update_section.h"
#include "effect/effect_block.h"
#include "effects/filter/shaders/image_composite_ps.spv.h"
#include "media/render_buffer.h"
#include "media/resource_buffer.h"
#include "media/shader_resource.h"
#include "plugin/input_service.h"
#include "render/rendering_object.h"

#include <cstdint>

namespace Effect {

using Image = EffectBase::Image;

namespace {

// The pass's block: the three reserved ints pad it to 32 bytes, a multiple of 16 as a constant
// buffer needs, and the static_assert stops a field change from moving it.
struct alignas(16) CompositeConstant {
    float scale[2];
    float offset[2];
    int32_t type;
    int32_t reserved[3];
};
static_assert(sizeof(CompositeConstant) == 32);

} // namespace

// ---- "画像合成" ----

ImageCompositeResource::ImageCompositeResource() {
    composite.loadFromMemory(Shader::Code::image_composite_ps);
    // Made without initial data; filterVideo refills it each frame before the draw.
    Media::ConstantBufferCommon::create(constants.buffer, nullptr, sizeof(CompositeConstant));
}

ImageComposite::ImageComposite()
    : CentreAnchorFilter(Name, KindFilter, MediaVideo),
      mode(items, L"合成モード", 0,
           SelectSharedList::fromChoices({{0, L"前方から合成"},
                                          {1, L"後方から合成"},
                                          {2, L"色情報を上書き"},
                                          {3, L"輝度をアルファ値として上書き"},
                                          {4, L"輝度をアルファ値として乗算"}})) {
    category = L"加工";
    filterObject = 1;
    position = &group;
    source.notify = 1;
}

std::shared_ptr<EffectBase> ImageComposite::create() { return makeEffect<ImageComposite>(); }

void ImageComposite::preInputVideo(Render::RenderingObject& context) { source.preloadImage(context, loop.value); }

bool ImageComposite::acceptsFile(Edit::Object&, const std::wstring& path) {
    return !source.filter.empty() && System::FileName::findFilterIndex(source.filter.c_str(), path.c_str()) != 0;
}

void ImageComposite::updateItemState() {
    bool moving = source.scene >= 0;
    if (!moving && !source.path.empty()) {
        // Without the input readers nothing says the file is a still image.
        const auto* input = System::Singleton<Plugin::InputService>::instance();
        // With no input service, the source counts as moving, so "ループ再生" stays shown.
        moving = !input || !input->isImageExtension(System::FileName::getExtension(source.path.c_str()));
    }
    loop.showControl = moving ? 1 : 0;
}

bool ImageComposite::notifyEvent(EffectEvent& event) {
    if (event.kind != EffectEvent::ItemChanged || event.item != &source)
        return false;
    // Both flags are set together, so the panel is rebuilt and the time window is refreshed.
    if (event.section)
        event.section->settingRebuild = event.section->timeWindow = true;
    return true;
}

Image ImageComposite::filterVideo(Render::RenderingObject& context, const Image& image) {
    if (!image)
        return image;
    // "拡大率" is a percentage: 100 gives a = 1, 250 gives 2.5. Returning at 0 keeps 1 / a below
    // finite.
    const double a = zoom.getValue(context) * 0.01;
    if (a == 0 || (source.path.empty() && source.scene < 0))
        return image;
    // Blend state by mode: over, under, source inside, alpha = source, mask the target.
    static constexpr size_t Blends[] = {0, 1, 15, 10, 8};
    // Keeps Blends' index within its five entries.
    if (mode.selected < 0 || mode.selected > 4)
        return image;
    const std::shared_ptr<Media::ResourceBuffer> picture = source.getImage(context, loop.value);
    if (!picture || picture->width == 0 || picture->height == 0)
        return image;
    CompositeConstant block{};
    block.type = mode.selected;
    // Example: a = 2, a 100-wide picture, a 200-wide image and X = 0 give scale 0.5 and offset 50
    // - 100 / 2 = 0.
    block.scale[0] = block.scale[1] = static_cast<float>(1 / a);
    block.offset[0] = static_cast<float>(picture->width * 0.5 - (image->width * 0.5 + x.getValue(context)) / a);
    block.offset[1] = static_cast<float>(picture->height * 0.5 - (image->height * 0.5 + y.getValue(context)) / a);
    auto& resource = common();
    Filter::uploadConstants(resource.constants, &block);
    // Sampler 2 wraps the picture into a pattern; sampler 0 leaves it transparent outside
    // (common_entries.h).
    Filter::bindSampler(repeat.value ? 2 : 0);
    // The input may be handed out again (a cached picture): the composite goes over a copy.
    Image out = Filter::copyImage(image);
    resource.composite.draw(*out, *picture, resource.constants.buffer.get(),
                            Filter::blendState(Blends[mode.selected]));
    return out;
}

// ---- "オフスクリーン描画" ----

TempDraw::TempDraw() : EffectBase(Name, KindFilter, MediaVideo) { category = L""; }

std::shared_ptr<EffectBase> TempDraw::create() { return makeEffect<TempDraw>(); }

Image TempDraw::filterVideo(Render::RenderingObject& context, const Image& image) {
    if (!image || context.intermediateDraw)
        return image;
    int32_t width = context.outputView.targetWidth, height = context.outputView.targetHeight;
    // The view's own size wins; the target texture's size is used only when the view gives none.
    if (context.outputView.target && (width <= 0 || height <= 0)) {
        width = static_cast<int32_t>(context.outputView.target->width);
        height = static_cast<int32_t>(context.outputView.target->height);
    }
    // Without a frame size, nothing is placed and the input passes through.
    if (width <= 0 || height <= 0)
        return image;
    context.collectImageAnchors(static_cast<int>(image->width), static_cast<int>(image->height));
    auto placed = Filter::makeImage(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    {
        // The placement is the first object's (a filter of a later object in the chain draws it
        // too); the context's own object, span and section position come back afterwards.
        struct Restore {
            // The default initialisers capture the context before setObject runs. The destructor
            // puts it back when the block ends, even if drawImage throws.
            Render::RenderingObject& context;
            std::shared_ptr<Edit::Object> object = context.object;
            Render::ObjectSpan span = context.objectSpan();
            Render::SectionPosition position = context.sectionPosition;
            ~Restore() {
                context.object = std::move(object);
                context.objectSpan() = span;
                context.sectionPosition = position;
            }
        } restore{context};
        // setObject is called only when another object heads the chain.
        if (context.chain && !context.chain->empty() && context.chain->front() != context.object)
            context.setObject(context.chain->front());
        drawImage(context, *placed, *image);
    }
    // Marks the picture as placed: a later TempDraw returns at its first check.
    context.intermediateDraw = true;
    context.screenAligned = true;
    // A neutral placement, so the output copies the placed picture pixel for pixel.
    context.outputView.position = {};
    context.outputView.rotation = {};
    context.outputView.scale = {1, 1, 1};
    context.outputView.centre = {};
    return placed;
}

} // namespace Effect
