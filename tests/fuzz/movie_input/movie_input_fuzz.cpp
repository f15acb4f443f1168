// The movie and sound readers as the editor reaches them: the input becomes a file that the input
// service opens by name, choosing the reader by the extension (the first byte picks "avi" or "wav"),
// and a few frames and audio blocks are read from what it took. The cache is emptied after each
// input, as the file's bytes change under its name. A refusal is an empty answer; a crash, a sanitizer
// report, a hang or memory beyond the run's bound is a fault.

#include "media/audio_buffer.h"
#include "media/image_buffer.h"
#include "plugin/input_service.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

std::filesystem::path folder;
std::unique_ptr<Plugin::InputService> service;

void readSome(Plugin::InputFile& file) {
    if (file.hasVideo()) {
        for (int32_t frame : {0, file.frameCount / 2, file.frameCount - 1, file.frameCount + 5, 1}) {
            try {
                auto image = file.readVideo(frame);
                if (!image || image->width != file.width || image->height != file.height)
                    std::abort();
            } catch (const std::exception&) {
            }
        }
    }
    if (file.hasAudio()) {
        for (int32_t block : {0, 1, 0, 7, -1}) {
            try {
                if (!file.readAudio(block))
                    std::abort();
            } catch (const std::exception&) {
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/korvel-movie-input-fuzz-XXXXXX";
    folder = mkdtemp(pattern);
    // No settings file and no trusted plug-ins: the built-in readers alone.
    setenv("KORVEL2_APPDATA", folder.c_str(), 1);
    service = std::make_unique<Plugin::InputService>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    std::filesystem::path file = folder / ((data[0] & 1) != 0 ? "input.wav" : "input.avi");
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), std::streamsize(size - 1));
    }
    std::wstring name = file.wstring();
    for (int32_t kind : {Plugin::InputService::KindVideo, Plugin::InputService::KindAudio}) {
        if (auto opened = service->getInputFile(name, kind))
            readSome(*opened);
    }
    // Asked again, the cache answers with the same file.
    auto again = service->getMediaInputFile(name);
    if (again && again != service->getMediaInputFile(name) && (again->hasAudio() || again->frameCount > 1))
        std::abort();
    service->clearFileCache();
    return 0;
}
