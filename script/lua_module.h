#pragma once
// The Lua 5.1 C API of one engine library, loaded at run time by file name: LuaJIT 2.1 for the engine
// "luaJIT" and Lua 5.1 for "lua". Both export the same 5.1 interface, so every script function calls
// through this table and serves both engines.
//
// The declarations below are ours: the types and constants of the 5.1 interface that this program
// uses, with the values both libraries share. No header of either engine is included.
//
// Error rules at this boundary: an API call that can raise a Lua error (anything that allocates,
// calls a metamethod or checks an argument) runs only inside a protected call. Lua 5.1 unwinds a
// raised error with longjmp and LuaJIT with its own unwinder, so while such a call runs no C++ object
// with a destructor may live in the frames it unwinds, and no C++ exception may cross a Lua frame.
//
// Threads: the table is filled on the first use of its engine under the global script lock and only
// read afterwards; its functions run under that lock.

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" {
struct lua_State;
struct lua_Debug;
}

namespace Plugin {

using lua_State = ::lua_State;
using lua_Number = double;
using lua_Integer = std::ptrdiff_t;
using lua_CFunction = int (*)(lua_State*);
using lua_Hook = void (*)(lua_State*, lua_Debug*);
using lua_Alloc = void* (*)(void* ud, void* block, size_t oldSize, size_t newSize);

struct luaL_Reg {
    const char* name;
    lua_CFunction func;
};

namespace Lua {
inline constexpr int RegistryIndex = -10000;
inline constexpr int GlobalsIndex = -10002;
constexpr int upvalueIndex(int i) { return GlobalsIndex - i; }

inline constexpr int TypeNone = -1;
inline constexpr int TypeNil = 0;
inline constexpr int TypeBoolean = 1;
inline constexpr int TypeLightUserdata = 2;
inline constexpr int TypeNumber = 3;
inline constexpr int TypeString = 4;
inline constexpr int TypeTable = 5;
inline constexpr int TypeFunction = 6;
inline constexpr int TypeUserdata = 7;
inline constexpr int TypeThread = 8;

inline constexpr int Ok = 0;
inline constexpr int ErrorRun = 2;
inline constexpr int ErrorSyntax = 3;
inline constexpr int ErrorMemory = 4;
inline constexpr int ErrorError = 5;

inline constexpr int MaskCount = 8;
inline constexpr int MultipleResults = -1;

inline constexpr int GcCollect = 2;
inline constexpr int GcCount = 3;
inline constexpr int GcCountBytes = 4;

// luaJIT_setmode: the whole engine (index 0) off.
inline constexpr int JitModeEngine = 0;
inline constexpr int JitModeOff = 0x0000;
inline constexpr int JitModeOn = 0x0100;
} // namespace Lua

class LuaModule {
public:
    LuaModule() = default;
    ~LuaModule();
    LuaModule(const LuaModule&) = delete;
    LuaModule& operator=(const LuaModule&) = delete;

    // Loads the library by soname and looks up every entry point; nothing when loaded. A library that
    // does not load throws ("LoadLibrary"), a missing required entry point throws ("GetProcAddress");
    // in both cases nothing stays loaded, so a later call tries again.
    void loadModule(const std::wstring& fileName);
    // Unloads the library; nothing when not loaded. Every state of the library must be closed first.
    void freeModule();
    bool isLoaded() const { return module_ != nullptr; }

