// obj.effect, obj.getvalue and obj.filter: other filters on the script's picture, and the values and
// placement of the script's object or of the object on another layer.

#include "script/obj_render_library.h"

#include "core/log.h"
#include "core/singleton.h"
#include "core/text.h"
#include "edit/layer_object_manager.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "effect/builtin_names.h"
#include "effect/effect_item.h"
#include "effect/effect_item_number.h"
#include "effect/effect_service.h"
#include "media/audio_buffer.h"
#include "media/resource_buffer.h"
#include "render/audio_cache.h"
#include "render/cache_service.h"
#include "render/render_audio_worker.h"
#include "script/script_service.h"
#include "render/rendering_object.h"
#include "script/lua_runtime.h"
#include "script/script_access.h"
#include "script/script_effect.h"
#include "script/script_instance.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace Plugin::ObjLibrary {

namespace {

using ScriptAccess::api;
using ScriptAccess::instance;

// ---- obj.effect ----

// The text of a value argument as the items read it: strings as they are, numbers in Lua's own form.
std::string valueText(LuaModule& lua, lua_State* L, int index) {
    // "%.14g" is Lua 5.1's own number format, so 3 reads "3" and 0.1 reads "0.1".
    if (lua.lua_type(L, index) == Lua::TypeNumber) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.14g", lua.lua_tonumber(L, index));
        return buffer;
    }
    size_t size = 0;
    const char* text = lua.peekString(L, index, &size);
    // A null from peekString gives an empty text.
    return text ? std::string(text, size) : std::string();
}

// Runs the named filter on the picture; the arguments were checked. Log lines for what is refused.
void runNamedFilter(ScriptPluginInstance& run, lua_State* L, int count) {
    LuaModule& lua = api();
    std::wstring name = System::toWide(valueText(lua, L, 1));
    Effect::EffectService* registry = Effect::EffectService::instance();
    std::shared_ptr<Effect::EffectBase> filter = registry ? registry->createEffect(name.c_str()) : nullptr;
    // Only a video filter can run on the picture; a missing service, an unknown name or another
    // kind of effect is logged and the picture stays as it was.
    if (!filter || filter->kind != Effect::KindFilter ||
        (filter->media != Effect::MediaVideo && filter->media != Effect::MediaVideoAudio)) {
        System::Log::script(run.scriptName(), "invalid filter effect. effect=%ls", name.c_str());
        return;
    }
    // Label and value pairs start at argument 2: i walks the values 3, 5, … with each label one
    // before; a last label without a value is ignored.
    for (int i = 3; i <= count; i += 2) {
        std::wstring label = System::toWide(valueText(lua, L, i - 1));
        std::string value = valueText(lua, L, i);
        bool isNumber = lua.lua_type(L, i) == Lua::TypeNumber;
        auto found = std::find_if(filter->items.begin(), filter->items.end(),
                                  [&](const Effect::EffectItem* item) { return item->label == label; });
        if (found != filter->items.end()) {
            // The value's Lua type picks the parse method, so the number 5 and the string "5" may
            // set an item differently.
            if (isNumber)
                (*found)->fromStringAlt(value);
            else
                (*found)->fromString(value);
        } else if (Effect::EffectItem* old = filter->findOldScriptItem(label)) {
            old->fromZnoString(value, label, filter->name, isNumber);
        } else {
            System::Log::script(run.scriptName(), "invalid filter effect param. effect=%ls param=%ls", name.c_str(),
                                label.c_str());
        }
    }
    Render::RenderingObject& context = run.getRenderVideoTarget();
    // The picture is moved out while the filter works, then its output becomes run.image.
    ScriptPluginInstance::Image image = std::move(run.image);
    run.image = filter->filterVideo(context, image);
}

// Runs the filters after the script's own effect on the picture (not inside a filter object).
void runFollowingFilters(ScriptPluginInstance& run) {
    Render::RenderingObject& context = run.getRenderVideoTarget();
    Effect::ScriptEffect& own = run.getEffect();
    // Nothing is done when the object's first effect is the built-in filter object.
    if (context.object && !context.object->effects.empty() &&
        Render::isEffectNamed(*context.object->effects.front(), Effect::BuiltinName::FilterObject))
        return;
    ScriptPluginInstance::Image image = std::move(run.image);
    run.image = context.filterVideoWithParent(std::move(image), &own, nullptr);
}

