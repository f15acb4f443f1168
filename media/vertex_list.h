#pragma once
// Lists of quads or triangles in one vertex format that draw themselves through the object
// pipelines of the common shader list, with or without per-vertex normals.
//
// Threads: a list is used by the thread that draws it. The shared centred quad and the single-quad
// buffers are refilled per draw and assume one drawing thread at a time (the object render worker).

#include "media/vertex_buffer.h"

#include <memory>
#include <vector>

namespace Media {

class VertexShader;
class PixelShader;

struct XYZ_UV {
    float x, y, z, u, v, alpha, reserved;
};
struct XYZ_COL {
    float x, y, z, r, g, b, a;
};
struct XYZ_UV_NORM {
    float x, y, z, nx, ny, nz, u, v, alpha, reserved;
};
struct XYZ_COL_NORM {
    float x, y, z, nx, ny, nz, r, g, b, a;
};
static_assert(sizeof(XYZ_UV) == 28 && sizeof(XYZ_COL) == 28 && sizeof(XYZ_UV_NORM) == 40 && sizeof(XYZ_COL_NORM) == 40);

// The object shaders (vs0..vs8, ps0..ps13 of the common list) and the single-quad buffers,
// registered with the Direct3D service by the common shader list (kept by the service; the list
// clears it with setObjectPipelines(nullptr) before it goes).
struct ObjectPipelines {
    const VertexShader* vertexShaders[9] = {};
    const PixelShader* pixelShaders[14] = {};
    VertexBufferCommon* quad28 = nullptr;  // four 28-byte vertices, triangle strip
    VertexBufferCommon* quad40 = nullptr;  // four 40-byte vertices, triangle strip
};
void setObjectPipelines(const ObjectPipelines* pipelines);
const ObjectPipelines* objectPipelines();

class VertexList {
public:
    virtual ~VertexList() = default;
    virtual void draw() = 0;
    virtual void drawWithNormal() = 0;
    virtual void bindFlatPipeline() = 0;
    virtual void bindDepthPipeline() = 0;
    virtual void bindNormalPipeline() = 0;
    virtual void bindShadowPipeline() = 0;
    virtual std::shared_ptr<VertexList> create() = 0;
    virtual bool isEmpty() const = 0;
    // Appends other's vertices transformed by the row-vector matrix (divided by w), alpha scaled;
    // nothing for a list of another vertex format.
    virtual void append(const std::shared_ptr<VertexList>& other, const float matrix[16], float alpha) = 0;
};

template <typename V>
class VertexListTemplate : public VertexList {
public:
    bool isEmpty() const override { return vertices.empty(); }
    void append(const std::shared_ptr<VertexList>& other, const float matrix[16], float alpha) override;
    std::vector<V> vertices;
};

template <typename V>
class VertexListQuadTemplate : public VertexListTemplate<V> {
public:
    void draw() override;
    void drawWithNormal() override;
};

template <typename V>
class VertexListTriangleTemplate : public VertexListTemplate<V> {
public:
    void draw() override;
    void drawWithNormal() override;
};

// Pipelines: texture-coordinate set (vs0+ps0, vs1+ps1, vs2+ps2, vs7+ps10) or colour set (vs3+ps7,
// vs4+ps8, vs5+ps9, vs8+ps11); vs0+ps12 and vs0+ps13 draw flat at blend 0 with one sample and
// with two by two samples a pixel.
void bindObjectPipeline(int vertexShader, int pixelShader);

#define KORVEL_VERTEX_LIST(Name, Base, Uv)                                                   \
    class Name : public Base {                                                               \
    public:                                                                                  \
        std::shared_ptr<VertexList> create() override { return std::make_shared<Name>(); }  \
        void bindFlatPipeline() override { bindObjectPipeline(Uv ? 0 : 3, Uv ? 0 : 7); }     \
        void bindDepthPipeline() override { bindObjectPipeline(Uv ? 1 : 4, Uv ? 1 : 8); }    \
        void bindNormalPipeline() override { bindObjectPipeline(Uv ? 2 : 5, Uv ? 2 : 9); }   \
        void bindShadowPipeline() override { bindObjectPipeline(Uv ? 7 : 8, Uv ? 10 : 11); } \
    }

KORVEL_VERTEX_LIST(VertexListQuadPosUv, VertexListQuadTemplate<XYZ_UV>, true);
KORVEL_VERTEX_LIST(VertexListQuadPosColor, VertexListQuadTemplate<XYZ_COL>, false);
KORVEL_VERTEX_LIST(VertexListQuadPosUvNorm, VertexListQuadTemplate<XYZ_UV_NORM>, true);
KORVEL_VERTEX_LIST(VertexListQuadPosColorNorm, VertexListQuadTemplate<XYZ_COL_NORM>, false);
KORVEL_VERTEX_LIST(VertexListTrianglePosUv, VertexListTriangleTemplate<XYZ_UV>, true);
KORVEL_VERTEX_LIST(VertexListTrianglePosColor, VertexListTriangleTemplate<XYZ_COL>, false);
KORVEL_VERTEX_LIST(VertexListTrianglePosUvNorm, VertexListTriangleTemplate<XYZ_UV_NORM>, true);
KORVEL_VERTEX_LIST(VertexListTrianglePosColorNorm, VertexListTriangleTemplate<XYZ_COL_NORM>, false);

#undef KORVEL_VERTEX_LIST

// The one shared quad every flat object is drawn through; create gives a plain quad list.
class VertexListQuadPosUvCommon : public VertexListQuadPosUv {
public:
    std::shared_ptr<VertexList> create() override { return std::make_shared<VertexListQuadPosUv>(); }
    // Rewrites the shared quad as a width × height rectangle centred on the origin (y down).
    static std::shared_ptr<VertexListQuadPosUvCommon> getCenteredQuad(uint32_t width, uint32_t height);
};

// Vertex helpers (exposed for tests): the triangles a list draws, as 28- or 40-byte vertices.
namespace VertexListDetail {
struct Vec3 {
    float x, y, z;
};
Vec3 normalize(Vec3 v);
Vec3 cross(Vec3 a, Vec3 b);
// The vertices a draw sends, 7 floats each (position and the 16 bytes after the normal) or 10 with
// the normal; `strip` tells that exactly one quad goes through the single-quad buffer in strip
// order, else they are a triangle list.
template <typename V>
std::vector<float> build(const std::vector<V>& vertices, bool quads, bool withNormal, bool& strip);
} // namespace VertexListDetail

} // namespace Media
