/*
 * Implements the Lua functions setfont, getoption and setoption. Each reads its arguments from the
 * Lua stack, finds the running script instance through ScriptAccess, and then reads or writes one
 * of three things: the shared script font state, the instance's draw flag and draw target, or the
 * output view of the render context the instance draws into. getoption and setoption compare the
 * first argument with fixed option names one at a time. Options that need no render context are
 * handled before getRenderVideoTarget is called. The CameraFields table is used by both the get
 * and set paths, so both use the same keys and the same sign on the up vector.
 */
#include "script/script_option_library.h"

#include "core/log.h"
#include "core/tables.h"
#include "core/text.h"
#include "edit/object.h"
#include "effect/effect_item_number.h"
#include "effect/movement.h"
#include "effects/object/camera_control.h"
#include "media/resource_buffer.h"
#include "media/shader_resource.h"
#include "render/rendering_object.h"
#include "render/resource_cache.h"
#include "script/obj_render_library.h"
#include "script/script_buffers.h"
#include "script/lua_runtime.h"
#include "script/script_access.h"
#include "script/script_effect.h"
#include "script/script_instance.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace Plugin::ScriptLibrary {

namespace {

// Highest blend index; numeric blend values are clamped into 0..MaxBlend.
constexpr int MaxBlend = 23;
using ObjLibrary::MaxSide;

using ScriptAccess::api;
using ScriptAccess::instance;

// The camera control governing the context's object; "no camera control" when there is none.
Effect::CameraControl* cameraOf(lua_State* L, Render::RenderingObject& context) {
    // The camera control is found through the camera object of the context's output view.
    Effect::CameraControl* camera = Effect::CameraControl::find(context.outputView.cameraObject.get());
    // luaL_error raises a Lua error and does not return, so the return below only runs when a
    // camera was found.
    if (!camera)
        api().luaL_error(L, "no camera control");
    return camera;
}

// The camera record fields in the order the scripts write them; the up vector is negated.
struct CameraField {
    // The key of the field in the Lua table that getoption and setoption use for camera_param.
    const char* key;
    // Returns the address of one float in a CameraView, so the same table serves both reading and
    // writing.
    float* (*field)(Effect::CameraView&);
    // When set, the value's sign is flipped both when it is pushed to Lua and when it is stored
    // back, so a get followed by a set keeps the stored value.
    bool negated;
};

// Eleven entries, matching the record size that getoption passes to lua_createtable.
const CameraField CameraFields[] = {
    {"x", [](Effect::CameraView& v) { return &v.eye[0]; }, false},
    {"y", [](Effect::CameraView& v) { return &v.eye[1]; }, false},
    {"z", [](Effect::CameraView& v) { return &v.eye[2]; }, false},
    {"d", [](Effect::CameraView& v) { return &v.focalLength; }, false},
    {"tx", [](Effect::CameraView& v) { return &v.target[0]; }, false},
    {"ty", [](Effect::CameraView& v) { return &v.target[1]; }, false},
    {"tz", [](Effect::CameraView& v) { return &v.target[2]; }, false},
    {"rz", [](Effect::CameraView& v) { return &v.tilt; }, false},
    {"ux", [](Effect::CameraView& v) { return &v.up[0]; }, true},
    {"uy", [](Effect::CameraView& v) { return &v.up[1]; }, true},
    {"uz", [](Effect::CameraView& v) { return &v.up[2]; }, true},
};

// The name of the movement of a number item, as UTF-8 into out; false for "移動無し".
bool movementName(const Effect::EffectItemNumber& item, char (&out)[256]) {
    // An item without a movement is treated as having an empty name.
    const wchar_t* name = item.movement ? item.movement->name : L"";
    // A null name or the fixed literal gives false, which getoption turns into the integer 0.
    if (!name || std::wcscmp(name, L"移動無し") == 0)
        return false;
    // snprintf keeps at most 255 bytes of the UTF-8 text plus the terminator.
    std::snprintf(out, sizeof out, "%s", System::toUtf8(name).c_str());
    return true;
}

// The script filter name at offset steps from the script's own effect, as UTF-8 into out (empty
// when the step leaves the list or reaches anything else).
void scriptNameAt(const Edit::Object* object, const Effect::EffectBase& own, lua_Integer offset, bool skipDisabled,
                  char (&out)[512]) {
    // Clearing the buffer first makes every early return yield the empty string.
    out[0] = 0;
    if (!object)
        return;
    const auto& effects = object->effects;
    // The script's own effect is found by pointer identity in the object's effect list.
    auto found = std::find_if(effects.begin(), effects.end(), [&](const auto& e) { return e.get() == &own; });
    if (found == effects.end())
        return;
    int64_t position = found - effects.begin();
    // The walk moves one entry at a time in the direction of the offset's sign. For example,
    // offset -2 from position 5 reaches 3, or reaches 2 when entry 4 is disabled and skipDisabled
    // is set. Offset 0 stays on the script's own effect.
    int64_t step = offset < 0 ? -1 : 1;
    for (lua_Integer left = offset < 0 ? -offset : offset; left > 0;) {
        position += step;
        // Stepping past either end of the list leaves the empty string.
        if (position < 0 || position >= int64_t(effects.size()))
            return;
        if (skipDisabled && effects[size_t(position)]->disabled)
            continue;
        --left;
    }
    const Effect::EffectBase* reached = effects[size_t(position)].get();
    // Only a filter-kind entry that is a ScriptEffect counts; reaching any other entry leaves the
    // empty string.
    if (reached->kind != Effect::KindFilter || !dynamic_cast<const Effect::ScriptEffect*>(reached))
        return;
    std::snprintf(out, sizeof out, "%s", System::toUtf8(reached->name).c_str());
}

// Unknown setoption names are logged against the script instead of raising a Lua error, so the
// script keeps running.
void logInvalidOption(const ScriptPluginInstance& run, const char* name) {
    System::Log::script(run.scriptName(), "invalid set option name=%s", name);
}

// The draw target becomes the render's tempbuffer: the one there is (none without one), or, with a
// size, one of that size cleared to transparent.
void setTempTarget(ScriptPluginInstance& run, Render::RenderingObject& context, uint32_t width, uint32_t height) {
    Render::ResourceCache* cache = context.resourceCache;
    // A width of 0 means no size was given. An existing tempbuffer is reused without clearing;
    // with no cache or no cached buffer, the target becomes null.
    if (!width) {
        run.drawTarget = cache ? cache->find("tempbuffer") : nullptr;
        return;
    }
    if (!cache) {
        run.drawTarget.reset();
        return;
    }
    // The buffer is cleared every time a size is given, including when getOrCreate hands back an
    // existing buffer.
    run.drawTarget = cache->getOrCreate("tempbuffer", width, height);
    const float transparent[4] = {0, 0, 0, 0};
    run.drawTarget->clear(transparent);
}

// The sampler override of the context; an empty name removes it. False for an unknown name.
bool setSampler(Render::RenderingObject& context, const char* name) {
    if (!*name) {
        context.outputView.sampler = nullptr;
        return true;
    }
    // samplerEntry maps the name to an index into the current shader lists' sampler states; a
    // negative index marks an unknown name.
    int entry = ScriptBuffers::samplerEntry(name);
    if (entry < 0)
        return false;
    // Each call creates a new resource from the selected sampler state.
    context.outputView.sampler = Resource::ShaderLists::current().samplerStates[size_t(entry)].createResource();
    return true;
}

} // namespace