void runEffect(lua_State* L, int count) {
    ScriptPluginInstance& run = *currentScriptInstance();
    // obj.effect() with no arguments runs the following filters; with a name it runs only that
    // filter.
    if (count == 0)
        runFollowingFilters(run);
    else
        runNamedFilter(run, L, count);
}

// A null picture, or one with a zero side, counts as none, and obj.effect then does nothing.
bool hasPicture(const ScriptPluginInstance& run) { return run.image && run.image->width && run.image->height; }

// ---- obj.getvalue ----

enum class Target { Invalid, Track, Time, FrameStart, FrameEnd, View, Zoom, Aspect };

// One parsed obj.getvalue request: a track number or a named target, plus an optional time offset
// in seconds and the section it counts from.
struct ValueQuery {
    Target target = Target::Invalid;
    int viewField = 0;   // index into the thirteen view floats
    int track = 0;
    bool hasTime = false;
    double time = 0;
    // 0 counts from the object's start, a negative value from its end, and N above 0 from the
    // start of section N.
    int64_t section = 0;
};

// Same order as the values in viewField, so a key's index here is its index there.
const char* const ViewKeys[] = {"x", "y", "z", "rx", "ry", "rz", "sx", "sy", "sz", "cx", "cy", "cz", "alpha"};

bool parseKey(const char* key, ValueQuery& query) {
    // Keys match exactly and case-sensitively; anything else leaves query unchanged and returns
    // false.
    for (int i = 0; i < 13; ++i) {
        if (std::strcmp(key, ViewKeys[i]) == 0) {
            query.target = Target::View;
            query.viewField = i;
            return true;
        }
    }
    static const struct {
        const char* name;
        Target target;
    } named[] = {{"time", Target::Time},   {"frame_s", Target::FrameStart}, {"frame_e", Target::FrameEnd},
                 {"zoom", Target::Zoom},   {"aspect", Target::Aspect}};
    for (const auto& entry : named) {
        if (std::strcmp(key, entry.name) == 0) {
            query.target = entry.target;
            return true;
        }
    }
    return false;
}

float viewField(const Effect::OutputView& view, int field) {
    const float values[13] = {view.position.x, view.position.y, view.position.z, view.rotation.x, view.rotation.y,
                              view.rotation.z, view.scale.x,    view.scale.y,    view.scale.z,    view.centre.x,
                              view.centre.y,   view.centre.z,   view.alpha};
    // field comes only from parseKey, so it stays within 0 to 12.
    return values[field];
}

// The moment a query asks about, in frames (fractional), for the context's current object.
double queryTime(const Render::RenderingObject& context, const ValueQuery& query) {
    // With no time argument, or no object, the context's own time is used as it is.
    if (!query.hasTime || !context.object)
        return context.time;
    const Edit::Object& object = *context.object;
    // Seconds become frames through rate / scale, with 30 and 1 when there is no scene.
    double rate = context.scene ? context.scene->rate : 30, scale = context.scene ? context.scene->scale : 1;
    double origin = object.start;
    if (query.section < 0) {
        origin = object.end;
    } else if (query.section > 0) {
        // Example: rate 30, scale 1, section 2 with boundaries {10, 40} gives origin start + 40,
        // and time 0.5 then gives start + 55. A section past the boundary count counts from the
        // end.
        origin = query.section <= int64_t(object.boundaries.size()) ? object.start + object.boundaries[query.section - 1]
                                                                    : object.end;
    }
    return origin + query.time * rate / scale;
}

void moveTo(Render::RenderingObject& context, double time) {
    context.time = time;
    // Truncated and clamped to int32, so a far-off time still yields a valid frame before section
    // positions are recomputed.
    context.frame = int32_t(std::clamp(std::trunc(time), double(INT32_MIN), double(INT32_MAX)));
    context.updateSectionPosition();
}

