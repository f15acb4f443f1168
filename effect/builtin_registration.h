#pragma once
// The built-in movements and effects in their fixed registration order, which is also their default
// menu order: the nine movements take 0 to 8, the 84 effects 9 to 92. A row whose class is not in the
// program yet has no registration function: the registry takes its order value and registers
// nothing, so every other entry keeps its order. A subsystem that brings a class fills in its row
// with builtinClass(name) and adds the class to the lookup in effects/builtin_classes.cpp, above
// the classes it names (a small program without them, such as a fuzz tree, links its own lookup).

#include "effect/builtin_names.h"
#include "effect/effect_base.h"

#include <cstdint>
#include <vector>

namespace Effect {

class EffectService;

struct BuiltinEffectRow {
    int32_t order;        // default menu order when nothing failed before
    const wchar_t* name;  // BuiltinName constant
    const char* typeName; // the class
    uint8_t kind;         // header values the class must set
    uint8_t media;
    uint8_t menuMedia;
    const wchar_t* category;
    bool filterObject;
    void (*registerClass)(EffectService&); // null: not in the program yet
};

// The registration function of a built-in class by its BuiltinName constant, or null.
using BuiltinClassRegistration = void (*)(EffectService&);
BuiltinClassRegistration builtinClass(const wchar_t* name);

// The 84 rows in registration order.
const std::vector<BuiltinEffectRow>& builtinEffectTable();

// The names of the nine built-in movements in registration order.
const std::vector<const wchar_t*>& builtinMovementNames();

// The built-in frame buffer input's name (the default output of that input differs).
inline const wchar_t* frameBufferInputName() {
    return BuiltinName::FrameLoad;
}

} // namespace Effect
