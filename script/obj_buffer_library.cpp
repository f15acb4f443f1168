// obj.copybuffer, obj.clearbuffer, obj.pixelshader and obj.computeshader: whole-buffer work on the
// object's picture, the frame buffer and the named buffers of the render, with the script's own
// shaders.

#include "script/obj_render_library.h"
#include "script/script_buffers.h"

#include "core/log.h"
#include "core/text.h"
#include "media/direct3d_service.h"
#include "media/image_buffer.h"
#include "media/render_buffer.h"
#include "media/resource_buffer.h"
#include "media/resource_service.h"
#include "media/shader.h"
#include "media/shader_resource.h"
#include "render/cache_service.h"
#include "render/rendering_object.h"
#include "render/resource_cache.h"
#include "script/lua_runtime.h"
#include "script/script_access.h"
#include "script/script_effect.h"
#include "script/script_instance.h"

#include <cstring>
#include <vector>

namespace Plugin {

namespace ScriptBuffers {

// True only for the exact name "tempbuffer" or any name starting with "cache:", so "cache:blur"
// matches while "cache" alone and null do not.
bool isCacheName(const char* name) {
    return name && (std::strcmp(name, "tempbuffer") == 0 || std::strncmp(name, "cache:", 6) == 0);
}

// May return null when the render has no output view target; every caller checks for that before
// use.
Media::RenderBuffer* frameBuffer(ScriptPluginInstance& run) {
    return run.getRenderVideoTarget().outputView.target;
}

// Turns a script buffer name into a Bound. For "object" and cache names, keep also holds shared
// ownership of the picture so it stays alive while bound. For "framebuffer" and "random", only
// binding is set. A null or unknown name, a missing cache entry, or a picture without a texture
// leaves the Bound empty, and resolve below logs and skips it.
Bound bind(ScriptPluginInstance& run, const char* name) {
    Bound bound;
    if (!name)
        return bound;
    if (std::strcmp(name, "object") == 0) {
        if (run.image && run.image->texture) {
            bound.keep = run.image;
            bound.binding = std::make_unique<Media::ShaderResourceBuffer>(*run.image);
        }
    } else if (isCacheName(name)) {
        Render::ResourceCache* cache = run.getRenderVideoTarget().resourceCache;
        if (cache)
            bound.keep = cache->find(name);
        if (bound.keep && bound.keep->texture)
            bound.binding = std::make_unique<Media::ShaderResourceBuffer>(*bound.keep);
    } else if (std::strcmp(name, "framebuffer") == 0) {
        // The frame is wrapped as a ShaderRenderBuffer, while pictures and the random buffer are
        // wrapped as ShaderResourceBuffer.
        if (Media::RenderBuffer* frame = frameBuffer(run); frame && frame->texture)
            bound.binding = std::make_unique<Media::ShaderRenderBuffer>(*frame);
    } else if (std::strcmp(name, "random") == 0) {
        // A null result from createResource leaves the Bound empty, the same as an unknown name.
        Media::ResourceBuffer* random = Resource::ResourceService::Get().randomBuffer.createResource();
        if (random)
            bound.binding = std::make_unique<Media::ShaderResourceBuffer>(*random);
    }
    return bound;
}

// All three fields are reset together, so the weak picture link and the frame pointer never
// outlive the cached pixels they describe.
void dropPixelCache(ScriptPluginInstance& run) {
    run.pixelCache.reset();
    run.pixelCacheImage.reset();
    run.pixelCacheFrame = nullptr;
}

// Drops the cache only if it was built from target. Target can be the picture held weakly in
// pixelCacheImage, which gives null once expired and so never matches. It can also be the frame
// pointer. The match is by address against a binding's getTarget.
void dropPixelCacheOf(ScriptPluginInstance& run, const void* target) {
    if (!run.pixelCache)
        return;
    auto image = run.pixelCacheImage.lock();
    if ((image && image.get() == target) || (run.pixelCacheFrame && run.pixelCacheFrame == target))
        dropPixelCache(run);
}

// Maps a sampler name to its index in samplerStates. Index 4 is not used here, so "dot" gives 5.
// Unknown names give -1, which the shader runners report as ShaderError::Sampler. The name must
// not be null.
int samplerEntry(const char* name) {
    static const struct {
        const char* name;
        int entry;
    } samplers[] = {{"clip", 0}, {"clamp", 1}, {"loop", 2}, {"mirror", 3}, {"dot", 5}};
    for (const auto& s : samplers) {
        if (std::strcmp(name, s.name) == 0)
            return s.entry;
    }
    return -1;
}

} // namespace ScriptBuffers

namespace ObjLibrary {

namespace {

using Platform::Gpu::ShaderResourceView;
using Platform::Gpu::UnorderedAccessView;

using ScriptAccess::api;
using ScriptAccess::instance;

Resource::ShaderLists& lists() { return Resource::ShaderLists::current(); }

// ---- obj.copybuffer ----

enum class Copy { Done, Absent, InvalidType, DifferentSize };

// Expands the short names: "obj" becomes "object" and "tmp" becomes "tempbuffer". "frm" becomes
// "framebuffer" only as a source, so copyAlias("frm", false) returns "frm", which later fails as
// InvalidType.
const char* copyAlias(const char* name, bool source) {
    if (std::strcmp(name, "obj") == 0)
        return "object";
    if (std::strcmp(name, "tmp") == 0)
        return "tempbuffer";
    if (source && std::strcmp(name, "frm") == 0)
        return "framebuffer";
    return name;
}

// Draws source into target with the copy pass (every target pixel takes the source texel at its
// own position, unblended).
void copyDraw(Media::ResourceBuffer& target, Media::ResourceBuffer& source) {
    lists().shaders.pixelShaders[2].draw(target, source, nullptr);
}

// This overload and the next one use the same copy pass (pixel shader entry 2) when the frame
// buffer is the source or the target.
void copyDraw(Media::ResourceBuffer& target, Media::RenderBuffer& source) {
    lists().shaders.pixelShaders[2].draw(target, source);
}

void copyDraw(Media::RenderBuffer& target, Media::ResourceBuffer& source) {
    lists().shaders.pixelShaders[2].draw(target, source);
}

// Copies a picture already resolved as source into the destination; the destination names are
// applied here.
Copy copyInto(ScriptPluginInstance& run, const char* destination, const std::shared_ptr<Media::ResourceBuffer>& source) {
    // The object destination receives source->clone() rather than the source buffer itself.
    Render::RenderingObject& context = run.getRenderVideoTarget();
    if (std::strcmp(destination, "object") == 0) {
        run.image = source->clone();
        return Copy::Done;
    }
    if (ScriptBuffers::isCacheName(destination)) {
        if (!context.resourceCache)
            return Copy::Absent;
        // The cache entry is requested at the source's size, so its size follows each copy.
        auto target = context.resourceCache->getOrCreate(destination, source->width, source->height);
        copyDraw(*target, *source);
        return Copy::Done;
    }
    if (std::strcmp(destination, "framebuffer") == 0) {
        Media::RenderBuffer* frame = context.outputView.target;
        if (!frame)
            return Copy::Absent;
        // The frame buffer is never resized, so its size must match the source exactly or the copy
        // is refused.
        if (uint32_t(frame->width) != source->width || uint32_t(frame->height) != source->height)
            return Copy::DifferentSize;
        copyDraw(*frame, *source);
        return Copy::Done;
    }
    // Any other destination, such as "random" or an "image:" name, is not writable here.
    return Copy::InvalidType;
}

// Branches on the kind of source: framebuffer, object, cache name or "image:" file. Any other
// source leaves result at InvalidType. Missing buffers give Absent, which Lua sees as false. After
// a successful copy, an object destination drops the pixel cache and a tempbuffer destination
// re-points the draw target.
Copy copyBuffer(const char* destinationName, const char* sourceName) {
    ScriptPluginInstance& run = *currentScriptInstance();
    Render::RenderingObject& context = run.getRenderVideoTarget();
    const char* destination = copyAlias(destinationName, false);
    const char* source = copyAlias(sourceName, true);
    Copy result = Copy::InvalidType;
    if (std::strcmp(source, "framebuffer") == 0) {
        Media::RenderBuffer* frame = context.outputView.target;
        // A missing frame or a frame without a texture is treated as absent, not as an error.
        if (!frame || !frame->texture)
            return Copy::Absent;
        if (std::strcmp(destination, "object") == 0) {
            std::unique_ptr<Media::ResourceBuffer> copy;
            frame->createResourceBuffer(copy, true);
            run.image = std::move(copy);
            result = Copy::Done;
        } else if (ScriptBuffers::isCacheName(destination)) {
            if (!context.resourceCache)
                return Copy::Absent;
            auto target = context.resourceCache->getOrCreate(destination, frame->width, frame->height);
            copyDraw(*target, *frame);
            result = Copy::Done;
        } else {
            // Copying the frame buffer onto itself, or into any other destination, is InvalidType.
            return Copy::InvalidType;
        }
    } else if (std::strcmp(source, "object") == 0) {
        // An object picture with zero width or height counts as absent.
        if (!run.image || !run.image->width || !run.image->height)
            return Copy::Absent;
        if (std::strcmp(destination, "object") == 0)
            return Copy::InvalidType;
        // copyInto gets a local owner instead of a reference to run.image, so the source stays
        // alive even if copyInto assigns run.image.
        std::shared_ptr<Media::ResourceBuffer> image = run.image;
        result = copyInto(run, destination, image);
    } else if (ScriptBuffers::isCacheName(source)) {
        auto found = context.resourceCache ? context.resourceCache->find(source) : nullptr;
        if (!found)
            return Copy::Absent;
        result = copyInto(run, destination, found);
    } else if (std::strncmp(source, "image:", 6) == 0) {
        // The text after "image:" is widened and looked up in the image cache, so "image:a.png"
        // looks up "a.png". A missing service, a missing image or a non-positive size gives
        // Absent.
        Cache::CacheService* caches = Cache::CacheService::current();
        std::shared_ptr<Media::ImageBuffer> loaded =
            caches ? caches->imageCache.getImage(System::toWide(std::string(source + 6))) : nullptr;
        if (!loaded || loaded->width <= 0 || loaded->height <= 0)
            return Copy::Absent;
        if (std::strcmp(destination, "object") == 0) {
            const int32_t yuv[2] = {0, 0};
            run.image = std::make_shared<Media::ResourceBuffer>(*loaded, yuv);
            result = Copy::Done;
        } else if (ScriptBuffers::isCacheName(destination)) {
            if (!context.resourceCache)
                return Copy::Absent;
            // The loaded picture is stored under the cache name directly; no copy pass runs.
            context.resourceCache->insertImage(destination, *loaded);
            result = Copy::Done;
        } else {
            return Copy::InvalidType;
        }
    }
    if (result != Copy::Done)
        return result;
    // A new object picture makes any pixel cache of the old one stale.
    if (std::strcmp(destination, "object") == 0)
        ScriptBuffers::dropPixelCache(run);
    // When a draw target is set and tempbuffer was written, the draw target is re-pointed at the
    // tempbuffer entry found after the copy.
    if (std::strcmp(destination, "tempbuffer") == 0 && run.drawTarget && context.resourceCache)
        run.drawTarget = context.resourceCache->find("tempbuffer");
    return Copy::Done;
}

// ---- obj.clearbuffer ----

// False for an unknown name.
bool clearBuffer(const char* name, bool hasColour, uint32_t colour) {
    // The colour is read as 0xRRGGBB with alpha forced to 1; bits above 24 are ignored. For
    // example, 0xFF8000 gives 1, 128/255 ≈ 0.502, 0 and 1. Without a colour the buffer is cleared
    // to all zero, which is transparent.
    ScriptPluginInstance& run = *currentScriptInstance();
    float rgba[4] = {0, 0, 0, 0};
    if (hasColour) {
        rgba[0] = float((colour >> 16) & 255) / 255.0f;
        rgba[1] = float((colour >> 8) & 255) / 255.0f;
        rgba[2] = float(colour & 255) / 255.0f;
        rgba[3] = 1;
    }
    // Known names return true even when nothing exists to clear, so only an unknown name is an
    // error. Short aliases such as "obj" are not applied here.
    if (std::strcmp(name, "object") == 0) {
        if (run.image && run.image->texture)
            run.image->clear(rgba);
        return true;
    }
    if (ScriptBuffers::isCacheName(name)) {
        Render::ResourceCache* cache = run.getRenderVideoTarget().resourceCache;
        if (auto found = cache ? cache->find(name) : nullptr; found && found->texture)
            found->clear(rgba);
        return true;
    }
    if (std::strcmp(name, "framebuffer") == 0) {
        if (Media::RenderBuffer* frame = ScriptBuffers::frameBuffer(run); frame && frame->texture)
            frame->clear(rgba);
        return true;
    }
    return false;
}

// ---- script shaders ----

// The arguments of a shader call, read from the stack before any C++ object exists.
struct ShaderCall {
    const char* name = nullptr;
    // Entries stay null for table values that are not strings; resolve logs these as "unknown".
    const char* outputs[MaxShaderOutputs] = {};
    int outputCount = 0;
    const char* inputs[MaxShaderInputs] = {};
    int inputCount = 0;
    bool hasConstants = false;
    const char* blend = nullptr;
    const char* sampler = nullptr;
    // Group counts default to 1 each, so a pixel call or an omitted count dispatches one group on
    // that axis.
    uint32_t groups[3] = {1, 1, 1};
};

// The constants of the call in progress (not in a frame: a raised error must not skip a destructor).
std::vector<float>& constantScratch() {
    // Reused across calls; readConstants clears it before filling it, and makeConstants pads it in
    // place.
    thread_local std::vector<float> values;
    return values;
}

// Reads a buffer list argument (nil, a name, or a table of names) into names; a value that is not a
// string stays null ("unknown"). Raises when the list is longer than limit.
void readNames(lua_State* L, int index, const char** names, int& count, int limit, const char* what) {
    // Nil or none gives a count of zero. Any other non-table value goes through checkString as a
    // single name. For a table, the length is checked before the walk. The count check inside the
    // loop still catches keys outside the sequence. Names are stored in lua_next order.
    LuaModule& lua = api();
    count = 0;
    int type = lua.lua_type(L, index);
    if (type <= Lua::TypeNil)
        return;
    if (type != Lua::TypeTable) {
        names[count++] = ScriptAccess::checkString(L, index, nullptr);
        return;
    }
    if (lua.lua_objlen(L, index) > size_t(limit))
        lua.luaL_error(L, "too many shader %s buffers (at most %d)", what, limit);
    lua.lua_pushnil(L);
    while (lua.lua_next(L, index)) {
        if (count >= limit) {
            lua.pop(L, 2);
            lua.luaL_error(L, "too many shader %s buffers (at most %d)", what, limit);
        }
        // A non-string value is stored as null rather than raising an error.
        names[count++] = lua.peekString(L, -1, nullptr);
        lua.pop(L, 1);
    }
}

// Reads the constants table into the scratch list; raises for another type or too many values.
void readConstants(lua_State* L, int index, bool& has) {
    // Each table value becomes a float through lua_tonumber, so values that do not convert become
    // 0. At most MaxConstantVectors * 4 floats are accepted. An empty table leaves has false, and
    // no constant buffer is bound.
    LuaModule& lua = api();
    has = false;
    int type = lua.lua_type(L, index);
    if (type <= Lua::TypeNil)
        return;
    if (type != Lua::TypeTable)
        lua.luaL_error(L, "shader constants must be a table of numbers");
    std::vector<float>& values = constantScratch();
    values.clear();
    const size_t limit = MaxConstantVectors * 4;
    lua.lua_pushnil(L);
    while (lua.lua_next(L, index)) {
        if (values.size() >= limit) {
            lua.pop(L, 2);
            lua.luaL_error(L, "too many shader constants (at most %d four-float vectors)", int(MaxConstantVectors));
        }
        values.push_back(float(lua.lua_tonumber(L, -1)));
        lua.pop(L, 1);
    }
    has = !values.empty();
}

// Nil or none gives 1. Otherwise the value must be an integer from 1 to MaxGroups, and anything
// outside that range raises an error.
uint32_t readGroups(lua_State* L, int index) {
    LuaModule& lua = api();
    if (lua.isNoneOrNil(L, index))
        return 1;
    lua_Integer count = ScriptAccess::checkInteger(L, index);
    if (count < 1 || count > MaxGroups)
        lua.luaL_error(L, "compute group count out of range (1 to %d)", int(MaxGroups));
    return uint32_t(count);
}

// Reads argument positions 1 to 4 (name, outputs, inputs, constants); each shader call reads its
// own extra arguments from position 5 on.
void readCommon(lua_State* L, ShaderCall& call) {
    call.name = ScriptAccess::checkString(L, 1, nullptr);
    readNames(L, 2, call.outputs, call.outputCount, MaxShaderOutputs, "output");
    readNames(L, 3, call.inputs, call.inputCount, MaxShaderInputs, "input");
    readConstants(L, 4, call.hasConstants);
}

enum class ShaderError { None, Name, Output, Blend, Sampler };

// None maps to null, which the Lua entry points take as success.
const char* shaderErrorText(ShaderError error) {
    switch (error) {
    case ShaderError::Name: return "invalid shader name";
    case ShaderError::Output: return "invalid shader output parameter";
    case ShaderError::Blend: return "invalid shader blend mode";
    case ShaderError::Sampler: return "invalid shader sampler type";
    default: return nullptr;
    }
}

// Resolves names into bindings; unresolved names are logged and skipped.
std::vector<ScriptBuffers::Bound> resolve(ScriptPluginInstance& run, const char* const* names, int count) {
    // The result can be shorter than count, and input slots follow the surviving entries. For
    // example, inputs {"object", "bogus", "framebuffer"} put the frame buffer in slot 1, not slot
    // 2.
    std::vector<ScriptBuffers::Bound> bound;
    for (int i = 0; i < count; ++i) {
        ScriptBuffers::Bound binding = ScriptBuffers::bind(run, names[i]);
        if (!binding) {
            System::Log::script(run.scriptName(), "invalid buffer type. name=%s", names[i] ? names[i] : "unknown");
            continue;
        }
        bound.push_back(std::move(binding));
    }
    return bound;
}

// Gives an index into blendStates. No blend argument means copy (4); draw is 0, mask is 8, add is
// 12, and any other name is -1.
int blendEntry(const char* name) {
    if (!name || std::strcmp(name, "copy") == 0)
        return 4;
    if (std::strcmp(name, "draw") == 0)
        return 0;
    if (std::strcmp(name, "mask") == 0)
        return 8;
    if (std::strcmp(name, "add") == 0)
        return 12;
    return -1;
}

using ScriptBuffers::samplerEntry;

// Pads the scratch list with zeros to whole four-float vectors. For example, 5 values become (5 +
// 3) / 4 * 4 = 8 floats, or 32 bytes. When has is false, the returned pointer is empty.
std::shared_ptr<Platform::Gpu::Buffer> makeConstants(bool has) {
    std::shared_ptr<Platform::Gpu::Buffer> buffer;
    if (!has)
        return buffer;
    std::vector<float>& values = constantScratch();
    values.resize((values.size() + 3) / 4 * 4, 0.0f);
    Media::ConstantBufferCommon::create(buffer, values.data(), uint32_t(values.size() * sizeof(float)));
    return buffer;
}

// Compares the addresses of the underlying buffers, so the same buffer used as both input and
// output is detected.
bool wrapsAny(const std::vector<ScriptBuffers::Bound>& outputs, const ScriptBuffers::Bound& input) {
    for (const auto& output : outputs) {
        if (output.binding->getTarget() == input.binding->getTarget())
            return true;
    }
    return false;
}

// The view a shader reads input through: a copy when the same call also writes its buffer.
ShaderResourceView* inputView(const std::vector<ScriptBuffers::Bound>& outputs, const ScriptBuffers::Bound& input) {
    return wrapsAny(outputs, input) ? input.binding->getCopyShaderResourceView()
                                    : input.binding->getShaderResourceView();
}

enum class Stage { Pixel, Compute };

// Binds buffer (null: nothing) as the stage's constant buffer 0.
void setConstants(Platform::Gpu::Context& context, Stage stage, Platform::Gpu::Buffer* buffer) {
    // The stage setters take an array, so the single buffer is wrapped in a one-element array.
    Platform::Gpu::Buffer* buffers[] = {buffer};
    if (stage == Stage::Pixel)
        context.psSetConstantBuffers(0, 1, buffers);
    else
        context.csSetConstantBuffers(0, 1, buffers);
}

// Binds view (null: nothing) to the stage's input slot.
void setInput(Platform::Gpu::Context& context, Stage stage, size_t slot, ShaderResourceView* view) {
    if (stage == Stage::Pixel)
        context.psSetShaderResources(uint32_t(slot), 1, &view);
    else
        context.csSetShaderResources(uint32_t(slot), 1, &view);
}

// Looks up the shader, requires exactly one resolved output and drops that output's pixel cache
// before drawing. It then binds the sampler, constants, render target and inputs, and draws.
// Afterwards it unbinds the inputs and constants so those buffers are free for later calls.
ShaderError runPixelShader(const ShaderCall& call) {
    ScriptPluginInstance& run = *currentScriptInstance();
    std::shared_ptr<Media::PixelShader> shader = run.getEffect().resource->getPixelShader(call.name);
    if (!shader)
        return ShaderError::Name;
    std::vector<ScriptBuffers::Bound> outputs = resolve(run, call.outputs, call.outputCount);
    // Unresolved names are not counted, so {"bogus", "object"} still passes with one output, while
    // {"object", "framebuffer"} fails.
    if (outputs.size() != 1)
        return ShaderError::Output;
    ScriptBuffers::dropPixelCacheOf(run, outputs[0].binding->getTarget());
    std::vector<ScriptBuffers::Bound> inputs = resolve(run, call.inputs, call.inputCount);
    std::shared_ptr<Platform::Gpu::Buffer> constants = makeConstants(call.hasConstants);
    int blend = blendEntry(call.blend);
    if (blend < 0)
        return ShaderError::Blend;
    Media::Direct3DService& d3d = Media::Direct3DService::Get();
    Platform::Gpu::Context* context = d3d.context();
    if (call.sampler) {
        int entry = samplerEntry(call.sampler);
        if (entry < 0)
            return ShaderError::Sampler;
        Platform::Gpu::SamplerState* sampler = lists().samplerStates[entry].createResource();
        // bindingCache remembers the last sampler set, so an unchanged sampler is not bound again;
        // it is updated after each new bind.
        if (d3d.bindingCache().sampler != sampler) {
            context->psSetSamplers(0, 1, &sampler);
            d3d.bindingCache().sampler = sampler;
        }
    }
    if (constants)
        setConstants(*context, Stage::Pixel, constants.get());
    outputs[0].binding->setRenderTarget();
    // Input i goes to pixel shader slot i; an input that is also the output is read through its
    // copy view.
    for (size_t i = 0; i < inputs.size(); ++i)
        setInput(*context, Stage::Pixel, i, inputView(outputs, inputs[i]));
    shader->drawBound(lists().blendStates[size_t(blend)].createResource());
    for (size_t i = 0; i < inputs.size(); ++i)
        setInput(*context, Stage::Pixel, i, nullptr);
    if (constants)
        setConstants(*context, Stage::Pixel, nullptr);
    return ShaderError::None;
}

// Accepts one or more outputs and binds them as unordered access views in slots 0 to n-1. There is
// no blend state, and the sampler is set on every call without checking bindingCache. Inputs,
// outputs and constants are all unbound after the dispatch.
ShaderError runComputeShader(const ShaderCall& call) {
    ScriptPluginInstance& run = *currentScriptInstance();
    std::shared_ptr<Media::ComputeShader> shader = run.getEffect().resource->getComputeShader(call.name);
    if (!shader)
        return ShaderError::Name;
    std::vector<ScriptBuffers::Bound> outputs = resolve(run, call.outputs, call.outputCount);
    if (outputs.empty())
        return ShaderError::Output;
    for (const auto& output : outputs)
        ScriptBuffers::dropPixelCacheOf(run, output.binding->getTarget());
    std::vector<ScriptBuffers::Bound> inputs = resolve(run, call.inputs, call.inputCount);
    std::shared_ptr<Platform::Gpu::Buffer> constants = makeConstants(call.hasConstants);
    Media::Direct3DService& d3d = Media::Direct3DService::Get();
    Platform::Gpu::Context* context = d3d.context();
    if (call.sampler) {
        int entry = samplerEntry(call.sampler);
        if (entry < 0)
            return ShaderError::Sampler;
        Platform::Gpu::SamplerState* sampler = lists().samplerStates[entry].createResource();
        context->csSetSamplers(0, 1, &sampler);
    }
    if (constants)
        setConstants(*context, Stage::Compute, constants.get());
    // Copies first: a copy of an output must hold its content from before the dispatch.
    std::vector<ShaderResourceView*> views(inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i)
        views[i] = inputView(outputs, inputs[i]);
    for (size_t i = 0; i < outputs.size(); ++i) {
        UnorderedAccessView* view = outputs[i].binding->getUnorderedAccessView();
        // Output i goes to unordered access slot i, in the order the names resolved.
        context->csSetUnorderedAccessViews(uint32_t(i), 1, &view);
    }
    for (size_t i = 0; i < views.size(); ++i)
        setInput(*context, Stage::Compute, i, views[i]);
    shader->dispatch(call.groups[0], call.groups[1], call.groups[2]);
    for (size_t i = 0; i < views.size(); ++i)
        setInput(*context, Stage::Compute, i, nullptr);
    // Clearing the unordered access slots after the dispatch lets the outputs be bound as inputs
    // or targets later.
    UnorderedAccessView* noAccess = nullptr;
    for (size_t i = 0; i < outputs.size(); ++i)
        context->csSetUnorderedAccessViews(uint32_t(i), 1, &noAccess);
    if (constants)
        setConstants(*context, Stage::Compute, nullptr);
    return ShaderError::None;
}

// The effect a shader belongs to: "not effect script." without one (thrown before any GPU work).
void requireEffect(ScriptPluginInstance& run) { run.getEffect(); }

} // namespace

// Takes the destination and source names. InvalidType and DifferentSize raise errors, while Absent
// returns false. Done returns true, and for an object destination on a LuaInstance it also calls
// pushObjectFields first. One boolean is returned.
int copybuffer(lua_State* L) {
    LuaModule& lua = api();
    const char* destination = ScriptAccess::checkString(L, 1, nullptr);
    const char* source = ScriptAccess::checkString(L, 2, nullptr);
    ScriptPluginInstance* run = instance(L);
    Copy result = copyBuffer(destination, source);
    if (result == Copy::InvalidType)
        return lua.luaL_error(L, "invalid buffer type");
    if (result == Copy::DifferentSize)
        return lua.luaL_error(L, "different buffer size");
    // The alias is applied again, so "obj" as the destination is handled the same as "object".
    if (result == Copy::Done && std::strcmp(copyAlias(destination, false), "object") == 0) {
        if (auto* lua51 = dynamic_cast<LuaInstance*>(run))
            lua51->pushObjectFields(L);
    }
    lua.lua_pushboolean(L, result == Copy::Done);
    return 1;
}

int clearbuffer(lua_State* L) {
    LuaModule& lua = api();
    const char* name = ScriptAccess::checkString(L, 1, nullptr);
    bool hasColour = !lua.isNoneOrNil(L, 2);
    // The colour argument must be an integer when given; it is cast to 32 bits before the channels
    // are read.
    uint32_t colour = hasColour ? uint32_t(ScriptAccess::checkInteger(L, 2)) : 0;
    instance(L);
    if (!clearBuffer(name, hasColour, colour))
        return lua.luaL_error(L, "invalid buffer type. target");
    return 0;
}

// Arguments are name, outputs, inputs, constants, blend and sampler. All of them are read before
// requireEffect and any GPU work, so argument errors are raised before anything is bound.
int pixelshader(lua_State* L) {
    LuaModule& lua = api();
    ShaderCall call;
    readCommon(L, call);
    if (!lua.isNoneOrNil(L, 5))
        call.blend = ScriptAccess::checkString(L, 5, nullptr);
    if (!lua.isNoneOrNil(L, 6))
        call.sampler = ScriptAccess::checkString(L, 6, nullptr);
    requireEffect(*instance(L));
    const char* error = shaderErrorText(runPixelShader(call));
    if (error)
        return lua.luaL_error(L, "%s", error);
    return 0;
}

// Arguments 5 to 7 are the x, y and z group counts and argument 8 is the sampler; the rest match
// pixelshader.
int computeshader(lua_State* L) {
    LuaModule& lua = api();
    ShaderCall call;
    readCommon(L, call);
    for (int i = 0; i < 3; ++i)
        call.groups[i] = readGroups(L, 5 + i);
    if (!lua.isNoneOrNil(L, 8))
        call.sampler = ScriptAccess::checkString(L, 8, nullptr);
    requireEffect(*instance(L));
    const char* error = shaderErrorText(runComputeShader(call));
    if (error)
        return lua.luaL_error(L, "%s", error);
    return 0;
}

} // namespace ObjLibrary

} // namespace Plugin
