#pragma once
// Values that cross between Lua and the program as data: nil, booleans, numbers, strings and tables of
// these. Code from a project (expression and table parameters) is evaluated apart and reaches a
// script only in this form, never as source; and texts written into a script's preamble become
// string literals that read back as exactly the text.
//
// Threads: plain data; read and written under the global script lock when it touches a state.

#include "script/lua_module.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Plugin {

struct LuaData {
    enum class Kind : uint8_t { Nil, Boolean, Number, String, Table };
    Kind kind = Kind::Nil;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<std::pair<LuaData, LuaData>> entries; // tables: key, value
};

// What reading a value left out.
struct LuaDataLimits {
    int maxDepth = 32;
    size_t maxEntries = 100000; // table entries over the whole value
    size_t entries = 0;
    std::vector<std::string> dropped; // type names of values that became nil (or left a table)
    bool tooLarge = false;
};

// Reads the value at index into out (functions, userdata, threads and what passes the limits are
// left out and named in limits). Only calls that raise nothing for valid arguments are used, except
// when the stack must grow: run it inside a protected block.
void readLuaData(LuaModule& module, lua_State* L, int index, LuaData& out, LuaDataLimits& limits);
// Pushes value (inside a protected block: it allocates).
void pushLuaData(LuaModule& module, lua_State* L, const LuaData& value);

// The text as a Lua string literal in double quotes that reads back as exactly the text: backslash,
// quote, line ends, NUL and other control bytes are escaped.
std::string luaStringLiteral(const std::string& text);
// True when text can stand between double quotes as it is: every quote escaped, every escape one the
// language knows (a decimal escape at most 255), no raw line end or NUL.
bool isWellFormedStringBody(const std::string& text);

} // namespace Plugin
