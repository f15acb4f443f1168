/*
 * Implements getpoint and setanchor for Lua scripts. getpoint requires the running instance to be
 * computing a movement item; movementItemOf throws a C++ exception otherwise. It returns point
 * values of that item or of its linked siblings, or answers a keyed query about section index,
 * value count, parameter, flags, timing, curve or link position. setanchor collects numbers into a
 * block owned by the Lua state, taking them from a Lua table, a header value of the script, or the
 * script's track items. For the focused, unlocked object it writes them into a global table of the
 * given name and adds control points and connecting polylines to the anchor list.
 */
#include "script/script_point_library.h"

#include "core/exception.h"
#include "core/setting_service.h"
#include "core/singleton.h"
#include "core/text.h"
#include "edit/layer.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "effect/anchor_effect.h"
#include "effect/anchor_list.h"
#include "effect/effect_item.h"
#include "effect/effect_item_number.h"
#include "media/style_set.h"
#include "render/rendering_object.h"
#include "script/lua_runtime.h"
#include "script/script_access.h"
#include "script/script_effect.h"
#include "script/script_instance.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace Plugin::ScriptLibrary {

namespace {

// Values one getpoint call may return.
constexpr int MaxPointResults = 4096;

using ScriptAccess::api;
using ScriptAccess::instance;

// Throws a C++ exception tagged with the given place, not a Lua error.
[[noreturn]] void notMovementScript(const char* place) {
    throw System::makeException(place, "not movement script.");
}

const Effect::EffectItemNumber& movementItemOf(const ScriptPluginInstance& run) {
    // The movement, the value context and the item must all be set; the item check reports a
    // different place.
    if (!run.movement || !run.valueContext)
        notMovementScript("Plugin::ScriptPluginInstance::getMovement");
    if (!run.movementItem)
        notMovementScript("Plugin::ScriptPluginInstance::getEffectItem");
    return *run.movementItem;
}

// Frames to seconds with the scene of the run (30 / 1 without one).
double secondsPerFrame(const ScriptPluginInstance& run) {
    // Only a RenderingObject value context carries a scene; any other context falls back to 30
    // frames per second.
    const auto* context = dynamic_cast<const Render::RenderingObject*>(run.valueContext);
    const Edit::Scene* scene = context ? context->scene : nullptr;
    // A non-positive rate also falls back, which keeps the division defined.
    if (!scene || scene->rate <= 0)
        return 1.0 / 30;
    // Seconds per frame is scale divided by rate; for example, rate 60000 with scale 1001 gives
    // about 0.01668 s.
    return double(scene->scale) / scene->rate;
}

// Saturates instead of wrapping when a Lua integer is narrowed to int.
int clampToInt(lua_Integer value) {
    return int(std::clamp<lua_Integer>(value, INT_MIN, INT_MAX));
}

// The member at relative position offset of the item's linked group (the item itself outside one).
const Effect::EffectItemNumber& siblingAt(const Effect::EffectItemNumber& item, int64_t offset) {
    const Effect::EffectItemNumberGroup* group = item.group;
    // A missing, unlinked or empty group answers with the item itself for every offset.
    if (!group || !group->linked || group->members.empty())
        return item;
    int64_t size = int64_t(group->members.size());
    // The double modulo keeps the index non-negative for negative offsets. With size 3 and offset
    // -1, ((-1 % 3) + 3) % 3 gives 2.
    return item.getGroupSibling(int(((offset % size) + size) % size));
}

// The frame of point k of the object: the start, a mid-point (the frame after the end when there is
// no such mid-point), or the end.
int32_t pointFrame(const Render::ObjectSpan& object, lua_Integer k, size_t valueCount) {
    // A k of 0 or below is the start.
    if (k <= 0)
        return object.start;
    // Mid-points are k from 1 to valueCount-2 and read offsets[k-1]. With 4 values, k 1 and 2 are
    // mid-points, and k 3 or more is the end.
    if (k < lua_Integer(valueCount) - 1) {
        size_t mid = size_t(k - 1);
        return mid < object.offsets.size() ? object.start + object.offsets[mid] : object.end + 1;
    }
    return object.end;
}

int pushTimeControl(lua_State* L, const ScriptPluginInstance& run, const Effect::EffectItemNumber& item) {
    LuaModule& lua = api();
    const char* option = ScriptAccess::checkString(L, 2, nullptr);
    const Render::ValueContext& context = *run.valueContext;
    double perFrame = secondsPerFrame(run);
    // Length is end minus start in frames, so an object from frame 10 to frame 70 at 30 fps lasts
    // 2 seconds.
    double lengthFrames = double(context.object.end) - context.object.start;
    double lengthSeconds = lengthFrames * perFrame;
    double progress = 0;
    // Without a time argument, the run's section progress is used, and it must be present.
    if (lua.isNoneOrNil(L, 3)) {
        if (!run.sectionPosition)
            notMovementScript("Plugin::ScriptPluginInstance::getTargetSection");
        progress = run.sectionPosition->progress;
    } else {
        double t = ScriptAccess::checkNumber(L, 3);
        // A given time in seconds becomes progress clamped to 0..1; for example, t 1.5 over 2
        // seconds gives 0.75. A zero-length object gives 0.
        progress = lengthSeconds > 0 ? std::clamp(t / lengthSeconds, 0.0, 1.0) : 0.0;
    }
    // The item's curve maps progress to v. value returns v, time scales v back to seconds, and
    // index asks for the section position at the frame v of the way along the object.
    double v = item.evaluateCurve(progress);
    if (std::strcmp(option, "value") == 0)
        lua.lua_pushnumber(L, v);
    else if (std::strcmp(option, "time") == 0)
        lua.lua_pushnumber(L, v * lengthSeconds);
    else if (std::strcmp(option, "index") == 0)
        lua.lua_pushnumber(L, item.getSectionPosition(context, context.object.start + lengthFrames * v));
    else
        return lua.luaL_error(L, "invalid get point timecontrol option");
    return 1;
}

int pushKey(lua_State* L, const char* key, const ScriptPluginInstance& run, const Effect::EffectItemNumber& item) {
    LuaModule& lua = api();
    const Render::ValueContext& context = *run.valueContext;
    if (std::strcmp(key, "index") == 0) {
        // The section position at the context's current frame.
        lua.lua_pushnumber(L, item.getSectionPosition(context, context.time));
    } else if (std::strcmp(key, "num") == 0) {
        lua.lua_pushinteger(L, lua_Integer(item.values.size()));
    } else if (std::strcmp(key, "param") == 0) {
        // Only the first movement parameter is returned; an empty list raises a Lua error.
        auto params = item.movementParams();
        if (params.empty())
            return lua.luaL_error(L, "no set param");
        lua.lua_pushnumber(L, params[0]);
    } else if (std::strcmp(key, "accelerate") == 0) {
        lua.lua_pushboolean(L, (item.flags & Effect::EffectItemNumber::FlagAccelerate) != 0);
    } else if (std::strcmp(key, "decelerate") == 0) {
        lua.lua_pushboolean(L, (item.flags & Effect::EffectItemNumber::FlagDecelerate) != 0);
    } else if (std::strcmp(key, "time") == 0) {
        // Without a point number, this is the time since the object's start. With one, it is the
        // frame of that point from pointFrame, measured from the start. Both are converted from
        // frames to seconds.
        double frames =
            lua.isNoneOrNil(L, 2)
                ? context.time - context.object.start
                : double(pointFrame(context.object, ScriptAccess::checkInteger(L, 2), item.values.size())) -
                      context.object.start;
        lua.lua_pushnumber(L, frames * secondsPerFrame(run));
    } else if (std::strcmp(key, "timecontrol") == 0) {
        return pushTimeControl(L, run, item);
    } else if (std::strcmp(key, "framerate") == 0) {
        // The reciprocal of seconds per frame, so the fallback gives 30.
        lua.lua_pushnumber(L, 1.0 / secondsPerFrame(run));
    } else if (std::strcmp(key, "link") == 0) {
        const Effect::EffectItemNumberGroup* group = item.group;
        lua_Integer position = 0, size = 1;
        // Outside a linked group, or when the item is not found among the members, the result is
        // position 0 of size 1.
        if (group && group->linked) {
            auto found = std::find(group->members.begin(), group->members.end(), &item);
            if (found != group->members.end()) {
                position = found - group->members.begin();
                size = lua_Integer(group->members.size());
            }
        }
        // The position is 0-based and comes before the group size.
        lua.lua_pushinteger(L, position);
        lua.lua_pushinteger(L, size);
        return 2;
    } else {
        return lua.luaL_error(L, "invalid get point target");
    }
    return 1;
}

// ---- setanchor ----

enum class Shape { None, Line, Loop, Star, Arm };

// Options parsed from the trailing string arguments of setanchor.
struct AnchorOptions {
    // Numbers per point: 2 for x and y, or 3 when xyz is given.
    int perPoint = 2;
    // Splits the points into a first half marked as in and a second half marked as out, each drawn
    // in its own style colour.
    bool inout = false;
    Shape shape = Shape::None;
    uint32_t colour = 0xFFFFFFFFu; // 0xAARRGGBB
};

// Each channel is clamped to 0..1, scaled and rounded; for example, 0.5 becomes lround(127.5),
// which is 128.
uint32_t packColour(float r, float g, float b, float a) {
    auto byte = [](float v) { return uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return byte(a) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b);
}

// A style colour of the [Color] section as 0xAARRGGBB; white when the style has none.
uint32_t styleColour(const char* key) {
    // Without the setting service the colour is white.
    auto* settings = System::Singleton<Setting::SettingService>::instance();
    if (!settings)
        return 0xFFFFFFFFu;
    // Any std::exception from the lookup or the parse falls back to white; only the first colour
    // of the list is used.
    try {
        auto colours = Resource::parseColorList(settings->styleColor.findValue(key).toString());
        if (!colours.empty())
            return packColour(colours[0].r, colours[0].g, colours[0].b, colours[0].a);
    } catch (const std::exception&) {
    }
    return 0xFFFFFFFFu;
}

// Returns the object's own list entry for the effect, so the anchor calls receive that shared_ptr.
// Null when the object is null or does not list the effect.
const std::shared_ptr<Effect::EffectBase>* findEntry(const Edit::Object* object, const Effect::EffectBase& effect) {
    if (!object)
        return nullptr;
    for (const auto& entry : object->effects)
        if (entry.get() == &effect)
            return &entry;
    return nullptr;
}

// The largest value count of the track items a point reads.
int trackCount(const Effect::ScriptEffect& effect, int perPoint) {
    size_t count = 0;
    for (int j = 0; j < perPoint; ++j)
        if (const Effect::EffectItemNumber* item = effect.getTrackItem(j))
            count = std::max(count, item->values.size());
    return int(std::min<size_t>(count, INT_MAX));
}

// The numbers of a header value (its own key, else its local key), up to the first that is none.
// Fills out when given; returns the count either way.
size_t headerValues(const Effect::ScriptEffect& effect, const char* name, double* out) {
    // Only item type 101 is accepted, looked up first under the plain name and then under "@local
    // " plus the name.
    Effect::EffectItem* item = effect.findItem(name);
    if (!item || item->type != 101)
        item = effect.findItem(std::string("@local ") + name);
    auto* text = item && item->type == 101 ? dynamic_cast<Effect::EffectItemString*>(item) : nullptr;
    if (!text)
        return 0;
    size_t count = 0;
    // Splits the UTF-8 text at commas and stops at the first part that does not parse, so
    // "1,2,x,4" yields 2 values.
    for (const auto& part : System::split(System::toUtf8(text->text), ',')) {
        auto number = System::parseDouble(part);
        if (!number)
            break;
        // A null out only counts; setanchor calls this once to size its buffer and once to fill
        // it.
        if (out)
            out[count] = *number;
        ++count;
    }
    return count;
}

void fillTrackValues(const Effect::ScriptEffect& effect, const Render::ValueContext& context, int count,
                     int perPoint, double* out) {
    std::vector<double> values = effect.getTrackAnchorValues(context, count, perPoint);
    // Copies at most count*perPoint values; a shorter result leaves the rest of out as the caller
    // filled it.
    std::copy_n(values.begin(), std::min(values.size(), size_t(count) * size_t(perPoint)), out);
}

// Anchors are shown only for an unlocked effect on the scene's focused object, and only when that
// object's layer is not locked.
bool anchorsWanted(Render::RenderingObject& context, const Effect::ScriptEffect& effect) {
    if (effect.locked)
        return false;
    Edit::Scene* scene = context.scene;
    if (!scene || !context.object || scene->focusObject != context.object)
        return false;
    return !scene->getLayer(context.object->layer).layer->lock;
}

void addAnchors(Render::RenderingObject& context, const std::shared_ptr<Effect::EffectBase>& entry, const char* name,
                const double* values, int count, const AnchorOptions& options) {
    // Points are placed with the world matrix of the parent when there is one, and of the context
    // otherwise.
    Render::RenderingObject& placement = context.parent ? *context.parent : context;
    Effect::Matrix matrix = Effect::OutputView::getWorldMatrix(placement.getOutputView());
    std::vector<Effect::Float3> points(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        // Point i starts at values[i*perPoint]; z is 0 when points have two numbers.
        const double* p = values + size_t(i) * size_t(options.perPoint);
        points[size_t(i)] = {float(p[0]), float(p[1]), options.perPoint == 3 ? float(p[2]) : 0.0f};
    }
    // Control points are added only for a named list; a table argument gets only the connecting
    // lines.
    if (name) {
        // Three-number points and two-number points carry different flags.
        uint32_t dimension = options.perPoint == 3 ? 0x1000000u : 0x800000u;
        for (int i = 0; i < count; ++i) {
            uint32_t flags = dimension;
            if (options.inout)
                flags |= 2 * i < count ? 1u : 2u;
            Anchor::AnchorItem* item =
                context.anchors->addControlPoint(context.object, entry, i, points[size_t(i)], matrix, flags);
            // A point that the anchor list did not add is skipped.
            if (!item)
                continue;
            item->scriptTarget = name;
            // Each control point records the list name and the total number of values.
            item->scriptValueCount = count * options.perPoint;
        }
    }
    if (options.shape == Shape::None)
        return;
    int groups = options.inout ? 2 : 1;
    // perGroup is count divided by the number of groups, using integer division; with inout and
    // count 6, the groups are points 0 to 2 and points 3 to 5.
    int perGroup = count / groups;
    const Effect::Float3 origin{0, 0, 0};
    for (int g = 0; g < groups; ++g) {
        // With inout, each group uses its style colour; otherwise the option colour is used.
        uint32_t colour = options.inout ? styleColour(g == 0 ? "AnchorIn" : "AnchorOut") : options.colour;
        auto segment = [&](const Effect::Float3& a, const Effect::Float3& b) {
            // Unpacks 0xAARRGGBB into floats in 0..1.
            const Anchor::Float4 rgba{float((colour >> 16) & 0xFF) / 255, float((colour >> 8) & 0xFF) / 255,
                                      float(colour & 0xFF) / 255, float(colour >> 24) / 255};
            context.anchors->addPolyline(entry.get(), {matrix.transform(a), matrix.transform(b)}, &rgba);
        };
        const Effect::Float3* group = points.data() + size_t(g) * size_t(perGroup);
        // Star draws one segment from the origin to each point, with no chain between points.
        if (options.shape == Shape::Star) {
            for (int k = 0; k < perGroup; ++k)
                segment(origin, group[k]);
            continue;
        }
        // Other shapes chain consecutive points. Loop also closes back to the first point, and Arm
        // adds a segment from the last point to the origin.
        for (int k = 0; k + 1 < perGroup; ++k)
            segment(group[k], group[k + 1]);
        if (options.shape == Shape::Loop && perGroup >= 2)
            segment(group[perGroup - 1], group[0]);
        if (options.shape == Shape::Arm && perGroup >= 1)
            segment(group[perGroup - 1], origin);
    }
}

} // namespace

