/*
 * Turns a list's quads or triangles into a flat float array and draws it through the object
 * pipelines registered with the Direct3D service. build picks the vertex order, computes a face
 * normal when the format has none, and reports whether the result is a single four-vertex strip.
 * drawFloats sends a strip through the shared single-quad buffer when pipelines exist, otherwise
 * through a buffer made for that one draw. append merges another list of the same format after a
 * matrix transform, and the bind calls pick shaders by index from the registered pipelines.
 */
#include "media/vertex_list.h"

#include "core/exception.h"
#include "media/direct3d_service.h"
#include "media/shader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

namespace Media {

namespace {

// The 40-byte formats are exactly the ones with nx, ny, nz after the position, which the
// static_assert in the header fixes.
template <typename V>
constexpr bool hasNormal = sizeof(V) == 40;
template <typename V>
constexpr bool isColor = std::is_same_v<V, XYZ_COL> || std::is_same_v<V, XYZ_COL_NORM>;

template <typename V>
VertexListDetail::Vec3 positionOf(const V& v) {
    return {v.x, v.y, v.z};
}

// The four floats after the normal (or after the position for 28-byte formats).
template <typename V>
const float* tailOf(const V& v) {
    return reinterpret_cast<const float*>(&v) + (hasNormal<V> ? 6 : 3);
}

// Writes 7 floats (position, then the four tail floats) or 10 (position, normal, tail); a given
// normal replaces whatever the vertex holds.
template <typename V>
void emit(std::vector<float>& out, const V& v, bool withNormal, const VertexListDetail::Vec3* normal) {
    out.insert(out.end(), {v.x, v.y, v.z});
    if (withNormal) {
        if (normal)
            out.insert(out.end(), {normal->x, normal->y, normal->z});
        else {
            // Only reached for 40-byte formats: build passes a normal whenever withNormal is set
            // and the format has none, so floats 3..5 are the vertex's own normal.
            const float* n = reinterpret_cast<const float*>(&v) + 3;
            out.insert(out.end(), {n[0], n[1], n[2]});
        }
    }
    const float* tail = tailOf(v);
    out.insert(out.end(), tail, tail + 4);
}

VertexListDetail::Vec3 sub(VertexListDetail::Vec3 a, VertexListDetail::Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float dot(VertexListDetail::Vec3 a, VertexListDetail::Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

void drawFloats(const std::vector<float>& floats, bool withNormal, bool strip) {
    Direct3DService& d3d = Direct3DService::Get();
    const uint32_t stride = withNormal ? 40 : 28;
    // Floats are 4 bytes, so the byte size divided by the stride gives the vertex count; for
    // example, 42 floats with stride 28 give 6 vertices.
    const uint32_t count = static_cast<uint32_t>(floats.size() * 4 / stride);
    const ObjectPipelines* pipelines = objectPipelines();
    VertexBufferCommon* shared = pipelines ? (withNormal ? pipelines->quad40 : pipelines->quad28) : nullptr;
    // The shared buffer keeps its vertices in memory, and update uploads them into the existing
    // GPU buffer (creating it the first time), so the common single-quad case makes no new buffer
    // per draw.
    if (strip && shared) {
        shared->vertices.resize(floats.size() * 4);
        std::memcpy(shared->vertices.data(), floats.data(), floats.size() * 4);
        shared->vertexCount = 4;
        shared->stride = stride;
        shared->topology = Platform::Gpu::Topology::TriangleStrip;
        shared->update();
        d3d.drawVertexBuffer(*shared);
        return;
    }
    // Any other case makes a buffer for this draw only; an empty list gives a count of 0, which
    // create reports as a failed CreateBuffer.
    VertexBufferCommon temporary;
    VertexBufferCommon::create(temporary, floats.empty() ? nullptr : floats.data(), count, stride);
    temporary.topology = strip ? Platform::Gpu::Topology::TriangleStrip : Platform::Gpu::Topology::TriangleList;
    d3d.drawVertexBuffer(temporary);
}

} // namespace

void setObjectPipelines(const ObjectPipelines* pipelines) { Direct3DService::Get().objectPipelines = pipelines; }
// Uses instance(), not Get(), so it answers null instead of needing a running service; drawFloats
// then falls back to a temporary buffer.
const ObjectPipelines* objectPipelines() {
    auto* service = Direct3DService::instance();
    return service ? service->objectPipelines : nullptr;
}

// Throws unless pipelines are registered and both requested slots are filled.
void bindObjectPipeline(int vertexShader, int pixelShader) {
    const ObjectPipelines* pipelines = objectPipelines();
    if (!pipelines || !pipelines->vertexShaders[vertexShader] || !pipelines->pixelShaders[pixelShader])
        throw System::makeException("Media::VertexList::bindPipeline", "object pipelines not set.");
    pipelines->vertexShaders[vertexShader]->bind();
    bindPixelShader(*pipelines->pixelShaders[pixelShader]);
}

namespace VertexListDetail {

Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// A zero vector stays zero, since there is no direction to divide by. A square sum that overflows
// to infinity gives NaN in every component, never a finite direction.
Vec3 normalize(Vec3 v) {
    const float squared = v.x * v.x + v.y * v.y + v.z * v.z;
    if (squared == 0)
        return {0, 0, 0};
    if (std::isinf(squared)) {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        return {nan, nan, nan};
    }
    const float length = std::sqrt(squared);
    return {v.x / length, v.y / length, v.z / length};
}

// Vertices beyond the last full group of four (quads) or three (triangles) are dropped by the
// integer division.
template <typename V>
std::vector<float> build(const std::vector<V>& vertices, bool quads, bool withNormal, bool& strip) {
    std::vector<float> out;
    strip = false;
    const bool computeNormal = withNormal && !hasNormal<V>;
    if (quads) {
        const size_t q = vertices.size() / 4;
        // Exactly one quad gives the strip order P0, P1, P3, P2, i.e. triangles (P0, P1, P3) and
        // (P1, P3, P2).
        if (vertices.size() == 4) {
            const V* p = vertices.data();
            int order[4] = {0, 1, 3, 2};
            Vec3 n{};
            if (computeNormal) {
                // The normals of the two triangles that share the P1–P3 diagonal. For P0 (0,0,0),
                // P1 (1,0,0), P2 (1,1,0) and P3 (0,1,0), both are (0,0,-1), so n is (0,0,-1) and
                // the order is kept.
                const Vec3 n1 = cross(sub(positionOf(p[3]), positionOf(p[0])), sub(positionOf(p[1]), positionOf(p[0])));
                const Vec3 n2 = cross(sub(positionOf(p[2]), positionOf(p[3])), sub(positionOf(p[1]), positionOf(p[3])));
                n = normalize({n1.x + n2.x, n1.y + n2.y, n1.z + n2.z});
                if (dot(n1, n2) < 0) {  // folded: split along the other diagonal (P1, P2, P0, P3)
                    order[0] = 1, order[1] = 2, order[2] = 0, order[3] = 3;
                }
            }
            for (int i : order)
                emit(out, p[i], withNormal, computeNormal ? &n : nullptr);
            strip = true;
            return out;
        }
        // Several quads become a triangle list of six vertices each, (P0, P1, P3) and (P3, P1,
        // P2), which becomes (P1, P2, P0) and (P0, P2, P3) when the triangles face opposite ways.
        for (size_t k = 0; k < q; ++k) {
            const V* p = vertices.data() + k * 4;
            int order[6] = {0, 1, 3, 3, 1, 2};
            Vec3 n{};
            if (computeNormal) {
                const Vec3 n1 = cross(sub(positionOf(p[3]), positionOf(p[0])), sub(positionOf(p[1]), positionOf(p[0])));
                const Vec3 n2 = cross(sub(positionOf(p[2]), positionOf(p[3])), sub(positionOf(p[1]), positionOf(p[3])));
                n = normalize({n1.x + n2.x, n1.y + n2.y, n1.z + n2.z});
                if (dot(n1, n2) < 0) {
                    const int folded[6] = {1, 2, 0, 0, 2, 3};
                    std::memcpy(order, folded, sizeof(order));
                }
            }
            for (int i : order)
                emit(out, p[i], withNormal, computeNormal ? &n : nullptr);
        }
        return out;
    }
    // Triangles share one face normal, cross(P2 − P0, P1 − P0), which uses the same winding as the
    // quad case.
    const size_t t = vertices.size() / 3;
    for (size_t k = 0; k < t; ++k) {
        const V* p = vertices.data() + k * 3;
        Vec3 n{};
        if (computeNormal)
            n = normalize(cross(sub(positionOf(p[2]), positionOf(p[0])), sub(positionOf(p[1]), positionOf(p[0]))));
        for (int i = 0; i < 3; ++i)
            emit(out, p[i], withNormal, computeNormal ? &n : nullptr);
    }
    return out;
}

template std::vector<float> build(const std::vector<XYZ_UV>&, bool, bool, bool&);
template std::vector<float> build(const std::vector<XYZ_COL>&, bool, bool, bool&);
template std::vector<float> build(const std::vector<XYZ_UV_NORM>&, bool, bool, bool&);
template std::vector<float> build(const std::vector<XYZ_COL_NORM>&, bool, bool, bool&);

} // namespace VertexListDetail

template <typename V>
void VertexListTemplate<V>::append(const std::shared_ptr<VertexList>& other, const float m[16], float alpha) {
    // A list of another vertex format fails the cast and is ignored.
    auto* same = dynamic_cast<VertexListTemplate<V>*>(other.get());
    if (!same)
        return;
    // Geometric growth: an exact reserve per call would copy the whole list on every append.
    const size_t needed = vertices.size() + same->vertices.size();
    if (vertices.capacity() < needed)
        vertices.reserve(std::max(needed, vertices.capacity() * 2));
    // A row-vector transform with translation in m[12..14]: x' = (x·m0 + y·m4 + z·m8 + m12) / w,
    // with w taken from the fourth column.
    const auto transform = [m](float x, float y, float z) {
        const float w = x * m[3] + y * m[7] + z * m[11] + m[15];
        return VertexListDetail::Vec3{(x * m[0] + y * m[4] + z * m[8] + m[12]) / w,
                                      (x * m[1] + y * m[5] + z * m[9] + m[13]) / w,
                                      (x * m[2] + y * m[6] + z * m[10] + m[14]) / w};
    };
    // other may be this list: walk a copy then, never the vector being appended to.
    std::vector<V> copy;
    if (same == this)
        copy = same->vertices;
    const std::vector<V>& source = same == this ? copy : same->vertices;
    for (const V& v : source) {
        V out = v;
        const auto p = transform(v.x, v.y, v.z);
        out.x = p.x, out.y = p.y, out.z = p.z;
        if constexpr (hasNormal<V>) {
            // The normal is moved as the difference between the transformed tip (position plus
            // normal) and the transformed position, so translation cancels out and the result is
            // not renormalized.
            const auto q = transform(v.x + v.nx, v.y + v.ny, v.z + v.nz);
            out.nx = q.x - p.x, out.ny = q.y - p.y, out.nz = q.z - p.z;
        }
        // The colour formats keep their opacity in a, the texture formats in alpha.
        if constexpr (isColor<V>)
            out.a *= alpha;
        else
            out.alpha *= alpha;
        vertices.push_back(out);
    }
}

template <typename V>
void VertexListQuadTemplate<V>::draw() {
    bool strip = false;
    const auto floats = VertexListDetail::build(this->vertices, true, false, strip);
    drawFloats(floats, false, strip);
}

template <typename V>
void VertexListQuadTemplate<V>::drawWithNormal() {
    bool strip = false;
    const auto floats = VertexListDetail::build(this->vertices, true, true, strip);
    drawFloats(floats, true, strip);
}

template <typename V>
void VertexListTriangleTemplate<V>::draw() {
    bool strip = false;
    const auto floats = VertexListDetail::build(this->vertices, false, false, strip);
    // Triangle lists always go out as a list; build never sets strip for them.
    drawFloats(floats, false, false);
}

template <typename V>
void VertexListTriangleTemplate<V>::drawWithNormal() {
    bool strip = false;
    const auto floats = VertexListDetail::build(this->vertices, false, true, strip);
    drawFloats(floats, true, false);
}

template class VertexListTemplate<XYZ_UV>;
template class VertexListTemplate<XYZ_COL>;
template class VertexListTemplate<XYZ_UV_NORM>;
template class VertexListTemplate<XYZ_COL_NORM>;
template class VertexListQuadTemplate<XYZ_UV>;
template class VertexListQuadTemplate<XYZ_COL>;
template class VertexListQuadTemplate<XYZ_UV_NORM>;
template class VertexListQuadTemplate<XYZ_COL_NORM>;
template class VertexListTriangleTemplate<XYZ_UV>;
template class VertexListTriangleTemplate<XYZ_COL>;
template class VertexListTriangleTemplate<XYZ_UV_NORM>;
template class VertexListTriangleTemplate<XYZ_COL_NORM>;

// Every caller gets the same object, which this call rewrites, so a quad handed out earlier
// changes too. The static itself is made only once.
std::shared_ptr<VertexListQuadPosUvCommon> VertexListQuadPosUvCommon::getCenteredQuad(uint32_t width, uint32_t height) {
    static const auto quad = [] {
        auto q = std::make_shared<VertexListQuadPosUvCommon>();
        q->vertices.resize(4);
        return q;
    }();
    const float hw = static_cast<float>(width) / 2, hh = static_cast<float>(height) / 2;
    // Corners go clockwise from the top-left with UV (0,0) to (1,1), alpha 1. For 100 × 50 the
    // corners are (±50, ±25).
    quad->vertices = {{-hw, -hh, 0, 0, 0, 1, 0}, {hw, -hh, 0, 1, 0, 1, 0}, {hw, hh, 0, 1, 1, 1, 0}, {-hw, hh, 0, 0, 1, 1, 0}};
    return quad;
}

} // namespace Media
