/* A generic plug-in, in C from the public headers alone, that hands the host a reader while it
 * registers: every "*.kvsr" file is a 32 x 24 picture of one colour (red 40, green 160, blue 220),
 * 30 frames at 30 fps, without sound. */

#include "plugin/sdk/common_plugin.h"

#include <stdlib.h>

#define WIDTH 32
#define HEIGHT 24

static BITMAPINFOHEADER format = {40, WIDTH, HEIGHT, 1, 32, 0, WIDTH * HEIGHT * 4, 0, 0, 0, 0};
static int opened;

static INPUT_HANDLE open_file(const char16_t* path) {
    (void)path;
    return &opened;
}

static bool close_file(INPUT_HANDLE handle) {
    (void)handle;
    return true;
}

static bool info_get(INPUT_HANDLE handle, INPUT_INFO* info) {
    (void)handle;
    info->flag = INPUT_INFO_FLAG_VIDEO;
    info->rate = 30;
    info->scale = 1;
    info->frame_count = 30;
    info->video_format = &format;
    return true;
}

static int read_video(INPUT_HANDLE handle, int frame, void* buffer) {
    (void)handle;
    (void)frame;
    unsigned char* p = buffer;
    for (int i = 0; i < WIDTH * HEIGHT; ++i, p += 4) { /* BGRA */
        p[0] = 220;
        p[1] = 160;
        p[2] = 40;
        p[3] = 255;
    }
    return WIDTH * HEIGHT * 4;
}

static INPUT_PLUGIN_TABLE reader = {
    INPUT_PLUGIN_FLAG_VIDEO, u"Sample Generic Reader", u"SampleColour (*.kvsr)\0*.kvsr\0",
    u"reader of the sample generic plug-in", open_file, close_file, info_get, read_video, NULL, NULL, NULL, NULL,
};

__attribute__((visibility("default"))) void RegisterPlugin(HOST_APP_TABLE* host) {
    host->registerInputPlugin(&reader);
}
