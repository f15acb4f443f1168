/*
 * Korvel Zandri2 output plug-ins (extension kvo2): writers of rendered scenes.
 *
 * Export:  OUTPUT_PLUGIN_TABLE* GetOutputPluginTable(void);
 *
 * func_output runs on the host's output thread; the OUTPUT_INFO and the data its functions return
 * are valid during that call only.
 */
#ifndef KORVEL_OUTPUT_PLUGIN_H
#define KORVEL_OUTPUT_PLUGIN_H

#include "plugin_base.h"

#ifdef __cplusplus
extern "C" {
#endif

#define OUTPUT_PLUGIN_FLAG_VIDEO 1
#define OUTPUT_PLUGIN_FLAG_AUDIO 2

/* 88 bytes. func_get_video's format: 0 (24-bit BGR, bottom-up), "YUY2", "PA64", "HF64" or "YC48"
 * as little-endian four-character codes; func_get_audio's format: 1 (16-bit PCM) or 3 (float). */
typedef struct OUTPUT_INFO {
    int32_t flag;
    int32_t width;
    int32_t height;
    int32_t rate;
    int32_t scale;
    int32_t frame_count;
    int32_t audio_rate;
    int32_t audio_channels;
    int32_t audio_samples;
    const char16_t* save_file;
    void* (*func_get_video)(int frame, DWORD format);
    void* (*func_get_audio)(int start, int length, int* read, DWORD format);
    bool (*func_is_aborted)(void);
    bool (*func_set_progress)(int done, int total);
    void (*func_set_buffer_size)(int video_size, int audio_size);
} OUTPUT_INFO;

/* 56 bytes; copied by the host. */
typedef struct OUTPUT_PLUGIN_TABLE {
    int32_t flag;
    const char16_t* name;
    const char16_t* file_filter;
    const char16_t* information;
    bool (*func_output)(OUTPUT_INFO* oip);
    bool (*func_config)(HWND hwnd, HINSTANCE dll_hinst); /* may be null */
    const char16_t* (*func_get_config_text)(void);      /* may be null */
} OUTPUT_PLUGIN_TABLE;

typedef OUTPUT_PLUGIN_TABLE* (*GetOutputPluginTableProc)(void);

#ifdef __cplusplus
}
#endif

#endif