int objSetFont(lua_State* L) {
    LuaModule& lua = api();
    // Called for its checks only; its result is not used.
    instance(L);
    int given = 0;
    // Counts the leading arguments that are present and stops at the first nil. So setfont(nil,
    // 20) changes nothing, because the size comes after a nil.
    while (given < 5 && !lua.isNoneOrNil(L, given + 1))
        ++given;
    // Every argument is converted before any state changes, so a bad argument raises its error
    // while the font state is still untouched.
    const char* name = given >= 1 ? ScriptAccess::checkString(L, 1, nullptr) : nullptr;
    double size = given >= 2 ? ScriptAccess::checkNumber(L, 2) : 0;
    lua_Integer type = given >= 3 ? ScriptAccess::checkInteger(L, 3) : 0;
    lua_Integer colour = given >= 4 ? ScriptAccess::checkInteger(L, 4) : 0;
    lua_Integer colour2 = given >= 5 ? ScriptAccess::checkInteger(L, 5) : 0;
    // No Lua call below: the C++ text may live.
    ScriptFontState& font = scriptFontState();
    if (given >= 1)
        font.name = System::toWide(name);
    if (given >= 2)
        font.size = float(size);
    if (given >= 3)
        font.type = int32_t(std::clamp<lua_Integer>(type, INT_MIN, INT_MAX));
    auto setColour = [](float (&out)[4], lua_Integer value) {
        // The colour is read as 0xRRGGBB; for example 0xFF8000 gives 1, 128/255 and 0, with alpha
        // fixed at 1. Bits above the lowest 24 are ignored.
        uint32_t v = uint32_t(value);
        out[0] = float((v >> 16) & 255) / 255.0f;
        out[1] = float((v >> 8) & 255) / 255.0f;
        out[2] = float(v & 255) / 255.0f;
        out[3] = 1;
    };
    if (given >= 4)
        setColour(font.color, colour);
    if (given >= 5)
        setColour(font.color2, colour2);
    return 0;
}

