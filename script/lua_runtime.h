#pragma once
// What every Lua state of the program runs under, whatever its engine:
//
// - the current module: the function table of the engine whose code runs now. Every C function of
//   the script library, the time budget hook and the guards call the engine through it. A scope
//   sets it around each entry into an engine and restores the previous one (nested runs).
// - the state record: each state's allocator is wrapped by a counting one, which refuses to grow the
//   state past its cap (restricted and immediate states); the record also holds the engine.
// - the time budget: a count hook reads the monotonic clock every few hundred instructions; once the
//   run's deadline has passed it raises "script time limit exceeded" and from then on fires on every
//   instruction of that coroutine, so a loop around pcall cannot swallow the error for good. A nested
//   run never gets more time than the run around it has left.
// - guarded C functions: a C++ exception inside a C function of the library is caught at the Lua
//   boundary, kept as the pending exception, and raised as a Lua error with its text; the run that
//   sees that error come back rethrows the kept exception. Engine errors (LuaJIT unwinds with foreign
//   exceptions) pass through the guard untouched.
// - protected blocks: C++ code changes a state only inside a protected call of a C function, so a
//   raised error (out of memory under the cap, a metamethod of the script's) never escapes into C++
//   frames; the stack top is checked after each block.
//
// Threads: all of it is process-wide state used under the global script lock only.

#include "script/lua_module.h"

#include <cstdint>
#include <exception>
#include <string>

namespace Plugin::LuaRuntime {

// The module of the engine whose code runs now; null outside runs.
LuaModule* currentModule();

class ModuleScope {
public:
    explicit ModuleScope(LuaModule& module);
    ~ModuleScope();
    ModuleScope(const ModuleScope&) = delete;
    ModuleScope& operator=(const ModuleScope&) = delete;

private:
    LuaModule* saved_;
};

// ---- states ----

struct StateRecord {
    LuaModule* module = nullptr;
    lua_Alloc inner = nullptr;
    void* innerData = nullptr;
    size_t used = 0;  // bytes the state holds, as far as the allocator saw them
    size_t cap = 0;   // 0: no cap
    bool refused = false; // an allocation was refused since the last reset
};

// A new state of module with the counting allocator (cap 0: none), the panic handler, the budget
// hook and, for jitOff, LuaJIT's compiler switched off. Null when the engine cannot make a state.
lua_State* newState(LuaModule& module, size_t cap, bool jitOff);
// Closes a state made by newState and frees its record.
void closeState(LuaModule& module, lua_State* L);
// The record of a state made by newState.
StateRecord* stateRecord(LuaModule& module, lua_State* L);

// ---- time budget ----

// The deadline of the run in progress, in steady-clock nanoseconds; 0 while none.
int64_t currentDeadline();
int64_t steadyNanoseconds();

// A deadline every run that starts inside it keeps to: now + milliseconds, never later than the
// enclosing one; the enclosing one is back when it ends. Several runs that share one budget (the
// blocks of a text object's frame) run inside one.
class DeadlineScope {
public:
    explicit DeadlineScope(int milliseconds);
    ~DeadlineScope();
    DeadlineScope(const DeadlineScope&) = delete;
    DeadlineScope& operator=(const DeadlineScope&) = delete;
    bool expired() const;

private:
    int64_t saved_;
};

// A run's budget: a deadline scope that also rearms the hook of L at its normal rate.
class BudgetScope {
public:
    BudgetScope(LuaModule& module, lua_State* L, int milliseconds);
    BudgetScope(const BudgetScope&) = delete;
    BudgetScope& operator=(const BudgetScope&) = delete;

private:
    DeadlineScope deadline_;
};

// The message the hook raises once the deadline has passed.
inline constexpr const char* TimeLimitMessage = "script time limit exceeded";
// Instructions between two clock readings.
inline constexpr int HookInterval = 256;

// ---- C++ exceptions at the Lua boundary ----

// Forgets the pending exception (each run starts without one).
void clearPending();
// Keeps the exception being handled as pending, with its text as the Lua error message.
void keepPending(const char* text);
// The text of the pending exception (empty when none).
const char* pendingText();
// When the run failed with the pending exception's own message (with or without Lua's position
// prefix), rethrows it; any other failure forgets it.
void rethrowPendingFor(const char* message);

// Runs f and returns its result; a C++ exception becomes a Lua error carrying its text (never crossing
// into the engine). The engine's own errors pass through.
int invokeGuarded(lua_CFunction f, lua_State* L);
template <lua_CFunction F>
int guarded(lua_State* L) {
    return invokeGuarded(F, L);
}

// ---- protected blocks ----

// Runs f(L) with ud as its only argument (a light userdata) in a protected call. Returns 0, or the
// error status with the message copied into *error (when given). Throws when the stack top differs
// afterwards (a fault of the calling code).
int protectedBlock(LuaModule& module, lua_State* L, lua_CFunction f, void* ud, std::string* error = nullptr);

// The text of an error value (a string, a number, or a fixed text for any other value).
std::string errorText(LuaModule& module, lua_State* L, int index);

} // namespace Plugin::LuaRuntime
