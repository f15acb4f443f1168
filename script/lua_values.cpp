/*
 * Converts between Lua values and LuaData trees, and writes or checks double-quoted Lua string
 * literals. readLuaData walks a value with lua_next, keeping booleans, numbers, strings and tables
 * with scalar keys; anything else is named by type in the caller's LuaDataLimits, which also
 * carries the depth and entry budgets for the whole walk. pushLuaData rebuilds such a tree on the
 * stack. The two literal functions work on plain text, without any engine.
 */
#include "script/lua_values.h"

#include <cstdio>
#include <new>

namespace Plugin {

namespace {

const char* typeName(int type) {
    static const char* const names[] = {"nil", "boolean", "userdata", "number", "string",
                                        "table", "function", "userdata", "thread"};
    // Indexed by the engine's type codes 0 to 8, where light and full userdata both read
    // "userdata"; any other code, such as the -1 of an absent value, gives "none".
    return type >= 0 && type <= 8 ? names[type] : "none";
}

void noteDropped(LuaDataLimits& limits, int type) {
    // At most 16 names are kept; a failed allocation marks the value too large instead of throwing
    // into the engine.
    try {
        if (limits.dropped.size() < 16)
            limits.dropped.emplace_back(typeName(type));
    } catch (const std::bad_alloc&) {
        limits.tooLarge = true;
    }
}

bool isDataType(int type) {
    return type == Lua::TypeBoolean || type == Lua::TypeNumber || type == Lua::TypeString || type == Lua::TypeTable;
}

// Reads a scalar; false for any other type.
bool readScalar(LuaModule& lua, lua_State* L, int index, LuaData& out, LuaDataLimits& limits) {
    switch (lua.lua_type(L, index)) {
    case Lua::TypeBoolean:
        out.kind = LuaData::Kind::Boolean;
        out.boolean = lua.lua_toboolean(L, index) != 0;
        return true;
    case Lua::TypeNumber:
        out.kind = LuaData::Kind::Number;
        out.number = lua.lua_tonumber(L, index);
        return true;
    case Lua::TypeString: {
        size_t size = 0;
        const char* text = lua.lua_tolstring(L, index, &size);
        // A string that cannot be copied still returns true, with tooLarge set and out's kind left
        // as it was.
        try {
            out.text.assign(text, size);
            out.kind = LuaData::Kind::String;
        } catch (const std::bad_alloc&) {
            limits.tooLarge = true;
        }
        return true;
    }
    default:
        return false;
    }
}

void readValue(LuaModule& lua, lua_State* L, int index, LuaData& out, LuaDataLimits& limits, int depth) {
    int type = lua.lua_type(L, index);
    if (type != Lua::TypeTable) {
        // Nil reads as Nil silently; only functions, userdata and threads are named as dropped.
        if (!readScalar(lua, L, index, out, limits) && type != Lua::TypeNil)
            noteDropped(limits, type);
        return;
    }
    // The outermost table is depth 0, so with maxDepth 32 a table nested 32 levels down is cut and
    // left as Nil.
    if (depth >= limits.maxDepth) {
        limits.tooLarge = true;
        return;
    }
    out.kind = LuaData::Kind::Table;
    // Room for the key, value and nil that lua_next juggles; failing here leaves out as an empty
    // table.
    if (!lua.lua_checkstack(L, 4)) {
        limits.tooLarge = true;
        return;
    }
    // Made absolute because pushing keys shifts relative indexes: index -1 with top 5 becomes 5.
    int table = index < 0 ? lua.lua_gettop(L) + index + 1 : index;
    lua.lua_pushnil(L);
    while (lua.lua_next(L, table)) {
        int keyType = lua.lua_type(L, -2), valueType = lua.lua_type(L, -1);
        if (keyType == Lua::TypeTable || !isDataType(keyType) || !isDataType(valueType)) {
            // The name recorded is the value's type when the key was acceptable, otherwise the
            // key's type.
            noteDropped(limits, isDataType(keyType) && keyType != Lua::TypeTable ? valueType : keyType);
        } else if (++limits.entries > limits.maxEntries || limits.tooLarge) {
            limits.tooLarge = true;
            lua.pop(L, 2);
            return;
        } else {
            bool added = false;
            try {
                out.entries.emplace_back();
                added = true;
            } catch (const std::bad_alloc&) {
                limits.tooLarge = true;
            }
            if (added) {
                auto& entry = out.entries.back();
                // The key is a scalar here; the value may be a table and recurses one level
                // deeper.
                readScalar(lua, L, -2, entry.first, limits);
                readValue(lua, L, -1, entry.second, limits, depth + 1);
            }
        }
        // Pops the value and leaves the key for the next lua_next.
        lua.pop(L, 1);
    }
}

} // namespace

void readLuaData(LuaModule& module, lua_State* L, int index, LuaData& out, LuaDataLimits& limits) {
    readValue(module, L, index, out, limits, 0);
}

void pushLuaData(LuaModule& module, lua_State* L, const LuaData& value) {
    switch (value.kind) {
    case LuaData::Kind::Nil:
        module.lua_pushnil(L);
        return;
    case LuaData::Kind::Boolean:
        module.lua_pushboolean(L, value.boolean);
        return;
    case LuaData::Kind::Number:
        module.lua_pushnumber(L, value.number);
        return;
    case LuaData::Kind::String:
        module.lua_pushlstring(L, value.text.data(), value.text.size());
        return;
    case LuaData::Kind::Table:
        break;
    }
    // Checked again at every nested table, since each level holds its table, a key and a value.
    if (!module.lua_checkstack(L, 4))
        module.luaL_error(L, "stack overflow");
    module.lua_createtable(L, 0, int(value.entries.size()));
    for (const auto& entry : value.entries) {
        // Skipped because a table cannot hold a nil key and rawset would raise.
        if (entry.first.kind == LuaData::Kind::Nil)
            continue;
        pushLuaData(module, L, entry.first);
        pushLuaData(module, L, entry.second);
        module.lua_rawset(L, -3);
    }
}

std::string luaStringLiteral(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default:
            // Other control bytes, including NUL and DEL, get decimal escapes; bytes of 128 and
            // above are copied raw.
            if (c < 32 || c == 127) {
                // Three digits, so a digit that follows is not read as part of the escape.
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\%03u", unsigned(c));
                out += buffer;
            } else {
                out += char(c);
            }
        }
    }
    out += '"';
    return out;
}

bool isWellFormedStringBody(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\n' || c == '\r' || c == 0)
            return false;
        if (c != '\\')
            continue;
        // A backslash at the very end would escape the closing quote.
        if (++i >= text.size())
            return false;
        char e = text[i];
        if (e == 'a' || e == 'b' || e == 'f' || e == 'n' || e == 'r' || e == 't' || e == 'v' || e == '\\' ||
            e == '"' || e == '\'')
            continue;
        if (e >= '0' && e <= '9') {
            int value = 0;
            size_t digits = 0;
            // Reads up to three digits as the language does. Example: "\2559" reads 255 and leaves
            // 9 as a plain character, while "\256" fails.
            while (digits < 3 && i < text.size() && text[i] >= '0' && text[i] <= '9') {
                value = value * 10 + (text[i] - '0');
                ++i;
                ++digits;
            }
            // Steps back one so the for loop's increment lands on the byte after the digits.
            --i;
            if (value > 255)
                return false;
            continue;
        }
        // A backslash before a raw line end continues the string on the next line: not allowed here,
        // and nothing else is an escape.
        return false;
    }
    return true;
}

} // namespace Plugin