// Pushes the value of a non-track query for the context's object; the number of values pushed.
int pushObjectValue(lua_State* L, Render::RenderingObject& context, const ValueQuery& query) {
    LuaModule& lua = api();
    const Edit::Object* object = context.object.get();
    // A context without an object answers nothing, and getvalue returns no values.
    if (!object)
        return 0;
    double rate = context.scene ? context.scene->rate : 30, scale = context.scene ? context.scene->scale : 1;
    double time = queryTime(context, query);
    switch (query.target) {
    case Target::Time:
        // Returned in seconds from the object's start: frame start + 45 at rate 30, scale 1 reads
        // 1.5.
        lua.lua_pushnumber(L, (time - object->start) * scale / rate);
        return 1;
    case Target::FrameStart:
        lua.lua_pushinteger(L, object->start);
        return 1;
    case Target::FrameEnd:
        lua.lua_pushinteger(L, object->end);
        return 1;
    default:
        break;
    }
    // Both callers pass a copy of the render target, so moving it here leaves the script's own
    // context untouched.
    moveTo(context, time);
    Effect::OutputView view;
    // The view is read from the second effect only when the first is an input; otherwise it stays
    // default-constructed.
    if (!object->effects.empty() && object->effects.front()->kind == Effect::KindInput && object->effects.size() > 1)
        object->effects[1]->getOutputView(view, context);
    if (query.target == Target::Zoom) {
        // The largest scale axis as a percentage: scales 1.2, 0.8 and 1 read 120.
        lua.lua_pushnumber(L, 100.0 * std::max({view.scale.x, view.scale.y, view.scale.z}));
    } else if (query.target == Target::Aspect) {
        double sx = view.scale.x, sy = view.scale.y;
        // Example: sx 0.5, sy 1 gives 0.5; sx 1, sy 0.5 gives -0.5; equal scales give 0, and so do
        // both scales at or below zero.
        lua.lua_pushnumber(L, sx <= 0 && sy <= 0 ? 0.0 : sx < sy ? 1 - sx / sy : sy / sx - 1);
    } else {
        lua.lua_pushnumber(L, viewField(view, query.viewField));
    }
    return 1;
}

// "layer" N ["." key]: the qualifying object of layer N. Returns the values pushed (0 for nothing).
int layerValue(lua_State* L, ScriptPluginInstance& run, const char* text, ValueQuery query) {
    LuaModule& lua = api();
    // After "layer" come optional blanks, the number, and optionally "." and a key; the number
    // runs to the first dot, NUL or control byte.
    while (*text == ' ' || *text == '\t')
        ++text;
    const char* end = text;
    while (*end && *end != '.' && static_cast<unsigned char>(*end) >= 32)
        ++end;
    std::string number(text, end);
    while (!number.empty() && (number.back() == ' ' || number.back() == '\t'))
        number.pop_back();
    const char* key = *end == '.' ? end + 1 : end;
    // Text stopped by a control byte also counts as a key, and it then fails parseKey, giving no
    // values.
    bool hasKey = *end == '.' || *key;
    const char* digits = number.c_str();
    if (*digits == '+' || *digits == '-')
        ++digits;
    errno = 0;
    long long n = std::strtoll(number.c_str(), nullptr, 10);
    // The number must start with a digit after an optional sign, since strtoll alone reads "" or
    // "x" as 0, and it must fit in int. Example: "layer 3.x" gives 3 with key "x"; "layer a" is
    // logged.
    if (!std::isdigit(static_cast<unsigned char>(*digits)) || errno == ERANGE || n < INT_MIN || n > INT_MAX) {
        System::Log::script(run.scriptName(), "invalid layer parameter");
        return 0;
    }
    // An unknown key yields no values rather than an error.
    if (hasKey && !parseKey(key, query))
        return 0;
    Render::RenderingObject copy = run.getRenderVideoTarget();
    std::shared_ptr<Edit::Object> found = layerObjectAt(copy, n);
    // Without a key the answer is only whether layer N has a qualifying object at the current
    // frame.
    if (!hasKey) {
        lua.lua_pushboolean(L, found != nullptr);
        return 1;
    }
    if (!found)
        return 0;
    copy.setObject(found);
    return pushObjectValue(L, copy, query);
}

