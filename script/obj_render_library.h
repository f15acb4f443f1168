#pragma once
// The obj functions that reach the object's picture, the frame, other effects and named buffers:
// obj.effect, obj.getvalue, obj.getaudio, obj.filter (obj_access_library.cpp); obj.copybuffer, obj.clearbuffer,
// obj.pixelshader, obj.computeshader (obj_buffer_library.cpp); obj.pixeloption, obj.getpixel,
// obj.putpixel, obj.copypixel, obj.getpixeldata, obj.putpixeldata (obj_pixel_library.cpp); obj.load
// (obj_load_library.cpp); obj.draw, obj.drawpoly (obj_draw_library.cpp).
//
// Every function is a Lua C function of the current script instance, registered through
// LuaRuntime::guarded. Error discipline (see lua_module.h): no C++ object with a destructor lives in
// a frame while an API call there can raise a Lua error; the work that needs such objects runs in
// helpers that return before the error is raised. Limits are refused with a Lua error that names the
// limit.
//
// Threads: the thread that renders the object, under the global script lock.

#include "script/lua_module.h"

#include <cstdint>
#include <memory>

namespace Edit {
class Object;
}
namespace Media {
class VertexList;
}
namespace Render {
class RenderingObject;
}

namespace Plugin::ObjLibrary {

// Largest picture side a script may ask for.
inline constexpr int64_t MaxSide = 16384;
// Shader constants: four-float vectors at most.
inline constexpr size_t MaxConstantVectors = 4096;
// Texture and image slots a script shader may use.
inline constexpr int MaxShaderInputs = 16;
inline constexpr int MaxShaderOutputs = 8;
// Compute groups a dimension.
inline constexpr int64_t MaxGroups = 65535;
// Vertices one obj.drawpoly call may list.
inline constexpr int64_t MaxDrawVertices = 1 << 20;

int effect(lua_State* L);
int getvalue(lua_State* L);
int filter(lua_State* L);
int getaudio(lua_State* L);

int copybuffer(lua_State* L);
int clearbuffer(lua_State* L);
int pixelshader(lua_State* L);
int computeshader(lua_State* L);

int pixeloption(lua_State* L);
int getpixel(lua_State* L);
int putpixel(lua_State* L);
int copypixel(lua_State* L);
int getpixeldata(lua_State* L);
int putpixeldata(lua_State* L);

int load(lua_State* L);

int draw(lua_State* L);
int drawpoly(lua_State* L);
// The vertex list of elements of length values each (5, 7, 8, 10 with polygon 3 or 4; 20, 28, 32, 40
// one quad each, texture coordinates in pixels of a width × height picture); null for any other.
std::shared_ptr<Media::VertexList> makeVertexList(const float* values, size_t elements, int length, int polygon,
                                                  float width, float height);

// The object of layer number layer (1 is the first) at the context's frame whose picture another
// object may take: the layer shown, the first effect an enabled video input. Null otherwise.
std::shared_ptr<Edit::Object> layerObjectAt(const Render::RenderingObject& context, int64_t layer);

} // namespace Plugin::ObjLibrary
