/*
 * Supplies the Lua side of scripts: the global helpers (bit operations, colours, random numbers,
 * mes, rotation) and the obj table, and the openers that fill a fresh state. openPooled gives a
 * state the full standard libraries plus the shared tables, with package.loadlib and two
 * package.loaders entries replaced by closures that go through the ScriptService before any native
 * library is mapped. openRestricted gives a state only base, table, string and math, strips file
 * and bytecode entry points, and swaps load, loadstring, xpcall and string.rep for local versions.
 * At call time every function reaches its run through instance(L) or currentScriptInstance(). rand
 * and rand1 draw from randomBase, which derives seed and frame from the value context, hashed by
 * randomValue.
 */
#include "script/script_library.h"

#include "core/color.h"
#include "core/log.h"
#include "core/setting_service.h"
#include "core/singleton.h"
#include "core/text.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "effect/builtin_names.h"
#include "effect/effect_item.h"
#include "effect/effect_item_number.h"
#include "effect/time_curve.h"
#include "render/rendering_object.h"
#include "script/lua_pattern.h"
#include "script/lua_runtime.h"
#include "script/script_access.h"
#include "script/obj_render_library.h"
#include "script/script_effect.h"
#include "script/script_instance.h"
#include "script/script_module_service.h"
#include "script/script_option_library.h"
#include "script/script_point_library.h"
#include "script/script_service.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