// Pushes the answer of obj.getvalue; -1 for an invalid target.
int getValue(lua_State* L, const ValueQuery& base, const char* text) {
    ScriptPluginInstance& run = *currentScriptInstance();
    LuaModule& lua = api();
    ValueQuery query = base;
    // Checked first; it needs no object.
    if (text && std::strcmp(text, "scenechange") == 0) {
        lua.lua_pushnumber(L, run.sceneChangeProgress);
        return 1;
    }
    // A numeric target reads the number item named by the track index at the queried time; a
    // missing item reads 0, and the value passes through float.
    if (!text) {
        char key[32];
        std::snprintf(key, sizeof key, "%d", query.track);
        Effect::EffectItemNumber* item = run.findNumberItem(key);
        Render::RenderingObject& context = run.getRenderVideoTarget();
        double time = queryTime(context, query);
        lua.lua_pushnumber(L, item ? double(float(item->getValueAtTime(context, time))) : 0.0);
        return 1;
    }
    // Any text starting with "layer" goes to layerValue and is never an invalid target; bad layer
    // text just gives no values.
    if (std::strncmp(text, "layer", 5) == 0)
        return layerValue(L, run, text + 5, query);
    if (!parseKey(text, query))
        return -1;
    Render::RenderingObject copy = run.getRenderVideoTarget();
    // When the object's first effect is not an input, the first object of the chain is queried
    // instead.
    if (copy.object && !copy.object->effects.empty() && copy.object->effects.front()->kind != Effect::KindInput &&
        copy.chain && !copy.chain->empty())
        copy.setObject(copy.chain->front());
    return pushObjectValue(L, copy, query);
}

// ---- obj.getaudio ----

// The values of the call in progress (not in a frame: a raised error must not skip a destructor).
std::vector<float>& audioScratch() {
    // The vector keeps its capacity between calls on the same thread.
    thread_local std::vector<float> values;
    return values;
}

// The scene's own sound at the frame. The caller holds the script lock while the audio object
// worker mixes the frame, and that worker takes the lock for any audio item with a script movement:
// the request is queued without waiting for room, and the wait ends without sound as soon as some
// thread waits for the lock (the steps not begun by then are skipped) or the render is cancelled.
std::shared_ptr<Media::AudioBuffer> sceneAudio(Render::RenderingObject& context) {
    Cache::CacheService* caches = Cache::CacheService::current();
    Render::RenderAudioWorker* worker = caches ? caches->audioCache.audioWorker.load() : nullptr;
    ScriptService* scripts = System::Singleton<ScriptService>::instance();
    // A worker already waiting for the lock would take no new work either: nothing is queued then.
    if (!worker || !context.scene || !scripts || scripts->lockWaiters() > 0)
        return {};
    // The worker signals the script service's notifier, which waitForWork watches until the buffer
    // is set.
    std::shared_ptr<Render::RenderAudioWorker::RenderingBuffer> pending =
        worker->requestPreInputAudio(context.scene, context.frame, scripts->workNotifier());
    if (!scripts->waitForWork([&] { return pending->isSet(); })) {
        // A wait that ends early abandons the request and gives no sound.
        pending->abandon();
        return {};
    }
    if (!pending->completed())
        return {}; // the render was cancelled
    // Aliasing constructor: the returned pointer shares ownership of the pending buffer, so the
    // buffer lives as long as the sound is used.
    return std::shared_ptr<Media::AudioBuffer>(pending, static_cast<Media::AudioBuffer*>(pending.get()));
}

std::shared_ptr<Media::AudioBuffer> fileAudio(ScriptPluginInstance& run, Render::RenderingObject& context,
                                              const char* source) {
    Cache::CacheService* caches = Cache::CacheService::current();
    if (!caches)
        return {};
    Render::AudioSampleRange range = context.getAudioSampleRange();
    // No samples or no rate at this frame means no sound.
    if (range.count <= 0 || range.rate <= 0)
        return {};
    Cache::AudioPosition position{range.position, uint32_t(range.rate)};
    return caches->audioCache.getAudio(run.scriptRelativePath(source), 0, position, uint32_t(range.count), 0, 1);
}

