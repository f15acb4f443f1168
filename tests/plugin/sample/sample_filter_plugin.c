/* The sample filter plug-in, in C11 from the public headers alone.
 *
 * Video: inverts the colour of the object's picture through get_image_data and set_image_data,
 * mixed with the original by the "反転" track (0 keeps it, 100 inverts it fully, in straight RGBA8):
 *     out = (in * (100 - t) + (255 - in) * t) / 100, rounded down; alpha unchanged.
 * With "消去" on it instead clears texels x 8..23, y 4..11 of the picture's texture with GL and
 * leaves much of the GL state changed, as a careless plug-in would. With "失敗" on it returns false.
 * Audio (SAMPLE_AUDIO): multiplies every sample by "音量" / 100.
 * SAMPLE_FLAG sets the table's flag. */
#include "plugin/sdk/filter_plugin.h"

#include <EGL/egl.h>
#include <stdlib.h>

#ifndef SAMPLE_FLAG
#define SAMPLE_FLAG 9
#endif

typedef unsigned int GLenum;
typedef unsigned int GLuint;
typedef int GLint;
typedef int GLsizei;
typedef float GLfloat;
typedef unsigned int GLbitfield;

#define GL_DRAW_FRAMEBUFFER 0x8CA9
#define GL_COLOR_ATTACHMENT0 0x8CE0
#define GL_SCISSOR_TEST 0x0C11
#define GL_COLOR_BUFFER_BIT 0x4000
#define GL_BLEND 0x0BE2
#define GL_CULL_FACE 0x0B44
#define GL_CCW 0x0901
#define GL_FRONT_AND_BACK 0x0408
#define GL_LINE 0x1B01
#define GL_UNPACK_ALIGNMENT 0x0CF5
#define GL_UNPACK_ROW_LENGTH 0x0CF2
#define GL_PACK_ALIGNMENT 0x0D05
#define GL_LOWER_LEFT 0x8CA1
#define GL_NEGATIVE_ONE_TO_ONE 0x935E

static FILTER_ITEM_TRACK invert = {u"track", u"反転", 100.0, 0.0, 100.0, 0.1};
static FILTER_ITEM_CHECK clear = {u"check", u"消去", false};
static FILTER_ITEM_CHECK fail = {u"check", u"失敗", false};
#ifdef SAMPLE_AUDIO
static FILTER_ITEM_TRACK gain = {u"track", u"音量", 100.0, 0.0, 400.0, 0.1};
#endif

static void* items[] = {&invert, &clear, &fail,
#ifdef SAMPLE_AUDIO
                        &gain,
#endif
                        NULL};

/* GL through the worker's current context. */
static struct {
    void (*createFramebuffers)(GLsizei, GLuint*);
    void (*namedFramebufferTexture)(GLuint, GLenum, GLuint, GLint);
    void (*bindFramebuffer)(GLenum, GLuint);
    void (*viewport)(GLint, GLint, GLsizei, GLsizei);
    void (*scissor)(GLint, GLint, GLsizei, GLsizei);
    void (*enable)(GLenum);
    void (*clearColor)(GLfloat, GLfloat, GLfloat, GLfloat);
    void (*clear)(GLbitfield);
    void (*blendFunc)(GLenum, GLenum);
    void (*pixelStorei)(GLenum, GLint);
    void (*clipControl)(GLenum, GLenum);
    void (*frontFace)(GLenum);
    void (*polygonMode)(GLenum, GLenum);
} gl;

#define LOAD(field, name) (gl.field = (__typeof__(gl.field))eglGetProcAddress(name))

