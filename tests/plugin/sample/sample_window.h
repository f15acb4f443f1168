/* What the sample window plug-in tells the tests (shared by the plug-in and the tests). */
#ifndef KORVEL_SAMPLE_WINDOW_H
#define KORVEL_SAMPLE_WINDOW_H

#include "plugin/sdk/common_plugin.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The name its window client is registered under. */
#define SAMPLE_WINDOW_NAME u"サンプルウィンドウ"

/* The two colours (0xRRGGBB) of the 32 x 32 tile the window's background repeats: the left 16
 * columns and the right 16. */
#define SAMPLE_WINDOW_LEFT_COLOR 0xd02890u
#define SAMPLE_WINDOW_RIGHT_COLOR 0x20b070u

typedef struct SAMPLE_WINDOW_INFO {
    uint32_t window;   /* the plug-in's window, 0 without a display */
    uint32_t parent;   /* its parent window */
    int x, y;          /* its top-left corner in screen coordinates */
    int width, height; /* its size */
    int map_state;     /* 0 unmapped, 1 mapped below an unmapped ancestor, 2 viewable */
    int config_runs;   /* how often the configuration entry ran */
    HWND config_parent; /* the window it was given then */
} SAMPLE_WINDOW_INFO;

/* Asks the X server about the window; false without a display or when the server does not answer. */
typedef bool (*SampleWindowQueryProc)(SAMPLE_WINDOW_INFO* info);

#ifdef __cplusplus
}
#endif

#endif
