/*
 * Hands library functions the running engine's module and the current script instance, and wraps
 * three engine argument checks. Each check tests the type first. On a mismatch, argumentError
 * raises an error naming the function by the string in its closure's first upvalue, or returns
 * when there is no such string so the engine's luaL_check call raises its own.
 */
#include "script/script_access.h"

#include "script/lua_runtime.h"
#include "script/script_instance.h"

#include <iterator>

namespace Plugin::ScriptAccess {

LuaModule& api() { return *LuaRuntime::currentModule(); }

ScriptPluginInstance* instance(lua_State* L) {
    ScriptPluginInstance* current = currentScriptInstance();
    if (!current)
        api().luaL_error(L, "no script instance");
    // luaL_error does not return, so only a non-null instance gets here.
    return current;
}

namespace {

const char* typeName(int type) {
    static const char* const names[] = {"nil",   "boolean",  "userdata", "number", "string",
                                        "table", "function", "userdata", "thread"};
    // Indexes follow Lua's type codes, nil 0 to thread 8; -1, the code of an absent argument,
    // reads "no value".
    return type >= 0 && type < int(std::size(names)) ? names[type] : "no value";
}

// Raises the error of a wrong argument when the running function carries its name; returns when it
// does not, for the engine's check to raise its own.
void argumentError(LuaModule& lua, lua_State* L, int index, const char* expected) {
    if (const char* name = lua.peekString(L, Lua::upvalueIndex(1), nullptr))
        lua.luaL_error(L, "bad argument #%d to '%s' (%s expected, got %s)", index, name, expected,
                       typeName(lua.lua_type(L, index)));
}

} // namespace

lua_Number checkNumber(lua_State* L, int index) {
    LuaModule& lua = api();
    if (!lua.lua_isnumber(L, index))
        argumentError(lua, L, index, "number");
    return lua.luaL_checknumber(L, index);
}

lua_Integer checkInteger(lua_State* L, int index) {
    LuaModule& lua = api();
    if (!lua.lua_isnumber(L, index))
        argumentError(lua, L, index, "number");
    return lua.luaL_checkinteger(L, index);
}

const char* checkString(lua_State* L, int index, size_t* size) {
    LuaModule& lua = api();
    if (!lua.lua_isstring(L, index))
        argumentError(lua, L, index, "string");
    return lua.luaL_checklstring(L, index, size);
}

} // namespace Plugin::ScriptAccess
