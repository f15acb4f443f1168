/*
 * Runs effect and movement scripts in Lua and moves values between the editor's items, the
 * rendered object and the script's obj table. ScriptPluginInstance holds the shared logic: it
 * turns the render context into obj fields and back and finds number items, while its run hooks
 * throw until LuaInstance supplies them. A LuaInstance takes a Lua state and is the current
 * instance for its lifetime, restoring the previous one when destroyed, so instances must end in
 * reverse order of creation. executeEffect builds a preamble of assignments from the effect's
 * items, queues obj writes, runs preamble plus code in a protected block through runTrampoline,
 * then reads the object fields back. formatLuaError appends the nearby source lines to a Lua error
 * message.
 */
#include "script/script_instance.h"

#include "core/exception.h"
#include "core/log.h"
#include "core/text.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "effect/builtin_names.h"
#include "effect/effect_item.h"
#include "effect/effect_item_media.h"
#include "effect/effect_item_number.h"
#include "effect/effect_item_select.h"
#include "media/resource_buffer.h"
#include "render/rendering_object.h"
#include "script/lua_runtime.h"
#include "script/script_effect.h"
#include "script/script_movement.h"
#include "script/script_service.h"

#include <algorithm>
#include <cmath>

namespace Plugin {

namespace {

// The instance now running, returned by currentScriptInstance; take sets it and the destructor
// restores the one it replaced.
ScriptPluginInstance* current = nullptr;
// Shared font settings, reset by each executeEffect.
ScriptFontState fontState;

[[noreturn]] void notEffectScript(const char* place) {
    throw System::makeException(place, "not effect script.");
}

std::string numberText(double value) {
    return System::formatFixed6(value);
}

// The figure's name, or its file path.
std::wstring figureText(const Effect::EffectItemComboFile& item) {
    // A negative index means a file path was chosen rather than a list entry; an entry missing
    // from the list throws std::out_of_range.
    if (item.index < 0)
        return item.path;
    auto found = item.list ? item.list->entries.find(item.index) : decltype(item.list->entries)::const_iterator();
    if (!item.list || found == item.list->entries.end())
        throw std::out_of_range("invalid map<K, T> key");
    return found->second;
}

std::wstring fontText(const Effect::EffectItemSelect& item) {
    auto found = item.list->entries.find(item.selected);
    if (found == item.list->entries.end())
        throw std::out_of_range("invalid map<K, T> key");
    return found->second;
}

} // namespace

// ---- ScriptPluginInstance ----

ScriptPluginInstance::~ScriptPluginInstance() = default;

// The base versions of these run hooks throw; LuaInstance defines its own version of each.
void ScriptPluginInstance::executeEffect(const std::string&) {
    throw System::makeException("Plugin::ScriptPluginInstance::executeEffect", "not implement.");
}

double ScriptPluginInstance::executeMovement(const std::string&) {
    throw System::makeException("Plugin::ScriptPluginInstance::executeMovement", "not implement.");
}

void ScriptPluginInstance::setScriptVariables() {
    throw System::makeException("Plugin::ScriptPluginInstance::setScriptVariables", "not implement.");
}

double ScriptPluginInstance::getFieldNumber(const char*) {
    throw System::makeException("Plugin::ScriptPluginInstance::getFieldNumber", "not implement.");
}

void ScriptPluginInstance::setFieldNumber(const char*, double) {
    throw System::makeException("Plugin::ScriptPluginInstance::setFieldNumber", "not implement.");
}

void ScriptPluginInstance::setFieldBoolean(const char*, bool) {
    throw System::makeException("Plugin::ScriptPluginInstance::setFieldBoolean", "not implement.");
}

Effect::ScriptEffect& ScriptPluginInstance::getEffect() {
    // Movement instances have no effect, so effect-only calls throw for them.
    if (!effect)
        notEffectScript("Plugin::ScriptPluginInstance::getEffect");
    return *effect;
}

Render::RenderingObject& ScriptPluginInstance::getRenderVideoTarget() {
    if (!renderContext)
        notEffectScript("Plugin::ScriptPluginInstance::getRenderVideoTarget");
    return *renderContext;
}

void ScriptPluginInstance::setObjectVariables() {
    Render::RenderingObject& context = getRenderVideoTarget();
    // Every value goes through setFieldNumber, which in a LuaInstance only queues a write that is
    // applied to obj when the chunk runs; w and h are 0 without an image.
    setFieldNumber("w", image ? image->width : 0);
    setFieldNumber("h", image ? image->height : 0);
    setFieldNumber("index", context.index);
    setFieldNumber("num", context.num);
    const Edit::Object* object = context.object.get();
    setFieldNumber("id", object ? double(object->id) : 0);
    Effect::ScriptEffect& own = getEffect();
    setFieldNumber("effect_id", double(own.id));
    const Edit::Scene* scene = context.scene;
    // Without a scene, the rate is 30 and the scale is 1.
    double rate = scene ? scene->rate : 30, scale = scene ? scene->scale : 1;
    // A piece drawn later than the object (a text character) counts from its own appearance.
    int32_t start = (object ? object->start : 0) + context.frameOffset;
    int32_t end = object ? object->end : 0;
    // Frame and time count from the start: with start 100, frame and time 130, rate 30 and scale
    // 1, frame is 30 and time is 1 second, and end 159 gives totalframe 60 and totaltime 2.
    setFieldNumber("frame", context.frame - start);
    setFieldNumber("time", (context.time - start) * scale / rate);
    int32_t total = end - start + 1;
    setFieldNumber("totalframe", total);
    setFieldNumber("totaltime", total * scale / rate);
    setFieldNumber("framerate", rate / scale);
    setFieldNumber("screen_w", scene ? scene->width : 0);
    setFieldNumber("screen_h", scene ? scene->height : 0);
    // Scripts see layers counted from 1.
    setFieldNumber("layer", context.layer + 1);
    // Position, rotation, scale and alpha exist only for video effects.
    if (own.media != Effect::MediaVideo)
        return;
    Effect::OutputView view = context.getOutputView();
    // x, y and z are the drawn position minus the offsets, which are given separately as ox, oy
    // and oz.
    setFieldNumber("x", view.position.x - context.ox());
    setFieldNumber("y", view.position.y - context.oy());
    setFieldNumber("z", view.position.z - context.oz());
    setFieldNumber("ox", context.ox());
    setFieldNumber("oy", context.oy());
    setFieldNumber("oz", context.oz());
    setFieldNumber("rx", context.rx());
    setFieldNumber("ry", context.ry());
    setFieldNumber("rz", context.rz());
    setFieldNumber("cx", context.cx());
    setFieldNumber("cy", context.cy());
    setFieldNumber("cz", context.cz());
    float sx = context.sx(), sy = context.sy(), sz = context.sz();
    // Legacy scripts see one zoom, the largest scale, plus an aspect. sx 0.5 and sy 1 give zoom 1
    // and aspect 0.5, while sx 1 and sy 0.5 give aspect -0.5; when neither sx nor sy is positive,
    // aspect is 0.
    if (isLegacy()) {
        setFieldNumber("zoom", std::max({sx, sy, sz}));
        double aspect = 0;
        if (sx > 0 || sy > 0)
            aspect = sx < sy ? 1.0 - double(sx) / sy : double(sy) / sx - 1.0;
        setFieldNumber("aspect", aspect);
    } else {
        // Other scripts get the separate scales with a neutral zoom of 1 and aspect of 0, which
        // getObjectVariables multiplies back in.
        setFieldNumber("zoom", 1);
        setFieldNumber("aspect", 0);
        setFieldNumber("sx", sx);
        setFieldNumber("sy", sy);
        setFieldNumber("sz", sz);
    }
    setFieldNumber("alpha", context.alpha());
}

void ScriptPluginInstance::getObjectVariables() {
    Render::RenderingObject& context = getRenderVideoTarget();
    // Only video effects read fields back, matching what setObjectVariables wrote.
    if (getEffect().media != Effect::MediaVideo)
        return;
    // Values come from readBack_, filled after the run; a field that was not read back gives 0.
    auto read = [&](const char* name) { return float(getFieldNumber(name)); };
    context.ox() = read("ox");
    context.oy() = read("oy");
    context.oz() = read("oz");
    context.rx() = read("rx");
    context.ry() = read("ry");
    context.rz() = read("rz");
    context.cx() = read("cx");
    context.cy() = read("cy");
    context.cz() = read("cz");
    float& sx = context.sx();
    float& sy = context.sy();
    float& sz = context.sz();
    if (isLegacy()) {
        float zoom = read("zoom");
        // The scales are rescaled so the largest equals the new zoom, keeping their ratios; if
        // none is positive, all three become zoom.
        float largest = std::max({sx, sy, sz});
        if (largest <= 0) {
            sx = sy = sz = zoom;
        } else {
            sx *= zoom / largest;
            sy *= zoom / largest;
            sz *= zoom / largest;
        }
        float aspect = read("aspect");
        // Aspect then shapes the larger of sx and sy: a negative value shortens sy, any other
        // shortens sx. Reading back an unchanged zoom 1 and aspect 0.5 for sx 0.5, sy 1 gives sx
        // 0.5, sy 1 again.
        float larger = std::max(sx, sy);
        if (aspect < 0) {
            sx = larger;
            sy = larger * (1 + aspect);
        } else {
            sx = larger * (1 - aspect);
            sy = larger;
        }
    } else {
        // zoom and aspect multiply into the separate scales, so a script may use either style:
        // zoom 2, sx 1 and aspect 0.2 give sx 1.6.
        float zoom = read("zoom"), aspect = read("aspect");
        sx = zoom * read("sx");
        sy = zoom * read("sy");
        sz = zoom * read("sz");
        if (aspect > 0)
            sx *= 1 - aspect;
        else if (aspect < 0)
            sy *= 1 + aspect;
    }
    context.alpha() = read("alpha");
}

Effect::EffectItemNumber* ScriptPluginInstance::findNumberItem(const char* name) {
    Effect::ScriptEffect& own = getEffect();
    // Names starting with a digit address the numbered track items ("0" finds "track0", as the
    // header's plain track form keys them); other names are looked up as "@local name".
    std::string key = name[0] >= '0' && name[0] <= '9' ? std::string("track") + name : std::string("@local ") + name;
    Effect::EffectItem* item = own.findItem(key);
    if (!item)
        return nullptr;
    // Items of another type give null, but a type-1 item that is not an EffectItemNumber throws
    // instead.
    if (item->type != 1)
        return nullptr;
    auto* number = dynamic_cast<Effect::EffectItemNumber*>(item);
    if (!number)
        throw System::makeException("Effect::EffectItem::to", "invalid effect item type.");
    return number;
}

std::wstring ScriptPluginInstance::scriptRelativePath(const std::string& path) const {
    std::wstring wide = System::toWide(path);
    // A leading "/" counts as a complete path; any other path is joined to the script's folder.
    if (!wide.empty() && wide[0] == L'/')
        return wide;
    return scriptFolder() + L"/" + wide;
}

const std::wstring& ScriptPluginInstance::scriptName() const {
    // A static empty string keeps the returned reference valid when there is no resource.
    static const std::wstring none;
    return resource ? resource->name : none;
}

const std::wstring& ScriptPluginInstance::scriptFolder() const {
    static const std::wstring none;
    return resource ? resource->folder : none;
}

bool ScriptPluginInstance::isLegacy() const {
    return resource && resource->legacy;
}

ScriptPluginInstance* currentScriptInstance() {
    return current;
}

ScriptFontState& scriptFontState() {
    return fontState;
}

// ---- LuaInstance ----

// What one protected run block reads and writes. The run trampoline uses only the pointers in it.
struct LuaInstance::RunBlock {
    LuaInstance* self = nullptr;
    // Points at the caller's chunk, which must stay alive until run returns.
    const std::string* chunk = nullptr;
    std::string chunkName;
    int results = 0;
    bool setPackage = false;
    std::string packagePath;
    std::string packageCpath;
    bool readObject = false;
    // The names point at static arrays; run sizes readValues to match, and runTrampoline fills it
    // by index.
    std::vector<const char*> readNames;
    std::vector<double> readValues;
    // The first result of a movement run, taken with lua_tonumber, so 0 when it is not a number.
    double result = 0;
};

LuaInstance::LuaInstance(LuaBase& engine, Effect::ScriptEffect& owner, Render::RenderingObject* context)
    : engine_(engine), lock_(engine.service().acquireLock()), moduleScope_(engine.module()) {
    effect = &owner;
    resource = owner.resource.get();
    renderContext = context;
    // The render object also serves as the value context for evaluating number items.
    valueContext = context;
    // Must be set before take(), which picks the kind of Lua state from it.
    restricted_ = owner.runsProjectCode();
    take();
}

LuaInstance::LuaInstance(LuaBase& engine, const Effect::ScriptMovement& owner, const Effect::EffectItemNumber& item,
                         const Render::SectionPosition& position, const Render::ValueContext& context)
    : engine_(engine), lock_(engine.service().acquireLock()), moduleScope_(engine.module()) {
    // Movement instances have no effect or render context, so getEffect and getRenderVideoTarget
    // throw for them.
    movement = &owner;
    resource = &owner.resource;
    movementItem = &item;
    sectionPosition = &position;
    valueContext = &context;
    take();
}

void LuaInstance::take() {
    // The state kind chosen here matches the flag passed back when the destructor releases the
    // state.
    L_ = restricted_ ? engine_.createLuaStateRestricted() : engine_.createLuaState();
    // The previous current instance is saved so that nested instances can restore it when they are
    // destroyed.
    savedInstance_ = current;
    current = this;
}

LuaInstance::~LuaInstance() {
    engine_.releaseLuaState(L_, restricted_);
    current = savedInstance_;
}

// The leading "=" makes Lua show the rest of the name as it stands, so errors read [string
// "name"]:line: text. Brackets, quotes and control characters become "_" so that formatLuaError
// can find the closing bracket of the name; the name is then cut to 40 bytes.
std::string LuaInstance::chunkName() const {
    std::string name = System::toUtf8(scriptName());
    for (char& c : name) {
        if (c == '[' || c == ']' || c == '"' || static_cast<unsigned char>(c) < 32)
            c = '_';
    }
    if (name.size() > 40)
        name.resize(40);
    return "=[string \"" + name + "\"]";
}

void LuaInstance::setFieldNumber(const char* name, double value) {
    // Writes are queued, not applied; runTrampoline sets them on obj in queue order, so a later
    // write to the same name wins.
    writes_.push_back({name, false, value});
}

void LuaInstance::setFieldBoolean(const char* name, bool value) {
    writes_.push_back({name, true, value ? 1.0 : 0.0});
}

double LuaInstance::getFieldNumber(const char* name) {
    // A linear search of the values read back after the last run; a name that was not read gives
    // 0.
    for (const auto& [field, value] : readBack_) {
        if (field == name)
            return value;
    }
    return 0;
}

void LuaInstance::setScriptVariables() {
    Effect::ScriptEffect& own = getEffect();
    // Both are rebuilt on every call, and the order of dataValues_ must match the __params[n]
    // references written into the body.
    preamble_.clear();
    dataValues_.clear();
    std::string body;
    for (const auto& [key, item] : own.keyedItems()) {
        // Keys without "@" are global: numbers and checks become obj fields and other kinds are
        // skipped. Keys with "@" lose it, so "@local size" writes the Lua statement "local size=",
        // the number text and ";".
        bool global = key.empty() || key[0] != '@';
        std::string name = global ? key : key.substr(1);
        std::string value;
        bool write = true;
        switch (item->type) {
        case 1: {
            auto* number = static_cast<Effect::EffectItemNumber*>(item);
            // With a value context, the item's value at the current position is used; otherwise
            // its first unit value is used.
            double v = valueContext ? number->getValue(*valueContext) : number->getUnitValue(0);
            if (global) {
                setFieldNumber(key.c_str(), v);
                write = false;
            } else {
                value = numberText(v);
            }
            break;
        }
        case 2:
        case 102: {
            bool on = static_cast<Effect::EffectItemCheck*>(item)->value != 0;
            if (global) {
                setFieldBoolean(key.c_str(), on);
                write = false;
            } else {
                // Type-2 checks become Lua booleans, while type-102 checks become the numbers 1 or
                // 0.
                value = item->type == 2 ? (on ? "true" : "false") : numberText(on ? 1 : 0);
            }
            break;
        }
        case 4:
            value = luaStringLiteral(System::toUtf8(static_cast<Effect::EffectItemText*>(item)->text));
            break;
        case 5: {
            std::string text = System::toUtf8(static_cast<Effect::EffectItemString*>(item)->text);
            // A header writes its escapes on purpose; anything else is taken as plain text.
            value = isWellFormedStringBody(text) ? "\"" + text + "\"" : luaStringLiteral(text);
            break;
        }
        case 100:
        case 101: {
            const std::wstring& text = static_cast<Effect::EffectItemString*>(item)->text;
            // An empty expression leaves value empty, so its variable is set to nil.
            if (item->type == 100 && text.empty())
                break;
            // Expressions and tables are evaluated by the engine into dataValues_ and referenced
            // by a 1-based index, so the first becomes __params[1], matching lua_rawseti in
            // runTrampoline.
            dataValues_.emplace_back();
            engine_.evaluateData(System::toUtf8(text), item->type == 101, scriptName(), dataValues_.back());
            value = "__params[" + std::to_string(dataValues_.size()) + "]";
            break;
        }
        case 6:
            if (global)
                write = false;
            else
                value = luaStringLiteral(System::toUtf8(static_cast<Effect::EffectItemFile*>(item)->path));
            break;
        case 7:
        case 14: {
            auto* color = static_cast<Effect::EffectItemColor*>(item);
            if (global)
                write = false;
            else if (item->type == 7 || !color->unset)
                value = numberText(color->red * 65536.0 + color->green * 256.0 + color->blue);
            break;
        }
        case 8:
            if (global)
                write = false;
            else
                value = numberText(static_cast<Effect::EffectItemSelect*>(item)->selected);
            break;
        case 16:
            if (global)
                write = false;
            else
                value = luaStringLiteral(System::toUtf8(fontText(*static_cast<Effect::EffectItemSelect*>(item))));
            break;
        case 17:
            if (global)
                write = false;
            else
                value = luaStringLiteral(
                    System::toUtf8(figureText(*static_cast<Effect::EffectItemComboFile*>(item))));
            break;
        // Data blocks and group headings define no variable.
        case 19:
        case 203:
            write = false;
            break;
        default:
            throw System::makeException("Plugin::LuaInstance::setScriptVariables", "not implement.");
        }
        if (!write)
            continue;
        body += name;
        // An empty value still declares its variable, as "=nil;".
        body += value.empty() ? "=nil;" : "=" + value + ";";
    }
    // The data table arrives as the chunk's vararg argument, so the preamble binds it to __params
    // before the assignments that use it.
    if (!dataValues_.empty())
        preamble_ = "local __params=...;";
    preamble_ += body;
}

int LuaInstance::runTrampoline(lua_State* L) {
    LuaModule& lua = *LuaRuntime::currentModule();
    // Runs inside the protected block, where the RunBlock arrives as light userdata at index 1.
    // luaL_error and lua_error do not return, so each error path ends the block with its message.
    auto* block = static_cast<RunBlock*>(lua.lua_touserdata(L, 1));
    LuaInstance& self = *block->self;
    if (!lua.lua_checkstack(L, 8))
        lua.luaL_error(L, "stack overflow");
    // package.path and cpath are set only for unrestricted states, and only when a package table
    // exists.
    if (block->setPackage) {
        lua.lua_getfield(L, Lua::GlobalsIndex, "package");
        if (lua.lua_type(L, -1) == Lua::TypeTable) {
            lua.lua_pushlstring(L, block->packagePath.data(), block->packagePath.size());
            lua.lua_setfield(L, -2, "path");
            lua.lua_pushlstring(L, block->packageCpath.data(), block->packageCpath.size());
            lua.lua_setfield(L, -2, "cpath");
        }
        lua.pop(L, 1);
    }
    // Queued writes need an obj table; they are applied before the chunk loads, so the script sees
    // them from its first statement.
    if (!self.writes_.empty()) {
        lua.lua_getfield(L, Lua::GlobalsIndex, "obj");
        if (lua.lua_type(L, -1) != Lua::TypeTable)
            lua.luaL_error(L, "obj table not defined");
        for (size_t i = 0; i < self.writes_.size(); ++i) {
            const FieldWrite& write = self.writes_[i];
            if (write.isBoolean)
                lua.lua_pushboolean(L, write.number != 0);
            else
                lua.lua_pushnumber(L, write.number);
            lua.lua_setfield(L, -2, write.name.c_str());
        }
        lua.pop(L, 1);
    }
    const std::string& chunk = *block->chunk;
    // A syntax error is raised with the message that luaL_loadbuffer left on the stack.
    if (lua.luaL_loadbuffer(L, chunk.data(), chunk.size(), block->chunkName.c_str()) != Lua::Ok)
        return lua.lua_error(L);
    int arguments = 0;
    // The data values go in as one table argument, received by the preamble's "...".
    if (!self.dataValues_.empty()) {
        lua.lua_createtable(L, int(self.dataValues_.size()), 0);
        for (size_t i = 0; i < self.dataValues_.size(); ++i) {
            pushLuaData(lua, L, self.dataValues_[i]);
            lua.lua_rawseti(L, -2, int(i + 1));
        }
        arguments = 1;
    }
    self.runStart = LuaRuntime::steadyNanoseconds();
    // lua_call is unprotected here, so a script error propagates out to protectedBlock, which
    // turns it into the status and error text.
    lua.lua_call(L, arguments, block->results);
    if (block->results == 1) {
        // Movement runs ask for one result.
        block->result = lua.lua_tonumber(L, -1);
        lua.pop(L, 1);
    }
    // After the chunk runs, the named obj fields are read by index into readValues.
    if (block->readObject) {
        lua.lua_getfield(L, Lua::GlobalsIndex, "obj");
        if (lua.lua_type(L, -1) != Lua::TypeTable)
            lua.luaL_error(L, "obj table not defined");
        for (size_t i = 0; i < block->readNames.size(); ++i) {
            lua.lua_getfield(L, -1, block->readNames[i]);
            block->readValues[i] = lua.lua_tonumber(L, -1);
            lua.pop(L, 1);
        }
        lua.pop(L, 1);
    }
    return 0;
}

void LuaInstance::run(const std::string& chunk, int results, RunBlock& block) {
    LuaModule& lua = engine_.module();
    block.self = this;
    block.chunk = &chunk;
    block.chunkName = chunkName();
    block.results = results;
    // readValues needs one slot per name before the trampoline writes them by index.
    block.readValues.assign(block.readNames.size(), 0.0);
    // Unrestricted states look for .lua and .so modules in the script's folder: a folder "/s"
    // gives "/s/?.lua" and "/s/?.so".
    if (!restricted_) {
        std::string folder = System::toUtf8(scriptFolder());
        block.setPackage = true;
        block.packagePath = folder + "/?.lua";
        block.packageCpath = folder + "/?.so";
    }
    // The stack starts empty so that the block's values sit at known indices.
    lua.lua_settop(L_, 0);
    LuaRuntime::clearPending();
    std::string error;
    int status;
    {
        ScriptService& service = engine_.service();
        // The time limit applies only while the budget scope lives, which ends before any error is
        // reported.
        LuaRuntime::BudgetScope budget(lua, L_, service.timeLimit);
        status = LuaRuntime::protectedBlock(lua, L_, LuaRuntime::guarded<runTrampoline>, &block, &error);
    }
    // A failed run logs the error and throws through fail.
    if (status != Lua::Ok)
        fail(error, chunk);
    LuaRuntime::clearPending();
}

void LuaInstance::fail(const std::string& message, const std::string& chunk) {
    // The log gets the message with the nearby source lines; the exception carries only the raw
    // message.
    System::Log::script(scriptName(), "%s", formatLuaError(message, chunk).c_str());
    LuaRuntime::rethrowPendingFor(message.c_str());
    throw System::Exception(message);
}

void LuaInstance::executeEffect(const std::string& code) {
    // Called only for its throw, since movement instances cannot run effects.
    getEffect();
    fontState = ScriptFontState{};
    writes_.clear();
    readBack_.clear();
    // Script variables are queued before the object fields, so an object field written later wins
    // for any shared name.
    setScriptVariables();
    // Without a render context (the text object fitting its length) there is no object to describe.
    if (renderContext)
        setObjectVariables();
    std::string chunk = preamble_.empty() ? code : preamble_ + code;
    RunBlock block;
    static const char* const fields[] = {"ox", "oy", "oz", "rx", "ry", "rz", "cx", "cy", "cz",
                                         "zoom", "aspect", "sx", "sy", "sz", "alpha"};
    // Fields are read back only for video effects with a render context, the same case in which
    // getObjectVariables uses them.
    block.readObject = renderContext && effect->media == Effect::MediaVideo;
    if (block.readObject)
        block.readNames.assign(std::begin(fields), std::end(fields));
    run(chunk, 0, block);
    // readBack_ pairs each name with its value for getFieldNumber.
    for (size_t i = 0; i < block.readNames.size(); ++i)
        readBack_.emplace_back(block.readNames[i], block.readValues[i]);
    if (renderContext)
        getObjectVariables();
    Render::RenderingObject* context = renderContext;
    // The object's first effect decides what happens to the image: when that effect is the
    // built-in filter object the image is kept. Otherwise, after a run with drawFlag and an image,
    // anchors are collected from the image size and the image is released.
    Effect::EffectBase* input = context && context->object && !context->object->effects.empty()
                                    ? context->object->effects.front().get()
                                    : nullptr;
    bool filterObject = input && Render::isEffectNamed(*input, Effect::BuiltinName::FilterObject);
    if (context && !filterObject && drawFlag && image) {
        context->collectImageAnchors(int(image->width), int(image->height));
        image.reset();
    }
}

namespace {
const char* const ObjectFields[] = {"ox", "oy", "oz", "rx", "ry", "rz", "cx", "cy", "cz",
                                    "zoom", "aspect", "sx", "sy", "sz", "alpha"};
}

void LuaInstance::pullObjectFields(lua_State* L) {
    // Reads obj from the running state L and applies it at once; only video effects with a render
    // context have object fields, and a missing obj table leaves everything unchanged.
    if (!renderContext || !effect || effect->media != Effect::MediaVideo)
        return;
    LuaModule& lua = engine_.module();
    lua.lua_getfield(L, Lua::GlobalsIndex, "obj");
    if (lua.lua_type(L, -1) != Lua::TypeTable) {
        lua.pop(L, 1);
        return;
    }
    // readBack_ is replaced by the current obj values before getObjectVariables reads them.
    readBack_.clear();
    for (const char* field : ObjectFields) {
        lua.lua_getfield(L, -1, field);
        double value = lua.lua_tonumber(L, -1);
        lua.pop(L, 1);
        readBack_.emplace_back(field, value);
    }
    lua.pop(L, 1);
    getObjectVariables();
}

void LuaInstance::pushObjectFields(lua_State* L) {
    if (!renderContext || !effect)
        return;
    // Rebuilds the queue with object fields only and sets them straight into obj of the running
    // state, dropping any script-variable writes still queued.
    writes_.clear();
    setObjectVariables();
    LuaModule& lua = engine_.module();
    lua.lua_getfield(L, Lua::GlobalsIndex, "obj");
    if (lua.lua_type(L, -1) == Lua::TypeTable) {
        for (size_t i = 0; i < writes_.size(); ++i) {
            if (writes_[i].isBoolean)
                lua.lua_pushboolean(L, writes_[i].number != 0);
            else
                lua.lua_pushnumber(L, writes_[i].number);
            lua.lua_setfield(L, -2, writes_[i].name.c_str());
        }
    }
    // Pops the obj value whether or not it was a table, since lua_getfield always pushes one
    // value.
    lua.pop(L, 1);
}

double LuaInstance::executeMovement(const std::string& code) {
    // Movement runs get no script variables: clearing writes_ and dataValues_ keeps the trampoline
    // from touching obj or passing arguments, and no fields are read back.
    writes_.clear();
    dataValues_.clear();
    RunBlock block;
    run(code, 1, block);
    return block.result;
}

// ---- the error report ----

std::string formatLuaError(const std::string& message, const std::string& chunk) {
    // The chunk name: the first "]" that closes a "[" at depth one.
    size_t close = std::string::npos;
    int depth = 0;
    for (size_t i = 0; i < message.size(); ++i) {
        if (message[i] == '[') {
            ++depth;
        } else if (message[i] == ']' && depth > 0) {
            if (--depth == 0) {
                close = i;
                break;
            }
        }
    }
    // Messages without a chunk name followed by ":" are returned unchanged. Because chunkName
    // replaced brackets inside the name, for [string "Blur"]:12: attempt to call a nil value,
    // close lands on the "]" before ":12".
    if (close == std::string::npos || close + 1 >= message.size() || message[close + 1] != ':')
        return message;
    size_t i = close + 2;
    while (i < message.size() && message[i] == ' ')
        ++i;
    size_t tokenStart = i;
    while (i < message.size() && message[i] != ':' && static_cast<unsigned char>(message[i]) >= 32)
        ++i;
    std::string token = message.substr(tokenStart, i - tokenStart);
    while (!token.empty() && token.back() == ' ')
        token.pop_back();
    // The token must parse and hold only digits and signs, as "12" does.
    auto line = System::parseInt(token);
    bool numeric = line && !token.empty() && token.find_first_not_of("0123456789+-") == std::string::npos;
    // After the ":" that ends the token, up to the first blank or control character.
    if (i < message.size() && message[i] == ':')
        ++i;
    while (i < message.size() && message[i] != ' ' && static_cast<unsigned char>(message[i]) >= 32)
        ++i;
    if (i < message.size() && message[i] == ' ')
        ++i;
    // In the example, the token's ":" is followed directly by a blank, so text becomes "attempt to
    // call a nil value".
    std::string text = message.substr(std::min(i, message.size()));
    // Without a line number or message text, the original message is returned.
    if (text.empty() || !numeric)
        return message;
    // The line before, the error line and the line after (lines 1 to 3 near the top).
    size_t pos = 0;
    for (int skip = *line - 2; skip > 0 && pos < chunk.size(); --skip) {
        size_t end = chunk.find_first_of("\r\n", pos);
        if (end == std::string::npos) {
            pos = chunk.size();
            break;
        }
        pos = end + ((chunk[end] == '\r' && end + 1 < chunk.size() && chunk[end + 1] == '\n') ? 2 : 1);
    }
    for (int n = 0; n < 3 && pos < chunk.size(); ++n) {
        size_t end = chunk.find_first_of("\r\n", pos);
        if (end == std::string::npos)
            end = chunk.size();
        // Each shown line starts a new CR LF line with a "> " prefix, and the window stops early
        // at the end of the chunk.
        text += "\r\n> ";
        text.append(chunk, pos, end - pos);
        pos = end == chunk.size() ? end : end + ((chunk[end] == '\r' && end + 1 < chunk.size() && chunk[end + 1] == '\n') ? 2 : 1);
    }
    return text;
}

} // namespace Plugin
