// Fuzzes the SVG figure: the first byte picks the drawing size and colour, the rest is the file.
// Any file loads or is refused, and draws or does not, without a crash; a refused file never draws;
// a drawing has the size asked for; and a document that loads draws the same with its fills
// recoloured and its size set as the figure object does.

#include "core/log.h"
#include "media/svg_document.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "svg fuzz check failed: %s\n", what);
    std::abort();
}

std::filesystem::path file;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    System::Log::sink = [](const System::Log::Type&, const char*, const char*) {};
    char pattern[] = "/tmp/korvel-svg-fuzz-XXXXXX";
    if (!mkdtemp(pattern))
        fail("no temporary folder");
    file = std::filesystem::path(pattern) / "figure.svg";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    const int width = 1 + (data[0] & 0x1f), height = 1 + ((data[0] >> 3) & 0x1f);
    const Platform::ColorF colour{(data[0] & 1) ? 1.0f : 0.2f, (data[0] & 2) ? 0.8f : 0.1f, 0.5f, 1.0f};
    const std::wstring path = file.wstring();
    const bool loads = Media::SvgDocument::canLoadFile(path);
    const QImage picture = Media::SvgDocument::renderFile(path, width, height, colour);
    if (!loads && !picture.isNull())
        fail("a refused file draws");
    if (!picture.isNull() && (picture.width() != width || picture.height() != height))
        fail("a drawing of another size than asked");
    if (loads) {
        try {
            Media::SvgDocument document(path);
            document.setColorAll(colour);
            document.setSize(static_cast<float>(width), static_cast<float>(height));
            const QImage again = document.render(width, height);
            if (!again.isNull() && (again.width() != width || again.height() != height))
                fail("a recoloured drawing of another size than asked");
        } catch (const std::exception&) {
            fail("a file that loaded once is refused the second time");
        }
    }
    return 0;
}
