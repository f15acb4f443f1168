// obj.draw and obj.drawpoly: the script draws its object itself, as often as it likes, into the
// frame through the object's output (blend modes and camera included) or into the tempbuffer when
// that is the draw target; obj.drawpoly maps the picture, or colours per vertex, onto quads and
// triangles the script lists in one of twelve element layouts.

#include "script/obj_render_library.h"

#include "edit/object.h"
#include "effect/builtin_names.h"
#include "effects/object/basic_output.h"
#include "effects/object/output_shader_effect.h"
#include "media/render_buffer.h"
#include "media/resource_buffer.h"
#include "media/vertex_list.h"
#include "render/rendering_object.h"
#include "script/lua_runtime.h"
#include "script/script_access.h"
#include "script/script_effect.h"
#include "script/script_instance.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace Plugin::ObjLibrary {

namespace {

using ScriptAccess::api;
using ScriptAccess::instance;

bool drawHasPicture(const ScriptPluginInstance& run) { return run.image && run.image->width && run.image->height; }

// The script's placement reaches the render context (the exchange raises only through the script's
// own metamethods, so it runs where no C++ object lives).
void pullPlacement(ScriptPluginInstance& run, lua_State* L) {
    run.getRenderVideoTarget();
    if (auto* lua51 = dynamic_cast<LuaInstance*>(&run))
        lua51->pullObjectFields(L);
    else
        run.getObjectVariables();
}

// ---- where a draw goes ----

// What obj.draw adds to the placement; each part only when the script gave it.
struct Offsets {
    double value[8] = {0, 0, 0, 1, 1, 0, 0, 0}; // ox, oy, oz, zoom, alpha, rx, ry, rz
    bool given[8] = {};
};

// The state of a draw into the tempbuffer: the offsets as an absolute placement, centre 0, the
// context's blend mode and sampler, no culling.
Effect::OutputView targetState(const Render::RenderingObject& context, const Offsets& offsets) {
    Effect::OutputView state;
    const double* v = offsets.value;
    state.position = {float(v[0]), float(v[1]), float(v[2])};
    state.scale = {float(v[3]), float(v[3]), float(v[3])};
    state.alpha = float(v[4]);
    state.rotation = {float(v[5]), float(v[6]), float(v[7])};
    state.centre = {0, 0, 0};
    state.shine = 0.7f;
    state.blend = context.outputView.blend;
    state.sampler = context.outputView.sampler;
    state.culling = false;
    return state;
}

bool drawsThroughOwnOutput(const Effect::EffectBase* input) {
    return input && (Render::isEffectNamed(*input, Effect::BuiltinName::FilterObject) ||
                     dynamic_cast<const Effect::SceneChangeScript*>(input));
}

// Into the tempbuffer through the output part that places the object: the filter object's or the
// script scene change's own, else the standard output of the chain's first object; nothing without.
void drawIntoTarget(ScriptPluginInstance& run, const Offsets& offsets, Media::ResourceBuffer* image,
                    const std::shared_ptr<Media::VertexList>& list) {
    Render::RenderingObject& context = run.getRenderVideoTarget();
    std::shared_ptr<Media::ResourceBuffer> target = run.drawTarget;
    if (!target || !target->texture)
        return;
    // The picture drawn from must not be the buffer drawn into.
    std::unique_ptr<Media::ResourceBuffer> copy;
    if (image == target.get()) {
        copy = image->clone();
        image = copy.get();
    }
    const Effect::OutputView state = targetState(context, offsets);
    if (drawsThroughOwnOutput(context.topEffect())) {
        Effect::OutputShaderEffect own;
        own.drawWithState(state, *target, image, list);
        return;
    }
    const Edit::Object* first = context.chain && !context.chain->empty() ? context.chain->front().get()
                                                                         : context.object.get();
    auto* output = first && first->effects.size() >= 2 ? dynamic_cast<Effect::BasicOutput*>(first->effects[1].get())
                                                       : nullptr;
    if (output)
        output->drawWithState(state, *target, image, list);
}

// Into the frame with a copy of the render context: the offsets on top of the object's placement,
// the list (when given) as the copy's own geometry.
void drawIntoFrame(ScriptPluginInstance& run, const Offsets& offsets, const ScriptPluginInstance::Image& image,
                   const std::shared_ptr<Media::VertexList>& list) {
    Render::RenderingObject copy = run.getRenderVideoTarget();
    const double* v = offsets.value;
    const bool* given = offsets.given;
    for (int i = 0; i < 3; ++i)
        if (given[i])
            (i == 0 ? copy.ox() : i == 1 ? copy.oy() : copy.oz()) += float(v[i]);
    if (given[3]) {
        copy.sx() *= float(v[3]);
        copy.sy() *= float(v[3]);
        copy.sz() *= float(v[3]);
    }
    if (given[4])
        copy.alpha() *= float(v[4]);
    for (int i = 5; i < 8; ++i)
        if (given[i])
            (i == 5 ? copy.rx() : i == 6 ? copy.ry() : copy.rz()) += float(v[i]);
    if (list)
        copy.vertexList = list;
    Effect::EffectBase* input = copy.topEffect();
    if (input && input->kind == Effect::KindControl && drawsThroughOwnOutput(input)) {
        if (copy.outputView.target) {
            Effect::OutputShaderEffect own;
            own.drawObject(copy, *copy.outputView.target, image.get());
        }
        return;
    }
    copy.outputVideo(image);
}

// ---- obj.drawpoly: the vertex lists ----

// The values of the elements of the call in progress, element after element (not in a frame: a
// raised error must not skip a destructor).
std::vector<float>& elementValues() {
    thread_local std::vector<float> values;
    return values;
}

// Where a vertex's values start within its element; -1: none.
struct Fields {
    int position = 0, texture = -1, colour = -1, normal = -1;
};

template <typename V>
V vertexOf(const float* e, const Fields& f, float width, float height) {
    V out{};
    out.x = e[f.position], out.y = e[f.position + 1], out.z = e[f.position + 2];
    if constexpr (requires { out.u; }) {
        out.u = e[f.texture] / width, out.v = e[f.texture + 1] / height;
        out.alpha = 1, out.reserved = 0;
    } else {
        out.r = e[f.colour], out.g = e[f.colour + 1], out.b = e[f.colour + 2], out.a = e[f.colour + 3];
    }
    if constexpr (requires { out.nx; })
        out.nx = e[f.normal], out.ny = e[f.normal + 1], out.nz = e[f.normal + 2];
    return out;
}

// One element per vertex (normalised texture coordinates) or per quad (pixels), m values each.
template <typename List>
std::shared_ptr<Media::VertexList> buildList(const float* values, size_t elements, int m, bool perQuad, float width,
                                             float height) {
    using V = typename decltype(List::vertices)::value_type;
    constexpr bool textured = requires(V v) { v.u; };
    auto list = std::make_shared<List>();
    list->vertices.reserve(elements * (perQuad ? 4 : 1));
    for (size_t i = 0; i < elements; ++i) {
        const float* e = values + i * size_t(m);
        if (!perQuad) {
            Fields f;
            f.texture = f.colour = 3;
            f.normal = textured ? 5 : 7;
            list->vertices.push_back(vertexOf<V>(e, f, 1, 1));
            continue;
        }
        for (int k = 0; k < 4; ++k) {
            Fields f;
            f.position = 3 * k;
            f.texture = 12 + 2 * k;
            f.colour = 12 + 4 * k;
            f.normal = (textured ? 20 : 28) + 3 * k;
            list->vertices.push_back(vertexOf<V>(e, f, width, height));
        }
    }
    return list;
}

using Builder = std::shared_ptr<Media::VertexList> (*)(const float*, size_t, int, bool, float, float);

struct Layout {
    int length;  // values per element
    int polygon; // vertices per polygon; 0: one element per quad
    bool textured;
    Builder build;
};

const Layout Layouts[] = {
    {20, 0, true, buildList<Media::VertexListQuadPosUv>},
    {32, 0, true, buildList<Media::VertexListQuadPosUvNorm>},
    {28, 0, false, buildList<Media::VertexListQuadPosColor>},
    {40, 0, false, buildList<Media::VertexListQuadPosColorNorm>},
    {5, 4, true, buildList<Media::VertexListQuadPosUv>},
    {5, 3, true, buildList<Media::VertexListTrianglePosUv>},
    {8, 4, true, buildList<Media::VertexListQuadPosUvNorm>},
    {8, 3, true, buildList<Media::VertexListTrianglePosUvNorm>},
    {7, 4, false, buildList<Media::VertexListQuadPosColor>},
    {7, 3, false, buildList<Media::VertexListTrianglePosColor>},
    {10, 4, false, buildList<Media::VertexListQuadPosColorNorm>},
    {10, 3, false, buildList<Media::VertexListTrianglePosColorNorm>},
};

const Layout* layoutFor(int length, int polygon) {
    for (const Layout& layout : Layouts)
        if (layout.length == length && (layout.polygon == 0 ? length > 19 : layout.polygon == polygon))
            return &layout;
    return nullptr;
}

// Reads elements 1 .. n of the table at index 1 into the element values, m each; false when one is
// not a table or has another number of values.
bool readElements(LuaModule& lua, lua_State* L, size_t n, int m) {
    std::vector<float>& values = elementValues();
    values.clear();
    values.reserve(n * size_t(m));
    for (size_t i = 1; i <= n; ++i) {
        lua.lua_rawgeti(L, 1, int(i));
        if (lua.lua_type(L, -1) != Lua::TypeTable) {
            lua.pop(L, 1);
            return false;
        }
        int count = 0;
        lua.lua_pushnil(L);
        while (lua.lua_next(L, -2)) {
            if (++count > m) {
                lua.pop(L, 3);
                return false;
            }
            values.push_back(float(lua.lua_tonumber(L, -1)));
            lua.pop(L, 1);
        }
        lua.pop(L, 1);
        if (count != m)
            return false;
    }
    return true;
}

Offsets polygonOffsets(double alpha) {
    Offsets offsets;
    offsets.value[4] = alpha;
    offsets.given[4] = true;
    return offsets;
}

void drawList(ScriptPluginInstance& run, bool textured, double alpha, const std::shared_ptr<Media::VertexList>& list) {
    ScriptPluginInstance::Image image = textured ? run.image : nullptr;
    Offsets offsets = polygonOffsets(alpha);
    if (run.drawTarget) {
        drawIntoTarget(run, offsets, image.get(), list);
        return;
    }
    drawIntoFrame(run, offsets, image, list);
    run.drawFlag = 1;
}

// A large call's scratch is not kept for the rest of the thread's life.
void trimElementValues() {
    std::vector<float>& values = elementValues();
    values.clear();
    if (values.capacity() > (size_t(1) << 16))
        values.shrink_to_fit();
}

void drawElements(ScriptPluginInstance& run, const Layout& layout, size_t n, double alpha) {
    const auto list = makeVertexList(elementValues().data(), n, layout.length, layout.polygon,
                                     float(run.image ? run.image->width : 1), float(run.image ? run.image->height : 1));
    trimElementValues();
    drawList(run, layout.textured, alpha, list);
}

// The positional form: one quad on the shared quad, the whole picture unless the script gave the
// texture coordinates (pixels, kept inside the picture).
void drawQuad(ScriptPluginInstance& run, const double (&values)[20], bool hasTexture, double alpha) {
    const float width = float(run.image->width), height = float(run.image->height);
    auto quad = Media::VertexListQuadPosUvCommon::getCenteredQuad(run.image->width, run.image->height);
    quad->vertices.resize(4);
    static const float Corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int k = 0; k < 4; ++k) {
        Media::XYZ_UV& v = quad->vertices[size_t(k)];
        v.x = float(values[3 * k]), v.y = float(values[3 * k + 1]), v.z = float(values[3 * k + 2]);
        v.u = hasTexture ? std::clamp(float(values[12 + 2 * k]) / width, 0.0f, 1.0f) : Corners[k][0];
        v.v = hasTexture ? std::clamp(float(values[13 + 2 * k]) / height, 0.0f, 1.0f) : Corners[k][1];
        v.alpha = 1, v.reserved = 0;
    }
    drawList(run, true, alpha, quad);
}

