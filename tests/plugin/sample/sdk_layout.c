/* The public headers compile as plain C99, and their tables have the widths and offsets the host
 * reads. */
#include "plugin/sdk/common_plugin.h"

#include <stddef.h>

/* The array size is 1 when the condition holds and -1 when it fails. A negative size is a compile
   error, so a wrong width or offset stops the build and nothing has to run. The name becomes part
   of the typedef, so each check needs a name of its own. */
#define CHECK(name, condition) typedef char check_##name[(condition) ? 1 : -1]

/* All figures are in bytes, as sizeof and offsetof count them. */
CHECK(log_handle, sizeof(LOG_HANDLE) == 40 && offsetof(LOG_HANDLE, verbose) == 32);
CHECK(bitmap, sizeof(BITMAPINFOHEADER) == 40 && offsetof(BITMAPINFOHEADER, biCompression) == 16);
/* A size of 18, not 20, means no padding follows the 2-byte cbSize at offset 16. */
CHECK(wave, sizeof(WAVEFORMATEX) == 18 && offsetof(WAVEFORMATEX, cbSize) == 16);
/* Checking both the total size and the offsets of chosen entries catches a field that was added,
   removed or moved. */
CHECK(input_table, sizeof(INPUT_PLUGIN_TABLE) == 96 && offsetof(INPUT_PLUGIN_TABLE, name) == 8 &&
                       offsetof(INPUT_PLUGIN_TABLE, func_open) == 32 && offsetof(INPUT_PLUGIN_TABLE, func_config) == 72 &&
                       offsetof(INPUT_PLUGIN_TABLE, func_time_to_frame) == 88);
CHECK(input_info, sizeof(INPUT_INFO) == 48 && offsetof(INPUT_INFO, video_format) == 16 &&
                      offsetof(INPUT_INFO, audio_sample_count) == 28 && offsetof(INPUT_INFO, audio_format) == 32);
CHECK(output_table, sizeof(OUTPUT_PLUGIN_TABLE) == 56 && offsetof(OUTPUT_PLUGIN_TABLE, func_output) == 32 &&
                        offsetof(OUTPUT_PLUGIN_TABLE, func_get_config_text) == 48);
CHECK(output_info, sizeof(OUTPUT_INFO) == 88 && offsetof(OUTPUT_INFO, save_file) == 40 &&
                       offsetof(OUTPUT_INFO, func_set_buffer_size) == 80);
CHECK(filter_table, sizeof(FILTER_PLUGIN_TABLE) == 56 && offsetof(FILTER_PLUGIN_TABLE, items) == 32 &&
                        offsetof(FILTER_PLUGIN_TABLE, func_proc_audio) == 48);
CHECK(filter_video, sizeof(FILTER_PROC_VIDEO) == 48 && offsetof(FILTER_PROC_VIDEO, get_framebuffer_texture2d) == 40);
/* These checks cover only the total size. */
CHECK(filter_audio, sizeof(FILTER_PROC_AUDIO) == 32);
CHECK(filter_scene, sizeof(FILTER_SCENE_INFO) == 20);
CHECK(filter_object, sizeof(FILTER_OBJECT_INFO) == 72 && offsetof(FILTER_OBJECT_INFO, time) == 16 &&
                         offsetof(FILTER_OBJECT_INFO, sample_index) == 40 && offsetof(FILTER_OBJECT_INFO, effect_id) == 64);
/* For the item records only offsets are checked, so bytes added after the last checked field still
   pass. */
CHECK(filter_track, offsetof(FILTER_ITEM_TRACK, value) == 16 && offsetof(FILTER_ITEM_TRACK, step) == 40);
CHECK(filter_select, offsetof(FILTER_ITEM_SELECT, list) == 24 && sizeof(FILTER_ITEM_SELECT_ITEM) == 16);
CHECK(filter_data, offsetof(FILTER_ITEM_DATA, size) == 24);
/* The last handler starts at 120, so a size of 128 leaves room for exactly one 8-byte entry after
   it. */
CHECK(host_table, sizeof(HOST_APP_TABLE) == 128 && offsetof(HOST_APP_TABLE, registerClearCacheHandler) == 120);
CHECK(edit_handle, sizeof(EDIT_HANDLE) == 24);
CHECK(edit_info, sizeof(EDIT_INFO) == 72 && offsetof(EDIT_INFO, grid_bpm_offset) == 68);
CHECK(edit_section, sizeof(EDIT_SECTION) == 216 && offsetof(EDIT_SECTION, get_media_info) == 144 &&
                        offsetof(EDIT_SECTION, set_object_name) == 208);
CHECK(layer_frame, sizeof(OBJECT_LAYER_FRAME) == 12);
CHECK(media_info, sizeof(MEDIA_INFO) == 24 && offsetof(MEDIA_INFO, total_time) == 8);
CHECK(module_param, sizeof(SCRIPT_MODULE_PARAM) == 208 && offsetof(SCRIPT_MODULE_PARAM, get_param_table_int) == 40 &&
                         offsetof(SCRIPT_MODULE_PARAM, push_result_int) == 96 &&
                         offsetof(SCRIPT_MODULE_PARAM, set_error) == 176 &&
                         offsetof(SCRIPT_MODULE_PARAM, get_param_table_boolean) == 200);
CHECK(module_table, sizeof(SCRIPT_MODULE_TABLE) == 16 && sizeof(SCRIPT_MODULE_FUNCTION) == 16 &&
                         offsetof(SCRIPT_MODULE_FUNCTION, func) == 8);
CHECK(project_file, sizeof(PROJECT_FILE) == 48);

/* A name written in C99 with the text macro: the characters and the final 0. */
static const char16_t sample_name[] = KORVEL_TEXT16('K', 'v', 0x6620);
/* Two characters, one more code unit and the terminating 0 make four char16_t elements. A
   different count means the macro adds or drops units. */
CHECK(text16, sizeof(sample_name) == 4 * sizeof(char16_t));
/* This is the prototype for the external definition on the next line. */
const char16_t* korvel_sample_layout_name(void);
/* It returns the static array, which stays valid for as long as the module is loaded. */
const char16_t* korvel_sample_layout_name(void) { return sample_name; }

/* Keeps the unit non-empty. */
int korvel_sample_layout_checked(void) { return 1; }
