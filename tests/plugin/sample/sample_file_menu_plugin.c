/* A sample generic plug-in with one import and one export entry, from the public headers alone: each
 * places a figure object on a layer of its own, so a test sees which entry ran. */

#include "plugin/sdk/common_plugin.h"

#define EXPORT __attribute__((visibility("default")))

static void import_menu(EDIT_SECTION* edit) { edit->create_object(u"図形", 5, 0, 30); }

static void export_menu(EDIT_SECTION* edit) { edit->create_object(u"図形", 6, 0, 30); }

EXPORT void RegisterPlugin(HOST_APP_TABLE* host) {
    host->setPluginInformation(u"sample file menu plug-in for the tests");
    host->registerImportMenu(u"サンプル取り込み", import_menu);
    host->registerExportMenu(u"サンプル書き出し", export_menu);
}
