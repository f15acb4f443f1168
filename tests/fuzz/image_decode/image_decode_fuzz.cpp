// The image decoder over whole files (PNG, JPEG, BMP, GIF and what else Qt's readers take, chosen by
// content): open, size, and the pixels in every layout into a buffer of exactly the picture's size,
// with guard bytes behind it. A picture beyond the program's bound must be refused before it is
// decoded; a crash, a sanitizer report, a write past the picture or memory beyond the run's bound is a
// fault.

#include "platform/imaging/image_codec.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

std::filesystem::path file;
int applicationArgc = 1;
char applicationName[] = "image_decode_fuzz";
char* applicationArgv[] = {applicationName, nullptr};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/korvel-image-decode-fuzz-XXXXXX";
    file = std::filesystem::path(mkdtemp(pattern)) / "input";
    // The image format plug-ins (JPEG, GIF, ...) are found through the application's library paths. It
    // lives as long as the process: the fuzzer ends it with exit, not by returning.
    new QCoreApplication(applicationArgc, applicationArgv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    Platform::ImageDecoder decoder;
    if (decoder.open(file.string()) != Platform::ImageStatus::Ok)
        return 0;
    uint32_t width = 0, height = 0;
    if (decoder.getSize(width, height) != Platform::ImageStatus::Ok || !Platform::pictureFits(width, height))
        std::abort();
    // Pictures near the bound take gigabytes by right; their cost is the bound's own matter. The run
    // decodes the rest.
    constexpr uint64_t MaxDecodedPixels = uint64_t(1) << 24;
    if (uint64_t(width) * height > MaxDecodedPixels)
        return 0;
    constexpr size_t Guard = 64;
    const size_t bytes = size_t(width) * height * 4;
    std::vector<uint8_t> pixels(bytes + Guard, 0xA5);
    for (auto layout : {Platform::PixelLayout::Rgba, Platform::PixelLayout::Bgra}) {
        if (!decoder.canConvert(layout))
            continue;
        decoder.copyPixels(layout, width * 4, bytes, pixels.data());
        for (size_t i = bytes; i < pixels.size(); ++i)
            if (pixels[i] != 0xA5)
                std::abort();
    }
    // A buffer one row short is refused, not written past.
    if (height > 1 && decoder.copyPixels(Platform::PixelLayout::Rgba, width * 4, bytes - width * 4, pixels.data()) ==
                          Platform::ImageStatus::Ok)
        std::abort();
    return 0;
}
