#pragma once
// The functions the program gives to scripts: the global table (OR, AND, XOR, SHIFT, RGB, HSV, mes,
// rand, rand1, rotation, setfont, debug_print) and the object library "obj" (29 functions), with the
// libraries each kind of state opens:
//
// - pooled states (installed scripts): every standard library; a native module that require or
//   package.loadlib would open loads only when its content is one the user trusted.
// - restricted states (project code): base, table, string and math only; no file or bytecode
//   loading (dofile, loadfile and binary chunks are refused), string.rep bounded by the memory cap,
//   string.dump gone, and the pattern functions on the budgeted matcher. No project code may run with
//   the engine's hooks off, where the time budget cannot stop it: newproxy is gone (in both engines
//   only userdata take a __gc finalizer, and only newproxy gives project code one), and xpcall calls
//   its handler as an ordinary function after the failed call has unwound. So closing such a state
//   runs no project code either.
//
// Each opener is a C function for a protected block (LuaRuntime::protectedBlock).
// Threads: under the global script lock.

#include "script/lua_module.h"

#include <cstdint>

namespace Plugin {
class ScriptService;
}

namespace Plugin::ScriptLibrary {

// Opens the pooled libraries; the block's argument is the ScriptService.
int openPooled(lua_State* L);
// Opens the restricted libraries; the block's argument is unused.
int openRestricted(lua_State* L);
// Registers "_G" and "obj" (inside a protected block).
void registerTables(LuaModule& module, lua_State* L);

// The random generator of rand and rand1 for a seed and frame: the 64-bit value before it is
// reduced to a range.
uint64_t randomValue(int32_t seed, int32_t frame);
// The object's own seed and frame before any argument: the layer and piece (effects) or the item's
// seed (movements).
void randomBase(int32_t& seed, int32_t& frame);

} // namespace Plugin::ScriptLibrary
