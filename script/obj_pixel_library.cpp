// obj.pixeloption, obj.getpixel, obj.putpixel, obj.copypixel, obj.getpixeldata, obj.putpixeldata:
// single pixels and whole buffers of the object's picture, the frame buffer and the named buffers.
// Single reads come from one read-back copy per buffer; single writes are one-thread dispatches.

#include "script/obj_render_library.h"
#include "script/script_buffers.h"

#include "core/log.h"
#include "effect/effect_item.h"
#include "media/direct3d_service.h"
#include "media/image_buffer.h"
#include "media/render_buffer.h"
#include "media/resource_buffer.h"
#include "media/shader.h"
#include "media/shader_resource.h"
#include "render/rendering_object.h"
#include "render/resource_cache.h"
#include "script/lua_runtime.h"
#include "script/script_access.h"
#include "script/script_effect.h"
#include "script/script_instance.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

namespace Plugin::ObjLibrary {

namespace {

using Platform::Gpu::ShaderResourceView;
using Platform::Gpu::UnorderedAccessView;

using ScriptAccess::api;
using ScriptAccess::instance;

Shader::ShaderList& shaders() { return Resource::ShaderLists::current().shaders; }

constexpr int32_t FormatRgba = 28;
constexpr int32_t FormatBgra = 87;

// Rounds to the nearest integer with halves going away from zero: 2.5 gives floor(3.0) = 3 and
// -2.5 gives ceil(-3.0) = -3, so positive and negative values round the same way.
int roundHalfAway(float value) {
    return int(value < 0 ? std::ceil(value - 0.5f) : std::floor(value + 0.5f));
}

// ---- the get and put buffers ----

struct Picture {
    // At most one of image and frame is set; pictureOf leaves both null, with a zero size, when
    // the chosen buffer has no texture.
    Media::ResourceBuffer* image = nullptr;
    Media::RenderBuffer* frame = nullptr;
    uint32_t width = 0, height = 0;
    const void* identity() const { return image ? static_cast<const void*>(image) : frame; }
    // True for a picture with no buffer, because pictureOf only fills the size when it finds a
    // texture.
    bool empty() const { return width == 0 || height == 0; }
};

// A which of 1 selects the frame buffer and any other value selects the object's picture. This
// matches the 1 and 0 that pixeloption stores in getTarget and putTarget.
Picture pictureOf(ScriptPluginInstance& run, int32_t which) {
    Picture picture;
    if (which == 1) {
        Media::RenderBuffer* frame = ScriptBuffers::frameBuffer(run);
        if (frame && frame->texture) {
            picture.frame = frame;
            picture.width = uint32_t(frame->width);
            picture.height = uint32_t(frame->height);
        }
    } else if (run.image && run.image->texture) {
        picture.image = run.image.get();
        picture.width = run.image->width;
        picture.height = run.image->height;
    }
    return picture;
}

// The read-back copy of picture (straight B8G8R8A8), made when the kept one is not for it.
const Media::ImageBuffer& readBack(ScriptPluginInstance& run, const Picture& picture) {
    // The kept copy is reused only when its size matches and it was made from this very buffer.
    // The object's picture is compared through a weak pointer, so an image that was replaced or
    // freed no longer matches.
    if (run.pixelCache && run.pixelCache->width == int32_t(picture.width) &&
        run.pixelCache->height == int32_t(picture.height)) {
        if (picture.frame && run.pixelCacheFrame == picture.frame)
            return *run.pixelCache;
        if (picture.image && run.pixelCacheImage.lock().get() == picture.image)
            return *run.pixelCache;
    }
    std::shared_ptr<Media::ImageBuffer> copy;
    // The frame buffer converts itself, while the object's picture is drawn through pixel shader
    // 13 into a B,G,R,A render target that is then read back.
    if (picture.frame) {
        picture.frame->convertToImageBuffer(copy, FormatBgra, true);
    } else {
        Media::RenderBuffer straight(FormatBgra, 1, 0);
        straight.createTexture2D(int32_t(picture.width), int32_t(picture.height),
                                 Platform::Gpu::TextureContents::Undefined);
        shaders().pixelShaders[13].draw(straight, *picture.image);
        copy = straight.createImageBuffer();
    }
    // Exactly one of the two keys is recorded, so the next call can tell a frame copy from an
    // object copy. picture.image is always run.image.get() here, which is why run.image is the
    // pointer kept.
    run.pixelCache = std::move(copy);
    run.pixelCacheImage.reset();
    run.pixelCacheFrame = nullptr;
    if (picture.image)
        run.pixelCacheImage = run.image;
    else
        run.pixelCacheFrame = picture.frame;
    return *run.pixelCache;
}

// Reads the pixel (clamped into the picture) as B, G, R, A bytes; false when the buffer is absent.
bool readPixel(int32_t which, int64_t x, int64_t y, uint8_t (&bgra)[4]) {
    ScriptPluginInstance& run = *currentScriptInstance();
    Picture picture = pictureOf(run, which);
    if (picture.empty())
        return false;
    const Media::ImageBuffer& copy = readBack(run, picture);
    // Coordinates are clamped, not refused. For a 100 × 50 picture, x = -5 reads column 0 and x =
    // 130 reads column 99.
    int64_t cx = std::clamp<int64_t>(x, 0, int64_t(picture.width) - 1);
    int64_t cy = std::clamp<int64_t>(y, 0, int64_t(picture.height) - 1);
    // Rows are stepped by the copy's pitch, which may be larger than width × 4.
    const uint8_t* row = copy.data.data() + size_t(cy) * size_t(copy.pitch);
    std::memcpy(bgra, row + size_t(cx) * 4, 4);
    return true;
}

// Pushes the width and height of the get or put buffer (0 and 0 without one); returns the count.
int pushPictureSize(LuaModule& lua, lua_State* L, int32_t which) {
    Picture picture = pictureOf(*currentScriptInstance(), which);
    lua.lua_pushinteger(L, picture.width);
    lua.lua_pushinteger(L, picture.height);
    return 2;
}

// The pixel type a name stands for: 1 "rgb", 2 "yc", 0 any other (colour and alpha).
int32_t pixelTypeOf(const char* name) {
    return std::strcmp(name, "rgb") == 0 ? 1 : std::strcmp(name, "yc") == 0 ? 2 : 0;
}

// ---- single-pixel dispatches ----

struct alignas(16) PixelWrite {
    float color[4];
    int32_t pos[2];
    int32_t blend;
    int32_t pad;
};
static_assert(sizeof(PixelWrite) == 32);

// The constant block for compute shaders 1 and 2. It is padded to the same 32 bytes that
// dispatchPixel uploads.
struct alignas(16) PixelCopy {
    int32_t dst[2];
    int32_t src[2];
    int32_t blend;
    int32_t pad[3];
};
static_assert(sizeof(PixelCopy) == 32);

UnorderedAccessView* accessView(const Picture& picture) {
    // The object's picture hands out its own view, while the frame buffer has a view created on
    // each call.
    return picture.image ? picture.image->getUnorderedAccessView() : picture.frame->createUnorderedAccessView();
}

// Binds the 32-byte constants to slot 0, the put buffer to view slot 0 and, for a copy between two
// buffers, the get buffer to slot 1. It then runs one thread group and unbinds the same slots, so
// no buffer stays bound to the compute stage for later passes.
void dispatchPixel(int shader, const void* block, const Picture& put, const Picture* get) {
    Media::Direct3DService& d3d = Media::Direct3DService::Get();
    Platform::Gpu::Context* context = d3d.context();
    std::shared_ptr<Platform::Gpu::Buffer> constants;
    Media::ConstantBufferCommon::create(constants, block, 32);
    Platform::Gpu::Buffer* buffers[] = {constants.get()};
    context->csSetConstantBuffers(0, 1, buffers);
    UnorderedAccessView* views[2] = {accessView(put), get ? accessView(*get) : nullptr};
    context->csSetUnorderedAccessViews(0, get ? 2 : 1, views);
    shaders().computeShaders[size_t(shader)].dispatch(1, 1, 1);
    UnorderedAccessView* none[2] = {nullptr, nullptr};
    context->csSetUnorderedAccessViews(0, get ? 2 : 1, none);
    Platform::Gpu::Buffer* unbound[] = {nullptr};
    context->csSetConstantBuffers(0, 1, unbound);
}

bool inside(const Picture& picture, int64_t x, int64_t y) {
    return x >= 0 && y >= 0 && x < int64_t(picture.width) && y < int64_t(picture.height);
}

// Takes straight R, G, B, A in 0..1 and sends premultiplied values. For example (1, 0.5, 0, 0.5)
// becomes (0.5, 0.25, 0, 0.5). The blend mode is run.pixelBlend, which is -1 after
// pixeloption("blend") with no value.
void writePixel(int64_t x, int64_t y, const float (&straight)[4]) {
    ScriptPluginInstance& run = *currentScriptInstance();
    Picture put = pictureOf(run, run.putTarget);
    // Outside the picture (the int range included) nothing is written.
    if (put.empty() || !inside(put, x, y))
        return;
    PixelWrite block{};
    float a = straight[3];
    block.color[0] = straight[0] * a;
    block.color[1] = straight[1] * a;
    block.color[2] = straight[2] * a;
    block.color[3] = a;
    block.pos[0] = int32_t(x);
    block.pos[1] = int32_t(y);
    block.blend = run.pixelBlend;
    dispatchPixel(0, &block, put, nullptr);
}

// The destination must lie inside the put buffer. When get and put are the same buffer, shader 1
// reads and writes through one view; otherwise shader 2 gets the source as a second view.
void copyPixel(int64_t dx, int64_t dy, int64_t sx, int64_t sy) {
    ScriptPluginInstance& run = *currentScriptInstance();
    Picture put = pictureOf(run, run.putTarget);
    if (put.empty() || !inside(put, dx, dy))
        return;
    bool same = run.getTarget == run.putTarget;
    Picture get = same ? put : pictureOf(run, run.getTarget);
    if (get.empty())
        return;
    PixelCopy block{};
    block.dst[0] = int32_t(dx);
    block.dst[1] = int32_t(dy);
    // A source outside the picture reads transparent black; keep it outside within the int range.
    block.src[0] = int32_t(std::clamp<int64_t>(sx, -1, int64_t(get.width)));
    block.src[1] = int32_t(std::clamp<int64_t>(sy, -1, int64_t(get.height)));
    block.blend = run.pixelBlend;
    if (same)
        dispatchPixel(1, &block, put, nullptr);
    else
        dispatchPixel(2, &block, put, &get);
}

// ---- whole buffers ----

// The pixel data of the call in progress (not in a frame: a raised error must not skip a destructor).
std::vector<uint8_t>& dataScratch() {
    // There is one vector per thread, and it keeps its capacity from call to call. readPixelData
    // fills it and getpixeldata copies it into a Lua userdata.
    thread_local std::vector<uint8_t> bytes;
    return bytes;
}

// The format number of a name (null: "rgba"); 0, logged, for an unknown name.
int32_t dataFormat(ScriptPluginInstance& run, const char* name) {
    if (!name || std::strcmp(name, "rgba") == 0)
        return FormatRgba;
    if (std::strcmp(name, "bgra") == 0)
        return FormatBgra;
    System::Log::script(run.scriptName(), "invalid format type. name=%s", name);
    return 0;
}

// A null name is refused. Besides "object" and "framebuffer", only names that
// ScriptBuffers::isCacheName accepts are allowed.
bool isDataName(const char* name) {
    return name && (std::strcmp(name, "object") == 0 || std::strcmp(name, "framebuffer") == 0 ||
                    ScriptBuffers::isCacheName(name));
}

// Reads the named buffer into the scratch bytes; false when there is nothing to return.
bool readPixelData(const char* name, const char* formatName, uint32_t& width, uint32_t& height) {
    ScriptPluginInstance& run = *currentScriptInstance();
    if (!isDataName(name)) {
        System::Log::script(run.scriptName(), "invalid buffer type. name=%s", name ? name : "unknown");
        return false;
    }
    int32_t format = dataFormat(run, formatName);
    if (!format)
        return false;
    ScriptBuffers::Bound source = ScriptBuffers::bind(run, name);
    if (!source)
        return false;
    width = source.binding->getWidth();
    height = source.binding->getHeight();
    if (!width || !height)
        return false;
    // The source is drawn through pixel shader 13 into a render target of the asked format and
    // copied out at four bytes a pixel. For example, 640 × 360 gives 921600 bytes.
    Media::RenderBuffer target(format, 1, 0);
    target.createTexture2D(int32_t(width), int32_t(height), Platform::Gpu::TextureContents::Undefined);
    shaders().pixelShaders[13].draw(target, source.binding->getShaderResourceView(), nullptr);
    std::vector<uint8_t>& bytes = dataScratch();
    bytes.resize(size_t(width) * size_t(height) * 4);
    target.copyToRGBA(bytes.data());
    return true;
}

// pixels is not owned. width and height are kept as the script gave them, and putpixeldata checks
// them before they are narrowed.
struct DataBlock {
    const void* pixels = nullptr;
    int64_t width = 0, height = 0;
};

// Writes a checked block into the named buffer; true when the object's picture was written.
bool writePixelData(const char* name, const DataBlock& block, const char* formatName) {
    ScriptPluginInstance& run = *currentScriptInstance();
    if (!isDataName(name)) {
        System::Log::script(run.scriptName(), "invalid buffer type. name=%s", name ? name : "unknown");
        return false;
    }
    int32_t format = dataFormat(run, formatName);
    if (!format || block.width < 1 || block.height < 1)
        return false;
    // Both sides are at least 1 here, and putpixeldata has already refused any side above MaxSide,
    // so the narrowing keeps the values.
    uint32_t width = uint32_t(block.width), height = uint32_t(block.height);
    Media::ResourceBuffer* image = nullptr;
    Media::RenderBuffer* frame = nullptr;
    // keep holds a share of the target buffer until the draw below has finished.
    std::shared_ptr<Media::ResourceBuffer> keep;
    bool object = std::strcmp(name, "object") == 0;
    // The object's picture takes the data's size: a buffer of another size is replaced by a new
    // one. A named cache buffer is fetched or created at the data's size, while the frame buffer
    // must already match it exactly.
    if (object) {
        if (!run.image || run.image->width != width || run.image->height != height)
            run.image = std::make_shared<Media::ResourceBuffer>(width, height);
        keep = run.image;
        image = keep.get();
    } else if (ScriptBuffers::isCacheName(name)) {
        Render::ResourceCache* cache = run.getRenderVideoTarget().resourceCache;
        if (!cache)
            return false;
        keep = cache->getOrCreate(name, width, height);
        image = keep.get();
    } else {
        frame = ScriptBuffers::frameBuffer(run);
        if (!frame || !frame->texture)
            return false;
        if (uint32_t(frame->width) != width || uint32_t(frame->height) != height) {
            System::Log::script(run.scriptName(), "different buffer size");
            return false;
        }
    }
    // The bytes are uploaded in the chosen format and drawn through pixel shader 12 into the
    // target. Because of this, putpixeldata takes straight colour the way getpixeldata returns it.
    Media::ResourceBuffer source(0, 0);
    source.copyFromRGBA(format, block.pixels, width, height);
    Media::PixelShader& premultiply = shaders().pixelShaders[12];
    if (image)
        premultiply.draw(*image, source.getShaderResourceView(), nullptr, nullptr);
    else
        premultiply.draw(*frame, source.getShaderResourceView(), nullptr);
    // The object's picture has new contents, so its read-back copy is dropped. Only in this case
    // does the caller refresh the object fields.
    if (object)
        ScriptBuffers::dropPixelCache(run);
    return object;
}

// Whether a light userdata is a data block of the script's own effect (obj.data): 1 when it holds at
// least size bytes, -1 when it is smaller, 0 when it is none of them.
int ownDataBlock(const void* pointer, uint64_t size) {
    ScriptPluginInstance& run = *currentScriptInstance();
    if (!run.effect)
        return 0;
    // A block matches only by the exact address of a non-empty byte vector of one of the effect's
    // data items.
    for (Effect::EffectItem* item : run.effect->items) {
        auto* data = dynamic_cast<Effect::EffectItemData*>(item);
        if (data && !data->bytes.empty() && data->bytes.data() == pointer)
            return data->bytes.size() >= size ? 1 : -1;
    }
    return 0;
}

// Any instance that is not a LuaInstance counts as restricted, as does a LuaInstance that reports
// itself restricted.
bool restrictedState() {
    auto* lua51 = dynamic_cast<LuaInstance*>(currentScriptInstance());
    return !lua51 || lua51->restricted();
}

} // namespace

// "blend" stores an integer clamped into the int32 range (2^40 becomes INT32_MAX), or -1 when no
// value is given. "type", "get" and "put" take a string, where "framebuffer" or "frm" selects the
// frame buffer (1) and anything else the object's picture (0). Any other option raises
// "unsupported".
int pixeloption(lua_State* L) {
    LuaModule& lua = api();
    const char* option = ScriptAccess::checkString(L, 1, nullptr);
    ScriptPluginInstance& run = *instance(L);
    if (std::strcmp(option, "blend") == 0) {
        run.pixelBlend =
            lua.isNoneOrNil(L, 2)
                ? -1
                : int32_t(std::clamp<lua_Integer>(ScriptAccess::checkInteger(L, 2), INT32_MIN, INT32_MAX));
        return 0;
    }
    bool known = std::strcmp(option, "type") == 0 || std::strcmp(option, "get") == 0 || std::strcmp(option, "put") == 0;
    if (!known)
        return lua.luaL_error(L, "unsupported");
    // A missing value becomes "", so "type" falls back to 0 and "get" or "put" to the object's
    // picture.
    const char* value = lua.isNoneOrNil(L, 2) ? "" : ScriptAccess::checkString(L, 2, nullptr);
    bool frame = std::strcmp(value, "framebuffer") == 0 || std::strcmp(value, "frm") == 0;
    if (std::strcmp(option, "type") == 0) {
        run.pixelType = pixelTypeOf(value);
    } else if (std::strcmp(option, "get") == 0) {
        run.getTarget = frame ? 1 : 0;
        // Changing the get buffer discards the read-back copy, so the next getpixel makes a fresh
        // one.
        ScriptBuffers::dropPixelCache(run);
    } else {
        run.putTarget = frame ? 1 : 0;
    }
    return 0;
}

// Called with no arguments, it returns the get buffer's width and height. Otherwise y defaults to
// 0 and a third argument overrides the pixel type for this call only. Nothing is returned when the
// get buffer is absent.
int getpixel(lua_State* L) {
    LuaModule& lua = api();
    int count = lua.lua_gettop(L);
    ScriptPluginInstance& run = *instance(L);
    if (count == 0)
        return pushPictureSize(lua, L, run.getTarget);
    int64_t x = ScriptAccess::checkInteger(L, 1);
    int64_t y = lua.isNoneOrNil(L, 2) ? 0 : ScriptAccess::checkInteger(L, 2);
    int32_t type = run.pixelType;
    if (!lua.isNoneOrNil(L, 3)) {
        const char* name = ScriptAccess::checkString(L, 3, nullptr);
        type = pixelTypeOf(name);
    }
    uint8_t bgra[4];
    if (!readPixel(run.getTarget, x, y, bgra))
        return 0;
    int r = bgra[2], g = bgra[1], b = bgra[0], a = bgra[3];
    if (type == 1) {
        lua.lua_pushinteger(L, r);
        lua.lua_pushinteger(L, g);
        lua.lua_pushinteger(L, b);
        lua.lua_pushinteger(L, a);
        return 4;
    }
    if (type == 2) {
        // k scales 0..255 to 0..4096: white gives 255 × 16.062746 ≈ 4096, so it returns 4096, 0,
        // 0, 4096.
        const float k = 16.062746f;
        float fr = r * k, fg = g * k, fb = b * k, fa = a * k;
        lua.lua_pushinteger(L, roundHalfAway(0.299f * fr + 0.587f * fg + 0.114f * fb));
        lua.lua_pushinteger(L, roundHalfAway(-0.169f * fr - 0.331f * fg + 0.5f * fb));
        lua.lua_pushinteger(L, roundHalfAway(0.5f * fr - 0.419f * fg - 0.081f * fb));
        lua.lua_pushinteger(L, roundHalfAway(fa));
        return 4;
    }
    // The default form is a packed colour and alpha 0..1. For example, r 255, g 128, b 0, a 255
    // gives 16744448 (0xFF8000) and 1.0.
    lua.lua_pushinteger(L, (r << 16) | (g << 8) | b);
    lua.lua_pushnumber(L, a / 255.0);
    return 2;
}

// Called with no arguments, it returns the put buffer's size. The colour arguments start at
// position 3 and are read by the type set with pixeloption; unlike getpixel, there is no per-call
// type argument.
int putpixel(lua_State* L) {
    LuaModule& lua = api();
    int count = lua.lua_gettop(L);
    ScriptPluginInstance& run = *instance(L);
    if (count == 0)
        return pushPictureSize(lua, L, run.putTarget);
    int64_t x = ScriptAccess::checkInteger(L, 1);
    int64_t y = ScriptAccess::checkInteger(L, 2);
    float colour[4];
    if (run.pixelType == 1) {
        for (int i = 0; i < 4; ++i)
            colour[i] = float(ScriptAccess::checkInteger(L, 3 + i)) / 255.0f;
    } else if (run.pixelType == 2) {
        // k is 255 / 4096, the inverse of getpixel's scale. Y 4096 with Cb and Cr 0 gives 255 on
        // each channel, which is rounded to a whole byte level before dividing by 255.
        const float k = 0.062255859375f;
        float yv = float(ScriptAccess::checkInteger(L, 3)), cb = float(ScriptAccess::checkInteger(L, 4));
        float cr = float(ScriptAccess::checkInteger(L, 5)), av = float(ScriptAccess::checkInteger(L, 6));
        colour[0] = float(roundHalfAway((cr * 1.402f + yv) * k)) / 255.0f;
        colour[1] = float(roundHalfAway((yv - cb * 0.344f - cr * 0.714f) * k)) / 255.0f;
        colour[2] = float(roundHalfAway((cb * 1.772f + yv) * k)) / 255.0f;
        colour[3] = float(roundHalfAway(av * k)) / 255.0f;
    } else {
        // Only the low 24 bits of the integer are used as R, G and B. Alpha is taken as a number
        // and is used unchanged.
        uint32_t packed = uint32_t(ScriptAccess::checkInteger(L, 3));
        colour[0] = float((packed >> 16) & 255) / 255.0f;
        colour[1] = float((packed >> 8) & 255) / 255.0f;
        colour[2] = float(packed & 255) / 255.0f;
        colour[3] = float(ScriptAccess::checkNumber(L, 4));
    }
    writePixel(x, y, colour);
    return 0;
}

int copypixel(lua_State* L) {
    int64_t dx = ScriptAccess::checkInteger(L, 1), dy = ScriptAccess::checkInteger(L, 2);
    int64_t sx = ScriptAccess::checkInteger(L, 3), sy = ScriptAccess::checkInteger(L, 4);
    instance(L);
    copyPixel(dx, dy, sx, sy);
    return 0;
}

// A missing name is refused with a logged "unknown". On success it returns a full userdata holding
// a copy of the scratch bytes, then the width and the height. The bytes are filled in a helper
// first, so no destructor lives in this frame when lua_newuserdata can raise.
int getpixeldata(lua_State* L) {
    LuaModule& lua = api();
    const char* name = lua.isNoneOrNil(L, 1) ? nullptr : ScriptAccess::checkString(L, 1, nullptr);
    const char* format = lua.isNoneOrNil(L, 2) ? nullptr : ScriptAccess::checkString(L, 2, nullptr);
    instance(L);
    uint32_t width = 0, height = 0;
    if (!readPixelData(name, format, width, height))
        return 0;
    size_t size = dataScratch().size();
    void* block = lua.lua_newuserdata(L, size);
    std::memcpy(block, dataScratch().data(), size);
    lua.lua_pushinteger(L, width);
    lua.lua_pushinteger(L, height);
    return 3;
}

int putpixeldata(lua_State* L) {
    LuaModule& lua = api();
    const char* name = lua.isNoneOrNil(L, 1) ? nullptr : ScriptAccess::checkString(L, 1, nullptr);
    int type = lua.lua_type(L, 2);
    if (type != Lua::TypeUserdata && type != Lua::TypeLightUserdata)
        return lua.luaL_error(L, "invalid userdata");
    DataBlock block;
    block.pixels = lua.lua_touserdata(L, 2);
    block.width = ScriptAccess::checkInteger(L, 3);
    block.height = ScriptAccess::checkInteger(L, 4);
    const char* format = lua.isNoneOrNil(L, 5) ? nullptr : ScriptAccess::checkString(L, 5, nullptr);
    instance(L);
    // A side above MaxSide raises an error, while a side below 1 only returns nothing.
    if (block.width > MaxSide || block.height > MaxSide)
        return lua.luaL_error(L, "pixel data width or height above %d", int(MaxSide));
    if (block.width < 1 || block.height < 1)
        return 0;
    // 64-bit: at most 16384 x 16384 x 4 bytes.
    uint64_t size = uint64_t(block.width) * uint64_t(block.height) * 4;
    // For a full userdata, its own length must cover width × height × 4 bytes. For example, 100 ×
    // 50 needs at least 20000 bytes.
    if (type == Lua::TypeUserdata) {
        if (uint64_t(lua.lua_objlen(L, 2)) < size)
            return lua.luaL_error(L, "pixel data smaller than width x height x 4 bytes");
    } else {
        // For a light userdata, a block of the effect's own data is size-checked. Any other
        // pointer is refused in a restricted state, because its size cannot be checked.
        int own = ownDataBlock(block.pixels, size);
        if (own < 0)
            return lua.luaL_error(L, "pixel data smaller than width x height x 4 bytes");
        // A module's block: only states of installed scripts take its word for the size.
        if (own == 0 && restrictedState())
            return lua.luaL_error(L, "light userdata pixel data is not accepted here");
        if (!block.pixels)
            return lua.luaL_error(L, "invalid userdata");
    }
    // Only a write to the object's picture returns true. The object fields are then pushed again
    // for a LuaInstance.
    if (writePixelData(name, block, format)) {
        if (auto* lua51 = dynamic_cast<LuaInstance*>(currentScriptInstance()))
            lua51->pushObjectFields(L);
    }
    return 0;
}

} // namespace Plugin::ObjLibrary