namespace Plugin::ScriptLibrary {

namespace {

using ScriptAccess::api;
using ScriptAccess::instance;

// The render context of the run when it has one (effects; a movement evaluated in a render).
const Render::RenderingObject* renderContextOf(const ScriptPluginInstance& run) {
    // Effects carry their render context directly. For a movement, the value context is itself a
    // rendering object only when the movement is evaluated inside a render; dynamic_cast yields
    // null otherwise.
    if (run.renderContext)
        return run.renderContext;
    return dynamic_cast<const Render::RenderingObject*>(run.valueContext);
}

// Halves go away from zero: 2.5 gives 3, -2.5 gives -3, -2.4 gives -2.
int roundHalfAway(double value) {
    return int(value < 0 ? std::ceil(value - 0.5) : std::floor(value + 0.5));
}

int clampByte(int value) {
    return std::clamp(value, 0, 255);
}

// The object's progress for the six-argument forms of RGB and HSV.
double objectProgress(const ScriptPluginInstance& run) {
    const Render::ValueContext* context = run.valueContext;
    if (!context)
        return 0;
    // The length counts both end frames: an object from frame 10 to 19 has length 10, so at time
    // 15 the progress is 0.5. Without a context, or with a length of zero or less, the progress is
    // 0.
    double length = double(context->object.end) - context->object.start + 1;
    return length > 0 ? (context->time - context->object.start) / length : 0;
}

// ---- rand, rand1 ----

int randomRange(lua_State* L) {
    LuaModule& lua = api();
    // rand(low, high [, seed [, frame]]): both bounds are checked as integers before the base seed
    // and frame are read.
    lua_Integer low = ScriptAccess::checkInteger(L, 1);
    lua_Integer high = ScriptAccess::checkInteger(L, 2);
    int32_t seed = 0, frame = 0;
    randomBase(seed, frame);
    // A negative seed argument replaces the base seed with its negation, so rand(1, 10, -5) gives
    // the same sequence on any layer. A non-negative one is added to the base: base 100 with 3
    // gives 103. Both are done in unsigned arithmetic, so the largest magnitudes wrap instead of
    // overflowing.
    if (!lua.isNoneOrNil(L, 3)) {
        int32_t a = int32_t(ScriptAccess::checkInteger(L, 3));
        seed = a < 0 ? int32_t(0u - uint32_t(a)) : int32_t(uint32_t(seed) + uint32_t(a));
    }
    if (!lua.isNoneOrNil(L, 4))
        frame = int32_t(ScriptAccess::checkInteger(L, 4));
    // Swapping the bounds lets rand(10, 1) behave like rand(1, 10).
    if (low > high)
        std::swap(low, high);
    uint64_t y = randomValue(seed, frame);
    // Computed in unsigned arithmetic: low -2 and high 3 give range 6, so the offset is 0 to 5 and
    // the result is -2 to 3 after adding back to low with wrap-around.
    uint64_t range = uint64_t(high) - uint64_t(low) + 1;
    // A range of every 64-bit value wraps to 0: the value itself is in range then.
    uint64_t offset = range == 0 ? y : y % range;
    lua.lua_pushinteger(L, lua_Integer(uint64_t(low) + offset));
    return 1;
}

int randomUnit(lua_State* L) {
    LuaModule& lua = api();
    int32_t seed = 0, frame = 0;
    randomBase(seed, frame);
    // Same seed and frame rules as rand, with the optional arguments at positions 1 and 2.
    if (!lua.isNoneOrNil(L, 1)) {
        int32_t a = int32_t(ScriptAccess::checkInteger(L, 1));
        seed = a < 0 ? int32_t(0u - uint32_t(a)) : int32_t(uint32_t(seed) + uint32_t(a));
    }
    if (!lua.isNoneOrNil(L, 2))
        frame = int32_t(ScriptAccess::checkInteger(L, 2));
    uint64_t y = randomValue(seed, frame);
    // Only the low 32 bits are used, scaled by 2^-32, so the result lies in [0, 1) and never
    // reaches 1.
    lua.lua_pushnumber(L, double(y & 0xFFFFFFFFu) * (1.0 / 4294967296.0));
    return 1;
}

// ---- mes, debug_print ----

void appendMessage(ScriptPluginInstance& run, const char* text, size_t size) {
    // The message grows by the wide conversion of the bytes, while the count grows by the UTF-8
    // size the limit is measured in.
    run.message += System::toWide(std::string(text, size));
    run.messageBytes += size;
}

int mes(lua_State* L) {
    LuaModule& lua = api();
    size_t size = 0;
    const char* text = ScriptAccess::checkString(L, 1, &size);
    ScriptPluginInstance* run = instance(L);
    constexpr size_t limit = ScriptPluginInstance::MessageLimit;
    // The subtraction is clamped so it cannot wrap when the count already meets the limit. With
    // 1048000 bytes used of the 1048576 limit, only 576 more fit; a larger text raises an error
    // and appends nothing.
    if (size > limit - std::min(run->messageBytes, limit))
        return lua.luaL_error(L, "mes output limit exceeded (%d bytes per run)", int(limit));
    appendMessage(*run, text, size);
    return 0;
}

void printDebug(const char* text) {
    // Goes through currentScriptInstance rather than the state, so the log call also works outside
    // a run, with an empty tag.
    ScriptPluginInstance* run = currentScriptInstance();
    System::Log::script(run ? run->scriptName() : std::wstring(), "%s", text);
}

int debugPrint(lua_State* L) {
    const char* text = ScriptAccess::checkString(L, 1, nullptr);
    printDebug(text);
    return 0;
}

// ---- bits and colours ----

int bitOr(lua_State* L) {
    LuaModule& lua = api();
    uint64_t a = uint64_t(ScriptAccess::checkInteger(L, 1)), b = uint64_t(ScriptAccess::checkInteger(L, 2));
    // The result keeps the low 32 bits and is pushed as an unsigned number: OR(-1, 0) gives
    // 4294967295, not -1. AND and XOR below follow the same rule.
    lua.lua_pushnumber(L, double(uint32_t(a | b)));
    return 1;
}

int bitAnd(lua_State* L) {
    LuaModule& lua = api();
    uint64_t a = uint64_t(ScriptAccess::checkInteger(L, 1)), b = uint64_t(ScriptAccess::checkInteger(L, 2));
    lua.lua_pushnumber(L, double(uint32_t(a & b)));
    return 1;
}

int bitXor(lua_State* L) {
    LuaModule& lua = api();
    uint64_t a = uint64_t(ScriptAccess::checkInteger(L, 1)), b = uint64_t(ScriptAccess::checkInteger(L, 2));
    lua.lua_pushnumber(L, double(uint32_t(a ^ b)));
    return 1;
}

int bitShift(lua_State* L) {
    LuaModule& lua = api();
    int32_t a = int32_t(ScriptAccess::checkInteger(L, 1));
    int32_t n = int32_t(ScriptAccess::checkInteger(L, 2));
    // Left shifts take the count modulo 32 and reinterpret the 32-bit result as signed: SHIFT(1,
    // 31) gives -2147483648, SHIFT(1, 33) gives 2.
    if (n >= 0) {
        lua.lua_pushinteger(L, int32_t(uint32_t(a) << (n % 32)));
    } else {
        // Right shifts are arithmetic on the sign-extended value, with the count taken modulo 64:
        // SHIFT(-8, -1) gives -4, SHIFT(-8, -40) gives -1, and SHIFT(5, -64) gives 5.
        int64_t amount = (-int64_t(n)) % 64;
        lua.lua_pushinteger(L, lua_Integer(int64_t(a) >> amount));
    }
    return 1;
}

int packRgb(int r, int g, int b) {
    // Packs as 0xRRGGBB after clamping each channel: (255, 128, 0) gives 16744448.
    return clampByte(r) * 65536 + clampByte(g) * 256 + clampByte(b);
}

int colorRgb(lua_State* L) {
    LuaModule& lua = api();
    // The argument count picks the form. Under 3 unpacks one packed colour into three channels, 3
    // to 5 packs the first three clamped channels, and 6 or more blends two colours by the
    // object's progress.
    int n = lua.lua_gettop(L);
    if (n < 3) {
        uint32_t col = uint32_t(ScriptAccess::checkInteger(L, 1));
        lua.lua_pushinteger(L, (col >> 16) & 255);
        lua.lua_pushinteger(L, (col >> 8) & 255);
        lua.lua_pushinteger(L, col & 255);
        return 3;
    }
    if (n < 6) {
        // Arguments beyond the third are ignored in this form.
        int r = int(std::clamp<lua_Integer>(ScriptAccess::checkInteger(L, 1), 0, 255));
        int g = int(std::clamp<lua_Integer>(ScriptAccess::checkInteger(L, 2), 0, 255));
        int b = int(std::clamp<lua_Integer>(ScriptAccess::checkInteger(L, 3), 0, 255));
        lua.lua_pushinteger(L, packRgb(r, g, b));
        return 1;
    }
    double values[6];
    for (int i = 0; i < 6; ++i)
        values[i] = ScriptAccess::checkNumber(L, i + 1);
    double p = objectProgress(*instance(L));
    int channels[3];
    for (int i = 0; i < 3; ++i)
        channels[i] = clampByte(roundHalfAway(values[i] * (1 - p) + values[i + 3] * p));
    lua.lua_pushinteger(L, packRgb(channels[0], channels[1], channels[2]));
    return 1;
}

int hsvToPacked(double h, double s, double v) {
    // Hue comes in degrees and saturation and value in percent; all are scaled to 0..1 for the
    // conversion, and the channels come back as 0..1 and are rounded to bytes.
    System::Color::RGBA rgb = System::Color::hsvToRgb(float(h / 360), float(s / 100), float(v / 100));
    return packRgb(roundHalfAway(rgb.r * 255.0f), roundHalfAway(rgb.g * 255.0f), roundHalfAway(rgb.b * 255.0f));
}

int colorHsv(lua_State* L) {
    LuaModule& lua = api();
    int n = lua.lua_gettop(L);
    // Unpacking returns hue in degrees and saturation and value in percent, as unrounded numbers.
    if (n < 3) {
        uint32_t col = uint32_t(ScriptAccess::checkInteger(L, 1));
        System::Color::HSV hsv = System::Color::rgbToHsv(((col >> 16) & 255) / 255.0f, ((col >> 8) & 255) / 255.0f,
                                                          (col & 255) / 255.0f);
        lua.lua_pushnumber(L, double(hsv.h) * 360);
        lua.lua_pushnumber(L, double(hsv.s) * 100);
        lua.lua_pushnumber(L, double(hsv.v) * 100);
        return 3;
    }
    if (n < 6) {
        double h = ScriptAccess::checkNumber(L, 1), s = ScriptAccess::checkNumber(L, 2),
               v = ScriptAccess::checkNumber(L, 3);
        lua.lua_pushinteger(L, hsvToPacked(h, s, v));
        return 1;
    }
    double values[6];
    for (int i = 0; i < 6; ++i)
        values[i] = ScriptAccess::checkNumber(L, i + 1);
    double p = objectProgress(*instance(L));
    // The six-argument form blends H, S and V separately before conversion, so hue moves along the
    // numeric line rather than around the colour wheel.
    lua.lua_pushinteger(L, hsvToPacked(values[0] * (1 - p) + values[3] * p, values[1] * (1 - p) + values[4] * p,
                                       values[2] * (1 - p) + values[5] * p));
    return 1;
}

int rotation(lua_State* L) {
    LuaModule& lua = api();
    // Any count other than exactly ten returns nothing rather than raising.
    if (lua.lua_gettop(L) != 10)
        return 0;
    float values[10];
    for (int i = 0; i < 10; ++i)
        values[i] = float(ScriptAccess::checkNumber(L, i + 1));
    // Arguments are four x,y pairs, then scale, then an angle in degrees turned into radians. Each
    // point is rotated about the origin and then scaled: (1, 0) with scale 2 and angle 90 gives
    // about (0, 2).
    float theta = values[9] * 0.017453292f, scale = values[8];
    float c = std::cos(theta), s = std::sin(theta);
    for (int i = 0; i < 4; ++i) {
        float x = values[i * 2], y = values[i * 2 + 1];
        lua.lua_pushnumber(L, scale * (x * c - y * s));
        lua.lua_pushnumber(L, scale * (x * s + y * c));
    }
    return 8;
}

int interpolation(lua_State* L) {
    LuaModule& lua = api();
    int n = lua.lua_gettop(L);
    double t = ScriptAccess::checkNumber(L, 1);
    // Besides t, the argument count sets the dimensions: up to 8 arguments give 1, 9 to 12 give 2,
    // and 13 or more give 3. Extra arguments are ignored.
    int dimensions = n < 9 ? 1 : n < 13 ? 2 : 3;
    Effect::Point3 p[4];
    for (int i = 0; i < 4; ++i) {
        double* axes[3] = {&p[i].x, &p[i].y, &p[i].z};
        // Point i's axis d sits at index 2 + i*dimensions + d; in 2D, point 1's y is argument 5.
        for (int d = 0; d < dimensions; ++d)
            *axes[d] = ScriptAccess::checkNumber(L, 2 + i * dimensions + d);
    }
    Effect::Point3 r = Effect::interpolatePoint(t, p[0], p[1], p[2], p[3]);
    lua.lua_pushnumber(L, r.x);
    if (dimensions >= 2)
        lua.lua_pushnumber(L, r.y);
    if (dimensions >= 3)
        lua.lua_pushnumber(L, r.z);
    // Only as many coordinates as dimensions are returned.
    return dimensions;
}

// ---- obj.data, obj.getinfo ----

void* dataBlock(const char* name) {
    // Uses the current instance; getEffect reports "not effect script." when the run is a
    // movement.
    ScriptPluginInstance* run = currentScriptInstance();
    Effect::ScriptEffect& effect = run->getEffect();
    auto* data = dynamic_cast<Effect::EffectItemData*>(effect.findItem(std::string("data.") + name));
    // Items are looked up as "data." plus the name. A missing item, one of another type, or one
    // with no bytes all give null, which objData turns into an error.
    return data && !data->bytes.empty() ? data->bytes.data() : nullptr;
}

int objData(lua_State* L) {
    LuaModule& lua = api();
    const char* name = ScriptAccess::checkString(L, 1, nullptr);
    instance(L);
    void* block = dataBlock(name);
    if (!block)
        return lua.luaL_error(L, "invalid data name");
    // The script gets the raw address of the item's bytes as light userdata, with no copy made.
    lua.lua_pushlightuserdata(L, block);
    return 1;
}

double programSeconds() {
    // Prefers the settings service's elapsed time. Without it, the fallback counts from its own
    // first call, because the static start is set only then.
    if (auto* settings = System::Singleton<Setting::SettingService>::instance())
        return settings->elapsedSeconds();
    static const auto start = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The script's folder followed by "/", into a buffer (no C++ text may be alive while Lua pushes it).
void folderText(const ScriptPluginInstance& run, char (&out)[4096]) {
    // A folder longer than the buffer is cut short at 4095 bytes, losing the trailing "/".
    std::snprintf(out, sizeof out, "%s/", System::toUtf8(run.scriptFolder()).c_str());
}

bool isFilterObjectRun(const ScriptPluginInstance& run) {
    const Render::RenderingObject* context = renderContextOf(run);
    // True only when the object's first effect is the built-in filter object; no context, no
    // object, or no effects give false.
    if (!context || !context->object || context->object->effects.empty())
        return false;
    return Render::isEffectNamed(*context->object->effects.front(), Effect::BuiltinName::FilterObject);
}

int objGetInfo(lua_State* L) {
    LuaModule& lua = api();
    const char* name = ScriptAccess::checkString(L, 1, nullptr);
    ScriptPluginInstance& run = *instance(L);
    // Names are matched exactly and case-sensitively; each branch returns its own number of
    // values.
    if (std::strcmp(name, "filter") == 0) {
        lua.lua_pushboolean(L, isFilterObjectRun(run));
        return 1;
    }
    if (std::strcmp(name, "clock") == 0) {
        lua.lua_pushnumber(L, programSeconds());
        return 1;
    }
    if (std::strcmp(name, "script_time") == 0) {
        auto* lua51 = dynamic_cast<LuaInstance*>(&run);
        int64_t start = lua51 ? lua51->runStart : 0;
        // Milliseconds since the protected call began. It is 0 for instances that are not
        // LuaInstance, or before runStart is set.
        lua.lua_pushnumber(L, start ? double(LuaRuntime::steadyNanoseconds() - start) / 1e6 : 0.0);
        return 1;
    }
    if (std::strcmp(name, "script_path") == 0) {
        char path[4096];
        folderText(run, path);
        lua.lua_pushstring(L, path);
        return 1;
    }
    if (std::strcmp(name, "saving") == 0) {
        ScriptService* service = System::Singleton<ScriptService>::instance();
        // Both the service and its isSaving callback must be present; otherwise the answer is
        // false.
        lua.lua_pushboolean(L, service && service->isSaving && service->isSaving());
        return 1;
    }
    if (std::strcmp(name, "bpm") == 0) {
        const Render::RenderingObject* context = renderContextOf(run);
        const Edit::Scene* scene = context ? context->scene : nullptr;
        // Without a scene, the tempo defaults are 120 bpm, 4 beats and offset 0.
        lua.lua_pushnumber(L, scene ? scene->tempoBpm : 120.0);
        lua.lua_pushinteger(L, scene ? scene->tempoBeat : 4);
        lua.lua_pushnumber(L, scene ? scene->tempoOffset : 0.0);
        return 3;
    }
    if (std::strcmp(name, "image_max") == 0) {
        // The same limit is returned for width and height.
        lua.lua_pushinteger(L, 16384);
        lua.lua_pushinteger(L, 16384);
        return 2;
    }
    if (std::strcmp(name, "version") == 0) {
        lua.lua_pushinteger(L, 2002500);
        return 1;
    }
    // An unknown name raises an error rather than returning nil.
    return lua.luaL_error(L, "invalid get info name");
}

// ---- restricted library ----

// string.rep without the engine's unbounded loops: the result's size is checked against the state's
// cap first, and an empty result takes no time.
int boundedRep(lua_State* L) {
    LuaModule& lua = api();
    size_t length = 0, separatorLength = 0;
    const char* text = ScriptAccess::checkString(L, 1, &length);
    lua_Integer count = ScriptAccess::checkInteger(L, 2);
    const char* separator = lua.isNoneOrNil(L, 3) ? "" : ScriptAccess::checkString(L, 3, &separatorLength);
    // A non-positive count, or empty text with an empty separator, gives the empty string at once,
    // however large the count.
    if (count <= 0 || (length == 0 && separatorLength == 0)) {
        lua.lua_pushlstring(L, "", 0);
        return 1;
    }
    LuaRuntime::StateRecord* record = LuaRuntime::stateRecord(lua, L);
    // The limit is the state's own memory cap when it has one, else 1 GiB.
    size_t limit = record && record->cap ? record->cap : size_t(1) << 30;
    // The size is worked out in long double, so a huge count cannot wrap size_t before the check:
    // "ab" three times with "," is 2*3 + 1*2 = 8 bytes, "ab,ab,ab".
    long double total = (long double)(length) * count + (long double)(separatorLength) * (count - 1);
    if (total > (long double)(limit))
        return lua.luaL_error(L, "resulting string too large");
    size_t size = size_t(total);
    // The work buffer is a userdata on the Lua stack, so the engine frees it by collection even if
    // pushing the result raises.
    char* buffer = static_cast<char*>(lua.lua_newuserdata(L, size));
    char* out = buffer;
    for (lua_Integer i = 0; i < count; ++i) {
        if (i > 0 && separatorLength) {
            std::memcpy(out, separator, separatorLength);
            out += separatorLength;
        }
        std::memcpy(out, text, length);
        out += length;
    }
    lua.lua_pushlstring(L, buffer, size);
    return 1;
}

// Loads a text chunk; binary chunks are refused. Leaves the function, or nil and the message.
int loadText(lua_State* L, const char* text, size_t size, const char* chunkName) {
    LuaModule& lua = api();
    // A leading escape byte is the signature of a precompiled Lua chunk; such text is refused
    // before the loader sees it.
    if (size > 0 && text[0] == '\x1b') {
        lua.lua_pushnil(L);
        lua.lua_pushstring(L, "binary chunks are not allowed");
        return 2;
    }
    if (lua.luaL_loadbuffer(L, text, size, chunkName) == Lua::Ok)
        return 1;
    // The loader leaves its message on the stack; nil is slipped beneath it to give the nil,
    // message pair that load callers expect.
    lua.lua_pushnil(L);
    lua.lua_insert(L, -2);
    return 2;
}

int safeLoadString(lua_State* L) {
    LuaModule& lua = api();
    size_t size = 0;
    const char* text = ScriptAccess::checkString(L, 1, &size);
    // As in the standard loadstring, the chunk name defaults to the text itself.
    const char* name = lua.isNoneOrNil(L, 2) ? text : ScriptAccess::checkString(L, 2, nullptr);
    return loadText(L, text, size, name);
}

int safeLoad(lua_State* L) {
    LuaModule& lua = api();
    if (lua.lua_type(L, 1) == Lua::TypeString)
        return safeLoadString(L);
    if (lua.lua_type(L, 1) != Lua::TypeFunction)
        return lua.luaL_error(L, "bad argument #1 to 'load' (function expected)");
    const char* name = lua.isNoneOrNil(L, 2) ? "=(load)" : ScriptAccess::checkString(L, 2, nullptr);
    // This fixes the reader at index 1 and the name at index 2, so the pieces pile up from index
    // 3.
    lua.lua_settop(L, 2);
    // The reader's pieces are joined on the stack before anything is loaded.
    int pieces = 0;
    for (;;) {
        // Each round needs room for the reader's copy and its result.
        if (!lua.lua_checkstack(L, 4))
            return lua.luaL_error(L, "stack overflow");
        lua.lua_pushvalue(L, 1);
        lua.lua_call(L, 0, 1);
        // A nil or an empty string from the reader ends the input; anything else that is not a
        // string raises.
        if (lua.lua_type(L, -1) == Lua::TypeNil) {
            lua.pop(L, 1);
            break;
        }
        if (lua.lua_type(L, -1) != Lua::TypeString)
            return lua.luaL_error(L, "reader function must return a string");
        size_t size = 0;
        lua.lua_tolstring(L, -1, &size);
        if (size == 0) {
            lua.pop(L, 1);
            break;
        }
        // Every 16 pieces are merged into one, which bounds stack growth: after the 16th piece the
        // count drops back to 1.
        if (++pieces >= 16) {
            lua.lua_concat(L, pieces);
            pieces = 1;
        }
    }
    // A reader that ends at once loads an empty chunk.
    if (pieces == 0)
        lua.lua_pushlstring(L, "", 0);
    else if (pieces > 1)
        lua.lua_concat(L, pieces);
    size_t size = 0;
    const char* text = lua.lua_tolstring(L, -1, &size);
    return loadText(L, text, size, name);
}

// xpcall whose handler is an ordinary call made after the failed function has unwound. The engines
// run a message handler, and finalizers, with hooks off (a handler always so when the error came
// from the time budget's hook), so project code never runs as either. Extra arguments go to the
// function, as LuaJIT's xpcall passes them.
int safeXpcall(lua_State* L) {
    LuaModule& lua = api();
    int count = lua.lua_gettop(L);
    if (count < 2)
        return lua.luaL_error(L, "bad argument #2 to 'xpcall' (value expected)");
    if (!lua.lua_checkstack(L, 4))
        return lua.luaL_error(L, "stack overflow");
    // The function is copied to index 3, giving f, handler, f, args. The protected call then runs
    // the copy with the extra arguments and no message handler.
    lua.lua_pushvalue(L, 1);
    lua.lua_insert(L, 3);
    // On success the results follow index 2, true goes in front of them, and everything above the
    // original two is returned: xpcall(f, h, 1) with f returning 3 gives true, 3.
    if (lua.lua_pcall(L, count - 2, Lua::MultipleResults, 0) == Lua::Ok) {
        lua.lua_pushboolean(L, 1);
        lua.lua_insert(L, 3);
        return lua.lua_gettop(L) - 2;
    }
    // The handler gets the error value; its first result, or its own error, becomes the second result.
    lua.lua_pushvalue(L, 2);
    lua.lua_insert(L, -2);
    lua.lua_pcall(L, 1, 1, 0);
    lua.lua_pushboolean(L, 0);
    lua.lua_insert(L, -2);
    return 2;
}

// ---- native modules of pooled states ----

// Opens a library whose content the user trusted; null (logged) when not trusted or not loadable.
void* openTrusted(ScriptService* service, const char* path) {
    // Starts at -1 so the handler closes only a descriptor the service actually opened.
    int fd = -1;
    try {
        if (!service || !service->isTrustedNativeModule(path, fd)) {
            System::Log::warn("Plugin::ScriptLibrary::openTrusted", "native module not trusted: %s", path);
            return nullptr;
        }
        char file[64];
        // Loading through the descriptor's /proc path maps the very file the service checked, not
        // whatever the path names by the time dlopen runs.
        std::snprintf(file, sizeof file, "/proc/self/fd/%d", fd);
        void* handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
        ::close(fd);
        if (!handle) {
            const char* reason = dlerror();
            System::Log::warn("Plugin::ScriptLibrary::openTrusted", "%s", reason ? reason : "dlopen failed");
            return nullptr;
        }
        // The handle goes to keepNativeModule; nothing here calls dlclose.
        service->keepNativeModule(handle);
        return handle;
    } catch (const std::exception& e) {
        if (fd >= 0)
            ::close(fd);
        System::Log::warn("Plugin::ScriptLibrary::openTrusted", "%s", e.what());
        return nullptr;
    }
}

ScriptService* serviceOf(lua_State* L) {
    // The service pointer is the closure's first upvalue, a light userdata placed by
    // installTrustedLoaders.
    return static_cast<ScriptService*>(api().lua_touserdata(L, Lua::upvalueIndex(1)));
}

// Matches the return shape of package.loadlib: nil, a message, and "open" or "init" naming the
// step that failed.
int trustedLoadLib(lua_State* L) {
    LuaModule& lua = api();
    const char* path = ScriptAccess::checkString(L, 1, nullptr);
    const char* init = ScriptAccess::checkString(L, 2, nullptr);
    void* handle = openTrusted(serviceOf(L), path);
    if (!handle) {
        lua.lua_pushnil(L);
        lua.lua_pushstring(L, "native module is not trusted");
        lua.lua_pushstring(L, "open");
        return 3;
    }
    auto function = reinterpret_cast<lua_CFunction>(dlsym(handle, init));
    if (!function) {
        lua.lua_pushnil(L);
        lua.lua_pushstring(L, "undefined symbol");
        lua.lua_pushstring(L, "init");
        return 3;
    }
    lua.lua_pushcclosure(L, function, 0);
    return 1;
}

// The first file of package.cpath that exists for name (dots become folders); false with the tried
// paths in tried when none does.
bool findModuleFile(lua_State* L, const char* name, char (&path)[4096], char (&tried)[2048]) {
    LuaModule& lua = api();
    // tried starts empty, so a missing package table or cpath gives an empty explanation.
    tried[0] = 0;
    lua.lua_getfield(L, Lua::GlobalsIndex, "package");
    if (lua.lua_type(L, -1) != Lua::TypeTable) {
        lua.pop(L, 1);
        return false;
    }
    lua.lua_getfield(L, -1, "cpath");
    const char* templates = lua.peekString(L, -1, nullptr);
    bool found = false;
    // Templates are split at ';' and each '?' becomes the name with dots as folders: "./?.so" with
    // "a.b" gives "./a/b.so". A path longer than the buffer is cut short. A null template string
    // skips the loop.
    for (const char* t = templates; t && *t && !found;) {
        const char* end = std::strchr(t, ';');
        size_t length = end ? size_t(end - t) : std::strlen(t);
        size_t out = 0;
        for (size_t i = 0; i < length && out + 1 < sizeof path; ++i) {
            if (t[i] != '?') {
                path[out++] = t[i];
                continue;
            }
            for (const char* n = name; *n && out + 1 < sizeof path; ++n)
                path[out++] = *n == '.' ? '/' : *n;
        }
        path[out] = 0;
        // The search stops at the first readable file; empty templates are skipped without being
        // listed.
        if (out > 0 && ::access(path, R_OK) == 0)
            found = true;
        else if (out > 0)
            std::snprintf(tried + std::strlen(tried), sizeof tried - std::strlen(tried), "\n\tno file '%s'", path);
        t = end ? end + 1 : nullptr;
    }
    // Pops cpath and package, leaving the stack as it was.
    lua.pop(L, 2);
    return found;
}

// "luaopen_" and the module name with dots as underscores, from after its last "-".
void openerName(const char* name, char (&out)[512]) {
    // Only the part after the last '-' names the opener: "v2-a.b" gives "luaopen_a_b".
    const char* mark = std::strrchr(name, '-');
    const char* from = mark ? mark + 1 : name;
    int n = std::snprintf(out, sizeof out, "luaopen_%s", from);
    // Starts after the 8 bytes of "luaopen_"; both bounds keep the loop inside a truncated buffer.
    for (int i = 8; i < n && i < int(sizeof out); ++i) {
        if (out[i] == '.')
            out[i] = '_';
    }
}

int trustedCLoader(lua_State* L) {
    LuaModule& lua = api();
    const char* name = ScriptAccess::checkString(L, 1, nullptr);
    char path[4096], tried[2048], opener[512];
    // Following the searcher convention, a missing file returns the list of tried paths so require
    // can go on to report it.
    if (!findModuleFile(L, name, path, tried)) {
        lua.lua_pushstring(L, tried);
        return 1;
    }
    void* handle = openTrusted(serviceOf(L), path);
    // A file that is found but refused, or that lacks its opener, raises at once instead of
    // letting other searchers run.
    if (!handle)
        return lua.luaL_error(L, "error loading module '%s' from file '%s':\n\tnative module is not trusted", name,
                              path);
    openerName(name, opener);
    auto function = reinterpret_cast<lua_CFunction>(dlsym(handle, opener));
    if (!function)
        return lua.luaL_error(L, "error loading module '%s' from file '%s':\n\tundefined symbol: %s", name, path,
                              opener);
    lua.lua_pushcclosure(L, function, 0);
    return 1;
}

int trustedRootLoader(lua_State* L) {
    LuaModule& lua = api();
    const char* name = ScriptAccess::checkString(L, 1, nullptr);
    const char* dot = std::strchr(name, '.');
    // A name without a dot has no root to search, so this searcher returns nothing.
    if (!dot)
        return 0;
    char root[512], path[4096], tried[2048], opener[512];
    // Only the part before the first dot names the file: "a.b.c" searches for "a" but still looks
    // up "luaopen_a_b_c".
    std::snprintf(root, sizeof root, "%.*s", int(dot - name), name);
    if (!findModuleFile(L, root, path, tried)) {
        lua.lua_pushstring(L, tried);
        return 1;
    }
    void* handle = openTrusted(serviceOf(L), path);
    if (!handle)
        return lua.luaL_error(L, "error loading module '%s' from file '%s':\n\tnative module is not trusted", name,
                              path);
    openerName(name, opener);
    auto function = reinterpret_cast<lua_CFunction>(dlsym(handle, opener));
    // A missing opener returns an explanation rather than raising, so require can carry on.
    if (!function) {
        char message[4700];
        std::snprintf(message, sizeof message, "\n\tno module '%s' in file '%s'", name, path);
        lua.lua_pushstring(L, message);
        return 1;
    }
    lua.lua_pushcclosure(L, function, 0);
    return 1;
}

void installTrustedLoaders(LuaModule& lua, lua_State* L, ScriptService* service) {
    // Does nothing when package is missing, as in a state opened without it.
    lua.lua_getfield(L, Lua::GlobalsIndex, "package");
    if (lua.lua_type(L, -1) == Lua::TypeTable) {
        lua.lua_pushlightuserdata(L, service);
        // Each closure gets its own light-userdata copy of the service pointer as upvalue 1.
        lua.lua_pushcclosure(L, LuaRuntime::guarded<trustedLoadLib>, 1);
        lua.lua_setfield(L, -2, "loadlib");
        lua.lua_getfield(L, -1, "loaders");
        if (lua.lua_type(L, -1) == Lua::TypeTable) {
            lua.lua_pushlightuserdata(L, service);
            lua.lua_pushcclosure(L, LuaRuntime::guarded<trustedCLoader>, 1);
            // Entries 3 and 4 of package.loaders are the C-library searchers of Lua 5.1; entries 1
            // and 2 are kept.
            lua.lua_rawseti(L, -2, 3);
            lua.lua_pushlightuserdata(L, service);
            lua.lua_pushcclosure(L, LuaRuntime::guarded<trustedRootLoader>, 1);
            lua.lua_rawseti(L, -2, 4);
        }
        lua.pop(L, 1);
    }
    lua.pop(L, 1);
}

// Sets the functions into the table at the top of the stack, each a closure that carries its name
// for the argument checks.
void registerNamed(LuaModule& lua, lua_State* L, const luaL_Reg* functions) {
    // The list must end with a null name. Upvalue 1 of each closure is its own name, which the
    // guarded wrappers read for argument messages.
    for (const luaL_Reg* entry = functions; entry->name; ++entry) {
        lua.lua_pushstring(L, entry->name);
        lua.lua_pushcclosure(L, entry->func, 1);
        lua.lua_setfield(L, -2, entry->name);
    }
}

void openLibrary(LuaModule& lua, lua_State* L, lua_CFunction opener, const char* name) {
    // The opener runs as a Lua function with its library name as the single argument, the way the
    // standard openers expect to be called.
    lua.lua_pushcclosure(L, opener, 0);
    lua.lua_pushstring(L, name);
    lua.lua_call(L, 1, 0);
}

} // namespace

void randomBase(int32_t& seed, int32_t& frame) {
    // Both stay 0 without a run or a value context, so rand then depends only on its optional
    // arguments.
    seed = 0;
    frame = 0;
    const ScriptPluginInstance* run = currentScriptInstance();
    if (!run || !run->valueContext)
        return;
    const Render::ValueContext& context = *run->valueContext;
    // The products are formed in unsigned arithmetic so they wrap instead of overflowing. A
    // movement mixes in its item's own seed; an effect mixes in the object's index instead.
    seed = int32_t(uint32_t(context.layer) * 1913u);
    if (run->movementItem)
        seed ^= run->movementItem->getRandomSeed();
    else
        seed ^= int32_t(uint32_t(context.index) * 757u);
    frame = context.frame;
}

uint64_t randomValue(int32_t seed, int32_t frame) {
    // Both inputs are sign-extended to 64 bits, and every step works modulo 2^64. The function is
    // pure: the same seed and frame always give the same value, so a frame re-rendered draws the
    // same numbers.
    uint64_t S = uint64_t(int64_t(seed)), F = uint64_t(int64_t(frame));
    uint64_t x = S * 135829u + F * 97553u;
    x = ((x << 17) ^ x ^ 0x137bd137bd137bd1ull) + S;
    x = ((x >> 19) ^ x ^ 0x37bd137bd137bd13ull) + F;
    x = ((x << 41) ^ x ^ 0x7bd137bd137bd137ull) + S;
    x = ((x >> 47) ^ x ^ 0xbd137bd137bd137bull) + F;
    uint64_t y = x * 97555u - (x / 135829u) * 135829u;
    y = (y << 17) ^ y ^ 0x137bd137bd137bd1ull;
    y = (y >> 19) ^ y ^ 0x37bd137bd137bd13ull;
    y = (y << 41) ^ y ^ 0x7bd137bd137bd137ull;
    y = (y >> 47) ^ y ^ 0xbd137bd137bd137bull;
    return y;
}

void registerTables(LuaModule& lua, lua_State* L) {
    using LuaRuntime::guarded;
    const luaL_Reg globals[] = {
        {"OR", guarded<bitOr>},
        {"AND", guarded<bitAnd>},
        {"XOR", guarded<bitXor>},
        {"SHIFT", guarded<bitShift>},
        {"RGB", guarded<colorRgb>},
        {"HSV", guarded<colorHsv>},
        {"mes", guarded<mes>},
        {"rand", guarded<randomRange>},
        {"rand1", guarded<randomUnit>},
        {"rotation", guarded<rotation>},
        {"debug_print", guarded<debugPrint>},
        {"setfont", guarded<objSetFont>},
        {nullptr, nullptr},
    };
    // Room for the tables and the closures being built; without it the call raises.
    if (!lua.lua_checkstack(L, 8))
        lua.luaL_error(L, "stack overflow");
    const luaL_Reg none[] = {{nullptr, nullptr}};
    // With an empty list, luaL_register only finds or creates the named table and leaves it on the
    // stack for registerNamed.
    lua.luaL_register(L, "_G", none);
    registerNamed(lua, L, globals);
    lua.pop(L, 1);
    const luaL_Reg object[] = {
        {"mes", guarded<mes>},
        {"rand", guarded<randomRange>},
        {"rand1", guarded<randomUnit>},
        {"interpolation", guarded<interpolation>},
        {"getinfo", guarded<objGetInfo>},
        {"data", guarded<objData>},
        {"effect", guarded<ObjLibrary::effect>},
        {"getvalue", guarded<ObjLibrary::getvalue>},
        {"filter", guarded<ObjLibrary::filter>},
        {"getaudio", guarded<ObjLibrary::getaudio>},
        {"copybuffer", guarded<ObjLibrary::copybuffer>},
        {"clearbuffer", guarded<ObjLibrary::clearbuffer>},
        {"pixelshader", guarded<ObjLibrary::pixelshader>},
        {"computeshader", guarded<ObjLibrary::computeshader>},
        {"pixeloption", guarded<ObjLibrary::pixeloption>},
        {"getpixel", guarded<ObjLibrary::getpixel>},
        {"putpixel", guarded<ObjLibrary::putpixel>},
        {"copypixel", guarded<ObjLibrary::copypixel>},
        {"getpixeldata", guarded<ObjLibrary::getpixeldata>},
        {"putpixeldata", guarded<ObjLibrary::putpixeldata>},
        {"module", guarded<objModule>},
        {"getpoint", guarded<objGetPoint>},
        {"setanchor", guarded<objSetAnchor>},
        {"setfont", guarded<objSetFont>},
        {"getoption", guarded<objGetOption>},
        {"setoption", guarded<objSetOption>},
        {"load", guarded<ObjLibrary::load>},
        {"draw", guarded<ObjLibrary::draw>},
        {"drawpoly", guarded<ObjLibrary::drawpoly>},
        {nullptr, nullptr},
    };
    // Creates obj when the state has none; mes, rand, rand1 and setfont appear both as globals and
    // in obj.
    lua.luaL_register(L, "obj", none);
    registerNamed(lua, L, object);
    lua.pop(L, 1);
}

int openPooled(lua_State* L) {
    LuaModule& lua = api();
    // The caller passes the service pointer as light userdata in argument 1; it ends up as the
    // loaders' upvalue.
    auto* service = static_cast<ScriptService*>(lua.lua_touserdata(L, 1));
    lua.luaL_openlibs(L);
    registerTables(lua, L);
    // Must follow luaL_openlibs, which creates the package table whose entries are replaced here.
    installTrustedLoaders(lua, L, service);
    return 0;
}

int openRestricted(lua_State* L) {
    LuaModule& lua = api();
    if (!lua.lua_checkstack(L, 8))
        lua.luaL_error(L, "stack overflow");
    // Base is opened under the empty name, as luaL_openlibs does, which puts its functions
    // straight into the globals.
    openLibrary(lua, L, lua.luaopen_base, "");
    openLibrary(lua, L, lua.luaopen_table, "table");
    openLibrary(lua, L, lua.luaopen_string, "string");
    openLibrary(lua, L, lua.luaopen_math, "math");
    // Nothing that reads files or loads bytecode, and no finalizer of the project's (a proxy's __gc
    // runs with hooks off, at any collection and when the state is closed).
    for (const char* name : {"dofile", "loadfile", "require", "module", "gcinfo", "newproxy"}) {
        lua.lua_pushnil(L);
        lua.lua_setfield(L, Lua::GlobalsIndex, name);
    }
    // The replacements are installed after base, which would otherwise overwrite them.
    lua.lua_pushcclosure(L, LuaRuntime::guarded<safeLoadString>, 0);
    lua.lua_setfield(L, Lua::GlobalsIndex, "loadstring");
    lua.lua_pushcclosure(L, LuaRuntime::guarded<safeLoad>, 0);
    lua.lua_setfield(L, Lua::GlobalsIndex, "load");
    lua.lua_pushcclosure(L, LuaRuntime::guarded<safeXpcall>, 0);
    lua.lua_setfield(L, Lua::GlobalsIndex, "xpcall");
    // The string table stays on the stack while registerStringFunctions runs and while rep and
    // dump are changed.
    lua.lua_getfield(L, Lua::GlobalsIndex, "string");
    LuaPattern::registerStringFunctions(lua, L);
    lua.lua_pushcclosure(L, LuaRuntime::guarded<boundedRep>, 0);
    lua.lua_setfield(L, -2, "rep");
    // Removing dump leaves no way to turn a function back into bytecode.
    lua.lua_pushnil(L);
    lua.lua_setfield(L, -2, "dump");
    lua.pop(L, 1);
    // Registered last, so restricted states get the same globals and obj table as pooled ones.
    registerTables(lua, L);
    return 0;
}

} // namespace Plugin::ScriptLibrary
