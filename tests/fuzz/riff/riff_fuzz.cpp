// Walks the chunks of an AVI or WAV file made from the input, the way the readers do: the form, then
// lists and chunks by code down to a few levels, reading each found chunk's contents (at most 64 KiB).
// A file that is no RIFF file throws; once the form is read, every found range lies inside its parent
// and inside the file, so reading it never fails. A crash, a sanitizer report, an endless walk, a
// range outside its parent or the file, or a read error inside a found range is a finding.

#include "media/riff_file.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

std::filesystem::path file;
uint64_t fileSize = 0;

constexpr uint32_t code(const char (&c)[5]) { return Media::RiffFile::makeCode(c[0], c[1], c[2], c[3]); }

const uint32_t codes[] = {code("hdrl"), code("strl"), code("strh"), code("strf"), code("odml"), code("indx"),
                          code("movi"), code("idx1"), code("00dc"), code("01wb"), code("fmt "), code("data"),
                          code("LIST"), code("JUNK")};

// Chunks visited for one input; bounds the work of deeply nested inputs.
int budget = 0;

void walk(Media::RiffFile& riff, const Media::RiffFile::Chunk& parent, int depth) {
    std::vector<uint8_t> buffer;
    for (uint32_t c : codes) {
        Media::RiffFile::Chunk range = parent;
        range.position = range.start;
        Media::RiffFile::Chunk found;
        int steps = 0;
        while (riff.findChunk(c, range, found)) {
            if (uint64_t(found.start) + found.size > uint64_t(parent.start) + parent.size)
                std::abort(); // a child never reaches beyond its parent
            if (uint64_t(found.start) + found.size > fileSize)
                std::abort(); // nor beyond the file
            if (++steps > 100000)
                std::abort(); // the walk must move forward
            if (--budget < 0)
                return;
            buffer.resize(std::min<uint32_t>(found.size, 65536));
            riff.seek(found.start);
            riff.readBlock(buffer.data(), static_cast<int64_t>(buffer.size()));
            if (depth < 3)
                walk(riff, found, depth + 1);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/korvel-riff-fuzz-XXXXXX";
    std::filesystem::path folder = mkdtemp(pattern);
    setenv("KORVEL2_APPDATA", folder.c_str(), 1);
    file = folder / "input.riff";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    fileSize = size;
    for (uint32_t form : {code("AVI "), code("WAVE")}) {
        Media::RiffFile riff;
        Media::RiffFile::Chunk body;
        try {
            riff.open(file.wstring().c_str(), 0);
            if (!riff.getRiffChunk(form, body))
                continue;
        } catch (const std::exception&) {
            continue; // not a RIFF file
        }
        if (uint64_t(body.start) + body.size > fileSize)
            std::abort();
        budget = 2000;
        try {
            walk(riff, body, 0);
        } catch (const std::exception&) {
            std::abort(); // a walk inside the file's real length cannot fail to read
        }
    }
    return 0;
}
