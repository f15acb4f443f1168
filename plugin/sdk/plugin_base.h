/*
 * Korvel Zandri2 plug-in interface: the types every plug-in kind shares.
 *
 * Plain C99; a plug-in includes these headers alone and builds a shared object with the program's
 * extension for its kind (kvi2 input, kvo2 output, kvf2 filter, kvx2 generic, mod2 script module).
 * The host loads it with dlopen(RTLD_NOW | RTLD_LOCAL) and looks the entry points up by name.
 *
 * Texts are UTF-16 (char16_t) unless a field says UTF-8; tables are arrays of 8-byte pointers and
 * 4-byte integers in a fixed order; bool is one byte. Host functions never unwind into plug-in code:
 * they log what went wrong and return failure.
 *
 * u"" literals need C11 or C++. In C99 write a text as the list of its characters with KORVEL_TEXT16
 * at file scope (the host keeps the pointers, so the array must outlive the call that hands it over):
 *     static const char16_t name[] = KORVEL_TEXT16('S', 'a', 'm', 'p', 'l', 'e');
 * ASCII characters are written as themselves, others as their UTF-16 code unit (0x6620); a text with
 * inner NULs (a file filter) lists them as 0, and the macro adds the final 0.
 */
#ifndef KORVEL_PLUGIN_BASE_H
#define KORVEL_PLUGIN_BASE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#else
#include <stdbool.h>
#if defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#include <uchar.h>
#else
typedef uint_least16_t char16_t;
#endif
#endif

typedef uint32_t DWORD;
/* A native window id: an X11 window id. */
typedef uintptr_t HWND;
/* The plug-in's module handle as dlopen returned it. */
typedef void* HINSTANCE;
/* A texture of the host's GPU device: the name of a GL texture in the host's share group, valid on
 * the thread and during the call it was given in, where the host's GL 4.5 core context is current
 * (get the functions with eglGetProcAddress). Memory row 0 is the top row of the picture: the
 * context runs with glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE), so GL window coordinates, scissor
 * boxes and texture coordinates count rows from the top. The kind's header says the format. The host
 * puts back the GL state a plug-in may change (framebuffer bindings, viewport, blending and write
 * masks, pixel store and pixel buffers, clip control, the enable switches, program and vertex array)
 * after the call, and drops GL errors the plug-in left; objects the plug-in creates are its own. */
typedef uint32_t ID3D11Texture2D;

/* The NUL-terminated UTF-16 text of the listed characters, as an array initializer (see above). */
#define KORVEL_TEXT16(...) { __VA_ARGS__, 0 }

/* The version handed to InitializePlugin. */
#define KORVEL_HOST_VERSION 2002500u

#pragma pack(push, 1)
/* The 40-byte picture header. */
typedef struct BITMAPINFOHEADER {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
} BITMAPINFOHEADER;

/* The 18-byte audio format record, packed as the files store it. */
typedef struct WAVEFORMATEX {
    uint16_t wFormatTag;
    uint16_t nChannels;
    uint32_t nSamplesPerSec;
    uint32_t nAvgBytesPerSec;
    uint16_t nBlockAlign;
    uint16_t wBitsPerSample;
    uint16_t cbSize;
} WAVEFORMATEX;
#pragma pack(pop)

/* The logger a plug-in receives through InitializeLogger. Each function writes one log line of its
 * type, tagged with the plug-in's file name. Callable from any thread; the handle stays valid for
 * the whole life of the process. The host keeps private data behind the five pointers: do not
 * copy the structure, pass the pointer you were given. */
typedef struct LOG_HANDLE {
    void (*log)(struct LOG_HANDLE* handle, const char16_t* message);     /* PLUGIN */
    void (*info)(struct LOG_HANDLE* handle, const char16_t* message);    /* INFO */
    void (*warn)(struct LOG_HANDLE* handle, const char16_t* message);    /* WARN */
    void (*error)(struct LOG_HANDLE* handle, const char16_t* message);   /* ERROR */
    void (*verbose)(struct LOG_HANDLE* handle, const char16_t* message); /* VERBOSE */
} LOG_HANDLE;

/* Optional entry points of every kind, called in this order after loading:
 *   void InitializeLogger(LOG_HANDLE* logger);
 *   bool InitializePlugin(DWORD version);      false refuses the load
 * then the kind's table getter, and at unloading:
 *   void UninitializePlugin(void); */
typedef void (*InitializeLoggerProc)(LOG_HANDLE* logger);
typedef bool (*InitializePluginProc)(DWORD version);
typedef void (*UninitializePluginProc)(void);

#ifdef __cplusplus
}
#endif

#endif
