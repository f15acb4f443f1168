/*
 * Loads SDL once per process and fills the global function table the audio classes call through.
 */
#include "platform/audio/sdl_library.h"

#include "platform/system/runtime_libraries.h"

namespace Platform::Sdl {
namespace {

Library g_table;

RuntimeLibraries& libraries() {
    // The resolver runs on load and fills each pointer in the table named by KORVEL_SDL_FUNCTIONS.
    // Its ok result decides whether load succeeds.
    static RuntimeLibraries set({"libSDL2-2.0.so.0"}, [](void* const* handles) {
        bool ok = true;
#define KORVEL_SDL_RESOLVE(library, name) KORVEL_RUNTIME_RESOLVE(g_table, handles, ok, library, name)
        KORVEL_SDL_FUNCTIONS(KORVEL_SDL_RESOLVE)
#undef KORVEL_SDL_RESOLVE
        return ok;
    });
    return set;
}

} // namespace

// Only a successful load hands out the table; library() returns it unchecked.
const Library* load() { return libraries().load() ? &g_table : nullptr; }

const Library& library() { return g_table; }

void preload() { libraries().preload(); }

bool mapped() { return libraries().mapped(); }

} // namespace Platform::Sdl
