#include "media/model_buffer.h"

#include "media/resource_buffer.h"
#include "media/shader_resource.h"
#include "media/vertex_list.h"
#include "render/rendering_object.h"
#include "render/vram_cache.h"

namespace Media {

std::shared_ptr<VertexList> ModelBuffer::makeVertexList(const ModelPart& part, bool textured) {
    if (textured) {
        auto list = std::make_shared<VertexListTrianglePosUvNorm>();
        list->vertices.reserve(part.vertices.size());
        for (const ModelVertex& v : part.vertices)
            list->vertices.push_back({v.x, v.y, v.z, v.nx, v.ny, v.nz, v.u, v.v, 1.0f, 0.0f});
        return list;
    }
    auto list = std::make_shared<VertexListTrianglePosColorNorm>();
    list->vertices.reserve(part.vertices.size());
    for (const ModelVertex& v : part.vertices)
        list->vertices.push_back({v.x, v.y, v.z, v.nx, v.ny, v.nz, part.color[0], part.color[1], part.color[2],
                                  part.color[3]});
    return list;
}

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
