#pragma once
// The option functions of the obj table: obj.setfont (also the global setfont), obj.getoption and
// obj.setoption, which read the object's and the script's place in its effect chain and set the
// drawing options of the render context and of the script instance.
//
// Threads: on the thread of the script run, under the global script lock.

#include "script/lua_module.h"

namespace Plugin::ScriptLibrary {

int objSetFont(lua_State* L);
int objGetOption(lua_State* L);
int objSetOption(lua_State* L);

} // namespace Plugin::ScriptLibrary
