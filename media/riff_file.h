#pragma once
// A RIFF file (AVI, WAV): the outer "RIFF" form and the walk over the chunks inside a range.
// One object belongs to one thread at a time, like the File it is.

#include "core/file.h"

#include <cstdint>

namespace Media {

class RiffFile : public System::File {
public:
    // A range of the file: the contents of a chunk and the reading position inside it.
    struct Chunk {
        uint32_t size = 0;     // bytes of the contents
        uint32_t start = 0;    // file offset of the contents
        uint32_t position = 0; // where the next walk goes on; start when found
    };

    static constexpr uint32_t makeCode(char a, char b, char c, char d) {
        return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
               uint32_t(uint8_t(d)) << 24;
    }

    // Reads the file's first 12 bytes: a file that does not begin with "RIFF" throws "invalid RIFF
    // file."; another form type gives false; otherwise out is the form's body (size - 4 from 12, no
    // more than the file holds).
    // File errors throw the errors of System::File.
    bool getRiffChunk(uint32_t formType, Chunk& out);
    // Finds the next chunk with this code, or the next "LIST" of this list type, from parent's
    // position on, and moves parent's position behind it. A found range never reaches beyond its
    // parent or the end of the file; the walk ends there and at 4 GiB.
    bool findChunk(uint32_t code, Chunk& parent, Chunk& out);
};

} // namespace Media