int objGetOption(lua_State* L) {
    LuaModule& lua = api();
    ScriptPluginInstance& run = *instance(L);
    const char* option = ScriptAccess::checkString(L, 1, nullptr);
    // track_mode and script_name are answered before the render video target is fetched.
    if (std::strcmp(option, "track_mode") == 0) {
        const char* name = ScriptAccess::checkString(L, 2, nullptr);
        // The instance's number item is looked up by the given track name; an unknown name raises
        // a Lua error.
        const Effect::EffectItemNumber* item = run.findNumberItem(name);
        if (!item)
            return lua.luaL_error(L, "invalid track name");
        char text[256];
        if (movementName(*item, text))
            lua.lua_pushstring(L, text);
        else
            lua.lua_pushinteger(L, 0);
        return 1;
    }
    if (std::strcmp(option, "script_name") == 0) {
        // The offset defaults to 0, which names the script's own effect. Argument 3 is read as a
        // Lua truth value, so a missing argument means false.
        lua_Integer offset = lua.isNoneOrNil(L, 2) ? 0 : ScriptAccess::checkInteger(L, 2);
        bool skipDisabled = lua.lua_toboolean(L, 3) != 0;
        Effect::ScriptEffect& own = run.getEffect();
        // Without a render context, the object passed on is null and the result is the empty
        // string.
        const Render::RenderingObject* context = run.renderContext;
        char text[512];
        scriptNameAt(context ? context->object.get() : nullptr, own, offset, skipDisabled, text);
        lua.lua_pushstring(L, text);
        return 1;
    }
    // Every option from here on reads the render video target.
    Render::RenderingObject& context = run.getRenderVideoTarget();
    if (std::strcmp(option, "section_num") == 0) {
        // The boundary count plus one; an object span with two section boundaries reports 3
        // sections.
        lua.lua_pushinteger(L, context.objectSpan().boundaryCount() + 1);
    } else if (std::strcmp(option, "multi_object") == 0) {
        // Any num other than 1 counts as multi-object, including 0.
        lua.lua_pushboolean(L, context.num != 1);
    } else if (std::strcmp(option, "camera_mode") == 0) {
        lua.lua_pushboolean(L, context.outputView.cameraObject != nullptr);
    } else if (std::strcmp(option, "camera_param") == 0) {
        // Raises "no camera control" when the camera object has no camera control.
        Effect::CameraView& record = cameraOf(L, context)->camera;
        // Preallocates eleven record slots for the CameraFields entries.
        lua.lua_createtable(L, 0, 11);
        for (const CameraField& field : CameraFields) {
            float value = *field.field(record);
            lua.lua_pushnumber(L, field.negated ? -value : value);
            lua.lua_setfield(L, -2, field.key);
        }
    } else if (std::strcmp(option, "gui") == 0) {
        // Reports whether the context has an anchor list.
        lua.lua_pushboolean(L, context.anchors != nullptr);
    } else {
        // luaL_error raises; its value is returned only to satisfy the function's signature.
        return lua.luaL_error(L, "invalid get option name");
    }
    return 1;
}

