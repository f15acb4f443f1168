// Media::ModelBuffer::draw (media/model_buffer.h): the one member of the model that needs a render
// context and the VRAM cache, so it is defined at the render layer and the model stays a media type.
#include "media/model_buffer.h"

#include "media/resource_buffer.h"
#include "media/shader_resource.h"
#include "media/vertex_list.h"
#include "render/rendering_object.h"
#include "render/vram_cache.h"

namespace Media {

void ModelBuffer::draw(Render::RenderingObject object) const {
    Effect::OutputView& view = object.outputView;
    const Effect::Float3 scale = view.scale;
    const float alpha = view.alpha;
    Cache::VramCache* cache = Cache::VramCache::current();
    for (const ModelPart& part : parts) {
        std::shared_ptr<ResourceBuffer> picture;
        if (!part.texturePath.empty() && cache)
            picture = cache->getSharedResource(part.texturePath);
        object.vertexList = makeVertexList(part, picture != nullptr);
        if (object.vertexList->isEmpty())
            continue;
        view.sampler = part.sampler.get();
        if (!view.sampler)
            if (Resource::ShaderLists* lists = Resource::ShaderLists::find())
                view.sampler = lists->samplerStates[2].createResource();
        view.scale = {scale.x * part.scale[0], scale.y * part.scale[1], scale.z * part.scale[2]};
        // A coloured part's vertices carry the material alpha already (the vertex shader applies
        // it); only a textured part takes it through the object's alpha, so both get it once.
        view.alpha = picture ? alpha * part.color[3] : alpha;
        object.outputVideo(picture);
    }
}

} // namespace Media
