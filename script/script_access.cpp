#include "script/script_access.h"

#include "script/lua_runtime.h"
#include "script/script_instance.h"

namespace Plugin::ScriptAccess {

LuaModule& api() { return *LuaRuntime::currentModule(); }

ScriptPluginInstance* instance(lua_State* L) {
    ScriptPluginInstance* current = currentScriptInstance();
    if (!current)
        api().luaL_error(L, "no script instance");
    return current;
}

} // namespace Plugin::ScriptAccess
