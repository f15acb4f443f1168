// A sample input plug-in built against the public headers alone: synthetic pictures, sound and
// tracks for the files "<anything>.sample", so the tests can compare what the host reads with the
// generator below.

#include "plugin/sdk/input_plugin.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

// Set only by InitializeLogger. Call checks it before logging, so overlaps that happen before the
// host hands over a logger go unreported.
LOG_HANDLE* logger = nullptr;
// Counts the plug-in calls now running. Call raises it on entry and lowers it on exit, whatever
// thread the call runs on.
std::atomic<int> inside{0};

// Each handle from open is one of these, and close deletes it. infoGet fills video and audio, and
// INPUT_INFO points into them, so those format pointers last only until close. setTrack stores the
// tracks that readVideo and readAudio read.
struct File {
    std::u16string path;
    int videoTrack = 0;
    int audioTrack = 0;
    BITMAPINFOHEADER video{};
    WAVEFORMATEX audio{};
};

// The size test comes first, so a suffix longer than the text returns false instead of comparing
// from before its start.
bool endsWith(const std::u16string& text, const char16_t* suffix) {
    std::u16string s(suffix);
    return text.size() >= s.size() && text.compare(text.size() - s.size(), s.size(), s) == 0;
}

// Calls of one plug-in must not overlap unless it says so: any overlap is logged as an error.
struct Call {
    // fetch_add returns the count from before this call, so any nonzero value means another call
    // is still inside.
    Call() {
        if (inside.fetch_add(1) != 0 && logger)
            logger->error(logger, u"overlapping calls");
    }
    ~Call() { inside.fetch_sub(1); }
};

// The suffixes are tested in order: throw, crash, refuse. Any other name gets a new File. The
// exception leaves plug-in code and reaches the host.
INPUT_HANDLE open(const char16_t* path) {
    Call call;
    std::u16string name(path);
    if (endsWith(name, u"throw.sample"))
        throw std::runtime_error("sample plug-in refuses to open");
    if (endsWith(name, u"crash.sample")) {
        // A processor fault inside plug-in code.
        static volatile uintptr_t address = 16;
        *reinterpret_cast<volatile int*>(address) = 1;
    }
    if (endsWith(name, u"refuse.sample"))
        return nullptr;
    auto* file = new File;
    file->path = name;
    return file;
}

bool close(INPUT_HANDLE handle) {
    Call call;
    delete static_cast<File*>(handle);
    return true;
}

// The formats are rebuilt on every call, so the suffix changes never carry over. The picture is 64
// x 32 at 32 bits, 90 frames at 30 fps. The sound is stereo 16-bit at 48000 Hz, so block align is
// 2 x 2 = 4 and the average is 192000 bytes per second.
bool infoGet(INPUT_HANDLE handle, INPUT_INFO* info) {
    Call call;
    auto* file = static_cast<File*>(handle);
    file->video = BITMAPINFOHEADER{40, 64, 32, 1, 32, 0, 64 * 32 * 4, 0, 0, 0, 0};
    if (endsWith(file->path, u"bits16.sample"))
        file->video.biBitCount = 16;
    file->audio = WAVEFORMATEX{1, 2, 48000, 48000 * 4, 4, 16, 0};
    if (endsWith(file->path, u"extensible.sample"))
        file->audio.wFormatTag = 0xFFFE;
    info->flag = INPUT_INFO_FLAG_VIDEO | INPUT_INFO_FLAG_AUDIO;
    if (endsWith(file->path, u"clock.sample"))
        info->flag |= INPUT_INFO_FLAG_TIME_TO_FRAME;
    info->rate = 30;
    info->scale = 1;
    info->frame_count = 90;
    info->video_format = &file->video;
    info->audio_sample_count = 100000;
    info->audio_format = &file->audio;
    return true;
}

