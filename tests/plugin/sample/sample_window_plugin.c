/* A sample generic plug-in with a window of its own, built against the public headers and libxcb
 * alone. At registration it connects to the X server of DISPLAY, makes an unmapped window whose
 * background is a two-coloured tile (the server paints it, so the plug-in serves no events), and hands
 * it over with registerWindowClient; then it registers a configuration entry. Without a display it
 * hands over a made-up id, which only a host that cannot embed windows meets. Unloading closes the
 * connection. */

#include "tests/plugin/sample/sample_window.h"

#include <xcb/xcb.h>

#include <stdlib.h>

#define EXPORT __attribute__((visibility("default")))

static xcb_connection_t* connection;
static xcb_window_t window;
static xcb_window_t root;
static int config_runs;
static HWND config_parent;

static void fill(xcb_gcontext_t gc, xcb_pixmap_t tile, uint32_t color, int16_t x) {
    xcb_change_gc(connection, gc, XCB_GC_FOREGROUND, &color);
    xcb_rectangle_t half = {x, 0, 16, 32};
    xcb_poly_fill_rectangle(connection, tile, gc, 1, &half);
}

static void make_window(void) {
    int screen_number = 0;
    connection = xcb_connect(NULL, &screen_number);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        connection = NULL;
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screen_number && screens.rem; ++i)
        xcb_screen_next(&screens);
    xcb_screen_t* screen = screens.data;
    root = screen->root;

    xcb_pixmap_t tile = xcb_generate_id(connection);
    xcb_create_pixmap(connection, screen->root_depth, tile, root, 32, 32);
    xcb_gcontext_t gc = xcb_generate_id(connection);
    xcb_create_gc(connection, gc, tile, 0, NULL);
    fill(gc, tile, SAMPLE_WINDOW_LEFT_COLOR, 0);
    fill(gc, tile, SAMPLE_WINDOW_RIGHT_COLOR, 16);
    xcb_free_gc(connection, gc);

    window = xcb_generate_id(connection);
    uint32_t values[] = {tile};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, root, 0, 0, 320, 200, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXMAP, values);
    xcb_free_pixmap(connection, tile); /* the window keeps it */
    xcb_flush(connection);
}

static bool config(HWND parent, HINSTANCE module) {
    (void)module;
    ++config_runs;
    config_parent = parent;
    return true;
}

EXPORT void RegisterPlugin(HOST_APP_TABLE* host) {
    host->setPluginInformation(u"sample window plug-in for the tests");
    make_window();
    host->registerWindowClient(SAMPLE_WINDOW_NAME, connection ? (HWND)window : (HWND)0x5a5a01);
    host->registerConfigMenu(u"サンプルウィンドウ設定", config);
}

/* The connection goes with the module: the server destroys the window with it. */
EXPORT void UninitializePlugin(void) {
    if (connection)
        xcb_disconnect(connection);
    connection = NULL;
}

EXPORT bool SampleWindowQuery(SAMPLE_WINDOW_INFO* info) {
    info->window = window;
    info->config_runs = config_runs;
    info->config_parent = config_parent;
    if (!connection)
        return false;
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), NULL);
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), NULL);
    xcb_translate_coordinates_reply_t* corner =
        xcb_translate_coordinates_reply(connection, xcb_translate_coordinates(connection, window, root, 0, 0), NULL);
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), NULL);
    bool answered = attributes && geometry && corner && tree;
    if (answered) {
        info->map_state = attributes->map_state;
        info->width = geometry->width;
        info->height = geometry->height;
        info->x = corner->dst_x;
        info->y = corner->dst_y;
        info->parent = tree->parent;
    }
    free(attributes);
    free(geometry);
    free(corner);
    free(tree);
    return answered;
}