int objGetPoint(lua_State* L) {
    LuaModule& lua = api();
    const ScriptPluginInstance& run = *instance(L);
    const Effect::EffectItemNumber& item = movementItemOf(run);
    int type = lua.lua_type(L, 1);
    // A number, or a string Lua can read as a number, selects a point value by index; other
    // strings are keys.
    if (type == Lua::TypeNumber || (type == Lua::TypeString && lua.lua_isnumber(L, 1))) {
        int index = clampToInt(lua.lua_tointeger(L, 1));
        // With only an index, the item's own value is returned.
        if (lua.isNoneOrNil(L, 2)) {
            lua.lua_pushnumber(L, item.getUnitValue(index));
            return 1;
        }
        lua_Integer offset = ScriptAccess::checkInteger(L, 2);
        lua_Integer count = lua.isNoneOrNil(L, 3) ? 1 : ScriptAccess::checkInteger(L, 3);
        // A count below 1 returns no values.
        if (count < 1)
            return 0;
        // Both the MaxPointResults limit and room on the Lua stack for count more slots are
        // required.
        if (count > MaxPointResults || !lua.lua_checkstack(L, int(count)))
            return lua.luaL_error(L, "getpoint count %d exceeds the limit of %d", int(std::min<lua_Integer>(count, INT_MAX)),
                                  MaxPointResults);
        // Each result reads the same index from the member that siblingAt finds for offset+j.
        for (lua_Integer j = 0; j < count; ++j)
            lua.lua_pushnumber(L, siblingAt(item, int64_t(offset) + j).getUnitValue(index));
        return int(count);
    }
    // A first argument that is neither a number nor a string raises "invalid get point target".
    const char* key = type == Lua::TypeString ? lua.peekString(L, 1, nullptr) : nullptr;
    if (!key)
        return lua.luaL_error(L, "invalid get point target");
    return pushKey(L, key, run, item);
}