    // The 45 entry points of the engine table, in lookup order.
    lua_Number (*luaL_checknumber)(lua_State*, int) = nullptr;
    lua_Integer (*luaL_checkinteger)(lua_State*, int) = nullptr;
    const char* (*luaL_checklstring)(lua_State*, int, size_t*) = nullptr;
    int (*lua_pcall)(lua_State*, int, int, int) = nullptr;
    const char* (*lua_tolstring)(lua_State*, int, size_t*) = nullptr;
    int (*luaL_loadstring)(lua_State*, const char*) = nullptr;
    void (*lua_settop)(lua_State*, int) = nullptr;
    void (*luaL_register)(lua_State*, const char*, const luaL_Reg*) = nullptr;
    void (*luaL_openlibs)(lua_State*) = nullptr;
    lua_State* (*luaL_newstate)() = nullptr;
    void (*lua_close)(lua_State*) = nullptr;
    void (*lua_pushnumber)(lua_State*, lua_Number) = nullptr;
    void (*lua_setfield)(lua_State*, int, const char*) = nullptr;
    void (*lua_pushnil)(lua_State*) = nullptr;
    void (*lua_getfield)(lua_State*, int, const char*) = nullptr;
    lua_Number (*lua_tonumber)(lua_State*, int) = nullptr;
    lua_Integer (*lua_tointeger)(lua_State*, int) = nullptr;
    void (*lua_pushinteger)(lua_State*, lua_Integer) = nullptr;
    int (*lua_gettop)(lua_State*) = nullptr;
    void (*lua_createtable)(lua_State*, int, int) = nullptr;
    void (*lua_pushboolean)(lua_State*, int) = nullptr;
    int (*lua_isnumber)(lua_State*, int) = nullptr;
    int (*lua_isstring)(lua_State*, int) = nullptr;
    int (*lua_sethook)(lua_State*, lua_Hook, int, int) = nullptr;
    int (*luaL_error)(lua_State*, const char*, ...) = nullptr;
    void (*lua_settable)(lua_State*, int) = nullptr;
    int (*lua_type)(lua_State*, int) = nullptr;
    void (*lua_gettable)(lua_State*, int) = nullptr;
    void (*lua_pushstring)(lua_State*, const char*) = nullptr;
    void (*lua_pushlightuserdata)(lua_State*, void*) = nullptr;
    void* (*lua_touserdata)(lua_State*, int) = nullptr;
    int (*lua_toboolean)(lua_State*, int) = nullptr;
    int (*lua_isuserdata)(lua_State*, int) = nullptr;
    void* (*lua_newuserdata)(lua_State*, size_t) = nullptr;
    int (*lua_next)(lua_State*, int) = nullptr;
    size_t (*lua_objlen)(lua_State*, int) = nullptr;
    void (*lua_rawget)(lua_State*, int) = nullptr;
    void (*lua_rawgeti)(lua_State*, int, int) = nullptr;
    void (*lua_rawseti)(lua_State*, int, int) = nullptr;
    int (*luaopen_base)(lua_State*) = nullptr;
    int (*luaopen_math)(lua_State*) = nullptr;
    int (*luaopen_string)(lua_State*) = nullptr;
    int (*luaopen_table)(lua_State*) = nullptr;
    void (*lua_pushcclosure)(lua_State*, lua_CFunction, int) = nullptr;
    void (*lua_call)(lua_State*, int, int) = nullptr;

    // What the safety measures need beyond the table (required from both libraries).
    lua_State* (*lua_newstate)(lua_Alloc, void*) = nullptr;
    int (*luaL_loadbuffer)(lua_State*, const char*, size_t, const char*) = nullptr;
    int (*lua_checkstack)(lua_State*, int) = nullptr;
    int (*lua_cpcall)(lua_State*, lua_CFunction, void*) = nullptr;
    lua_Alloc (*lua_getallocf)(lua_State*, void**) = nullptr;
    void (*lua_setallocf)(lua_State*, lua_Alloc, void*) = nullptr;
    int (*lua_gc)(lua_State*, int, int) = nullptr;
    int (*lua_gethookcount)(lua_State*) = nullptr;
    lua_CFunction (*lua_atpanic)(lua_State*, lua_CFunction) = nullptr;
    void (*lua_pushlstring)(lua_State*, const char*, size_t) = nullptr;
    void (*lua_pushvalue)(lua_State*, int) = nullptr;
    void (*lua_insert)(lua_State*, int) = nullptr;
    void (*lua_remove)(lua_State*, int) = nullptr;
    void (*lua_replace)(lua_State*, int) = nullptr;
    void (*lua_rawset)(lua_State*, int) = nullptr;
    void (*lua_concat)(lua_State*, int) = nullptr;
    int (*lua_error)(lua_State*) = nullptr;
    int (*lua_getmetatable)(lua_State*, int) = nullptr;
    int (*lua_setmetatable)(lua_State*, int) = nullptr;
    int (*lua_rawequal)(lua_State*, int, int) = nullptr;
    lua_CFunction (*lua_tocfunction)(lua_State*, int) = nullptr;
    // LuaJIT only; null for Lua 5.1.
    int (*luaJIT_setmode)(lua_State*, int, int) = nullptr;

    // Stack helpers over the table.
    void pop(lua_State* L, int n) const { lua_settop(L, -n - 1); }
    void pushCFunction(lua_State* L, lua_CFunction f) const { lua_pushcclosure(L, f, 0); }
    bool isNoneOrNil(lua_State* L, int index) const { return lua_type(L, index) <= Lua::TypeNil; }
    // The string at index without converting numbers in place (which would allocate): null for
    // anything that is not a string.
    const char* peekString(lua_State* L, int index, size_t* size) const;

private:
    void* module_ = nullptr;
};

} // namespace Plugin
