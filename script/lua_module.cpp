/*
 * Fills the function table of LuaModule from one engine library opened with dlopen. loadModule
 * resolves every required name into its member slot through a void** view. It records the handle
 * only after all names are found, so isLoaded turns true only for a complete table. luaJIT_setmode
 * is the one optional entry. freeModule and the destructor close the handle, and peekString reads
 * a string without the number-to-string conversion that lua_tolstring would do in place.
 */
#include "script/lua_module.h"

#include "core/exception.h"
#include "core/log.h"
#include "core/text.h"

#include <cerrno>
#include <dlfcn.h>

namespace Plugin {

namespace {

// Source tag passed to the log and to the exceptions of loadModule.
constexpr const char* LoadPlace = "Plugin::LuaModule::loadModule";

struct EntryPoint {
    const char* name;
    void* LuaModule::*slot;
};

// Reads a function pointer member through a void* view of it; all members are plain function pointers.
template <typename F>
void** slotOf(LuaModule& module, F LuaModule::*member) {
    return reinterpret_cast<void**>(&(module.*member));
}

} // namespace

LuaModule::~LuaModule() {
    // Only a handle whose entry points were all resolved is ever stored, so after a failed load
    // this closes nothing.
    if (module_)
        dlclose(module_);
}

void LuaModule::loadModule(const std::wstring& fileName) {
    // A second call on a loaded module keeps the existing table and handle, even when it names a
    // different file.
    if (module_)
        return;
    System::Log::info(LoadPlace, L"load script module [%ls]", fileName.c_str());
    // RTLD_NOW binds the library's undefined symbols at once, so a library that cannot be linked
    // fails here rather than at a first call. RTLD_LOCAL keeps its exported names out of the
    // global namespace that libraries loaded later resolve against.
    void* handle = dlopen(System::toUtf8(fileName).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = dlerror();
        System::Log::error(LoadPlace, "%s", reason ? reason : "dlopen failed");
        // dlopen reports its failure through dlerror rather than errno, so errno is set before
        // makeLastErrorException is called.
        errno = ENOENT;
        throw System::makeLastErrorException("LoadLibrary", LoadPlace);
    }
    struct Lookup {
        const char* name;
        void** slot;
    };
    // Each entry pairs an exported C name with the member that receives its address. The loop
    // below resolves the entries in this order and stops at the first name the library lacks.
    const Lookup required[] = {
        {"luaL_checknumber", slotOf(*this, &LuaModule::luaL_checknumber)},
        {"luaL_checkinteger", slotOf(*this, &LuaModule::luaL_checkinteger)},
        {"luaL_checklstring", slotOf(*this, &LuaModule::luaL_checklstring)},
        {"lua_pcall", slotOf(*this, &LuaModule::lua_pcall)},
        {"lua_tolstring", slotOf(*this, &LuaModule::lua_tolstring)},
        {"luaL_loadstring", slotOf(*this, &LuaModule::luaL_loadstring)},
        {"lua_settop", slotOf(*this, &LuaModule::lua_settop)},
        {"luaL_register", slotOf(*this, &LuaModule::luaL_register)},
        {"luaL_openlibs", slotOf(*this, &LuaModule::luaL_openlibs)},
        {"luaL_newstate", slotOf(*this, &LuaModule::luaL_newstate)},
        {"lua_close", slotOf(*this, &LuaModule::lua_close)},
        {"lua_pushnumber", slotOf(*this, &LuaModule::lua_pushnumber)},
        {"lua_setfield", slotOf(*this, &LuaModule::lua_setfield)},
        {"lua_pushnil", slotOf(*this, &LuaModule::lua_pushnil)},
        {"lua_getfield", slotOf(*this, &LuaModule::lua_getfield)},
        {"lua_tonumber", slotOf(*this, &LuaModule::lua_tonumber)},
        {"lua_tointeger", slotOf(*this, &LuaModule::lua_tointeger)},
        {"lua_pushinteger", slotOf(*this, &LuaModule::lua_pushinteger)},
        {"lua_gettop", slotOf(*this, &LuaModule::lua_gettop)},
        {"lua_createtable", slotOf(*this, &LuaModule::lua_createtable)},
        {"lua_pushboolean", slotOf(*this, &LuaModule::lua_pushboolean)},
        {"lua_isnumber", slotOf(*this, &LuaModule::lua_isnumber)},
        {"lua_isstring", slotOf(*this, &LuaModule::lua_isstring)},
        {"lua_sethook", slotOf(*this, &LuaModule::lua_sethook)},
        {"luaL_error", slotOf(*this, &LuaModule::luaL_error)},
        {"lua_settable", slotOf(*this, &LuaModule::lua_settable)},
        {"lua_type", slotOf(*this, &LuaModule::lua_type)},
        {"lua_gettable", slotOf(*this, &LuaModule::lua_gettable)},
        {"lua_pushstring", slotOf(*this, &LuaModule::lua_pushstring)},
        {"lua_pushlightuserdata", slotOf(*this, &LuaModule::lua_pushlightuserdata)},
        {"lua_touserdata", slotOf(*this, &LuaModule::lua_touserdata)},
        {"lua_toboolean", slotOf(*this, &LuaModule::lua_toboolean)},
        {"lua_isuserdata", slotOf(*this, &LuaModule::lua_isuserdata)},
        {"lua_newuserdata", slotOf(*this, &LuaModule::lua_newuserdata)},
        {"lua_next", slotOf(*this, &LuaModule::lua_next)},
        {"lua_objlen", slotOf(*this, &LuaModule::lua_objlen)},
        {"lua_rawget", slotOf(*this, &LuaModule::lua_rawget)},
        {"lua_rawgeti", slotOf(*this, &LuaModule::lua_rawgeti)},
        {"lua_rawseti", slotOf(*this, &LuaModule::lua_rawseti)},
        {"luaopen_base", slotOf(*this, &LuaModule::luaopen_base)},
        {"luaopen_math", slotOf(*this, &LuaModule::luaopen_math)},
        {"luaopen_string", slotOf(*this, &LuaModule::luaopen_string)},
        {"luaopen_table", slotOf(*this, &LuaModule::luaopen_table)},
        {"lua_pushcclosure", slotOf(*this, &LuaModule::lua_pushcclosure)},
        {"lua_call", slotOf(*this, &LuaModule::lua_call)},
        {"lua_newstate", slotOf(*this, &LuaModule::lua_newstate)},
        {"luaL_loadbuffer", slotOf(*this, &LuaModule::luaL_loadbuffer)},
        {"lua_checkstack", slotOf(*this, &LuaModule::lua_checkstack)},
        {"lua_cpcall", slotOf(*this, &LuaModule::lua_cpcall)},
        {"lua_getallocf", slotOf(*this, &LuaModule::lua_getallocf)},
        {"lua_setallocf", slotOf(*this, &LuaModule::lua_setallocf)},
        {"lua_gc", slotOf(*this, &LuaModule::lua_gc)},
        {"lua_gethookcount", slotOf(*this, &LuaModule::lua_gethookcount)},
        {"lua_atpanic", slotOf(*this, &LuaModule::lua_atpanic)},
        {"lua_pushlstring", slotOf(*this, &LuaModule::lua_pushlstring)},
        {"lua_pushvalue", slotOf(*this, &LuaModule::lua_pushvalue)},
        {"lua_insert", slotOf(*this, &LuaModule::lua_insert)},
        {"lua_remove", slotOf(*this, &LuaModule::lua_remove)},
        {"lua_replace", slotOf(*this, &LuaModule::lua_replace)},
        {"lua_rawset", slotOf(*this, &LuaModule::lua_rawset)},
        {"lua_concat", slotOf(*this, &LuaModule::lua_concat)},
        {"lua_error", slotOf(*this, &LuaModule::lua_error)},
        {"lua_getmetatable", slotOf(*this, &LuaModule::lua_getmetatable)},
        {"lua_setmetatable", slotOf(*this, &LuaModule::lua_setmetatable)},
        {"lua_rawequal", slotOf(*this, &LuaModule::lua_rawequal)},
        {"lua_tocfunction", slotOf(*this, &LuaModule::lua_tocfunction)},
    };
    for (const Lookup& entry : required) {
        void* proc = dlsym(handle, entry.name);
        if (!proc) {
            System::Log::error(LoadPlace, "missing entry point %s", entry.name);
            // Clear what was found so no entry point of an unusable library is ever called.
            for (const Lookup& clear : required)
                *clear.slot = nullptr;
            // luaJIT_setmode is not in the array, so it is cleared on its own.
            luaJIT_setmode = nullptr;
            // module_ is still null here, so isLoaded stays false after the throw and the next
            // loadModule call starts over.
            dlclose(handle);
            errno = ENOENT;
            throw System::makeLastErrorException("GetProcAddress", LoadPlace);
        }
        *entry.slot = proc;
    }
    *slotOf(*this, &LuaModule::luaJIT_setmode) = dlsym(handle, "luaJIT_setmode");
    module_ = handle;
}

void LuaModule::freeModule() {
    if (!module_)
        return;
    System::Log::info("Plugin::LuaModule::freeModule", "free script module");
    void* handle = module_;
    // module_ is cleared before dlclose, so a failing dlclose still leaves the object unloaded and
    // the destructor does not close the same handle again.
    module_ = nullptr;
    if (dlclose(handle) != 0) {
        errno = EINVAL;
        throw System::makeLastErrorException("FreeLibrary", "Plugin::LuaModule::freeModule");
    }
}

const char* LuaModule::peekString(lua_State* L, int index, size_t* size) const {
    // Only a real string passes this test. For the number 42 the method returns null and sets
    // *size to 0, where lua_tolstring would have converted the value on the stack.
    if (lua_type(L, index) != Lua::TypeString) {
        if (size)
            *size = 0;
        return nullptr;
    }
    return lua_tolstring(L, index, size);
}

} // namespace Plugin