double optionalNumber(LuaModule& lua, lua_State* L, int index, double fallback) {
    return lua.isNoneOrNil(L, index) ? fallback : ScriptAccess::checkNumber(L, index);
}

} // namespace

std::shared_ptr<Media::VertexList> makeVertexList(const float* values, size_t elements, int length, int polygon,
                                                  float width, float height) {
    const Layout* layout = layoutFor(length, polygon);
    if (!layout)
        return nullptr;
    return layout->build(values, elements, length, layout->polygon == 0, width, height);
}

int draw(lua_State* L) {
    LuaModule& lua = api();
    Offsets offsets;
    for (int i = 0; i < 8; ++i) {
        offsets.given[i] = !lua.isNoneOrNil(L, i + 1);
        if (offsets.given[i])
            offsets.value[i] = ScriptAccess::checkNumber(L, i + 1);
    }
    ScriptPluginInstance& run = *instance(L);
    if (!drawHasPicture(run))
        return 0;
    if (run.drawTarget) {
        drawIntoTarget(run, offsets, run.image.get(), nullptr);
        return 0;
    }
    if (!lua.lua_checkstack(L, 8))
        return lua.luaL_error(L, "stack overflow");
    pullPlacement(run, L);
    drawIntoFrame(run, offsets, run.image, nullptr);
    run.drawFlag = 1;
    return 0;
}

