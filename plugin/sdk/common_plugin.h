/*
 * Korvel Zandri2 generic plug-ins (extension kvx2): plug-ins that register readers, writers,
 * filters, script modules, menus, windows and project handlers, and edit the project.
 *
 * Export:  void RegisterPlugin(HOST_APP_TABLE* host);
 *
 * The host's functions may be called only from inside RegisterPlugin during start-up. Edit sections
 * run on the host's UI thread; the EDIT_SECTION and everything reached through it are valid during
 * the callback only.
 */
#ifndef KORVEL_COMMON_PLUGIN_H
#define KORVEL_COMMON_PLUGIN_H

#include "filter_plugin.h"
#include "input_plugin.h"
#include "output_plugin.h"
#include "plugin_base.h"
#include "script_module.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void* OBJECT_HANDLE;

/* 12 bytes. */
typedef struct OBJECT_LAYER_FRAME {
    int32_t layer;
    int32_t start;
    int32_t end;
} OBJECT_LAYER_FRAME;

/* 24 bytes. */
typedef struct MEDIA_INFO {
    int32_t video_track_num;
    int32_t audio_track_num;
    double total_time;
    int32_t width;
    int32_t height;
} MEDIA_INFO;

/* 72 bytes. */
typedef struct EDIT_INFO {
    int32_t width;
    int32_t height;
    int32_t rate;
    int32_t scale;
    int32_t sample_rate;
    int32_t frame;
    int32_t layer;
    int32_t frame_max;
    int32_t layer_max;
    int32_t display_frame_start;
    int32_t display_layer_start;
    int32_t display_frame_num;
    int32_t display_layer_num;
    int32_t select_range_start;
    int32_t select_range_end;
    float grid_bpm_tempo;
    int32_t grid_bpm_beat;
    float grid_bpm_offset;
} EDIT_INFO;

/* Six functions. Texts of get_param_string are UTF-8 and stay valid until the project data changes;
 * the text of get_project_file_path stays valid until its next call. */
typedef struct PROJECT_FILE {
    const char* (*get_param_string)(const char* key);
    void (*set_param_string)(const char* key, const char* value);
    bool (*get_param_binary)(const char* key, void* data, int size);
    void (*set_param_binary)(const char* key, const void* data, int size);
    void (*clear_params)(void);
    const char16_t* (*get_project_file_path)(void);
} PROJECT_FILE;

struct EDIT_HANDLE;

/* 216 bytes. Returned texts: get_object_alias and get_object_item_value share one buffer, valid until
 * the next call of either; the text of get_object_name stays valid until its next call. */
typedef struct EDIT_SECTION {
    EDIT_INFO* info;
    OBJECT_HANDLE (*create_object_from_alias)(const char* alias, int layer, int frame, int length);
    OBJECT_HANDLE (*find_object)(int layer, int frame);
    int (*count_object_effect)(OBJECT_HANDLE object, const char16_t* effect);
    OBJECT_LAYER_FRAME (*get_object_layer_frame)(OBJECT_HANDLE object);
    const char* (*get_object_alias)(OBJECT_HANDLE object);
    const char* (*get_object_item_value)(OBJECT_HANDLE object, const char16_t* effect, const char16_t* item);
    bool (*set_object_item_value)(OBJECT_HANDLE object, const char16_t* effect, const char16_t* item,
                                  const char* value);
    bool (*move_object)(OBJECT_HANDLE object, int layer, int frame);
    void (*delete_object)(OBJECT_HANDLE object);
    OBJECT_HANDLE (*get_focus_object)(void);
    void (*set_focus_object)(OBJECT_HANDLE object);
    PROJECT_FILE* (*get_project_file)(struct EDIT_HANDLE* handle);
    OBJECT_HANDLE (*get_selected_object)(int index);
    int (*get_selected_object_num)(void);
    bool (*get_mouse_layer_frame)(int* layer, int* frame);
    bool (*pos_to_layer_frame)(int x, int y, int* layer, int* frame);
    bool (*is_support_media_file)(const char16_t* file, bool strict);
    bool (*get_media_info)(const char16_t* file, MEDIA_INFO* info, int size);
    OBJECT_HANDLE (*create_object_from_media_file)(const char16_t* file, int layer, int frame, int length);
    OBJECT_HANDLE (*create_object)(const char16_t* effect, int layer, int frame, int length);
    void (*set_cursor_layer_frame)(int layer, int frame);
    void (*set_display_layer_frame)(int layer, int frame);
    void (*set_select_range)(int start, int end);
    void (*set_grid_bpm)(float tempo, int beat, float offset);
    const char16_t* (*get_object_name)(OBJECT_HANDLE object);
    void (*set_object_name)(OBJECT_HANDLE object, const char16_t* name);
} EDIT_SECTION;

/* The host keeps private data behind the three functions: use the pointer you were given. */
typedef struct EDIT_HANDLE {
    bool (*call_edit_section)(void (*func_proc_edit)(EDIT_SECTION* edit));
    bool (*call_edit_section_param)(void* param, void (*func_proc_edit)(void* param, EDIT_SECTION* edit));
    void (*get_edit_info)(EDIT_INFO* info, int size);
} EDIT_HANDLE;

/* 16 functions. */
typedef struct HOST_APP_TABLE {
    void (*setPluginInformation)(const char16_t* information);
    void (*registerInputPlugin)(INPUT_PLUGIN_TABLE* input_plugin_table);
    void (*registerOutputPlugin)(OUTPUT_PLUGIN_TABLE* output_plugin_table);
    void (*registerFilterPlugin)(FILTER_PLUGIN_TABLE* filter_plugin_table);
    void (*registerScriptModule)(SCRIPT_MODULE_TABLE* script_module_table);
    void (*registerImportMenu)(const char16_t* name, void (*func_proc_import)(EDIT_SECTION* edit));
    void (*registerExportMenu)(const char16_t* name, void (*func_proc_export)(EDIT_SECTION* edit));
    /* hwnd: an X11 window (xcb_window_t) the plug-in made on the display of DISPLAY, unmapped. The
     * host docks it below a header showing name, maps, moves and unmaps it, and re-parents it when
     * the client floats or docks again; it never destroys it nor draws into it. The plug-in paints it
     * (a background pixmap needs no event handling). Hosts not running on X11 log the call and
     * make nothing. */
    void (*registerWindowClient)(const char16_t* name, HWND hwnd);
    EDIT_HANDLE* (*createEditHandle)(void);
    void (*registerProjectLoadHandler)(void (*func_project_load)(PROJECT_FILE* project));
    void (*registerProjectSaveHandler)(void (*func_project_save)(PROJECT_FILE* project));
    void (*registerLayerMenu)(const char16_t* name, void (*func_proc_layer_menu)(EDIT_SECTION* edit));
    void (*registerObjectMenu)(const char16_t* name, void (*func_proc_object_menu)(EDIT_SECTION* edit));
    void (*registerConfigMenu)(const char16_t* name, bool (*func_config)(HWND hwnd, HINSTANCE dll_hinst));
    void (*registerEditMenu)(const char16_t* name, void (*func_proc_edit_menu)(EDIT_SECTION* edit));
    void (*registerClearCacheHandler)(void (*func_proc_clear_cache)(EDIT_SECTION* edit));
} HOST_APP_TABLE;

typedef void (*RegisterPluginProc)(HOST_APP_TABLE* host);

#ifdef __cplusplus
}
#endif

#endif
