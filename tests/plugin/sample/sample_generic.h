/* What the sample generic plug-in records for the tests (shared by the plug-in and the tests). */
#ifndef KORVEL_SAMPLE_GENERIC_H
#define KORVEL_SAMPLE_GENERIC_H

#include "plugin/sdk/common_plugin.h"

#include <pthread.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct SAMPLE_STATE {
    /* Set by the test before the layer menu runs. */
    char16_t clip[1024];
    char alias[4096];
    /* The layer menu: figure object, clip object, alias object, their places after the move. */
    int layer_menu_runs;
    OBJECT_HANDLE made[3];
    OBJECT_LAYER_FRAME places[3];
    bool moved;
    /* The request from the plug-in's own thread. */
    volatile int thread_done;
    bool thread_result;
    int param_runs;
    pthread_t param_thread;
    int param_width;
    /* Inside an edit callback: what the edit handle answers there. */
    bool nested_result;
    EDIT_INFO nested_info;
    /* Project handlers and the clear-cache handler. */
    int loads;
    int saves;
    int clears;
    char save_text[64];
    unsigned char save_bytes[8];
    char loaded_text[64];
    unsigned char loaded_bytes[8];
    bool loaded_binary;
    /* Registration after start-up. */
    bool late_handle_null;
    int config_runs;
    HINSTANCE config_module;
} SAMPLE_STATE;

/* Exports of the plug-in. */
typedef SAMPLE_STATE* (*SampleStateProc)(void);
typedef EDIT_HANDLE* (*SampleEditHandleProc)(void);
typedef void (*SampleVoidProc)(void);

#ifdef __cplusplus
}
#endif

#endif
