/*
 * Turns a model part into the GPU vertex list it is drawn from, choosing the vertex layout by
 * whether a texture is used.
 */
#include "media/model_buffer.h"

#include "media/vertex_list.h"

namespace Media {

std::shared_ptr<VertexList> ModelBuffer::makeVertexList(const ModelPart& part, bool textured) {
    if (textured) {
        // The part's colour is not carried in this layout; the vertices hold texture coordinates
        // instead.
        auto list = std::make_shared<VertexListTrianglePosUvNorm>();
        list->vertices.reserve(part.vertices.size());
        for (const ModelVertex& v : part.vertices)
            list->vertices.push_back({v.x, v.y, v.z, v.nx, v.ny, v.nz, v.u, v.v, 1.0f, 0.0f});
        return list;
    }
    auto list = std::make_shared<VertexListTrianglePosColorNorm>();
    list->vertices.reserve(part.vertices.size());
    // Every vertex copies the same RGBA from part.color, so the part is drawn in one flat colour.
    for (const ModelVertex& v : part.vertices)
        list->vertices.push_back({v.x, v.y, v.z, v.nx, v.ny, v.nz, part.color[0], part.color[1], part.color[2],
                                  part.color[3]});
    return list;
}

} // namespace Media
