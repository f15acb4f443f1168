#pragma once
// FFmpeg's libraries, opened at run time (platform/system/runtime_libraries.h): with their
// dependencies they are over seventy shared objects that no start-up needs.
//
// Threads: any; the functions of the table are FFmpeg's own, with its rules.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace Platform::Ffmpeg {

// Every FFmpeg function the codecs call, with the library it lives in.
#define KORVEL_FFMPEG_FUNCTIONS(F)                                                                                   \
    F(Util, av_log_set_level)                                                                                        \
    F(Util, av_mallocz)                                                                                              \
    F(Util, av_frame_alloc)                                                                                          \
    F(Util, av_frame_free)                                                                                           \
    F(Util, av_frame_unref)                                                                                          \
    F(Util, av_frame_move_ref)                                                                                       \
    F(Util, av_channel_layout_default)                                                                               \
    F(Util, av_channel_layout_uninit)                                                                                \
    F(Util, av_buffer_create)                                                                                        \
    F(Util, av_opt_set_int)                                                                                          \
    F(Codec, avcodec_find_decoder)                                                                                   \
    F(Codec, avcodec_alloc_context3)                                                                                 \
    F(Codec, avcodec_free_context)                                                                                   \
    F(Codec, avcodec_open2)                                                                                          \
    F(Codec, avcodec_send_packet)                                                                                    \
    F(Codec, avcodec_receive_frame)                                                                                  \
    F(Codec, avcodec_flush_buffers)                                                                                  \
    F(Codec, av_packet_alloc)                                                                                        \
    F(Codec, av_packet_free)                                                                                         \
    F(Codec, av_packet_unref)                                                                                        \
    F(Codec, av_new_packet)                                                                                          \
    F(Codec, av_parser_init)                                                                                         \
    F(Codec, av_parser_parse2)                                                                                       \
    F(Codec, av_parser_close)                                                                                        \
    F(Format, av_codec_get_id)                                                                                       \
    F(Format, avformat_get_riff_video_tags)                                                                          \
    F(Format, avformat_get_riff_audio_tags)                                                                          \
    F(Scale, sws_getCachedContext)                                                                                   \
    F(Scale, sws_scale)                                                                                              \
    F(Scale, sws_freeContext)                                                                                        \
    F(Scale, sws_alloc_context)                                                                                      \
    F(Scale, sws_init_context)                                                                                       \
    F(Scale, sws_scale_frame)                                                                                        \
    F(Resample, swr_alloc_set_opts2)                                                                                 \
    F(Resample, swr_init)                                                                                            \
    F(Resample, swr_get_out_samples)                                                                                 \
    F(Resample, swr_convert)                                                                                         \
    F(Resample, swr_free)

struct Library {
#define KORVEL_FFMPEG_POINTER(library, name) decltype(&::name) name = nullptr;
    KORVEL_FFMPEG_FUNCTIONS(KORVEL_FFMPEG_POINTER)
#undef KORVEL_FFMPEG_POINTER
};

// The libraries with their log output set to errors only, loaded once per process (waiting for a
// load under way); null when one of them or one of the functions is missing.
const Library* load();
// The table once load() gave it: every codec object exists only after a load that succeeded.
const Library& library();
// Starts load() on a thread of its own and returns at once; the thread ends with the process.
void preload();
// Whether the libraries are mapped into the process already (by load() or otherwise).
bool mapped();

} // namespace Platform::Ffmpeg