// Fills the scratch values; the count, or -1 when no sound could be had. rate: the scene's.
int64_t readAudio(const char* source, const char* kindText, int64_t size, int32_t& rate) {
    ScriptPluginInstance& run = *currentScriptInstance();
    Render::RenderingObject& context = run.getRenderVideoTarget();
    rate = context.scene ? context.scene->audioRate : 0;
    std::string kind = kindText;
    int channel = -1;
    // A ".l" or ".r" suffix selects one channel and is cut from the kind: "spectrum.l" asks for
    // the left channel's spectrum.
    if (kind.size() >= 2 && (kind.compare(kind.size() - 2, 2, ".l") == 0 || kind.compare(kind.size() - 2, 2, ".r") == 0)) {
        channel = kind.back() == 'l' ? 0 : 1;
        kind.resize(kind.size() - 2);
    }
    std::shared_ptr<Media::AudioBuffer> audio =
        std::strcmp(source, "audiobuffer") == 0 ? sceneAudio(context) : fileAudio(run, context, source);
    if (!audio)
        return -1;
    if (channel >= 0) {
        // The other channel goes quiet; a one-channel buffer has only its left plane.
        auto copy = std::make_shared<Media::AudioBuffer>();
        copy->allocate(audio->samples, audio->channels);
        for (int c = 0; c < audio->channels; ++c)
            std::memcpy(copy->getChannel(c), audio->getChannel(c), size_t(audio->samples) * sizeof(float));
        // For stereo, the other channel is zeroed; for mono, asking for the right channel zeroes
        // the only plane, and asking for the left keeps it.
        int quiet = audio->channels == 2 ? 1 - channel : 0;
        if (audio->channels == 2 || channel == 1)
            std::fill_n(copy->getChannel(quiet), audio->samples, 0.0f);
        audio = copy;
    }
    std::vector<float>& values = audioScratch();
    if (kind == "spectrum") {
        // The spectrum size is capped at 1024 bands.
        values = audio->getSpectrum(int32_t(std::min<int64_t>(size, 1024)));
    } else if (kind == "fourier") {
        values = audio->getFourier();
    } else {
        // Any other kind gives raw samples, left plus right scaled by 32768, at most size of them;
        // a mono buffer uses its one plane for both sides.
        int64_t count = std::min<int64_t>(audio->samples, size);
        values.resize(size_t(std::max<int64_t>(count, 0)));
        const float* left = audio->getChannel(0);
        const float* right = audio->channels == 2 ? audio->getChannel(1) : left;
        for (int64_t i = 0; i < count; ++i)
            values[size_t(i)] = (left[i] + right[i]) * 32768.0f;
    }
    return int64_t(values.size());
}

} // namespace

std::shared_ptr<Edit::Object> layerObjectAt(const Render::RenderingObject& context, int64_t layer) {
    Edit::Scene* scene = context.scene;
    // Layers are 1-based here and 0-based in the scene; a layer past the last used one or past the
    // layer count has no object.
    if (!scene || layer < 1 || layer - 1 > scene->lastUsedLayer || layer - 1 >= scene->getLayerCount())
        return nullptr;
    const Edit::LayerObjectList& list = scene->getLayer(int(layer - 1));
    if (list.layer->hide)
        return nullptr;
    const auto& object = list.findObjectAt(context.frame);
    if (!object || object->effects.empty())
        return nullptr;
    const Effect::EffectBase& top = *object->effects.front();
    // Only an enabled video input object qualifies; filters and audio-only objects give null.
    if (top.kind != Effect::KindInput || top.disabled ||
        (top.media != Effect::MediaVideo && top.media != Effect::MediaVideoAudio))
        return nullptr;
    return object;
}

