/*
 * Reimplements the find, match, gmatch and gsub functions of the Lua string library, with a
 * matcher bounded by a step limit, a recursion-depth limit and an optional deadline. begin or
 * prepare resets a MatchState for one subject, and match recurses into doMatch, which walks the
 * pattern. The helpers set ms.error instead of raising, so every matcher frame returns normally
 * before raiseIfFailed turns the error into a Lua error. The library functions use the LuaModule
 * that LuaRuntime::currentModule returns, push results on the Lua stack and are registered wrapped
 * in LuaRuntime::guarded.
 */
#include "script/lua_pattern.h"

#include "script/lua_runtime.h"

#include <cstring>

namespace Plugin::LuaPattern {

namespace {

constexpr char Escape = '%';
// Characters that make a pattern more than a literal. In find, a pattern with none of them is
// searched with memmem.
constexpr const char* Specials = "^$*+?.([%-";
// The clock is read only once per this many steps. A run of 10000 steps reads it twice, at steps
// 4096 and 8192.
constexpr uint64_t ClockInterval = 4096;

const char* const TooComplex = "pattern too complex";

// Bytes above 127 become 128 to 255, so they compare correctly with int characters and with
// bracket ranges.
unsigned char uc(char c) {
    return static_cast<unsigned char>(c);
}

// ASCII classes of the C locale, which the library sees in this program.
bool isAlpha(int c) { return (c | 32) >= 'a' && (c | 32) <= 'z'; }
bool isDigit(int c) { return c >= '0' && c <= '9'; }
bool isLower(int c) { return c >= 'a' && c <= 'z'; }
bool isUpper(int c) { return c >= 'A' && c <= 'Z'; }
// Covers ' ' and '\t' through '\r': tab, newline, vertical tab, form feed and carriage return.
bool isSpace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isControl(int c) { return c < 32 || c == 127; }
bool isPunct(int c) { return c > 32 && c < 127 && !isAlpha(c) && !isDigit(c); }
// Setting bit 32 folds 'A' to 'F' onto 'a' to 'f'.
bool isXDigit(int c) { return isDigit(c) || ((c | 32) >= 'a' && (c | 32) <= 'f'); }
int toLower(int c) { return isUpper(c) ? c + 32 : c; }

// Counts one step; false (with the error set) when the call has to stop.
bool step(MatchState& ms) {
    // Once an error is set, every later step fails, so all callers unwind without further work.
    if (ms.error)
        return false;
    ++ms.steps;
    // prepare resets steps once per library call, so the limit covers every match attempt of that
    // call, not each attempt alone.
    if (ms.steps > ms.stepLimit) {
        ms.error = TooComplex;
        return false;
    }
    // A deadline of 0 means no time limit.
    if (ms.deadline != 0 && ms.steps % ClockInterval == 0 && LuaRuntime::steadyNanoseconds() > ms.deadline) {
        ms.error = LuaRuntime::TimeLimitMessage;
        return false;
    }
    return true;
}

// Returns the pattern position just past one single-character item, or null with ms.error set when
// the item is malformed. For "%a*" it returns the '*', and for "[]a]x" it returns the 'x'. The
// first character after '[' or "[^" is taken literally even when it is ']', because the loop tests
// for ']' only after consuming a character.
const char* classEnd(MatchState& ms, const char* p) {
    if (*p++ == Escape) {
        if (*p == '\0') {
            ms.error = "malformed pattern (ends with '%')";
            return nullptr;
        }
        return p + 1;
    }
    if (*(p - 1) == '[') {
        if (*p == '^')
            ++p;
        do {
            if (*p == '\0') {
                ms.error = "malformed pattern (missing ']')";
                return nullptr;
            }
            if (*(p++) == Escape && *p != '\0')
                ++p;
        } while (*p != ']');
        return p + 1;
    }
    return p;
}

// Class letters are case-insensitive, with the upper case negating: %d matches '7', and %D matches
// everything else. Any other character matches itself, so %. matches only a dot.
bool matchClass(int c, int cl) {
    bool res;
    switch (toLower(cl)) {
    case 'a': res = isAlpha(c); break;
    case 'c': res = isControl(c); break;
    case 'd': res = isDigit(c); break;
    case 'l': res = isLower(c); break;
    case 'p': res = isPunct(c); break;
    case 's': res = isSpace(c); break;
    case 'u': res = isUpper(c); break;
    case 'w': res = isAlpha(c) || isDigit(c); break;
    case 'x': res = isXDigit(c); break;
    case 'z': res = c == 0; break;
    default: return cl == c;
    }
    return isUpper(cl) ? !res : res;
}

// p points at the '[', ec at the closing ']'.
bool matchBracketClass(int c, const char* p, const char* ec) {
    bool sig = true;
    if (*(p + 1) == '^') {
        sig = false;
        ++p;
    }
    // A range needs a character between the '-' and the ']': in "[a-]" the '-' is a literal, and
    // in "[a-z]" the letter 'q' falls in the range.
    while (++p < ec) {
        if (*p == Escape) {
            ++p;
            if (matchClass(c, uc(*p)))
                return sig;
        } else if (*(p + 1) == '-' && p + 2 < ec) {
            p += 2;
            if (uc(*(p - 2)) <= c && c <= uc(*p))
                return sig;
        } else if (uc(*p) == c) {
            return sig;
        }
    }
    // No member matched, so the result is false for a plain set and true for a negated one.
    return !sig;
}

bool singleMatch(int c, const char* p, const char* ep) {
    switch (*p) {
    case '.':
        return true;
    case Escape:
        return matchClass(c, uc(*(p + 1)));
    case '[':
        // ep points past the ']', so ep - 1 is the ']' itself.
        return matchBracketClass(c, p, ep - 1);
    default:
        return uc(*p) == c;
    }
}

// Handles %bxy: the subject must start with x, and the match ends just after the y that brings the
// nesting count back to zero. For %b() on "(a(b))c" it returns the position of 'c'.
const char* matchBalance(MatchState& ms, const char* s, const char* p) {
    if (*p == '\0' || *(p + 1) == '\0') {
        ms.error = "unbalanced pattern";
        return nullptr;
    }
    if (s >= ms.srcEnd || *s != *p)
        return nullptr;
    int b = *p, e = *(p + 1), count = 1;
    while (++s < ms.srcEnd) {
        if (!step(ms))
            return nullptr;
        if (*s == e) {
            if (--count == 0)
                return s + 1;
        } else if (*s == b) {
            ++count;
        }
    }
    return nullptr;
}

// Greedy repetition: counts how many characters the item matches, then tries the rest of the
// pattern from the longest run down to zero. For "a*b" on "aaab", i reaches 3 and the first try,
// at "b", succeeds. An error stops the backtracking at once.
const char* maxExpand(MatchState& ms, const char* s, const char* p, const char* ep) {
    ptrdiff_t i = 0;
    while (s + i < ms.srcEnd && singleMatch(uc(s[i]), p, ep)) {
        if (!step(ms))
            return nullptr;
        ++i;
    }
    while (i >= 0) {
        const char* res = match(ms, s + i, ep + 1);
        if (res || ms.error)
            return res;
        --i;
    }
    return nullptr;
}

// Lazy repetition: tries the rest of the pattern first, and takes one more character only when
// that fails.
const char* minExpand(MatchState& ms, const char* s, const char* p, const char* ep) {
    for (;;) {
        const char* res = match(ms, s, ep + 1);
        if (res || ms.error)
            return res;
        if (s < ms.srcEnd && singleMatch(uc(*s), p, ep))
            ++s;
        else
            return nullptr;
    }
}

// what is CapUnfinished for "(" and CapPosition for "()". The level is taken back on failure, so
// backtracking leaves no stale capture.
const char* startCapture(MatchState& ms, const char* s, const char* p, ptrdiff_t what) {
    int level = ms.level;
    if (level >= MaxCaptures) {
        ms.error = "too many captures";
        return nullptr;
    }
    ms.capture[level].init = s;
    ms.capture[level].len = what;
    ms.level = level + 1;
    const char* res = match(ms, s, p);
    if (!res)
        ms.level--;
    return res;
}

const char* endCapture(MatchState& ms, const char* s, const char* p) {
    int l = -1;
    // Closes the innermost capture still open, so in "((a)b)" the first ')' closes the second
    // capture.
    for (int level = ms.level - 1; level >= 0; --level) {
        if (ms.capture[level].len == CapUnfinished) {
            l = level;
            break;
        }
    }
    if (l < 0) {
        ms.error = "invalid pattern capture";
        return nullptr;
    }
    ms.capture[l].len = s - ms.capture[l].init;
    const char* res = match(ms, s, p);
    // The capture is reopened on failure, so another backtracking branch can close it at a
    // different place.
    if (!res)
        ms.capture[l].len = CapUnfinished;
    return res;
}

const char* matchCapture(MatchState& ms, const char* s, int l) {
    // Back-references '1' to '9' map to capture indices 0 to 8. "%0" gives -1 and is rejected.
    l -= '1';
    if (l < 0 || l >= ms.level || ms.capture[l].len == CapUnfinished) {
        ms.error = "invalid capture index";
        return nullptr;
    }
    size_t len = static_cast<size_t>(ms.capture[l].len);
    if (static_cast<size_t>(ms.srcEnd - s) >= len && std::memcmp(ms.capture[l].init, s, len) == 0)
        return s + len;
    return nullptr;
}

// The matching proper; depth is counted by the caller.
const char* doMatch(MatchState& ms, const char* s, const char* p) {
// Matching a single item and moving on loops through this label instead of recursing, so only
// repetitions, optional items and captures use up depth.
init:
    if (!step(ms))
        return nullptr;
    switch (*p) {
    case '(':
        if (*(p + 1) == ')')
            return startCapture(ms, s, p + 2, CapPosition);
        return startCapture(ms, s, p + 1, CapUnfinished);
    case ')':
        return endCapture(ms, s, p + 1);
    case Escape:
        switch (*(p + 1)) {
        case 'b':
            s = matchBalance(ms, s, p + 2);
            if (!s)
                return nullptr;
            // Skips '%', 'b' and the two delimiter characters.
            p += 4;
            goto init;
        case 'f': {
            p += 2;
            if (*p != '[') {
                ms.error = "missing '[' after '%f' in pattern";
                return nullptr;
            }
            const char* ep = classEnd(ms, p);
            if (!ep)
                return nullptr;
            // Outside the subject the frontier sees character 0. So %f[%w] matches at the start of
            // "ab", because 0 is not in the set and 'a' is.
            int previous = s == ms.srcInit ? 0 : uc(*(s - 1));
            int next = s < ms.srcEnd ? uc(*s) : 0;
            if (matchBracketClass(previous, p, ep - 1) || !matchBracketClass(next, p, ep - 1))
                return nullptr;
            p = ep;
            goto init;
        }
        default:
            if (isDigit(uc(*(p + 1)))) {
                s = matchCapture(ms, s, uc(*(p + 1)));
                if (!s)
                    return nullptr;
                p += 2;
                goto init;
            }
            break;
        }
        break;
    case '\0':
        return s;
    case '$':
        // '$' anchors only as the last pattern character. Anywhere else it falls through and
        // matches a literal '$'.
        if (*(p + 1) == '\0')
            return s == ms.srcEnd ? s : nullptr;
        break;
    default:
        break;
    }
    const char* ep = classEnd(ms, p);
    if (!ep)
        return nullptr;
    bool m = s < ms.srcEnd && singleMatch(uc(*s), p, ep);
    switch (*ep) {
    case '?': {
        if (m) {
            // Optional item: first try with the character taken, then without it.
            const char* res = match(ms, s + 1, ep + 1);
            if (res || ms.error)
                return res;
        }
        p = ep + 1;
        goto init;
    }
    case '*':
        return maxExpand(ms, s, p, ep);
    case '+':
        // One required match, then the same greedy loop from the next character.
        return m ? maxExpand(ms, s + 1, p, ep) : nullptr;
    case '-':
        return minExpand(ms, s, p, ep);
    default:
        if (!m)
            return nullptr;
        ++s;
        p = ep;
        goto init;
    }
}

} // namespace

// Resets the subject and capture state but leaves steps, stepLimit and deadline as they are;
// prepare resets steps and deadline as well.
void begin(MatchState& ms, const char* subject, size_t size) {
    ms.srcInit = subject;
    ms.srcEnd = subject + size;
    ms.level = 0;
    ms.depth = 0;
    ms.error = nullptr;
}

const char* match(MatchState& ms, const char* s, const char* p) {
    if (ms.error)
        return nullptr;
    // Depth counts nested match calls. Beyond MaxDepth the call fails with the same message as the
    // step limit.
    if (++ms.depth > MaxDepth) {
        ms.error = TooComplex;
        return nullptr;
    }
    const char* res = doMatch(ms, s, p);
    --ms.depth;
    // Returns null whenever an error is set, so callers test ms.error to tell an error from a
    // plain mismatch.
    return ms.error ? nullptr : res;
}

bool isPlain(const char* pattern) {
    return std::strpbrk(pattern, Specials) == nullptr;
}

// ---- the library functions ----

namespace {

LuaModule& api() {
    return *LuaRuntime::currentModule();
}

// Converts a 1-based position that may count from the end. For length 5, -1 gives 5, -2 gives 4
// and -10 gives 0.
ptrdiff_t relativePosition(ptrdiff_t position, size_t length) {
    if (position < 0)
        position += ptrdiff_t(length) + 1;
    return position >= 0 ? position : 0;
}

void prepare(MatchState& ms, const char* subject, size_t size) {
    begin(ms, subject, size);
    ms.steps = 0;
    ms.deadline = LuaRuntime::currentDeadline();
}

// Raises the matcher's error, if any.
void raiseIfFailed(lua_State* L, const MatchState& ms) {
    // luaL_error raises a Lua error and does not return here.
    if (ms.error)
        api().luaL_error(L, "%s", ms.error);
}

void pushOneCapture(lua_State* L, const MatchState& ms, int i, const char* s, const char* e) {
    LuaModule& lua = api();
    // Past the last capture level only index 0 is valid, and it stands for the whole match from s
    // to e.
    if (i >= ms.level) {
        if (i == 0)
            lua.lua_pushlstring(L, s, size_t(e - s));
        else
            lua.luaL_error(L, "invalid capture index");
        return;
    }
    ptrdiff_t l = ms.capture[i].len;
    if (l == CapUnfinished)
        lua.luaL_error(L, "unfinished capture");
    if (l == CapPosition)
        lua.lua_pushinteger(L, ms.capture[i].init - ms.srcInit + 1);
    else
        lua.lua_pushlstring(L, ms.capture[i].init, size_t(l));
}

int pushCaptures(lua_State* L, const MatchState& ms, const char* s, const char* e) {
    // Without captures the whole match counts as one value. The exception is a null s, which find
    // passes after it has already pushed the two positions.
    int levels = (ms.level == 0 && s) ? 1 : ms.level;
    if (!api().lua_checkstack(L, levels + 20))
        api().luaL_error(L, "too many captures");
    for (int i = 0; i < levels; ++i)
        pushOneCapture(L, ms, i, s, e);
    return levels;
}

const char* findPlain(const char* s1, size_t l1, const char* s2, size_t l2) {
    // An empty needle is found at once, so find("abc", "", 2) returns 2 and 1.
    if (l2 == 0)
        return s1;
    if (l2 > l1)
        return nullptr;
    const void* found = memmem(s1, l1, s2, l2);
    return static_cast<const char*>(found);
}

int findAux(lua_State* L, bool find) {
    LuaModule& lua = api();
    size_t l1 = 0, l2 = 0;
    const char* s = lua.luaL_checklstring(L, 1, &l1);
    const char* p = lua.luaL_checklstring(L, 2, &l2);
    lua_Integer start = lua.isNoneOrNil(L, 3) ? 1 : lua.luaL_checkinteger(L, 3);
    // The start is clamped into the subject. For a 5-byte subject, 0 or -10 start at offset 0, and
    // 10 starts at offset 5, where only an empty pattern can match.
    ptrdiff_t init = relativePosition(start, l1) - 1;
    if (init < 0)
        init = 0;
    else if (size_t(init) > l1)
        init = ptrdiff_t(l1);
    // A true fourth argument, or a pattern without special characters, makes find a plain
    // substring search. match always uses the matcher.
    if (find && (lua.lua_toboolean(L, 4) || isPlain(p))) {
        const char* found = findPlain(s + init, l1 - size_t(init), p, l2);
        if (found) {
            lua.lua_pushinteger(L, found - s + 1);
            lua.lua_pushinteger(L, found - s + ptrdiff_t(l2));
            return 2;
        }
    } else {
        MatchState ms;
        prepare(ms, s, l1);
        // A leading '^' anchors the match at the start offset, and the loop below then makes one
        // attempt only.
        bool anchor = *p == '^';
        if (anchor)
            ++p;
        const char* s1 = s + init;
        do {
            // Captures are reset for each start offset, while steps and the deadline carry over.
            ms.level = 0;
            const char* res = match(ms, s1, p);
            raiseIfFailed(L, ms);
            if (res) {
                if (find) {
                    lua.lua_pushinteger(L, s1 - s + 1);
                    lua.lua_pushinteger(L, res - s);
                    return pushCaptures(L, ms, nullptr, nullptr) + 2;
                }
                return pushCaptures(L, ms, s1, res);
            }
        } while (s1++ < ms.srcEnd && !anchor);
    }
    lua.lua_pushnil(L);
    return 1;
}

int strFind(lua_State* L) {
    return findAux(L, true);
}

int strMatch(lua_State* L) {
    return findAux(L, false);
}

int gmatchStep(lua_State* L) {
    LuaModule& lua = api();
    size_t ls = 0;
    const char* s = lua.lua_tolstring(L, Lua::upvalueIndex(1), &ls);
    const char* p = lua.lua_tolstring(L, Lua::upvalueIndex(2), nullptr);
    MatchState ms;
    prepare(ms, s, ls);
    // The third upvalue is the 0-based offset where the previous call left off; strGmatch starts
    // it at 0.
    for (const char* src = s + lua.lua_tointeger(L, Lua::upvalueIndex(3)); src <= ms.srcEnd; ++src) {
        ms.level = 0;
        const char* e = match(ms, src, p);
        raiseIfFailed(L, ms);
        if (e) {
            lua_Integer next = e - s;
            // After an empty match at offset 3 the next call starts at 4; after a match ending at
            // 7 it starts at 7.
            if (e == src)
                ++next; // an empty match moves on by one
            lua.lua_pushinteger(L, next);
            lua.lua_replace(L, Lua::upvalueIndex(3));
            return pushCaptures(L, ms, src, e);
        }
    }
    return 0;
}

int strGmatch(lua_State* L) {
    LuaModule& lua = api();
    lua.luaL_checklstring(L, 1, nullptr);
    lua.luaL_checklstring(L, 2, nullptr);
    // Drops extra arguments so the closure captures exactly the subject, the pattern and the
    // offset 0.
    lua.lua_settop(L, 2);
    lua.lua_pushinteger(L, 0);
    lua.lua_pushcclosure(L, LuaRuntime::guarded<gmatchStep>, 3);
    return 1;
}

// The pieces of a gsub result are kept on the stack and joined now and then, as the library's
// buffer does, so nothing but the stack holds them.
struct Pieces {
    int base;  // stack index of the first piece
    int count; // pieces on the stack
};

// At 16 pieces, the pieces on the stack are joined into one. So at most 16 stay on the stack
// however many matches gsub makes.
void addPiece(lua_State* L, Pieces& pieces) {
    ++pieces.count;
    if (pieces.count >= 16) {
        api().lua_concat(L, pieces.count);
        pieces.count = 1;
    }
}

void addBytes(lua_State* L, Pieces& pieces, const char* s, size_t size) {
    if (!api().lua_checkstack(L, 4))
        api().luaL_error(L, "stack overflow");
    api().lua_pushlstring(L, s, size);
    addPiece(L, pieces);
}

void addReplacementString(lua_State* L, const MatchState& ms, Pieces& pieces, const char* s, const char* e) {
    LuaModule& lua = api();
    size_t l = 0;
    // Reading through lua_tolstring turns a number replacement into its string form.
    const char* news = lua.lua_tolstring(L, 3, &l);
    size_t runStart = 0;
    for (size_t i = 0; i < l; ++i) {
        if (news[i] != Escape)
            continue;
        if (i > runStart)
            addBytes(L, pieces, news + runStart, i - runStart);
        ++i; // the escaped character; the terminating NUL when the text ends with the escape
        char c = news[i];
        // A non-digit after the escape, such as the second '%' of "%%", adds that character
        // itself.
        if (!isDigit(uc(c))) {
            addBytes(L, pieces, &news[i], 1);
        } else if (c == '0') {
            // "%0" inserts the whole match.
            addBytes(L, pieces, s, size_t(e - s));
        } else {
            if (!lua.lua_checkstack(L, 4))
                lua.luaL_error(L, "stack overflow");
            pushOneCapture(L, ms, c - '1', s, e);
            // A position capture arrives as a number and is turned into its string form in place
            // before it is joined.
            if (lua.lua_type(L, -1) == Lua::TypeNumber)
                lua.lua_tolstring(L, -1, nullptr);
            addPiece(L, pieces);
        }
        // Literal text between escapes is added as one run rather than byte by byte.
        runStart = i + 1;
    }
    if (l > runStart)
        addBytes(L, pieces, news + runStart, l - runStart);
}

void addValue(lua_State* L, const MatchState& ms, Pieces& pieces, const char* s, const char* e) {
    LuaModule& lua = api();
    // Number and string replacements go through the escape handling. A function is called with the
    // captures, and a table is indexed with the first capture or the whole match.
    switch (lua.lua_type(L, 3)) {
    case Lua::TypeNumber:
    case Lua::TypeString:
        addReplacementString(L, ms, pieces, s, e);
        return;
    case Lua::TypeFunction: {
        lua.lua_pushvalue(L, 3);
        int n = pushCaptures(L, ms, s, e);
        lua.lua_call(L, n, 1);
        break;
    }
    case Lua::TypeTable:
        if (!lua.lua_checkstack(L, 4))
            lua.luaL_error(L, "stack overflow");
        pushOneCapture(L, ms, 0, s, e);
        lua.lua_gettable(L, 3);
        break;
    default:
        break;
    }
    // A false or nil result keeps the matched text unchanged.
    if (!lua.lua_toboolean(L, -1)) {
        lua.pop(L, 1);
        lua.lua_pushlstring(L, s, size_t(e - s)); // keeps the original text
    } else if (!lua.lua_isstring(L, -1)) {
        static const char* const names[] = {"nil", "boolean", "userdata", "number", "string",
                                            "table", "function", "userdata", "thread"};
        int type = lua.lua_type(L, -1);
        // Only type numbers 0 to 8 have names here; any other type is reported as "no value".
        lua.luaL_error(L, "invalid replacement value (a %s)", type >= 0 && type <= 8 ? names[type] : "no value");
    } else if (lua.lua_type(L, -1) == Lua::TypeNumber) {
        lua.lua_tolstring(L, -1, nullptr);
    }
    addPiece(L, pieces);
}

int strGsub(lua_State* L) {
    LuaModule& lua = api();
    size_t srcl = 0;
    const char* src = lua.luaL_checklstring(L, 1, &srcl);
    const char* p = lua.luaL_checklstring(L, 2, nullptr);
    int tr = lua.lua_type(L, 3);
    // With no limit given, srcl + 1 is as many matches as one subject can yield: one empty match
    // at each of its srcl + 1 positions.
    lua_Integer maxS = lua.isNoneOrNil(L, 4) ? lua_Integer(srcl) + 1 : lua.luaL_checkinteger(L, 4);
    if (tr != Lua::TypeNumber && tr != Lua::TypeString && tr != Lua::TypeFunction && tr != Lua::TypeTable)
        lua.luaL_error(L, "bad argument #3 to 'gsub' (string/function/table expected)");
    // Fixes the stack at four values, so the pieces begin at index 5 and the replacement always
    // sits at index 3.
    lua.lua_settop(L, 4);
    bool anchor = *p == '^';
    if (anchor)
        ++p;
    MatchState ms;
    prepare(ms, src, srcl);
    Pieces pieces{lua.lua_gettop(L) + 1, 0};
    lua_Integer n = 0;
    const char* runStart = src;
    while (n < maxS) {
        ms.level = 0;
        const char* e = match(ms, src, p);
        raiseIfFailed(L, ms);
        if (e) {
            if (src > runStart)
                addBytes(L, pieces, runStart, size_t(src - runStart));
            ++n;
            addValue(L, ms, pieces, src, e);
            runStart = e;
        }
        // After a non-empty match the search continues at its end. After an empty or failed
        // attempt it moves one byte on, and that byte stays in the run of unmatched text:
        // gsub("ab", "x*", "-") gives "-a-b-" with 3 matches.
        if (e && e > src) {
            src = e;
        } else if (src < ms.srcEnd) {
            if (e)
                runStart = src;
            ++src;
        } else {
            break;
        }
        if (anchor)
            break;
    }
    // Adds the unmatched tail after the last match.
    if (ms.srcEnd > runStart)
        addBytes(L, pieces, runStart, size_t(ms.srcEnd - runStart));
    // With no pieces the result is the empty string; a single piece is already the result.
    if (pieces.count == 0)
        lua.lua_pushlstring(L, "", 0);
    else if (pieces.count > 1)
        lua.lua_concat(L, pieces.count);
    (void)pieces.base;
    lua.lua_pushinteger(L, n);
    return 2;
}

} // namespace

// Expects the string library table on top of the stack. It overwrites the table's find, match,
// gmatch and gsub with these versions, each wrapped by LuaRuntime::guarded.
void registerStringFunctions(LuaModule& module, lua_State* L) {
    const luaL_Reg functions[] = {
        {"find", LuaRuntime::guarded<strFind>},
        {"match", LuaRuntime::guarded<strMatch>},
        {"gmatch", LuaRuntime::guarded<strGmatch>},
        {"gsub", LuaRuntime::guarded<strGsub>},
    };
    for (const luaL_Reg& entry : functions) {
        module.lua_pushcclosure(L, entry.func, 0);
        module.lua_setfield(L, -2, entry.name);
    }
    // Lua 5.1's old name of gmatch, where the library has it.
    module.lua_getfield(L, -1, "gfind");
    // gfind is replaced only when the loaded library already defines it, so no name is added that
    // the engine lacked.
    bool hasOldName = module.lua_type(L, -1) != Lua::TypeNil;
    module.pop(L, 1);
    if (hasOldName) {
        module.lua_pushcclosure(L, LuaRuntime::guarded<strGmatch>, 0);
        module.lua_setfield(L, -2, "gfind");
    }
}

} // namespace Plugin::LuaPattern
