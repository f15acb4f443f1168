#pragma once
// SDL's audio, opened at run time (platform/system/runtime_libraries.h): with its dependencies
// (sound servers, codecs, windowing) it is over forty shared objects that no start-up needs.
//
// Threads: any; the functions of the table are SDL's own, with its rules.

#include <SDL.h>

namespace Platform::Sdl {

// Every SDL function the audio outputs call.
#define KORVEL_SDL_FUNCTIONS(F)                                                                                      \
    F(0, SDL_InitSubSystem)                                                                                          \
    F(0, SDL_QuitSubSystem)                                                                                          \
    F(0, SDL_GetError)                                                                                               \
    F(0, SDL_GetCurrentAudioDriver)                                                                                  \
    F(0, SDL_OpenAudioDevice)                                                                                        \
    F(0, SDL_PauseAudioDevice)                                                                                       \
    F(0, SDL_CloseAudioDevice)                                                                                       \
    F(0, SDL_RWFromConstMem)                                                                                         \
    F(0, SDL_LoadWAV_RW)                                                                                             \
    F(0, SDL_FreeWAV)

struct Library {
#define KORVEL_SDL_POINTER(library, name) decltype(&::name) name = nullptr;
    KORVEL_SDL_FUNCTIONS(KORVEL_SDL_POINTER)
#undef KORVEL_SDL_POINTER
};

// The library, loaded once per process (waiting for a load under way); null when it is missing.
const Library* load();
// The table once load() gave it: the audio objects call SDL only after their initialization loaded it.
const Library& library();
// Starts load() on a thread of its own and returns at once.
void preload();
// Whether the library is mapped into the process already.
bool mapped();

} // namespace Platform::Sdl
