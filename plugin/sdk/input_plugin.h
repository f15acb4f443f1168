/*
 * Korvel Zandri2 input plug-ins (extension kvi2): readers of media files.
 *
 * Export:  INPUT_PLUGIN_TABLE* GetInputPluginTable(void);
 *
 * Unless the table's flag has INPUT_PLUGIN_FLAG_CONCURRENT, the host never runs two calls of one
 * plug-in at once. Video frames are written in the layout INPUT_INFO.video_format describes: 24- and
 * 32-bit RGB rows bottom-up padded to 4 bytes, "YUY2", "PA64", "HF64" and "YC48" rows top-down.
 * Audio is written interleaved in the format of INPUT_INFO.audio_format.
 *
 * The formats func_info_get may name; any other answer fails the open of the file:
 *   video_format  biWidth 1 to 16384; biHeight 1 to 16384 (a negative height counts by its size and
 *                 changes nothing: the rows keep the layout above); and one of
 *                   biCompression 0 (BI_RGB) with biBitCount 24 or 32,
 *                   biCompression the FourCC 'Y','U','Y','2' (16 bits a pixel), 'P','A','6','4' (64),
 *                   'H','F','6','4' (64) or 'Y','C','4','8' (48), first letter in the lowest byte;
 *                   biBitCount is not read for these.
 *                 Palettes, bit fields, 8- and 16-bit RGB and other FourCCs are refused.
 *   audio_format  wFormatTag 1 (PCM) with wBitsPerSample 16 or 24, or wFormatTag 3 (IEEE float) with
 *                 wBitsPerSample 32; nChannels 1 to 8; nSamplesPerSec 1 to 768000. Compressed
 *                 formats, 8-bit PCM and the extensible tag are refused: decode to PCM or float.
 * rate and scale must be above 0, frame_count and audio_sample_count at least 0.
 */
#ifndef KORVEL_INPUT_PLUGIN_H
#define KORVEL_INPUT_PLUGIN_H

#include "plugin_base.h"

#ifdef __cplusplus
extern "C" {
#endif

#define INPUT_PLUGIN_FLAG_VIDEO 1
#define INPUT_PLUGIN_FLAG_AUDIO 2
#define INPUT_PLUGIN_FLAG_CONCURRENT 0x10 /* may be called from several threads at once */
#define INPUT_PLUGIN_FLAG_MULTI_TRACK 0x20 /* func_set_track is used */

#define INPUT_INFO_FLAG_VIDEO 1
#define INPUT_INFO_FLAG_AUDIO 2
#define INPUT_INFO_FLAG_TIME_TO_FRAME 0x10 /* func_time_to_frame converts times */

/* What func_info_get fills; zeroed by the host before the call. 48 bytes. */
typedef struct INPUT_INFO {
    int32_t flag;
    int32_t rate;
    int32_t scale;
    int32_t frame_count;
    BITMAPINFOHEADER* video_format;
    int32_t reserved0;
    int32_t audio_sample_count;
    WAVEFORMATEX* audio_format;
    void* reserved1;
} INPUT_INFO;

typedef void* INPUT_HANDLE;

/* The reader: copied by the host; the texts and functions must stay valid while it is loaded. 96 bytes. */
typedef struct INPUT_PLUGIN_TABLE {
    int32_t flag;
    const char16_t* name;        /* also names the settings section "Input." + name */
    const char16_t* filefilter;  /* label and pattern pairs, each NUL-terminated, ended by an empty text */
    const char16_t* information;
    INPUT_HANDLE (*func_open)(const char16_t* file);
    bool (*func_close)(INPUT_HANDLE ih);
    bool (*func_info_get)(INPUT_HANDLE ih, INPUT_INFO* info);
    int (*func_read_video)(INPUT_HANDLE ih, int frame, void* buf);
    int (*func_read_audio)(INPUT_HANDLE ih, int start, int length, void* buf);
    bool (*func_config)(HWND hwnd, HINSTANCE dll_hinst); /* may be null */
    /* type 0 video, 1 audio; index -1 returns the track count, another index selects that track and
     * returns the selected index */
    int (*func_set_track)(INPUT_HANDLE ih, int type, int index);
    int (*func_time_to_frame)(INPUT_HANDLE ih, double time);
} INPUT_PLUGIN_TABLE;

typedef INPUT_PLUGIN_TABLE* (*GetInputPluginTableProc)(void);

#ifdef __cplusplus
}
#endif

#endif
