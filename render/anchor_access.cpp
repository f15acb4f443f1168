/*
 * Fills the effect framework's anchor access table with lambdas. They read style colours, the
 * render service's clipping view flag, and the layer, entry, focus and time fields of a
 * RenderingObject. removeAnchorRenderAccess resets the table to empty.
 */
#include "render/anchor_access.h"

#include "edit/layer.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "effect/anchor_effect.h"
#include "media/style_config.h"
#include "media/style_set.h"
#include "render/render_service.h"
#include "render/rendering_object.h"

namespace Render {

void installAnchorRenderAccess() {
    auto& access = Effect::anchorRenderAccess();
    access.styleColour = [](const char* key) {
        // A missing or damaged key gives opaque white.
        try {
            // Only the first colour of the list is used; a parse exception falls through to white.
            const auto colours = Resource::parseColorList(Media::StyleConfig::readText("Color", key));
            if (!colours.empty())
                return Anchor::Float4{colours[0].r, colours[0].g, colours[0].b, colours[0].a};
        } catch (const std::exception&) {
        }
        return Anchor::Float4{1, 1, 1, 1};
    };
    access.clippingObjectView = [] {
        RenderService* render = RenderService::current();
        return render && render->videoWorker.visibleClippingObject != 0;
    };
    access.isLayerLocked = [](RenderingObject& context) {
        if (!context.scene)
            return false;
        // The object's own layer is used when there is an object; a context without one uses
        // context.layer.
        const int layer = context.object ? context.object->layer : context.layer;
        return context.scene->getLayer(layer).layer->lock;
    };
    access.findEntry = [](RenderingObject& context,
                          const Effect::EffectBase& effect) -> std::shared_ptr<Effect::EffectBase> {
        if (!context.object)
            return {};
        // Finds the shared owner of effect by address so the caller gets a shared_ptr to it. An
        // effect that is not in the object gives an empty pointer.
        for (const auto& entry : context.object->effects)
            if (entry.get() == &effect)
                return entry;
        return {};
    };
    access.isFocusObject = [](RenderingObject& context) {
        return context.scene && context.object && context.scene->focusObject == context.object;
    };
    // The returned callable holds context by reference, so it must run while that context lives.
    // Calling it puts back the frame, time, output view and section position taken now.
    access.saveState = [](RenderingObject& context) -> std::function<void()> {
        return [&context, frame = context.frame, time = context.time, view = context.outputView,
                position = context.sectionPosition] {
            context.frame = frame;
            context.time = time;
            context.outputView = view;
            context.sectionPosition = position;
        };
    };
}

void removeAnchorRenderAccess() { Effect::anchorRenderAccess() = {}; }

} // namespace Render
