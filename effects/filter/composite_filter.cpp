#include "effects/filter/composite_filter.h"

#include "edit/object.h"
#include "media/render_buffer.h"
#include "media/resource_buffer.h"
#include "render/rendering_object.h"

namespace Effect {

using Image = EffectBase::Image;

TempDraw::TempDraw() : EffectBase(Name, KindFilter, MediaVideo) { category = L""; }

std::shared_ptr<EffectBase> TempDraw::create() { return std::make_shared<TempDraw>(); }

Image TempDraw::filterVideo(Render::RenderingObject& context, const Image& image) {
    if (!image || context.intermediateDraw)
        return image;
    int32_t width = context.outputView.targetWidth, height = context.outputView.targetHeight;
    if (context.outputView.target && (width <= 0 || height <= 0)) {
        width = static_cast<int32_t>(context.outputView.target->width);
        height = static_cast<int32_t>(context.outputView.target->height);
    }
    if (width <= 0 || height <= 0)
        return image;
    context.collectImageAnchors(static_cast<int>(image->width), static_cast<int>(image->height));
    auto placed = Filter::makeImage(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    {
        // The placement is the first object's (a filter of a later object in the chain draws it
        // too); the context's own object, span and section position come back afterwards.
        struct Restore {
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
        if (context.chain && !context.chain->empty() && context.chain->front() != context.object)
            context.setObject(context.chain->front());
        drawImage(context, *placed, *image);
    }
    context.intermediateDraw = true;
    context.screenAligned = true;
    context.outputView.position = {};
    context.outputView.rotation = {};
    context.outputView.scale = {1, 1, 1};
    context.outputView.centre = {};
    return placed;
}

} // namespace Effect
