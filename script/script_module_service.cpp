/*
 * Loads native script modules and offers each one to scripts as a table of functions. Modules come
 * from trusted .mod2 files, or from a table handed in directly; their entries are copied, and each
 * is kept by name in the service. When a script calls one of those functions, a CallState is taken
 * from a pool indexed by nesting depth and made current, and the module runs with its own copy of
 * the callback table. The callbacks read arguments from the Lua stack through currentCall and
 * store results and errors in that state. Only after the module returns is an error raised or are
 * the results pushed.
 */
#include "script/script_module_service.h"

#include "core/exception.h"
#include "core/file.h"
#include "core/file_name.h"
#include "core/log.h"
#include "core/singleton.h"
#include "core/text.h"
#include "effect/effect_host.h"
#include "plugin/module_service.h"
#include "plugin/plugin_module.h"
#include "script/lua_runtime.h"
#include "script/script_access.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <deque>

namespace Plugin {

namespace {

// Place name given to every exception and plugin invocation made while loading a module.
constexpr const char* LoadPlace = "Plugin::ScriptModule::ScriptModule";
// More entries than any module has: a list without its end marker stops here instead of running on.
constexpr size_t MaxFunctions = 65536;
// Elements or fields of one result table.
constexpr int MaxResultTable = 1 << 24;
// Stack slots the callbacks use while a module function runs (reserved before it is called).
constexpr int CallbackSlots = 8;

// Expands the path, then keeps the text after the last slash and before the last dot:
// "dir/foo.mod2" gives "foo", "a.b.mod2" gives "a.b", and a name with no dot stays whole.
std::wstring moduleNameOf(const std::wstring& path) {
    std::wstring name = System::FileName::expanded(path);
    size_t slash = name.find_last_of(L'/');
    if (slash != std::wstring::npos)
        name.erase(0, slash + 1);
    size_t dot = name.find_last_of(L'.');
    if (dot != std::wstring::npos)
        name.erase(dot);
    return name;
}

} // namespace

// ---- ScriptModule ----

ScriptModule::ScriptModule(const std::wstring& path, int fd) {
    // The loaded library is kept as a member, so the function pointers that copyTable copies out
    // of it stay valid for as long as this module lives.
    library_ = std::make_unique<PluginModule>(path, fd, LoadPlace);
    auto proc = reinterpret_cast<GetScriptModuleTableProc>(library_->getTableProc("GetScriptModuleTable"));
    SCRIPT_MODULE_TABLE* table =
        invokePluginFunction([&] { return proc(); }, "(SCRIPT_MODULE_TABLE * (*)())proc", LoadPlace, path.c_str());
    // Copying walks strings and entries in plugin memory, so it also runs through
    // invokePluginFunction.
    invokePluginFunction([&] { copyTable(table, path); }, "initializeScriptModule", LoadPlace, path.c_str());
}

// For a table supplied in-process: no library is loaded and the caller keeps the table's code
// alive.
ScriptModule::ScriptModule(const SCRIPT_MODULE_TABLE* table, const std::wstring& path) {
    copyTable(table, path);
}

ScriptModule::~ScriptModule() = default;

// The entry list ends at the first entry with a null name, and every entry before it must have a
// function. Keys are filled in parallel with functions, as UTF-8 text for lua_setfield. The
// module's name comes from the path, never from the table.
void ScriptModule::copyTable(const SCRIPT_MODULE_TABLE* table, const std::wstring& path) {
    // Everything the host later reads through these pointers is checked here once.
    if (!table || !table->information || !table->functions)
        throw System::makeExceptionFormat(LoadPlace, "invalid script module table", L"Plugin: %ls", path.c_str());
    name = moduleNameOf(path);
    information = System::fromUtf16(table->information);
    functions.clear();
    keys.clear();
    for (const SCRIPT_MODULE_FUNCTION* entry = table->functions; entry->name; ++entry) {
        if (!entry->func || functions.size() >= MaxFunctions)
            throw System::makeExceptionFormat(LoadPlace, "invalid script module function", L"Plugin: %ls",
                                              path.c_str());
        // The entry is copied, so later calls read the host's vector and not the plugin's array.
        functions.push_back(*entry);
        keys.push_back(System::toUtf8(System::fromUtf16(entry->name)));
    }
}

// ---- ScriptModuleService ----

ScriptModuleService::ScriptModuleService() {
    // Top-level .mod2 files are checked through isTrustedModule, which also opens the file. Files
    // one folder down are opened first and checked by name, folder, size and SHA-256. Because
    // top-level files are registered first, a top-level module wins over a same-named one in a
    // folder.
    auto* trust = System::Singleton<ModuleService>::instance();
    if (!trust)
        return; // nobody to ask: nothing is trusted
    for (const auto& entry : System::File::findFiles(L"%Script%/*.mod2")) {
        ModuleFile file;
        if (trust->isTrustedModule(entry.path, &file))
            registerPlugin(entry.path, file.fd());
    }
    for (const auto& folder : System::File::getDirectoryList(L"%Script%/*")) {
        for (const auto& entry : System::File::findFiles(L"%Script%/" + folder.path + L"/*.mod2")) {
            ModuleFile file;
            // A file that cannot be opened is skipped silently.
            if (!file.open(entry.path))
                continue;
            size_t slash = entry.path.find_last_of(L'/');
            // The bare file name; the whole path when it contains no slash.
            std::wstring fileName = slash == std::wstring::npos ? entry.path : entry.path.substr(slash + 1);
            // The descriptor of the file that was measured and hashed is what gets passed on with
            // the path.
            if (trust->confirmTrustModule(fileName, folder.path, false, file.size, file.sha256))
                registerPlugin(entry.path, file.fd());
        }
    }
}

ScriptModuleService::~ScriptModuleService() = default;

// A load failure is shown to the user and yields false; nothing is inserted.
bool ScriptModuleService::registerPlugin(const std::wstring& path, int fd) {
    std::shared_ptr<ScriptModule> module;
    try {
        module = std::make_shared<ScriptModule>(path, fd);
    } catch (const std::exception& e) {
        Effect::showErrorA(std::string("Failed to register script module.\n\n") + e.what());
        return false;
    }
    return insert(std::move(module));
}

bool ScriptModuleService::registerPlugin(const SCRIPT_MODULE_TABLE* table, const std::wstring& path) {
    std::shared_ptr<ScriptModule> module;
    try {
        module = std::make_shared<ScriptModule>(table, path);
    } catch (const std::exception& e) {
        Effect::showErrorA(std::string("Failed to register script module.\n\n") + e.what());
        return false;
    }
    return insert(std::move(module));
}

bool ScriptModuleService::insert(std::shared_ptr<ScriptModule> module) {
    // Names are compared exactly, so the first module registered under a name keeps it.
    if (modules_.count(module->name)) {
        Effect::showError(System::formatString(L"Failed to register script module. [%ls]\n\n%ls", module->name.c_str(),
                                               L"Duplicate effects with the same key exist."));
        return false; // the new module is released (and unloaded) here; the first one stays
    }
    System::Log::info("Plugin::ScriptModuleService::registerPlugin", L"register script module [%ls]",
                      module->name.c_str());
    modules_.emplace(module->name, std::move(module));
    return true;
}

// The pointer is owned by the service and stays valid while the module stays registered.
const ScriptModule* ScriptModuleService::find(const std::wstring& name) const {
    auto found = modules_.find(name);
    return found == modules_.end() ? nullptr : found->second.get();
}

std::vector<const ScriptModule*> ScriptModuleService::list() const {
    std::vector<const ScriptModule*> result;
    result.reserve(modules_.size());
    for (const auto& entry : modules_)
        result.push_back(entry.second.get());
    // Sorted by name, so the listing comes out in the same order whatever the container's order.
    std::sort(result.begin(), result.end(), [](const ScriptModule* a, const ScriptModule* b) { return a->name < b->name; });
    return result;
}

// ---- module calls ----

namespace {

// One value passed back by a module; kind decides which field is meaningful, and Nil becomes Lua
// nil.
struct Value {
    enum Kind { Nil, Integer, Number, Text, Data, Boolean };
    Kind kind = Nil;
    lua_Integer integer = 0;
    double number = 0;
    void* data = nullptr;
    bool flag = false;
    std::string text;
};

// One push callback produces one Result, and each Result becomes one Lua return value, in push
// order.
struct Result {
    enum Kind { Single, Record, Array };
    Kind kind = Single;
    Value value;                   // Single
    std::vector<std::string> keys; // Record: parallel to items
    std::vector<Value> items;      // Record and Array
};

// One module call in progress. Kept in a pool by nesting level (a table field read may run a
// metamethod that calls another module function), never in the trampoline's frame: a Lua error may
// leave that frame without running destructors.
struct CallState {
    lua_State* L = nullptr;
    LuaModule* lua = nullptr;
    int level = 0;
    int argumentCount = 0;
    int readerIndex = 0; // stack index of the protected field reader
    std::vector<Result> results;
    std::string error;       // set_error
    std::string engineError; // a failure inside a callback
    // A deque keeps earlier strings in place as more are added, so each pointer handed out stays
    // valid until this state is next taken for a call at the same level.
    std::deque<std::string> texts; // texts handed to the module during the call
    // The call's own copy of Callbacks, filled in by takeState.
    SCRIPT_MODULE_PARAM param{};
};

// The innermost module call in progress, or null. Every callback reads it; with no call in
// progress they return their neutral value.
CallState* currentCall = nullptr;

// Allocated once and never destroyed, so no destructor runs at exit. Each entry is a unique_ptr,
// so a nested call that grows the vector leaves an outer call's CallState at the same address.
std::vector<std::unique_ptr<CallState>>& statePool() {
    static auto* pool = new std::vector<std::unique_ptr<CallState>>();
    return *pool;
}

// The Lua index of argument index of the current call; 0 when there is no such argument.
int argumentIndex(int index) {
    // Converts the module's 0-based index to a 1-based stack index: with 3 arguments, index 2
    // gives 3 and index 3 gives 0.
    if (!currentCall || index < 0 || index >= currentCall->argumentCount)
        return 0;
    return index + 1;
}

// Copies the bytes, including embedded zeros, into the current call; the returned C string is read
// only up to its first zero.
const char* keepText(const char* text, size_t size) {
    currentCall->texts.emplace_back(text, size);
    return currentCall->texts.back().c_str();
}

// The value at a stack index as text: strings as they are, numbers formatted as the engine does,
// without converting the slot in place (which would allocate on the engine's error path).
const char* textAt(int luaIndex) {
    LuaModule& lua = *currentCall->lua;
    int type = lua.lua_type(currentCall->L, luaIndex);
    if (type == Lua::TypeString) {
        size_t size = 0;
        const char* text = lua.lua_tolstring(currentCall->L, luaIndex, &size);
        return keepText(text, size);
    }
    if (type == Lua::TypeNumber) {
        char buffer[64];
        // "%.14g": 3.0 gives "3", 0.1 gives "0.1" and 1e20 gives "1e+20"; 64 bytes holds any such
        // result.
        int n = std::snprintf(buffer, sizeof buffer, "%.14g", lua.lua_tonumber(currentCall->L, luaIndex));
        return keepText(buffer, size_t(n));
    }
    // Nil, tables, booleans and userdata have no text.
    return nullptr;
}

// Runs body and turns anything thrown into a failure of the call: nothing unwinds into module code.
template <typename T, typename Body>
T shielded(T neutral, Body&& body) {
    // Outside a call the body never runs. Within a call, only the first recorded failure is kept,
    // and moduleCall raises it after the module returns.
    if (!currentCall)
        return neutral;
    try {
        return body();
    } catch (const std::bad_alloc&) {
        if (currentCall->engineError.empty())
            currentCall->engineError = "not enough memory";
    } catch (const std::exception& e) {
        if (currentCall->engineError.empty())
            currentCall->engineError = e.what();
    }
    return neutral;
}

// ---- table fields through a protected call ----

struct FieldRequest {
    const char* key = nullptr;
    Value::Kind kind = Value::Nil;
    lua_Integer integer = 0;
    double number = 0;
    bool flag = false;
    bool hasText = false;
    std::string text;
};

// Arguments: the table and the request. Reads the field (metamethods included) into the request.
int readField(lua_State* L) {
    // Runs under lua_pcall, so an error from an __index metamethod reaches fetchField as a status
    // and not as a jump through module code. The stack holds the table at 1 and the request at 2.
    LuaModule& lua = *LuaRuntime::currentModule();
    auto* request = static_cast<FieldRequest*>(lua.lua_touserdata(L, 2));
    lua.lua_getfield(L, 1, request->key);
    switch (request->kind) {
    case Value::Integer:
        request->integer = lua.lua_tointeger(L, -1);
        break;
    case Value::Number:
        request->number = lua.lua_tonumber(L, -1);
        break;
    case Value::Boolean:
        request->flag = lua.lua_toboolean(L, -1) != 0;
        break;
    default: {
        size_t size = 0;
        // Only numbers and strings have text; converting a number in this slot does no harm,
        // because the slot is popped.
        const char* text = lua.lua_type(L, -1) == Lua::TypeNumber || lua.lua_type(L, -1) == Lua::TypeString
                               ? lua.lua_tolstring(L, -1, &size)
                               : nullptr;
        if (text) {
            request->text.assign(text, size);
            request->hasText = true;
        }
        break;
    }
    }
    lua.pop(L, 1);
    return 0;
}

// False (neutral answer) when the argument is not a table, the key is null or the read failed.
bool fetchField(int index, const char* key, FieldRequest& request) {
    int luaIndex = argumentIndex(index);
    CallState* self = currentCall;
    if (!luaIndex || !key)
        return false;
    LuaModule& lua = *self->lua;
    lua_State* L = self->L;
    if (lua.lua_type(L, luaIndex) != Lua::TypeTable)
        return false;
    request.key = key;
    int top = lua.lua_gettop(L);
    // Pushes the reader closure that moduleCall placed at readerIndex, then the table and the
    // request, and calls it with no results, so a successful call leaves the stack as it was.
    lua.lua_pushvalue(L, self->readerIndex);
    lua.lua_pushvalue(L, luaIndex);
    lua.lua_pushlightuserdata(L, &request);
    int status = lua.lua_pcall(L, 2, 0, 0);
    // A metamethod may have run a nested module call that ended in a Lua error (for example while
    // pushing its results) while that call's state was still current, so this call's state is made
    // current again.
    currentCall = self;
    if (status != Lua::Ok) {
        if (self->engineError.empty()) {
            // The error object may not be a string; then a fixed message is used.
            const char* message = lua.peekString(L, -1, nullptr);
            self->engineError = message ? message : "error in table field read";
        }
        // Drops the error object so the stack returns to where it was.
        lua.lua_settop(L, top);
        return false;
    }
    return true;
}

// The element key + 1 of a table argument, pushed; false (nothing pushed) when there is none.
bool pushElement(int index, int key) {
    // The key is 0-based: key 0 reads t[1]. A raw read runs no metamethod and so raises no error.
    int luaIndex = argumentIndex(index);
    if (!luaIndex || currentCall->lua->lua_type(currentCall->L, luaIndex) != Lua::TypeTable)
        return false;
    // Rejecting INT_MAX keeps key + 1 from overflowing.
    if (key < 0 || key >= INT_MAX)
        return false;
    currentCall->lua->lua_rawgeti(currentCall->L, luaIndex, key + 1);
    return true;
}

// ---- the callbacks ----

int getParamNum() {
    return currentCall ? currentCall->argumentCount : 0;
}

int getParamInt(int index) {
    int luaIndex = argumentIndex(index);
    // Non-numbers read as 0; the engine's integer is narrowed to int.
    return luaIndex ? int(currentCall->lua->lua_tointeger(currentCall->L, luaIndex)) : 0;
}

double getParamDouble(int index) {
    int luaIndex = argumentIndex(index);
    return luaIndex ? currentCall->lua->lua_tonumber(currentCall->L, luaIndex) : 0.0;
}

const char* getParamString(int index) {
    // The text lives in the call's texts, not in the Lua stack slot.
    return shielded<const char*>(nullptr, [&]() -> const char* {
        int luaIndex = argumentIndex(index);
        return luaIndex ? textAt(luaIndex) : nullptr;
    });
}

void* getParamData(int index) {
    int luaIndex = argumentIndex(index);
    // Gives the block of a full userdata or the pointer of a light one; other types give null.
    return luaIndex ? currentCall->lua->lua_touserdata(currentCall->L, luaIndex) : nullptr;
}

bool getParamBoolean(int index) {
    int luaIndex = argumentIndex(index);
    return luaIndex ? currentCall->lua->lua_toboolean(currentCall->L, luaIndex) != 0 : false;
}

int getParamTableInt(int index, const char* key) {
    return shielded<int>(0, [&] {
        FieldRequest request;
        request.kind = Value::Integer;
        // A failed read gives 0, and its recorded error fails the whole call after the module
        // returns.
        return fetchField(index, key, request) ? int(request.integer) : 0;
    });
}

double getParamTableDouble(int index, const char* key) {
    return shielded<double>(0.0, [&] {
        FieldRequest request;
        request.kind = Value::Number;
        return fetchField(index, key, request) ? request.number : 0.0;
    });
}

const char* getParamTableString(int index, const char* key) {
    return shielded<const char*>(nullptr, [&]() -> const char* {
        FieldRequest request;
        request.kind = Value::Text;
        // A field that is nil or not text gives null, while an empty string gives a valid empty
        // text.
        if (!fetchField(index, key, request) || !request.hasText)
            return nullptr;
        return keepText(request.text.data(), request.text.size());
    });
}

bool getParamTableBoolean(int index, const char* key) {
    return shielded<bool>(false, [&] {
        FieldRequest request;
        request.kind = Value::Boolean;
        return fetchField(index, key, request) && request.flag;
    });
}

int getParamArrayNum(int index) {
    int luaIndex = argumentIndex(index);
    if (!luaIndex || currentCall->lua->lua_type(currentCall->L, luaIndex) != Lua::TypeTable)
        return 0;
    // lua_objlen gives a border of the sequence and is clamped to fit an int.
    size_t length = currentCall->lua->lua_objlen(currentCall->L, luaIndex);
    return length > size_t(INT_MAX) ? INT_MAX : int(length);
}

int getParamArrayInt(int index, int key) {
    if (!pushElement(index, key))
        return 0;
    int value = int(currentCall->lua->lua_tointeger(currentCall->L, -1));
    // Popping keeps the stack within the slots reserved before the call.
    currentCall->lua->pop(currentCall->L, 1);
    return value;
}

double getParamArrayDouble(int index, int key) {
    if (!pushElement(index, key))
        return 0.0;
    double value = currentCall->lua->lua_tonumber(currentCall->L, -1);
    currentCall->lua->pop(currentCall->L, 1);
    return value;
}

const char* getParamArrayString(int index, int key) {
    return shielded<const char*>(nullptr, [&]() -> const char* {
        if (!pushElement(index, key))
            return nullptr;
        CallState* self = currentCall;
        const char* text = nullptr;
        try {
            // textAt copies the text before the pop, so the pointer survives it. The element is
            // popped on both paths, and the exception is then recorded by shielded.
            text = textAt(-1);
        } catch (...) {
            self->lua->pop(self->L, 1);
            throw;
        }
        self->lua->pop(self->L, 1);
        return text;
    });
}

Value integerValue(lua_Integer v) {
    Value value;
    value.kind = Value::Integer;
    value.integer = v;
    return value;
}

Value numberValue(double v) {
    Value value;
    value.kind = Value::Number;
    value.number = v;
    return value;
}

// A null string becomes Nil and so reaches Lua as nil.
Value textValue(const char* v) {
    Value value;
    if (v) {
        value.kind = Value::Text;
        value.text = v;
    }
    return value;
}

void pushSingle(Value value) {
    // Results are appended in push order; a failed append only records the failure.
    shielded<int>(0, [&] {
        Result result;
        result.value = std::move(value);
        currentCall->results.push_back(std::move(result));
        return 0;
    });
}

void pushResultInt(int value) { pushSingle(integerValue(value)); }
void pushResultDouble(double value) { pushSingle(numberValue(value)); }
void pushResultString(const char* value) { pushSingle(textValue(value)); }

void pushResultData(void* data) {
    Value value;
    value.kind = Value::Data;
    value.data = data;
    pushSingle(std::move(value));
}

void pushResultBoolean(bool flag) {
    Value value;
    value.kind = Value::Boolean;
    value.flag = flag;
    pushSingle(std::move(value));
}

// A result table of num entries; a negative count, or a missing array behind a positive one, pushes
// nothing. make(i) gives entry i.
template <typename Make>
void pushTable(Result::Kind kind, const char** keys, bool hasValues, int num, Make&& make) {
    shielded<int>(0, [&] {
        // A negative count pushes nothing; 0 with null arrays gives an empty table. Example: a
        // record with num 3 and keys {"a", null, "c"} gets two fields.
        if (num < 0 || (num > 0 && (!hasValues || (kind == Result::Record && !keys))))
            return 0;
        // An oversized table fails the whole call instead of being truncated.
        if (num > MaxResultTable) {
            currentCall->engineError = "result table larger than 16777216 entries";
            return 0;
        }
        Result result;
        result.kind = kind;
        result.items.reserve(size_t(num));
        for (int i = 0; i < num; ++i) {
            if (kind == Result::Record) {
                if (!keys[i])
                    continue; // a field without a name cannot be stored
                result.keys.emplace_back(keys[i]);
            }
            result.items.push_back(make(i));
        }
        currentCall->results.push_back(std::move(result));
        return 0;
    });
}

void pushResultTableInt(const char** keys, int* values, int num) {
    pushTable(Result::Record, keys, values != nullptr, num, [&](int i) { return integerValue(values[i]); });
}
void pushResultTableDouble(const char** keys, double* values, int num) {
    pushTable(Result::Record, keys, values != nullptr, num, [&](int i) { return numberValue(values[i]); });
}
void pushResultTableString(const char** keys, const char** values, int num) {
    pushTable(Result::Record, keys, values != nullptr, num, [&](int i) { return textValue(values[i]); });
}
void pushResultArrayInt(int* values, int num) {
    pushTable(Result::Array, nullptr, values != nullptr, num, [&](int i) { return integerValue(values[i]); });
}
void pushResultArrayDouble(double* values, int num) {
    pushTable(Result::Array, nullptr, values != nullptr, num, [&](int i) { return numberValue(values[i]); });
}
void pushResultArrayString(const char** values, int num) {
    pushTable(Result::Array, nullptr, values != nullptr, num, [&](int i) { return textValue(values[i]); });
}

// A null message stores an empty text, which moduleCall treats as no error; a later set_error
// replaces an earlier one.
void setError(const char* message) {
    shielded<int>(0, [&] {
        currentCall->error = message ? message : "";
        return 0;
    });
}

// Filled by position, so the order must follow the field order of SCRIPT_MODULE_PARAM.
constexpr SCRIPT_MODULE_PARAM Callbacks = {
    getParamNum,          getParamInt,           getParamDouble,         getParamString,
    getParamData,         getParamTableInt,      getParamTableDouble,    getParamTableString,
    getParamArrayNum,     getParamArrayInt,      getParamArrayDouble,    getParamArrayString,
    pushResultInt,        pushResultDouble,      pushResultString,       pushResultData,
    pushResultTableInt,   pushResultTableDouble, pushResultTableString,  pushResultArrayInt,
    pushResultArrayDouble, pushResultArrayString, setError,              getParamBoolean,
    pushResultBoolean,    getParamTableBoolean,
};

// ---- pushing the results (after the module function returned) ----

void pushValue(LuaModule& lua, lua_State* L, const Value& value) {
    switch (value.kind) {
    case Value::Integer:
        lua.lua_pushinteger(L, value.integer);
        break;
    case Value::Number:
        lua.lua_pushnumber(L, value.number);
        break;
    case Value::Text:
        lua.lua_pushlstring(L, value.text.data(), value.text.size());
        break;
    case Value::Data:
        lua.lua_pushlightuserdata(L, value.data);
        break;
    case Value::Boolean:
        lua.lua_pushboolean(L, value.flag);
        break;
    case Value::Nil:
        lua.lua_pushnil(L);
        break;
    }
}

// Uses at most the table plus a key and a value above it, which is why moduleCall reserves count +
// 4 slots.
void pushResult(LuaModule& lua, lua_State* L, const Result& result) {
    if (result.kind == Result::Single) {
        pushValue(lua, L, result.value);
        return;
    }
    int count = int(result.items.size());
    if (result.kind == Result::Array) {
        lua.lua_createtable(L, count, 0);
        for (int i = 0; i < count; ++i) {
            // Nil items stay in items so later positions keep their index: {1, nil, 3} sets t[1]
            // and t[3] only.
            if (result.items[size_t(i)].kind == Value::Nil)
                continue;
            pushValue(lua, L, result.items[size_t(i)]);
            lua.lua_rawseti(L, -2, i + 1);
        }
        return;
    }
    lua.lua_createtable(L, 0, count);
    for (int i = 0; i < count; ++i) {
        // rawset runs no metamethods; with a repeated key the later value wins, and a nil value
        // leaves the field absent.
        lua.lua_pushlstring(L, result.keys[size_t(i)].data(), result.keys[size_t(i)].size());
        pushValue(lua, L, result.items[size_t(i)]);
        lua.lua_rawset(L, -3);
    }
}

// States are reused by level, so clearing here ends the life of texts and results from the
// previous call at the same depth.
CallState& takeState(int level) {
    auto& pool = statePool();
    while (int(pool.size()) <= level)
        pool.push_back(std::make_unique<CallState>());
    CallState& state = *pool[size_t(level)];
    state.level = level;
    state.results.clear();
    state.error.clear();
    state.engineError.clear();
    state.texts.clear();
    state.param = Callbacks; // a module that writes into its copy harms no other call
    return state;
}

// A C++ exception from the module restores the outer call's state before it propagates.
void callModule(const SCRIPT_MODULE_FUNCTION& entry, CallState& state, CallState* previous) {
    try {
        entry.func(&state.param);
    } catch (...) {
        currentCall = previous;
        throw;
    }
}

// The closure of one module function; upvalue 1 is its entry.
int moduleCall(lua_State* L) {
    LuaModule& lua = *LuaRuntime::currentModule();
    auto* entry = static_cast<const SCRIPT_MODULE_FUNCTION*>(lua.lua_touserdata(L, Lua::upvalueIndex(1)));
    if (!entry || !entry->func)
        return lua.luaL_error(L, "undefine function");
    int argumentCount = lua.lua_gettop(L);
    // The extra slot is for the reader closure pushed next.
    if (!lua.lua_checkstack(L, CallbackSlots + 1))
        return lua.luaL_error(L, "stack overflow");
    lua.lua_pushcclosure(L, LuaRuntime::guarded<readField>, 0);

    CallState* previous = currentCall;
    CallState& state = takeState(previous ? previous->level + 1 : 0);
    state.L = L;
    state.lua = &lua;
    state.argumentCount = argumentCount;
    // The reader sits directly above the arguments, for fetchField.
    state.readerIndex = argumentCount + 1;
    currentCall = &state;
    callModule(*entry, state, previous);

    // A failure inside a callback is raised in preference to the module's own set_error message.
    if (!state.engineError.empty() || !state.error.empty()) {
        currentCall = previous;
        const std::string& message = state.engineError.empty() ? state.error : state.engineError;
        lua.lua_pushlstring(L, message.data(), message.size());
        return lua.lua_error(L);
    }
    // The slot stays claimed while the results are pushed: a collection step may run a finaliser
    // that calls a module function.
    int count = int(state.results.size());
    // Each result needs one slot, and building a table needs a few more.
    if (!lua.lua_checkstack(L, count + 4)) {
        currentCall = previous;
        return lua.luaL_error(L, "too many results: %d (the stack holds at most 8000)", count);
    }
    for (const Result& result : state.results)
        pushResult(lua, L, result);
    currentCall = previous;
    // Lua takes the top count values as the results, so the reader closure below them is dropped.
    return count;
}

// The explicit size keeps bytes after an embedded zero.
std::wstring wideName(const char* name, size_t size) {
    return System::toWide(std::string(name, size));
}

// The module of a name; null when none (the service absent, or no module of that name).
const ScriptModule* findModule(const char* name, size_t size) {
    auto* service = System::Singleton<ScriptModuleService>::instance();
    return service ? service->find(wideName(name, size)) : nullptr;
}

} // namespace

namespace ScriptLibrary {

// Each call builds a new table, with one closure per function entry, keyed by the entry's UTF-8
// name.
int objModule(lua_State* L) {
    LuaModule& lua = *LuaRuntime::currentModule();
    size_t size = 0;
    const char* name = ScriptAccess::checkString(L, 1, &size);
    const ScriptModule* module = findModule(name, size);
    if (!module)
        return lua.luaL_error(L, "module not found");
    int count = int(module->functions.size());
    // Room for the table, the entry pointer and the closure.
    if (!lua.lua_checkstack(L, 4))
        return lua.luaL_error(L, "stack overflow");
    lua.lua_createtable(L, 0, count);
    for (int i = 0; i < count; ++i) {
        // Light userdata takes a non-const pointer. It points into the module's functions vector,
        // so it is valid as long as that module object lives, and moduleCall only reads through
        // it.
        lua.lua_pushlightuserdata(L, const_cast<SCRIPT_MODULE_FUNCTION*>(&module->functions[size_t(i)]));
        lua.lua_pushcclosure(L, LuaRuntime::guarded<moduleCall>, 1);
        lua.lua_setfield(L, -2, module->keys[size_t(i)].c_str());
    }
    return 1;
}

} // namespace ScriptLibrary

} // namespace Plugin