static bool loadGl(void) {
    if (gl.clear)
        return true;
    LOAD(createFramebuffers, "glCreateFramebuffers");
    LOAD(namedFramebufferTexture, "glNamedFramebufferTexture");
    LOAD(bindFramebuffer, "glBindFramebuffer");
    LOAD(viewport, "glViewport");
    LOAD(scissor, "glScissor");
    LOAD(enable, "glEnable");
    LOAD(clearColor, "glClearColor");
    LOAD(blendFunc, "glBlendFunc");
    LOAD(pixelStorei, "glPixelStorei");
    LOAD(clipControl, "glClipControl");
    LOAD(frontFace, "glFrontFace");
    LOAD(polygonMode, "glPolygonMode");
    LOAD(clear, "glClear");
    return gl.clear != NULL;
}

/* Clears part of the picture with GL, then leaves its framebuffer bound and other state changed. */
static bool clearPart(FILTER_PROC_VIDEO* video) {
    ID3D11Texture2D texture = video->get_image_texture2d();
    if (!texture || !loadGl())
        return false;
    static GLuint framebuffer; /* the video worker's context only */
    if (!framebuffer)
        gl.createFramebuffers(1, &framebuffer);
    gl.namedFramebufferTexture(framebuffer, GL_COLOR_ATTACHMENT0, texture, 0);
    gl.bindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    gl.viewport(1, 2, 3, 4);
    gl.enable(GL_SCISSOR_TEST);
    gl.scissor(8, 4, 16, 8); /* rows count from the picture's top */
    gl.clearColor(0, 0, 0, 0);
    gl.clear(GL_COLOR_BUFFER_BIT);
    gl.enable(GL_BLEND);
    gl.blendFunc(0, 1); /* zero, one: a draw would change nothing */
    gl.pixelStorei(GL_UNPACK_ALIGNMENT, 8);
    gl.pixelStorei(GL_UNPACK_ROW_LENGTH, 3);
    gl.pixelStorei(GL_PACK_ALIGNMENT, 8);
    gl.clipControl(GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
    gl.enable(GL_CULL_FACE);
    gl.frontFace(GL_CCW);
    gl.polygonMode(GL_FRONT_AND_BACK, GL_LINE);
    return true;
}

static bool procVideo(FILTER_PROC_VIDEO* video) {
    if (fail.value)
        return false;
    if (clear.value)
        return clearPart(video);
    int width = video->object->width, height = video->object->height;
    if (width <= 0 || height <= 0)
        return true;
    size_t count = (size_t)width * (size_t)height * 4;
    unsigned char* pixels = malloc(count);
    if (!pixels)
        return false;
    video->get_image_data(pixels);
    int t = (int)(invert.value * 10 + 0.5); /* tenths of a percent */
    for (size_t i = 0; i < count; ++i) {
        if (i % 4 == 3)
            continue;
        int in = pixels[i];
        pixels[i] = (unsigned char)((in * (1000 - t) + (255 - in) * t) / 1000);
    }
    video->set_image_data(pixels, width, height);
    free(pixels);
    return true;
}

#ifdef SAMPLE_AUDIO
static bool procAudio(FILTER_PROC_AUDIO* audio) {
    if (fail.value)
        return false;
    int n = audio->object->sample_num;
    float* samples = malloc(sizeof(float) * (size_t)(n > 0 ? n : 1));
    if (!samples)
        return false;
    float factor = (float)(gain.value / 100.0);
    for (int channel = 0; channel < audio->object->channel_num; ++channel) {
        audio->get_sample_data(samples, channel);
        for (int i = 0; i < n; ++i)
            samples[i] *= factor;
        audio->set_sample_data(samples, channel);
    }
    free(samples);
    return true;
}
#endif

static FILTER_PLUGIN_TABLE table = {
    SAMPLE_FLAG,
#ifdef SAMPLE_AUDIO
    u"サンプル反転音量",
#else
    u"サンプル反転",
#endif
    NULL,
    u"sample filter plug-in",
    items,
    procVideo,
#ifdef SAMPLE_AUDIO
    procAudio,
#else
    NULL,
#endif
};

__attribute__((visibility("default"))) FILTER_PLUGIN_TABLE* GetFilterPluginTable(void) { return &table; }
