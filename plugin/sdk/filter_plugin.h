/*
 * Korvel Zandri2 filter plug-ins (extension kvf2): effects whose processing runs in the plug-in.
 *
 * Export:  FILTER_PLUGIN_TABLE* GetFilterPluginTable(void);
 *
 * The host loads a kvf2 file the user trusted from its plug-in folder and refuses a table with a
 * null or empty name, a name holding a line feed or ending in a carriage return, a null information, an item record without type or name, item names that a
 * project cannot save each under a key of its own (empty, holding "=" or a line break, starting with
 * ";" or "[", repeated, or one of "effect.name", "effect.disable", "display.hide", "display.lock" or
 * another item's name followed by ".hide"), a select item without its list or
 * with a list that is empty or repeats a name or a value, a track item with a figure that is not a
 * number, a file item whose path or a select item one of whose names holds a line break, or a media
 * flag without its processing function. A track default outside min .. max and a
 * select default that is no value of its list are taken as the nearest end and the lowest value.
 * Each plug-in becomes one effect.
 *
 * Processing runs on the host's render threads. Calls of one plug-in never overlap, video or audio:
 * the host holds one lock per plug-in over writing the item records and the call. Item records are
 * referenced, not copied: they must stay valid while the plug-in is loaded; the host writes each
 * item's current value into its record before every processing call ("file" and "data" values point
 * to host memory valid during the call). The host functions of FILTER_PROC_VIDEO and
 * FILTER_PROC_AUDIO work only on the thread of the processing call and only during it; they never
 * unwind into the plug-in: a bad argument or a failure is logged and the function does nothing.
 */
#ifndef KORVEL_FILTER_PLUGIN_H
#define KORVEL_FILTER_PLUGIN_H

#include "plugin_base.h"

#ifdef __cplusplus
extern "C" {
#endif

#define FILTER_PLUGIN_FLAG_VIDEO 1
#define FILTER_PLUGIN_FLAG_AUDIO 2
#define FILTER_PLUGIN_FLAG_INPUT 4         /* an object that produces media instead of a filter */
#define FILTER_PLUGIN_FLAG_FILTER_OBJECT 8 /* a filter that may also be used as a filter object */

/* Item records; the array in the table holds pointers to them and ends with a null pointer. */
typedef struct FILTER_ITEM_TRACK {
    const char16_t* type; /* u"track" */
    const char16_t* name;
    double value, min, max, step;
} FILTER_ITEM_TRACK;
typedef struct FILTER_ITEM_CHECK {
    const char16_t* type; /* u"check" */
    const char16_t* name;
    bool value;
} FILTER_ITEM_CHECK;
typedef struct FILTER_ITEM_COLOR {
    const char16_t* type; /* u"color" */
    const char16_t* name;
    int32_t value; /* 0xRRGGBB */
} FILTER_ITEM_COLOR;
typedef struct FILTER_ITEM_SELECT_ITEM {
    const char16_t* name; /* a null name ends the list */
    int32_t value;
} FILTER_ITEM_SELECT_ITEM;
typedef struct FILTER_ITEM_SELECT {
    const char16_t* type; /* u"select" */
    const char16_t* name;
    int32_t value;
    FILTER_ITEM_SELECT_ITEM* list;
} FILTER_ITEM_SELECT;
typedef struct FILTER_ITEM_FILE {
    const char16_t* type; /* u"file" */
    const char16_t* name;
    const char16_t* value;
    const char16_t* filter;
} FILTER_ITEM_FILE;
typedef struct FILTER_ITEM_DATA {
    const char16_t* type; /* u"data" */
    const char16_t* name;
    void* value; /* initial bytes; null gives zero bytes */
    int32_t size; /* at most 1024 */
} FILTER_ITEM_DATA;
typedef struct FILTER_ITEM_GROUP {
    const char16_t* type; /* u"group" */
    const char16_t* name;
    bool value; /* true shows the heading unfolded */
} FILTER_ITEM_GROUP;

/* 20 bytes. */
typedef struct FILTER_SCENE_INFO {
    int32_t width;
    int32_t height;
    int32_t rate;
    int32_t scale;
    int32_t sample_rate;
} FILTER_SCENE_INFO;

/* 72 bytes. */
typedef struct FILTER_OBJECT_INFO {
    int64_t id;
    int32_t frame;
    int32_t frame_total;
    double time;
    double time_total;
    int32_t width;
    int32_t height;
    int64_t sample_index;
    int64_t sample_total;
    int32_t sample_num;
    int32_t channel_num;
    int64_t effect_id;
} FILTER_OBJECT_INFO;

/* 48 bytes. Image data is width x height RGBA pixels of 4 bytes (R, G, B, A in that order, 8 bits
 * each), rows without gaps, the top row first, with straight (not premultiplied) alpha.
 *  get_image_data: the object's picture into buffer; nothing when there is none (an object before
 *    its first set_image_data).
 *  set_image_data: a picture of width x height (1 to 16384 each, within the host's picture limit)
 *    from buffer, or transparent when buffer is null; object->width and height follow.
 *  get_image_texture2d: the object's picture as a GL_TEXTURE_2D of internal format GL_RGBA16F with
 *    premultiplied alpha; the plug-in may read and write it in place. 0 without a picture.
 *  get_framebuffer_texture2d: the frame the object is drawn into, GL_RGBA16F premultiplied; a
 *    GL_TEXTURE_2D_MULTISAMPLE when the frame is multisampled. What the plug-in writes into it stays
 *    in the frame. 0 without a picture. */
typedef struct FILTER_PROC_VIDEO {
    const FILTER_SCENE_INFO* scene;
    const FILTER_OBJECT_INFO* object;
    void (*get_image_data)(void* buffer);
    void (*set_image_data)(const void* buffer, int width, int height);
    ID3D11Texture2D (*get_image_texture2d)(void);
    ID3D11Texture2D (*get_framebuffer_texture2d)(void);
} FILTER_PROC_VIDEO;

/* 32 bytes. */
typedef struct FILTER_PROC_AUDIO {
    const FILTER_SCENE_INFO* scene;
    const FILTER_OBJECT_INFO* object;
    void (*get_sample_data)(float* buffer, int channel);
    void (*set_sample_data)(const float* buffer, int channel);
} FILTER_PROC_AUDIO;

/* 56 bytes; copied by the host. */
typedef struct FILTER_PLUGIN_TABLE {
    int32_t flag;
    const char16_t* name;        /* effect name and registry key; not null, not empty */
    const char16_t* label;       /* menu category, or null */
    const char16_t* information; /* not null */
    void** items;
    bool (*func_proc_video)(FILTER_PROC_VIDEO* video); /* may be null */
    bool (*func_proc_audio)(FILTER_PROC_AUDIO* audio); /* may be null */
} FILTER_PLUGIN_TABLE;

typedef FILTER_PLUGIN_TABLE* (*GetFilterPluginTableProc)(void);

#ifdef __cplusplus
}
#endif

#endif
