/*
 * Holds the process-wide state behind the runtime: the current module, the run's deadline and the
 * pending C++ exception, all plain globals that the scope classes save and restore. Each new state
 * gets a counting allocator whose record rides along as the allocator's user data, so stateRecord
 * and closeState find it again from the state alone. The count hook compares the monotonic clock
 * with the deadline and raises from inside the engine. C functions enter through invokeGuarded,
 * which keeps a thrown exception here until rethrowPendingFor matches it against the message of
 * the failed run.
 */
#include "script/lua_runtime.h"

#include "core/exception.h"
#include "core/log.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

namespace Plugin::LuaRuntime {

namespace {

LuaModule* current = nullptr;
int64_t deadline = 0;

// The pending exception and its text; the text lives in a plain buffer because it is handed to the
// engine while no C++ object may be alive.
std::exception_ptr pending;
char pendingBuffer[1024];

// Every engine allocation passes here. A null block holds nothing, whatever oldSize says, and
// frees always go through; the min guards keep used from wrapping below zero if more is freed than
// was counted.
void* countingAlloc(void* ud, void* block, size_t oldSize, size_t newSize) {
    auto* record = static_cast<StateRecord*>(ud);
    size_t held = block ? oldSize : 0;
    if (newSize == 0) {
        record->used -= std::min(record->used, held);
        return record->inner(record->innerData, block, oldSize, 0);
    }
    // Only growth is checked, so shrinking always succeeds. Example: with used 900 and cap 1000,
    // growing a 100-byte block to 250 gives 900 - 100 + 250 = 1050, which is refused; the engine
    // sees null as out of memory, and refused stays set for the caller.
    if (record->cap != 0 && newSize > held && record->used - std::min(record->used, held) + newSize > record->cap) {
        record->refused = true;
        return nullptr;
    }
    void* result = record->inner(record->innerData, block, oldSize, newSize);
    // used changes only when the inner allocator succeeded, so after a failed realloc the old
    // block stays counted.
    if (result)
        record->used = record->used - std::min(record->used, held) + newSize;
    return result;
}

// Reached only by an error raised outside any protected call; the message, if any, is on top of
// the stack.
int panicHandler(lua_State* L) {
    const char* message = current ? current->peekString(L, -1, nullptr) : nullptr;
    System::Log::error("Plugin::LuaRuntime::panic", "unprotected lua error: %s", message ? message : "(no message)");
    std::abort();
}

void budgetHook(lua_State* L, lua_Debug*) {
    LuaModule* module = current;
    if (!module)
        return;
    // Once past the deadline the hook fires on every instruction, so a pcall that catches the
    // error runs at most one more instruction before it is raised again.
    if (deadline != 0 && steadyNanoseconds() > deadline) {
        if (module->lua_gethookcount(L) != 1)
            module->lua_sethook(L, budgetHook, Lua::MaskCount, 1);
        module->luaL_error(L, "%s", TimeLimitMessage);
        return;
    }
    // A coroutine made under an expired run keeps the every-instruction rate; back to normal.
    if (module->lua_gethookcount(L) != HookInterval)
        module->lua_sethook(L, budgetHook, Lua::MaskCount, HookInterval);
}

void armHook(LuaModule& module, lua_State* L) {
    module.lua_sethook(L, budgetHook, Lua::MaskCount, HookInterval);
}

} // namespace

LuaModule* currentModule() {
    return current;
}

ModuleScope::ModuleScope(LuaModule& module) : saved_(current) {
    current = &module;
}

ModuleScope::~ModuleScope() {
    current = saved_;
}

lua_State* newState(LuaModule& module, size_t cap, bool jitOff) {
    lua_State* L = module.luaL_newstate();
    if (!L)
        return nullptr;
    auto* record = new (std::nothrow) StateRecord;
    if (!record) {
        module.lua_close(L);
        return nullptr;
    }
    record->module = &module;
    // The engine's own allocator is read before lua_setallocf replaces it and becomes the one
    // countingAlloc forwards to.
    record->inner = module.lua_getallocf(L, &record->innerData);
    // What the state already holds counts toward its cap.
    record->used = size_t(module.lua_gc(L, Lua::GcCount, 0)) * 1024 + size_t(module.lua_gc(L, Lua::GcCountBytes, 0));
    record->cap = cap;
    module.lua_setallocf(L, countingAlloc, record);
    module.lua_atpanic(L, panicHandler);
    if (jitOff && module.luaJIT_setmode)
        module.luaJIT_setmode(L, 0, Lua::JitModeEngine | Lua::JitModeOff);
    armHook(module, L);
    return L;
}

StateRecord* stateRecord(LuaModule& module, lua_State* L) {
    void* data = nullptr;
    lua_Alloc alloc = module.lua_getallocf(L, &data);
    // The record is recognised by the allocator function itself; a state not made by newState
    // yields null.
    return alloc == countingAlloc ? static_cast<StateRecord*>(data) : nullptr;
}

void closeState(LuaModule& module, lua_State* L) {
    if (!L)
        return;
    StateRecord* record = stateRecord(module, L);
    // The state is closed before the record is deleted because closing still frees memory through
    // countingAlloc, which reads the record.
    module.lua_close(L);
    delete record;
}

int64_t steadyNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

int64_t currentDeadline() {
    return deadline;
}

DeadlineScope::DeadlineScope(int milliseconds) : saved_(deadline) {
    // Durations of zero or less become 1 ms. Example: an outer deadline at 500 ms and a 1000 ms
    // scope opened at 100 ms give min(500, 1100) = 500 ms.
    int64_t own = steadyNanoseconds() + int64_t(std::max(milliseconds, 1)) * 1000000;
    deadline = saved_ != 0 ? std::min(saved_, own) : own;
}

DeadlineScope::~DeadlineScope() {
    deadline = saved_;
}

bool DeadlineScope::expired() const {
    return deadline != 0 && steadyNanoseconds() > deadline;
}

BudgetScope::BudgetScope(LuaModule& module, lua_State* L, int milliseconds) : deadline_(milliseconds) {
    // Rearmed at HookInterval because an earlier expired run may have left this state's hook
    // firing on every instruction.
    armHook(module, L);
}

void clearPending() {
    pending = nullptr;
    pendingBuffer[0] = 0;
}

void keepPending(const char* text) {
    pending = std::current_exception();
    std::snprintf(pendingBuffer, sizeof pendingBuffer, "%s", text ? text : "");
}

const char* pendingText() {
    return pendingBuffer;
}

void rethrowPendingFor(const char* message) {
    std::exception_ptr kept = pending;
    bool same = false;
    // A suffix test, so Lua's position prefix is accepted: pending "bad value" matches "chunk:3:
    // bad value" but not "bad value!". Pending is cleared before any rethrow, so the next run
    // starts without one.
    if (kept && message) {
        size_t length = std::strlen(message), own = std::strlen(pendingBuffer);
        // Lua may put "chunk:line: " in front of the text.
        same = length >= own && std::strcmp(message + (length - own), pendingBuffer) == 0;
    }
    clearPending();
    if (same)
        std::rethrow_exception(kept);
}

namespace {

// Calls f; true with its result, false when a C++ exception was kept as pending.
bool callCatching(lua_CFunction f, lua_State* L, int& result) {
    try {
        result = f(L);
        return true;
    } catch (const std::exception& e) {
        keepPending(e.what());
    } catch (...) {
        // The engine's own error (a foreign exception) is not ours to stop.
        if (!std::current_exception())
            throw;
        keepPending("unknown exception");
    }
    return false;
}

} // namespace

int invokeGuarded(lua_CFunction f, lua_State* L) {
    int result = 0;
    if (callCatching(f, L, result))
        return result;
    // By this point the exception object is gone and only pendingBuffer carries its text into the
    // Lua error.
    return current->luaL_error(L, "%s", pendingBuffer);
}

int protectedBlock(LuaModule& module, lua_State* L, lua_CFunction f, void* ud, std::string* error) {
    int top = module.lua_gettop(L);
    int status = module.lua_cpcall(L, f, ud);
    // On failure the error is copied out and the stack cut back to its old top; on success the
    // block itself must leave the top unchanged, or the throw below fires.
    if (status != Lua::Ok) {
        if (error)
            *error = errorText(module, L, -1);
        module.lua_settop(L, top);
    }
    if (module.lua_gettop(L) != top)
        throw System::makeException("Plugin::LuaRuntime::protectedBlock", "lua stack top changed by a block.");
    return status;
}

std::string errorText(LuaModule& module, lua_State* L, int index) {
    int type = module.lua_type(L, index);
    if (type == Lua::TypeString) {
        size_t size = 0;
        const char* text = module.lua_tolstring(L, index, &size);
        return std::string(text, size);
    }
    if (type == Lua::TypeNumber) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.14g", module.lua_tonumber(L, index));
        return buffer;
    }
    return "(error object is not a string)";
}

} // namespace Plugin::LuaRuntime
