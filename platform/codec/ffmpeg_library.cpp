#include "platform/codec/ffmpeg_library.h"

#include <dlfcn.h>

#include <mutex>
#include <thread>

namespace Platform::Ffmpeg {
namespace {

enum LibraryIndex { Util, Codec, Format, Scale, Resample, LibraryCount };

#define KORVEL_FFMPEG_SONAME(base, major) "lib" base ".so." AV_STRINGIFY(major)
// In dependency order, so each one's own dependencies are in place when it is opened.
constexpr const char* SoNames[LibraryCount] = {
    KORVEL_FFMPEG_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR),
    KORVEL_FFMPEG_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR),
    KORVEL_FFMPEG_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR),
    KORVEL_FFMPEG_SONAME("swscale", LIBSWSCALE_VERSION_MAJOR),
    KORVEL_FFMPEG_SONAME("swresample", LIBSWRESAMPLE_VERSION_MAJOR),
};
#undef KORVEL_FFMPEG_SONAME

struct State {
    std::once_flag once;
    Library table;
    bool ok = false;
    std::thread preloader;
    ~State() {
        if (preloader.joinable())
            preloader.join();
    }
};

State& state() {
    static State s;
    return s;
}

bool open(Library& table) {
    void* handles[LibraryCount] = {};
    for (int i = 0; i < LibraryCount; ++i) {
        // Never closed: decoders and their threads may run until the process ends.
        handles[i] = dlopen(SoNames[i], RTLD_NOW | RTLD_LOCAL);
        if (!handles[i])
            return false;
    }
    bool complete = true;
#define KORVEL_FFMPEG_RESOLVE(library, name)                                                                         \
    table.name = reinterpret_cast<decltype(&::name)>(dlsym(handles[library], #name));                               \
    complete = complete && table.name != nullptr;
    KORVEL_FFMPEG_FUNCTIONS(KORVEL_FFMPEG_RESOLVE)
#undef KORVEL_FFMPEG_RESOLVE
    if (complete)
        table.av_log_set_level(AV_LOG_ERROR);
    return complete;
}

} // namespace

const Library* load() {
    State& s = state();
    std::call_once(s.once, [&s] { s.ok = open(s.table); });
    return s.ok ? &s.table : nullptr;
}

const Library& library() { return state().table; }

void preload() {
    static std::once_flag started;
    std::call_once(started, [] { state().preloader = std::thread([] { load(); }); });
}

bool mapped() {
    for (const char* name : SoNames) {
        void* handle = dlopen(name, RTLD_NOW | RTLD_NOLOAD);
        if (!handle)
            return false;
        dlclose(handle); // gives back the reference the look-up took
    }
    return true;
}

} // namespace Platform::Ffmpeg
