#pragma once
// RIFF files read back independently of the code that wrote them: the chunk tree of a file, and the
// pieces of an AVI file with its indexes checked against the chunks they point at.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Test {

uint16_t le16(const std::string& bytes, size_t at);
uint32_t le32(const std::string& bytes, size_t at);
uint64_t le64(const std::string& bytes, size_t at);

// One chunk or list: id, list type ("" for a plain chunk), where its data begins, its size and its
// children.
struct RiffNode {
    std::string id;
    std::string type;
    size_t data = 0;
    uint32_t size = 0;
    std::vector<RiffNode> children;

    // The first child with that id (and list type when given), or null.
    const RiffNode* find(const std::string& wanted, const std::string& listType = "") const;
    int count(const std::string& wanted) const;
};

// The chunks between begin and end (the whole file by default); throws std::runtime_error when a
// chunk is cut short or runs past its parent.
std::vector<RiffNode> parseRiff(const std::string& bytes, size_t begin, size_t end);
std::vector<RiffNode> parseRiff(const std::string& bytes);

// A data chunk of an AVI "movi" list.
struct AviChunk {
    size_t data;
    uint32_t size;
};
struct AviPiece {
    std::string form; // "AVI " or "AVIX"
    std::vector<AviChunk> video, audio;
    int64_t samples = 0; // audio bytes / block alignment
};

// The pieces of an AVI file of one video and one audio stream, checked with test expectations: one
// "AVI " piece and then "AVIX" ones, an "idx1" index in the first piece only that lists its chunks;
// past one piece the "odml" list with the total frames and, per stream, an "indx" super index with
// one entry per piece pointing at that piece's "ix00"/"ix01" standard index, whose entries point at
// the piece's chunks in order; "avih" counting the first piece's frames, the stream headers all frames
// and samples. Empty when the file cannot be read as such.
std::vector<AviPiece> expectAviPieces(const std::string& bytes);

} // namespace Test
