/* A script module with two functions, a and b. a's first argument names what it does; b gives its
 * arguments back as the getters see them. */
#include "plugin/sdk/script_module.h"

#include <stdlib.h>
#include <string.h>

/* EXPORT gives the entry points default visibility so the host can look them up by name in the
   built library. */
#define EXPORT __attribute__((visibility("default")))

/* Set only by InitializePlugin and read back by the "version" command of a. */
static DWORD hostVersion;
/* Shared between calls of a: "guard" clears it before a getter whose read fails and sets it after,
   and a later "finished" call reports it, so a test can tell whether the module ran past the
   failed read. */
static int guardFinished;

/* Keeps the version the host passes for the "version" command and always returns true. */
EXPORT bool InitializePlugin(DWORD version) {
    hostVersion = version;
    return true;
}

/* Dispatches on argument 0, the getters counting from zero; when that argument is not a string,
   only an error is set and nothing is pushed. */
static void a(SCRIPT_MODULE_PARAM* p) {
    const char* what = p->get_param_string(0);
    if (!what) {
        p->set_error("a: no command");
        return;
    }
    if (strcmp(what, "pair") == 0) {
        /* "pair" reads arguments 2 to 4 into one three-element array and returns argument 1 as an
           int followed by that array. */
        double xyz[3] = {p->get_param_double(2), p->get_param_double(3), p->get_param_double(4)};
        p->push_result_int(p->get_param_int(1));
        p->push_result_array_double(xyz, 3);
    } else if (strcmp(what, "count") == 0) {
        /* Index get_param_num() is one past the last argument and -1 is before the first, so these
           results show what each getter gives out of range; the last is true when the string
           getter returns NULL there. */
        p->push_result_int(p->get_param_num());
        p->push_result_int(p->get_param_int(p->get_param_num()));
        p->push_result_int(p->get_param_int(-1));
        p->push_result_boolean(p->get_param_string(p->get_param_num()) == NULL);
    } else if (strcmp(what, "fail") == 0) {
        /* A result is pushed before the error, with argument 1 as its message, to show how the two
           mix. */
        p->push_result_int(1);
        p->set_error(p->get_param_string(1));
    } else if (strcmp(what, "field") == 0) {
        /* Argument 1 is the table and argument 2 the key; the same key is read through every typed
           getter, and a NULL string is pushed as "(null)". */
        const char* key = p->get_param_string(2);
        const char* text = p->get_param_table_string(1, key);
        p->push_result_int(p->get_param_table_int(1, key));
        p->push_result_double(p->get_param_table_double(1, key));
        p->push_result_string(text ? text : "(null)");
        p->push_result_boolean(p->get_param_table_boolean(1, key));
    } else if (strcmp(what, "array") == 0) {
        /* Argument 1 is the array: its length, elements 0 to 2 by type, then index 99 and index
           -1, which lie outside it. */
        const char* text = p->get_param_array_string(1, 2);
        p->push_result_int(p->get_param_array_num(1));
        p->push_result_int(p->get_param_array_int(1, 0));
        p->push_result_double(p->get_param_array_double(1, 1));
        p->push_result_string(text ? text : "(null)");
        p->push_result_int(p->get_param_array_int(1, 99));
        p->push_result_int(p->get_param_array_int(1, -1));
    } else if (strcmp(what, "guard") == 0) {
        /* A getter whose read fails inside the engine: the module still runs to its end. */
        guardFinished = 0;
        p->push_result_int(p->get_param_table_int(1, "k"));
        guardFinished = 1;
    } else if (strcmp(what, "finished") == 0) {
        p->push_result_int(guardFinished);
    } else if (strcmp(what, "many") == 0) {
        /* Pushes 0 to n-1; an n of zero or less pushes nothing. */
        int n = p->get_param_int(1);
        for (int i = 0; i < n; ++i)
            p->push_result_int(i);
    } else if (strcmp(what, "tables") == 0) {
        /* The key and text arrays have NULL in the middle; the negative count, the NULL arrays and
           the trailing 7 after them show how the push calls take such input. */
        const char* keys[3] = {"x", NULL, "z"};
        int ints[3] = {1, 2, 3};
        const char* texts[3] = {"p", NULL, "r"};
        p->push_result_table_int(keys, ints, 3);
        p->push_result_table_string(keys, texts, 3);
        p->push_result_array_string(texts, 3);
        p->push_result_array_int(ints, -5);
        p->push_result_table_double(NULL, NULL, 2);
        p->push_result_int(7);
    } else if (strcmp(what, "version") == 0) {
        p->push_result_int((int)hostVersion);
    } else {
        p->set_error("a: unknown command");
    }
}

/* Pushes every argument as the string getter returns it, then whether argument 0 has a data
   pointer. */
static void b(SCRIPT_MODULE_PARAM* p) {
    int n = p->get_param_num();
    for (int i = 0; i < n; ++i) {
        const char* text = p->get_param_string(i);
        p->push_result_string(text);
    }
    p->push_result_boolean(p->get_param_data(0) != NULL);
}

/* The NULL entry marks the end of the list. */
static SCRIPT_MODULE_FUNCTION functions[] = {
    {u"a", a},
    {u"b", b},
    {NULL, NULL},
};

/* Static, so the pointer returned below stays valid for as long as the module is loaded. */
static SCRIPT_MODULE_TABLE table = {u"sample module", functions};

EXPORT SCRIPT_MODULE_TABLE* GetScriptModuleTable(void) {
    return &table;
}