int objSetAnchor(lua_State* L) {
    LuaModule& lua = api();
    ScriptPluginInstance& run = *instance(L);
    // A table as the first argument supplies the values directly and has no name; otherwise the
    // name must be a string.
    bool isTable = lua.lua_type(L, 1) == Lua::TypeTable;
    const char* name = isTable ? nullptr : ScriptAccess::checkString(L, 1, nullptr);
    lua_Integer count = ScriptAccess::checkInteger(L, 2);
    AnchorOptions options;
    int top = lua.lua_gettop(L);
    // Trailing arguments are scanned as option strings. Non-strings are skipped, unknown strings
    // are ignored, and the last shape given wins.
    for (int i = 3; i <= top; ++i) {
        const char* option = lua.peekString(L, i, nullptr);
        if (!option)
            continue;
        if (std::strcmp(option, "xyz") == 0) {
            options.perPoint = 3;
        } else if (std::strcmp(option, "inout") == 0) {
            options.inout = true;
        } else if (std::strcmp(option, "color") == 0) {
            // color uses the next argument as 0xRRGGBB with full alpha and consumes that argument;
            // given last, it has no effect.
            if (i < top)
                options.colour = 0xFF000000u | (uint32_t(lua.lua_tointeger(L, ++i)) & 0xFFFFFFu);
        } else if (std::strcmp(option, "line") == 0) {
            options.shape = Shape::Line;
        } else if (std::strcmp(option, "loop") == 0) {
            options.shape = Shape::Loop;
        } else if (std::strcmp(option, "star") == 0) {
            options.shape = Shape::Star;
        } else if (std::strcmp(option, "arm") == 0) {
            options.shape = Shape::Arm;
        }
    }
    Render::RenderingObject& context = run.getRenderVideoTarget();
    Effect::ScriptEffect& effect = run.getEffect();
    // When the object does not list this effect, the function returns no values.
    const std::shared_ptr<Effect::EffectBase>* entry = findEntry(context.object.get(), effect);
    if (!entry)
        return 0;
    // The name "track" takes its count from the track items and ignores the count argument.
    bool track = name && std::strcmp(name, "track") == 0;
    if (track)
        count = trackCount(effect, options.perPoint);
    else if (count < 0 || count > MaxAnchorCount)
        return lua.luaL_error(L, "anchor count out of range (0 to %d)", MaxAnchorCount);

    // The values live in a block of the Lua state: a Lua error below leaves nothing to release.
    size_t needed = size_t(count) * size_t(options.perPoint);
    // found is the number of values the source holds. total is the larger of found and
    // count*perPoint, so both the copy and the anchor reads fit.
    size_t found = needed;
    if (isTable) {
        found = 0;
        // Counts every table entry, including non-array keys.
        lua.lua_pushnil(L);
        while (lua.lua_next(L, 1)) {
            ++found;
            lua.pop(L, 1);
        }
    } else if (!track) {
        found = headerValues(effect, name, nullptr);
    }
    size_t total = std::max(found, needed);
    // At least one double is allocated, so the userdata request is never zero bytes.
    auto* values = static_cast<double*>(lua.lua_newuserdata(L, std::max<size_t>(total, 1) * sizeof(double)));
    // Zero-filling makes values that the source lacks read as 0.
    std::fill_n(values, total, 0.0);
    if (isTable) {
        size_t i = 0;
        lua.lua_pushnil(L);
        while (lua.lua_next(L, 1)) {
            // Non-number entries become 0 through lua_tonumber, and values are stored in lua_next
            // order.
            if (i < total)
                values[i++] = lua.lua_tonumber(L, -1);
            lua.pop(L, 1);
        }
    } else if (track) {
        fillTrackValues(effect, context, int(count), options.perPoint, values);
    } else {
        headerValues(effect, name, values);
    }

    // Without an anchor list, or when anchors are not wanted, the values are collected but only
    // the count is returned.
    if (!context.anchors || !anchorsWanted(context, effect)) {
        lua.lua_pushinteger(L, count);
        return 1;
    }
    if (name) {
        // When a global table with the list's name exists, entries 1 to total are overwritten with
        // the values.
        lua.lua_getfield(L, Lua::GlobalsIndex, name);
        if (lua.lua_type(L, -1) == Lua::TypeTable) {
            for (size_t i = 0; i < total && i < size_t(INT_MAX); ++i) {
                lua.lua_pushnumber(L, values[i]);
                lua.lua_rawseti(L, -2, int(i + 1));
            }
        }
        // Pops the global, whether it was a table or not.
        lua.pop(L, 1);
    }
    // Draws count points from values; total is at least count*perPoint, so each read falls inside
    // the block.
    addAnchors(context, *entry, name, values, int(count), options);
    lua.lua_pushinteger(L, count);
    return 1;
}

} // namespace Plugin::ScriptLibrary
