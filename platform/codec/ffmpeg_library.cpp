/*
 * Loads FFmpeg's five libraries by versioned soname through RuntimeLibraries. It then fills the
 * one function table by resolving each function from the library its index names, and lowers
 * FFmpeg's log level once every function resolved. load returns the table only after a successful
 * load; library returns it without checking.
 */
#include "platform/codec/ffmpeg_library.h"

#include "platform/system/runtime_libraries.h"

namespace Platform::Ffmpeg {
namespace {

// These indices must follow the order of the soname list in libraries().
enum LibraryIndex { Util, Codec, Format, Scale, Resample };

// Builds "lib" + base + ".so." + the stringified major version of the headers compiled against.
#define KORVEL_FFMPEG_SONAME(base, major) "lib" base ".so." AV_STRINGIFY(major)

Library g_table;

RuntimeLibraries& libraries() {
    static RuntimeLibraries set(
        {
            KORVEL_FFMPEG_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR),
            KORVEL_FFMPEG_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR),
            KORVEL_FFMPEG_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR),
            KORVEL_FFMPEG_SONAME("swscale", LIBSWSCALE_VERSION_MAJOR),
            KORVEL_FFMPEG_SONAME("swresample", LIBSWRESAMPLE_VERSION_MAJOR),
        },
        [](void* const* handles) {
            bool ok = true;
#define KORVEL_FFMPEG_RESOLVE(library, name) KORVEL_RUNTIME_RESOLVE(g_table, handles, ok, library, name)
            KORVEL_FFMPEG_FUNCTIONS(KORVEL_FFMPEG_RESOLVE)
#undef KORVEL_FFMPEG_RESOLVE
            if (ok)
                g_table.av_log_set_level(AV_LOG_ERROR);
            return ok;
        });
    return set;
}

#undef KORVEL_FFMPEG_SONAME

} // namespace

const Library* load() { return libraries().load() ? &g_table : nullptr; }

// Its pointers stay null until load succeeds.
const Library& library() { return g_table; }

void preload() { libraries().preload(); }

bool mapped() { return libraries().mapped(); }

} // namespace Platform::Ffmpeg
