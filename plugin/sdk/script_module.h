/*
 * Korvel Zandri2 script modules (extension mod2): native functions that scripts call as Lua
 * functions through obj.module("name"), where name is the module file's name without its folder and
 * extension. A generic plug-in can register the same table through registerScriptModule; its module
 * then takes the plug-in file's name.
 *
 * Export:  SCRIPT_MODULE_TABLE* GetScriptModuleTable(void);
 * and optionally the entry points of plugin_base.h (InitializeLogger, InitializePlugin,
 * UninitializePlugin).
 *
 * The table, its texts and its functions must stay valid while the module is loaded: the host copies
 * the two pointers of each entry, not the texts.
 *
 * A module function receives the parameter table and may use it only during its call; every call
 * runs on the thread of the script that makes it, one call at a time. Argument indices are 0-based
 * (0 is the first Lua argument). An index outside the arguments, a table getter on an argument that
 * is not a table, and an element or field that is missing give 0, 0.0, NULL or false. Texts returned
 * by the getters are UTF-8 and valid until the function returns. The callbacks never unwind into the
 * module: a failure of the script engine inside one makes the call fail after the function returns.
 * Results are returned in push order; set_error makes the call fail with its text instead.
 *
 * Reach: once the user trusts a module, its functions can be called by every script the program
 * runs, including the restricted code that comes inside a project file from anyone (a text object's
 * script, an expression), with any number and kind of arguments. Treat every call as coming from a
 * stranger: check the argument count and kinds, bound every size and index taken from the arguments,
 * and do not offer functions that read or write files, start programs or reach the network on the
 * caller's say.
 */
#ifndef KORVEL_SCRIPT_MODULE_H
#define KORVEL_SCRIPT_MODULE_H

#include "plugin_base.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The host callbacks of one module call: 26 functions, 208 bytes. */
typedef struct SCRIPT_MODULE_PARAM {
    int (*get_param_num)(void);
    int (*get_param_int)(int index);
    double (*get_param_double)(int index);
    const char* (*get_param_string)(int index);
    void* (*get_param_data)(int index);
    int (*get_param_table_int)(int index, const char* key);
    double (*get_param_table_double)(int index, const char* key);
    const char* (*get_param_table_string)(int index, const char* key);
    int (*get_param_array_num)(int index);
    /* key is 0-based: element key + 1 of the Lua table. */
    int (*get_param_array_int)(int index, int key);
    double (*get_param_array_double)(int index, int key);
    const char* (*get_param_array_string)(int index, int key);
    void (*push_result_int)(int value);
    void (*push_result_double)(double value);
    /* The text is copied; NULL pushes nil. */
    void (*push_result_string)(const char* value);
    void (*push_result_data)(void* value);
    /* One new table of num fields keys[i] = values[i]; num below 0 pushes nothing. */
    void (*push_result_table_int)(const char** keys, int* values, int num);
    void (*push_result_table_double)(const char** keys, double* values, int num);
    void (*push_result_table_string)(const char** keys, const char** values, int num);
    /* One new table with elements 1..num = values[0..num-1]; num below 0 pushes nothing. */
    void (*push_result_array_int)(int* values, int num);
    void (*push_result_array_double)(double* values, int num);
    void (*push_result_array_string)(const char** values, int num);
    /* The call fails with this text (copied) once the function returns. */
    void (*set_error)(const char* message);
    bool (*get_param_boolean)(int index);
    void (*push_result_boolean)(bool value);
    bool (*get_param_table_boolean)(int index, const char* key);
} SCRIPT_MODULE_PARAM;

/* 16 bytes. The list of a module ends with an entry whose name is NULL. */
typedef struct SCRIPT_MODULE_FUNCTION {
    const char16_t* name;
    void (*func)(SCRIPT_MODULE_PARAM* param);
} SCRIPT_MODULE_FUNCTION;

/* 16 bytes. */
typedef struct SCRIPT_MODULE_TABLE {
    const char16_t* information;
    SCRIPT_MODULE_FUNCTION* functions;
} SCRIPT_MODULE_TABLE;

typedef SCRIPT_MODULE_TABLE* (*GetScriptModuleTableProc)(void);

#ifdef __cplusplus
}
#endif

#endif