int objSetOption(lua_State* L) {
    LuaModule& lua = api();
    ScriptPluginInstance& run = *instance(L);
    const char* option = ScriptAccess::checkString(L, 1, nullptr);
    // draw_state, antialias and shadow need no render target. antialias and shadow are accepted
    // and then ignored.
    if (std::strcmp(option, "draw_state") == 0) {
        run.drawFlag = lua.lua_toboolean(L, 2) != 0;
        return 0;
    }
    if (std::strcmp(option, "antialias") == 0 || std::strcmp(option, "shadow") == 0)
        return 0;
    Render::RenderingObject& context = run.getRenderVideoTarget();
    if (std::strcmp(option, "focus_mode") == 0) {
        // Only the string fixed_size has an effect; any other value, or a non-string, leaves
        // fixedSize as it is.
        const char* mode = lua.peekString(L, 2, nullptr);
        if (mode && std::strcmp(mode, "fixed_size") == 0)
            context.fixedSize = true;
    } else if (std::strcmp(option, "drawtarget") == 0 || std::strcmp(option, "dst") == 0) {
        const char* target = lua.peekString(L, 2, nullptr);
        if (target && (std::strcmp(target, "framebuffer") == 0 || std::strcmp(target, "frm") == 0)) {
            run.drawTarget.reset();
        } else if (target && (std::strcmp(target, "tempbuffer") == 0 || std::strcmp(target, "tmp") == 0)) {
            // A missing width or height selects the existing tempbuffer without resizing or
            // clearing it.
            if (lua.isNoneOrNil(L, 3) || lua.isNoneOrNil(L, 4)) {
                setTempTarget(run, context, 0, 0);
                return 0;
            }
            double width = ScriptAccess::checkNumber(L, 3), height = ScriptAccess::checkNumber(L, 4);
            // The negated condition also rejects NaN, because every comparison with NaN is false;
            // 0.5 fails, while 1.9 passes.
            if (!(width >= 1 && height >= 1 && width <= MaxSide && height <= MaxSide))
                return lua.luaL_error(L, "tempbuffer width or height out of range (1 to %d)", int(MaxSide));
            // The conversion truncates toward zero, so a width of 99.7 becomes 99.
            setTempTarget(run, context, uint32_t(width), uint32_t(height));
        } else {
            return lua.luaL_error(L, "invalid drawtarget type");
        }
    } else if (std::strcmp(option, "sampler") == 0) {
        // A nil or missing name removes the override through the empty-name case of setSampler.
        const char* name = lua.isNoneOrNil(L, 2) ? "" : ScriptAccess::checkString(L, 2, nullptr);
        if (!setSampler(context, name))
            return lua.luaL_error(L, "invalid shader sampler type");
    } else if (std::strcmp(option, "blend") == 0) {
        if (lua.lua_type(L, 2) == Lua::TypeNumber) {
            double mode = lua.lua_tonumber(L, 2);
            // mode != mode is true only for NaN, which maps to 0. Other numbers are clamped into
            // 0..23 and then truncated, so 5.8 gives 5 and -3 gives 0.
            context.outputView.blend = mode != mode ? 0 : int32_t(std::clamp(mode, 0.0, double(MaxBlend)));
            return 0;
        }
        // A non-number argument must be a string in the blend-name table. A missing name, or one
        // mapped to a negative value, raises "invalid blend type".
        const char* name = ScriptAccess::checkString(L, 2, nullptr);
        int32_t mode = -1;
        if (const auto* names = &System::Table::scriptBlendNames(); names->count(name))
            mode = names->at(name);
        if (mode < 0)
            return lua.luaL_error(L, "invalid blend type");
        context.outputView.blend = mode;
    } else if (std::strcmp(option, "culling") == 0) {
        // Any nonzero integer enables culling.
        context.outputView.culling = ScriptAccess::checkInteger(L, 2) != 0;
    } else if (std::strcmp(option, "billboard") == 0) {
        // The value is clamped into the int32 range before narrowing.
        context.outputView.orientation =
            int32_t(std::clamp<lua_Integer>(ScriptAccess::checkInteger(L, 2), INT_MIN, INT_MAX));
    } else if (std::strcmp(option, "camera_param") == 0) {
        // The error names the received type only as nil or other.
        if (lua.lua_type(L, 2) != Lua::TypeTable)
            return lua.luaL_error(L, "bad argument #2 to 'setoption' (table expected, got %s)",
                                  lua.lua_type(L, 2) == Lua::TypeNil ? "nil" : "other");
        Effect::CameraView& record = cameraOf(L, context)->camera;
        for (const CameraField& field : CameraFields) {
            lua.lua_getfield(L, 2, field.key);
            // Missing or non-number fields become 0, so a partial table sets the fields it leaves
            // out to zero.
            float value = lua.lua_type(L, -1) == Lua::TypeNumber ? float(lua.lua_tonumber(L, -1)) : 0.0f;
            // The field is popped before the next lua_getfield, so the stack does not grow over
            // the eleven fields.
            lua.pop(L, 1);
            *field.field(record) = field.negated ? -value : value;
        }
    } else {
        logInvalidOption(run, option);
    }
    return 0;
}

} // namespace Plugin::ScriptLibrary