// Example: frame 2, video track 1, stored row 0 (picture row 31), x 5 gives the bytes 7, 62, 56,
// 255. The return is the byte count, 8192.
int readVideo(INPUT_HANDLE handle, int frame, void* buffer) {
    Call call;
    auto* file = static_cast<File*>(handle);
    auto* out = static_cast<uint8_t*>(buffer);
    // Rows bottom-up: stored row r is picture row 31 - r.
    for (int r = 0; r < 32; ++r) {
        int y = 31 - r;
        for (int x = 0; x < 64; ++x) {
            uint8_t* p = out + (r * 64 + x) * 4;
            p[0] = uint8_t(x + frame);
            p[1] = uint8_t(y * 2);
            p[2] = uint8_t(frame * 3 + file->videoTrack * 50);
            p[3] = 255;
        }
    }
    // Each call stays inside Call for at least 1 ms, so calls that overlap are counted together.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 64 * 32 * 4;
}

// Samples are interleaved in pairs. Example: start 1500, audio track 0, channel 1 gives 3000 %
// 2000 - 1000 = 0. The count stops at 100000, so asking for 10 from 99995 returns 5.
int readAudio(INPUT_HANDLE handle, int start, int length, void* buffer) {
    Call call;
    auto* file = static_cast<File*>(handle);
    auto* out = static_cast<int16_t*>(buffer);
    int n = 0;
    for (int i = 0; i < length && start + i < 100000; ++i, ++n)
        for (int c = 0; c < 2; ++c)
            out[i * 2 + c] = int16_t((start + i) * (c + 1 + file->audioTrack) % 2000 - 1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return n;
}

// A negative index asks for the number of tracks: 3 for video (type 0), 2 for audio. A stubborn
// file answers 0 and keeps its current track.
int setTrack(INPUT_HANDLE handle, int type, int index) {
    Call call;
    auto* file = static_cast<File*>(handle);
    if (index < 0)
        return type == 0 ? 3 : 2;
    if (endsWith(file->path, u"stubborn.sample"))
        return 0;
    (type == 0 ? file->videoTrack : file->audioTrack) = index;
    return index;
}

// Ten frames per second, truncated: 1.25 s gives frame 12.
int timeToFrame(INPUT_HANDLE, double time) {
    Call call;
    return int(time * 10);
}

#ifdef SAMPLE_CONFIG
// The settings window of the second build fails, as a broken plug-in's would.
bool config(HWND, HINSTANCE) { throw std::runtime_error("sample settings window failed"); }
#endif

// The entries follow the field order of INPUT_PLUGIN_TABLE. The SAMPLE_CONFIG build differs only
// in its texts and its config entry.
INPUT_PLUGIN_TABLE table = {
    INPUT_PLUGIN_FLAG_VIDEO | INPUT_PLUGIN_FLAG_AUDIO | INPUT_PLUGIN_FLAG_MULTI_TRACK,
#ifdef SAMPLE_CONFIG
    u"Sample Config Input",
    u"SampleFile (*.sample)\0*.sample\0",
    u"sample input plug-in with a settings window",
#else
    u"Sample Input",
    u"SampleFile (*.sample)\0*.sample\0",
    u"sample input plug-in for the tests",
#endif
    open,
    close,
    infoGet,
    readVideo,
    readAudio,
#ifdef SAMPLE_CONFIG
    config,
#else
    nullptr,
#endif
    setTrack,
    timeToFrame,
};

} // namespace

extern "C" {

// The handle is used at once, so it must not be null.
__attribute__((visibility("default"))) void InitializeLogger(LOG_HANDLE* handle) {
    logger = handle;
    logger->info(logger, u"sample ready");
}

// The plug-in loads only when the host's version equals KORVEL_HOST_VERSION exactly.
__attribute__((visibility("default"))) bool InitializePlugin(DWORD version) { return version == KORVEL_HOST_VERSION; }

__attribute__((visibility("default"))) INPUT_PLUGIN_TABLE* GetInputPluginTable() { return &table; }

}
