// A sample output plug-in built against the public headers alone. It writes what the host hands it,
// so the tests can compare the file with the render: a header, then each frame's 24-bit DIB rows and
// its audio as 16-bit PCM, until the output ends or the user cancels.
//
// Header (int32 each): width, height, frame count, audio samples, whether an unknown video code gave
// zeros (1), the samples read with an unknown audio code, frames written.

#include "plugin/sdk/output_plugin.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string narrow(const char16_t* text) {
    std::string out;
    for (; *text; ++text)
        out += char(*text); // the tests' paths are ASCII
    return out;
}

bool output(OUTPUT_INFO* oip) {
    oip->func_set_buffer_size(6, 2);
    FILE* file = std::fopen(narrow(oip->save_file).c_str(), "wb");
    if (!file)
        return false;
    const int rowSize = (3 * oip->width + 3) & ~3;
    const int frameSize = rowSize * oip->height;

    int header[7] = {oip->width, oip->height, oip->frame_count, oip->audio_samples, 1, -1, 0};
    const unsigned char* unknown = static_cast<const unsigned char*>(oip->func_get_video(0, 0x58585858));
    for (int i = 0; i < 16; ++i)
        header[4] &= unknown[i] == 0;
    int read = -1;
    oip->func_get_audio(0, 100, &read, 2);
    header[5] = read;
    std::fwrite(header, sizeof header, 1, file);

    const double samplesPerFrame = double(oip->audio_rate) * oip->scale / oip->rate;
    long long done = 0;
    int frames = 0;
    for (int i = 0; i < oip->frame_count; ++i) {
        if (oip->func_is_aborted())
            break;
        std::fwrite(oip->func_get_video(i, 0), size_t(frameSize), 1, file);
        const long long end = (long long)(samplesPerFrame * (i + 1) + 0.5);
        const void* sound = oip->func_get_audio(int(done), int(end - done), &read, 1);
        std::fwrite(sound, 4, size_t(read), file);
        done += read;
        ++frames;
        oip->func_set_progress(i + 1, oip->frame_count);
    }
    std::fseek(file, 6 * 4, SEEK_SET);
    std::fwrite(&frames, 4, 1, file);
    std::fclose(file);
    return true;
}

const char16_t* configText() { return u"sample settings"; }

OUTPUT_PLUGIN_TABLE table = {
    OUTPUT_PLUGIN_FLAG_VIDEO | OUTPUT_PLUGIN_FLAG_AUDIO,
    u"Sample output",
    u"Sample (*.sample)\0*.sample\0",
    u"sample output plug-in",
    output,
    nullptr,
    configText,
};

} // namespace

extern "C" {

__attribute__((visibility("default"))) bool InitializePlugin(DWORD version) { return version == KORVEL_HOST_VERSION; }

__attribute__((visibility("default"))) OUTPUT_PLUGIN_TABLE* GetOutputPluginTable() { return &table; }

} // extern "C"