int drawpoly(lua_State* L) {
    LuaModule& lua = api();
    ScriptPluginInstance& run = *instance(L);
    if (!lua.lua_checkstack(L, 8))
        return lua.luaL_error(L, "stack overflow");
    if (lua.lua_type(L, 1) != Lua::TypeTable) {
        double values[20];
        for (int i = 0; i < 20; ++i)
            values[i] = optionalNumber(lua, L, i + 1, 0);
        double alpha = optionalNumber(lua, L, 21, 1);
        bool hasTexture = lua.lua_gettop(L) >= 13;
        pullPlacement(run, L);
        if (!drawHasPicture(run))
            return 0;
        drawQuad(run, values, hasTexture, alpha);
        return 0;
    }
    size_t n = lua.lua_objlen(L, 1);
    lua.lua_rawgeti(L, 1, 1);
    if (lua.lua_type(L, -1) != Lua::TypeTable)
        return lua.luaL_error(L, "argument not table");
    size_t length = lua.lua_objlen(L, -1);
    lua.pop(L, 1);
    bool perQuad = length > 19;
    lua_Integer polygon = 4;
    double alpha = 1;
    if (perQuad) {
        alpha = optionalNumber(lua, L, 2, 1);
    } else {
        if (!lua.isNoneOrNil(L, 2))
            polygon = ScriptAccess::checkInteger(L, 2);
        alpha = optionalNumber(lua, L, 3, 1);
        if ((polygon != 3 && polygon != 4) || n % size_t(polygon) != 0)
            return lua.luaL_error(L, "invalid vertex num (%d/%d)", int(std::min<size_t>(n, INT_MAX)),
                                  int(std::clamp<lua_Integer>(polygon, INT_MIN, INT_MAX)));
    }
    size_t vertices = perQuad ? n * 4 : n;
    if (n > size_t(MaxDrawVertices) || vertices > size_t(MaxDrawVertices))
        return lua.luaL_error(L, "too many vertices (limit %d)", int(MaxDrawVertices));
    const Layout* layout = layoutFor(int(std::min<size_t>(length, INT_MAX)), int(polygon));
    pullPlacement(run, L);
    if (layout && layout->textured && !drawHasPicture(run))
        return 0;
    if (!layout || !readElements(lua, L, n, layout->length)) {
        trimElementValues();
        return lua.luaL_error(L, "invalid number of argument");
    }
    drawElements(run, *layout, n, alpha);
    return 0;
}

} // namespace Plugin::ObjLibrary
