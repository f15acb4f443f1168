#pragma once
// What every script library function reaches first: the module of the engine that runs it and the
// script instance it works on. Library functions run only inside a run, where both exist.

#include "script/lua_module.h"

namespace Plugin {

class ScriptPluginInstance;

namespace ScriptAccess {

// The module of the engine whose code runs now.
LuaModule& api();
// The current instance; raises the Lua error "no script instance" when there is none.
ScriptPluginInstance* instance(lua_State* L);

// The argument checks of the library's functions: luaL_checknumber, luaL_checkinteger and
// luaL_checklstring, except that a wrong argument's error names the function by the name its closure
// carries (upvalue 1, a string), as the engine cannot when the call comes from C (pcall) or is a
// tail call ("bad argument #1 to '?'"). A function without a name gets the engine's own error.
lua_Number checkNumber(lua_State* L, int index);
lua_Integer checkInteger(lua_State* L, int index);
const char* checkString(lua_State* L, int index, size_t* size);

} // namespace ScriptAccess

} // namespace Plugin