int getaudio(lua_State* L) {
    LuaModule& lua = api();
    int bufferType = lua.lua_type(L, 1);
    // Argument 1 may be absent, nil or a table to fill; this relies on none and nil being the
    // lowest type codes.
    if (bufferType > Lua::TypeNil && bufferType != Lua::TypeTable)
        return lua.luaL_error(L, "bad argument #1 to 'getaudio' (table expected)");
    const char* source = ScriptAccess::checkString(L, 2, nullptr);
    const char* kind = ScriptAccess::checkString(L, 3, nullptr);
    // size defaults to 65536; below 1 the call returns nothing.
    int64_t size = lua.isNoneOrNil(L, 4) ? 65536 : int64_t(ScriptAccess::checkInteger(L, 4));
    instance(L);
    if (size < 1)
        return 0;
    int32_t rate = 0;
    int64_t count = readAudio(source, kind, size, rate);
    if (count < 0)
        return 0;
    if (!lua.lua_checkstack(L, 4))
        return lua.luaL_error(L, "stack overflow");
    const std::vector<float>& values = audioScratch();
    // A given table is filled in place from index 1 and not returned, leaving count and rate;
    // otherwise a new table is made and returned third, after count and rate.
    if (bufferType == Lua::TypeTable) {
        for (int64_t i = 0; i < count; ++i) {
            lua.lua_pushnumber(L, values[size_t(i)]);
            lua.lua_rawseti(L, 1, int(i + 1));
        }
    } else {
        lua.lua_createtable(L, int(count), 0);
        for (int64_t i = 0; i < count; ++i) {
            lua.lua_pushnumber(L, values[size_t(i)]);
            lua.lua_rawseti(L, -2, int(i + 1));
        }
    }
    lua.lua_pushinteger(L, lua_Integer(count));
    lua.lua_pushinteger(L, rate);
    if (bufferType == Lua::TypeTable)
        return 2;
    lua.lua_pushvalue(L, -3);
    return 3;
}

int effect(lua_State* L) {
    LuaModule& lua = api();
    int count = lua.lua_gettop(L);
    if (count > 0)
        ScriptAccess::checkString(L, 1, nullptr);
    // Same pair walk as runNamedFilter: labels must be strings, values numbers or strings. All are
    // checked before the picture is touched, so a bad argument raises first.
    for (int i = 3; i <= count; i += 2) {
        ScriptAccess::checkString(L, i - 1, nullptr);
        if (lua.lua_type(L, i) != Lua::TypeNumber)
            ScriptAccess::checkString(L, i, nullptr);
    }
    ScriptPluginInstance* run = instance(L);
    if (!hasPicture(*run))
        return 0;
    if (!lua.lua_checkstack(L, 8))
        return lua.luaL_error(L, "stack overflow");
    // The script's placement reaches the context before the filters run, and the new picture's size
    // comes back into obj afterwards (the exchange raises only through the script's metamethods, so
    // it runs here, where no C++ object lives).
    auto* lua51 = dynamic_cast<LuaInstance*>(run);
    if (lua51 && run->renderContext)
        lua51->pullObjectFields(L);
    runEffect(L, count);
    if (lua51 && run->renderContext)
        lua51->pushObjectFields(L);
    return 0;
}

// obj.filter always raises "unsupported".
int filter(lua_State* L) { return api().luaL_error(L, "unsupported"); }

int getvalue(lua_State* L) {
    LuaModule& lua = api();
    ValueQuery query;
    const char* text = nullptr;
    // A number, or a string Lua can convert to one, selects a track by index; any other first
    // argument must be a string target.
    if (lua.lua_type(L, 1) == Lua::TypeNumber || (lua.lua_type(L, 1) == Lua::TypeString && lua.lua_isnumber(L, 1))) {
        query.track = int(lua.lua_tointeger(L, 1));
    } else {
        text = ScriptAccess::checkString(L, 1, nullptr);
    }
    // The section argument is read only when a time is given.
    if (!lua.isNoneOrNil(L, 2)) {
        query.hasTime = true;
        query.time = ScriptAccess::checkNumber(L, 2);
        if (!lua.isNoneOrNil(L, 3))
            query.section = int64_t(ScriptAccess::checkInteger(L, 3));
    }
    instance(L);
    int pushed = getValue(L, query, text);
    // Only an unknown named target raises; a missing layer or object gives no values instead.
    if (pushed < 0)
        return lua.luaL_error(L, "invalid get value target");
    return pushed;
}

} // namespace Plugin::ObjLibrary
