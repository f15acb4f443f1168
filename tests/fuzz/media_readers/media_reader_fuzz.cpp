// The body of the media reader fuzz targets: the input becomes a file that the chosen reader opens;
// a few frames and audio blocks are read from what it accepted. Refusals and read errors are
// exceptions and fine; a crash, a sanitizer report or a hang is not.

#include "media/audio_buffer.h"
#include "media/image_buffer.h"
#include "media/input_plugin.h"
#include "window/dialog/message_box.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

// Each target names its reader and the file's extension.
std::shared_ptr<Plugin::InputPlugin> makeFuzzReader();
extern const char* const fuzzExtension;

// The window layer is left out: a movie that cannot be decoded posts its error box here.
bool Dialog::postErrorUnchecked(const wchar_t*, ...) { return true; }

namespace {

std::filesystem::path file;
std::shared_ptr<Plugin::InputPlugin> reader;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/korvel-reader-fuzz-XXXXXX";
    std::filesystem::path folder = mkdtemp(pattern);
    setenv("KORVEL2_APPDATA", folder.c_str(), 1);
    file = folder / (std::string("input.") + fuzzExtension);
    reader = makeFuzzReader();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    try {
        auto opened = reader->openFile(file.wstring(), 0);
        if (!opened)
            return 0;
        if (opened->hasVideo()) {
            for (int32_t frame : {0, opened->frameCount / 2, opened->frameCount - 1, opened->frameCount + 5}) {
                try {
                    auto image = opened->readVideo(frame);
                    if (!image || image->width != opened->width || image->height != opened->height)
                        std::abort();
                } catch (const std::exception&) {
                }
            }
        }
        if (opened->hasAudio()) {
            for (int32_t block : {0, 1, 0, 7, -1}) {
                try {
                    auto audio = opened->readAudio(block);
                    if (!audio)
                        std::abort();
                } catch (const std::exception&) {
                }
            }
        }
    } catch (const std::exception&) {
    }
    return 0;
}
