#pragma once
// Lua 5.1 string patterns with a step budget. The engines' own matcher backtracks without limit inside
// one library call, where no instruction hook reaches, so a short pattern on a short subject can keep
// a render busy for minutes. The restricted states replace string.find, match, gmatch and gsub (and
// the old alias gfind) with these, which give the library's results and stop with a Lua error once
// the run's deadline has passed or a call has taken too many steps.
//
// The matcher itself is plain C++ with no engine calls: errors come back in the state, so the Lua
// functions raise them with no C++ object alive. A pattern ends at its first NUL, as in Lua 5.1.
//
// Threads: the matcher is reentrant; the Lua functions run under the global script lock.

#include "script/lua_module.h"

#include <cstddef>
#include <cstdint>

namespace Plugin::LuaPattern {

inline constexpr int MaxCaptures = 32;
inline constexpr ptrdiff_t CapUnfinished = -1;
inline constexpr ptrdiff_t CapPosition = -2;
// Steps of one call before it fails with "pattern too complex".
inline constexpr uint64_t DefaultStepLimit = 50000000;
// Nested matching levels of one call (the library recurses without a limit).
inline constexpr int MaxDepth = 1000;

struct Capture {
    const char* init;
    ptrdiff_t len;
};

struct MatchState {
    const char* srcInit = nullptr;
    const char* srcEnd = nullptr;
    int level = 0;
    Capture capture[MaxCaptures];
    uint64_t steps = 0;
    uint64_t stepLimit = DefaultStepLimit;
    int64_t deadline = 0; // steady-clock nanoseconds; 0 for none
    int depth = 0;
    const char* error = nullptr; // set when the call must fail
};

// Prepares ms for a subject.
void begin(MatchState& ms, const char* subject, size_t size);
// The end of the match of pattern p at s, or null (no match, or ms.error set).
const char* match(MatchState& ms, const char* s, const char* p);
// True when the pattern holds none of the special characters (a plain search does the job).
bool isPlain(const char* pattern);

// The four library functions for a restricted state: registers them into the table at the top of the
// stack (the string library), replacing the engine's. Runs inside a protected block.
void registerStringFunctions(LuaModule& module, lua_State* L);

} // namespace Plugin::LuaPattern
