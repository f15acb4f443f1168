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

} // namespace ScriptAccess

} // namespace Plugin
