/* A sample generic plug-in built against the public headers alone: a layer menu entry that places
 * objects, an edit entry that asks its own edit handle from inside a callback, project handlers that
 * keep a text and bytes in the project, a clear-cache handler, a configuration entry, and a request
 * for an edit section from a thread of its own. What it saw is kept in SAMPLE_STATE for the tests. */

#include "tests/plugin/sample/sample_generic.h"

#include <string.h>

#define EXPORT __attribute__((visibility("default")))

static SAMPLE_STATE state;
static EDIT_HANDLE* edit_handle;
static HOST_APP_TABLE* kept_host;
static pthread_t request_thread;

static void layer_menu(EDIT_SECTION* edit) {
    ++state.layer_menu_runs;
    state.made[0] = edit->create_object(u"図形", 0, 0, 30);
    state.made[1] = edit->create_object_from_media_file(state.clip, 1, 0, 0);
    state.made[2] = edit->create_object_from_alias(state.alias, 2, 10, 20);
    state.moved = edit->move_object(state.made[0], 3, 40);
    edit->set_object_name(state.made[0], u"moved by plug-in");
    for (int i = 0; i < 3; ++i)
        state.places[i] = edit->get_object_layer_frame(state.made[i]);
}

static void nested_edit(EDIT_SECTION* edit) {
    (void)edit;
    state.nested_result = edit_handle->call_edit_section(nested_edit);
    edit_handle->get_edit_info(&state.nested_info, (int)sizeof state.nested_info);
}

static void param_callback(void* param, EDIT_SECTION* edit) {
    SAMPLE_STATE* s = (SAMPLE_STATE*)param;
    ++s->param_runs;
    s->param_thread = pthread_self();
    s->param_width = edit->info->width;
}

static void* request_main(void* arg) {
    (void)arg;
    state.thread_result = edit_handle->call_edit_section_param(&state, param_callback);
    __atomic_store_n(&state.thread_done, 1, __ATOMIC_RELEASE);
    return NULL;
}

static void project_load(PROJECT_FILE* project) {
    ++state.loads;
    const char* text = project->get_param_string("text");
    strncpy(state.loaded_text, text ? text : "", sizeof state.loaded_text - 1);
    state.loaded_binary = project->get_param_binary("bytes", state.loaded_bytes, (int)sizeof state.loaded_bytes);
}

static void project_save(PROJECT_FILE* project) {
    ++state.saves;
    project->set_param_string("text", state.save_text);
    project->set_param_binary("bytes", state.save_bytes, (int)sizeof state.save_bytes);
}

static void clear_cache(EDIT_SECTION* edit) {
    (void)edit;
    ++state.clears;
}

static bool config(HWND parent, HINSTANCE module) {
    (void)parent;
    ++state.config_runs;
    state.config_module = module;
    return true;
}

static void import_menu(EDIT_SECTION* edit) { (void)edit; }

EXPORT void RegisterPlugin(HOST_APP_TABLE* host) {
    kept_host = host;
    host->setPluginInformation(u"sample generic plug-in for the tests");
    host->registerLayerMenu(u"サンプル配置", layer_menu);
    host->registerEditMenu(u"サンプル入れ子", nested_edit);
    host->registerConfigMenu(u"サンプル設定", config);
    host->registerProjectLoadHandler(project_load);
    host->registerProjectSaveHandler(project_save);
    host->registerClearCacheHandler(clear_cache);
    edit_handle = host->createEditHandle();
}

EXPORT SAMPLE_STATE* SampleState(void) { return &state; }
EXPORT EDIT_HANDLE* SampleEditHandle(void) { return edit_handle; }

EXPORT void SampleStartRequestThread(void) {
    __atomic_store_n(&state.thread_done, 0, __ATOMIC_RELEASE);
    pthread_create(&request_thread, NULL, request_main, NULL);
}

EXPORT void SampleJoinRequestThread(void) { pthread_join(request_thread, NULL); }

/* Registration after start-up: both must be refused. */
EXPORT void SampleRegisterLate(void) {
    kept_host->registerImportMenu(u"遅い登録", import_menu);
    state.late_handle_null = kept_host->createEditHandle() == NULL;
}
