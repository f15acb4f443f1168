/*
 * Parses a byte string into a tree of RIFF chunks that record offsets into it. It checks an AVI
 * file written as a chain of RIFF pieces: the header lists, the chunks of each piece's movi list
 * and the first piece's idx1. With more than one piece it also checks the OpenDML super and
 * standard indexes. Reads past the end throw. expectAviPieces turns these into a test failure and
 * returns each piece's chunks and sample counts, or nothing when the layout breaks.
 */
#include "tests/support/riff_tree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

namespace Test {

namespace {

template <typename T>
T read(const std::string& bytes, size_t at) {
    // memcpy reads the value at any alignment, in the host's byte order.
    if (at + sizeof(T) > bytes.size())
        throw std::runtime_error("read past the end at " + std::to_string(at));
    T v;
    std::memcpy(&v, bytes.data() + at, sizeof(T));
    return v;
}

} // namespace

uint16_t le16(const std::string& bytes, size_t at) { return read<uint16_t>(bytes, at); }
uint32_t le32(const std::string& bytes, size_t at) { return read<uint32_t>(bytes, at); }
uint64_t le64(const std::string& bytes, size_t at) { return read<uint64_t>(bytes, at); }

const RiffNode* RiffNode::find(const std::string& wanted, const std::string& listType) const {
    for (const RiffNode& child : children)
        if (child.id == wanted && (listType.empty() || child.type == listType))
            return &child;
    return nullptr;
}

int RiffNode::count(const std::string& wanted) const {
    int n = 0;
    for (const RiffNode& child : children)
        n += child.id == wanted;
    return n;
}

std::vector<RiffNode> parseRiff(const std::string& bytes, size_t begin, size_t end) {
    std::vector<RiffNode> nodes;
    size_t at = begin;
    // Each chunk is a 4-byte id, a 32-bit size and its data. RIFF and LIST data starts with a
    // 4-byte type and holds child chunks, which are parsed within the list's bounds.
    while (at < end) {
        if (at + 8 > end)
            throw std::runtime_error("truncated chunk header at " + std::to_string(at));
        RiffNode node;
        node.id = bytes.substr(at, 4);
        node.size = le32(bytes, at + 4);
        node.data = at + 8;
        if (node.data + node.size > end)
            throw std::runtime_error("chunk " + node.id + " runs past its parent at " + std::to_string(at));
        if (node.id == "RIFF" || node.id == "LIST") {
            if (node.size < 4)
                throw std::runtime_error("list without a type at " + std::to_string(at));
            node.type = bytes.substr(node.data, 4);
            node.children = parseRiff(bytes, node.data + 4, node.data + node.size);
        }
        // An odd size is followed by one pad byte: a chunk at 100 with size 5 has its data at 108
        // and the next chunk at 114.
        at = node.data + node.size + (node.size & 1);
        nodes.push_back(std::move(node));
    }
    // Only a last chunk whose pad byte would fall past the parent's end can leave at beyond end
    // here.
    if (at != end)
        throw std::runtime_error("chunks overrun their parent");
    return nodes;
}

std::vector<RiffNode> parseRiff(const std::string& bytes) { return parseRiff(bytes, 0, bytes.size()); }

namespace {

// The entries of a standard index ("ix00"/"ix01") against the chunks it should list.
void expectStandardIndex(const std::string& b, const RiffNode& ix, const std::string& chunkId,
                         const std::vector<AviChunk>& chunks, size_t piece) {
    // By offset, the header holds a 16-bit 2 at 0, a type byte at 3, the entry count at 4, the
    // chunk id at 8 and a 64-bit base at 12. Entries start at 24, 8 bytes each, so three chunks
    // make a 48-byte index.
    EXPECT_EQ(le16(b, ix.data), 2u) << ix.id << " of piece " << piece;
    EXPECT_EQ(b[ix.data + 3], 1) << ix.id << " of piece " << piece; // an index of chunks
    ASSERT_EQ(le32(b, ix.data + 4), chunks.size()) << ix.id << " of piece " << piece;
    EXPECT_EQ(b.substr(ix.data + 8, 4), chunkId);
    ASSERT_EQ(ix.size, 24u + 8u * chunks.size()) << ix.id << " of piece " << piece;
    const uint64_t base = le64(b, ix.data + 12);
    for (size_t k = 0; k < chunks.size(); ++k) {
        // Each entry's 32-bit offset plus the base must land on the chunk's data, past its 8-byte
        // header.
        EXPECT_EQ(base + le32(b, ix.data + 24 + 8 * k), chunks[k].data) << ix.id << " of piece " << piece << " entry " << k;
        EXPECT_EQ(le32(b, ix.data + 28 + 8 * k), chunks[k].size) << ix.id << " of piece " << piece << " entry " << k;
    }
}

void expectLayout(const std::string& b, std::vector<AviPiece>& pieces) {
    const std::vector<RiffNode> top = parseRiff(b);
    ASSERT_FALSE(top.empty());
    const RiffNode* hdrl = top[0].find("LIST", "hdrl");
    ASSERT_TRUE(hdrl);
    const RiffNode* avih = hdrl->find("avih");
    ASSERT_TRUE(avih);
    // avih may sit anywhere in the header list, but the video strl must be second and the audio
    // strl third, with at least four children in all.
    ASSERT_GE(hdrl->children.size(), 4u);
    const RiffNode& videoList = hdrl->children[1];
    const RiffNode& audioList = hdrl->children[2];
    ASSERT_EQ(videoList.type, "strl");
    ASSERT_EQ(audioList.type, "strl");
    ASSERT_EQ(videoList.children.size(), 3u);
    ASSERT_EQ(audioList.children.size(), 3u);
    // The audio format's 16-bit value at offset 12 divides each audio chunk into samples: a
    // 4096-byte chunk with 4 gives 1024.
    const uint16_t blockAlign = le16(b, audioList.children[1].data + 12);
    ASSERT_GT(blockAlign, 0u);

    std::vector<const RiffNode*> movis;
    int frames = 0;
    int64_t samples = 0;
    for (size_t p = 0; p < top.size(); ++p) {
        const RiffNode& riff = top[p];
        ASSERT_EQ(riff.id, "RIFF") << p;
        EXPECT_EQ(riff.type, p == 0 ? "AVI " : "AVIX") << p;
        const RiffNode* movi = riff.find("LIST", "movi");
        ASSERT_TRUE(movi) << p;
        movis.push_back(movi);
        AviPiece piece;
        piece.form = riff.type;
        for (const RiffNode& chunk : movi->children) {
            if (chunk.id == "00db")
                piece.video.push_back({chunk.data, chunk.size});
            else if (chunk.id == "01wb")
                piece.audio.push_back({chunk.data, chunk.size});
            else
                EXPECT_TRUE(chunk.id == "ix00" || chunk.id == "ix01") << chunk.id << " in piece " << p;
            piece.samples += chunk.id == "01wb" ? chunk.size / blockAlign : 0;
        }
        ASSERT_FALSE(movi->children.empty()) << p;
        // The first chunk's header, 8 bytes before its data, must start on a 2048-byte boundary.
        EXPECT_EQ((movi->children[0].data - 8) % 2048, 0u) << "the first chunk of piece " << p << " is not aligned";
        EXPECT_EQ(riff.count("idx1"), p == 0 ? 1 : 0) << p;
        frames += int(piece.video.size());
        samples += piece.samples;
        pieces.push_back(std::move(piece));
    }

    // The first piece's "idx1" lists its chunks in order, offsets from the "movi" type.
    const RiffNode* idx1 = top[0].find("idx1");
    ASSERT_TRUE(idx1);
    std::vector<RiffNode> listed;
    for (const RiffNode& chunk : movis[0]->children)
        if (chunk.id == "00db" || chunk.id == "01wb")
            listed.push_back(chunk);
    // 16 bytes per listed chunk; the ix chunks get no entry.
    ASSERT_EQ(idx1->size, 16u * listed.size());
    for (size_t i = 0; i < listed.size(); ++i) {
        const size_t entry = idx1->data + 16 * i;
        EXPECT_EQ(b.substr(entry, 4), listed[i].id) << "idx1 entry " << i;
        EXPECT_EQ(le32(b, entry + 4), 0x10u) << "idx1 entry " << i;
        // Offsets count from the movi type to the chunk's header. With the type at 2044, the first
        // header at 2048 and its data at 2056, the offset is 2056 − 8 − 2044 = 4.
        EXPECT_EQ(le32(b, entry + 8), listed[i].data - 8 - movis[0]->data) << "idx1 entry " << i;
        EXPECT_EQ(le32(b, entry + 12), listed[i].size) << "idx1 entry " << i;
    }

    EXPECT_EQ(le32(b, avih->data + 16), uint32_t(pieces[0].video.size())); // first piece only
    // The 32-bit value at offset 32 of the video strh must count the frames of all pieces, and the
    // audio strh's the samples of all pieces.
    EXPECT_EQ(le32(b, videoList.children[0].data + 32), uint32_t(frames));
    EXPECT_EQ(le32(b, audioList.children[0].data + 32), uint32_t(samples));

    const RiffNode* odml = hdrl->find("LIST", "odml");
    if (top.size() == 1) {
        // One piece: the room for the OpenDML headers stays unused.
        EXPECT_FALSE(odml);
        EXPECT_EQ(videoList.children[2].id, "JUNK");
        EXPECT_EQ(audioList.children[2].id, "JUNK");
        EXPECT_EQ(movis[0]->count("ix00") + movis[0]->count("ix01"), 0);
        return;
    }
    ASSERT_TRUE(odml);
    ASSERT_FALSE(odml->children.empty());
    EXPECT_EQ(odml->children[0].id, "dmlh");
    EXPECT_EQ(le32(b, odml->children[0].data), uint32_t(frames));

    for (int stream = 0; stream < 2; ++stream) {
        // With more than one piece, the third child of each stream list is its super index, in
        // place of the JUNK a single piece keeps.
        const RiffNode& indx = (stream == 0 ? videoList : audioList).children[2];
        const std::string ixId = stream == 0 ? "ix00" : "ix01";
        const std::string chunkId = stream == 0 ? "00db" : "01wb";
        ASSERT_EQ(indx.id, "indx") << stream;
        EXPECT_EQ(le16(b, indx.data), 4u);
        EXPECT_EQ(b[indx.data + 3], 0); // an index of indexes
        ASSERT_EQ(le32(b, indx.data + 4), uint32_t(top.size())) << "super index entries of stream " << stream;
        EXPECT_EQ(b.substr(indx.data + 8, 4), chunkId);
        for (size_t p = 0; p < top.size(); ++p) {
            // The two standard indexes close each piece's "movi" list, video first.
            const auto& children = movis[p]->children;
            ASSERT_GE(children.size(), 2u);
            // children.size() − 2 + stream picks the second-to-last child for video and the last
            // for audio.
            const RiffNode& ix = children[children.size() - 2 + size_t(stream)];
            ASSERT_EQ(ix.id, ixId) << "piece " << p;
            // Super index entries start at 24, 16 bytes each: the 64-bit position of the standard
            // index's header, its size, and its length in frames for video or in samples for
            // audio.
            const size_t entry = indx.data + 24 + 16 * p;
            EXPECT_EQ(le64(b, entry), ix.data - 8) << ixId << " of piece " << p;
            EXPECT_EQ(le32(b, entry + 8), ix.size) << ixId << " of piece " << p;
            const AviPiece& piece = pieces[p];
            EXPECT_EQ(le32(b, entry + 12), stream == 0 ? uint32_t(piece.video.size()) : uint32_t(piece.samples))
                << ixId << " of piece " << p;
            expectStandardIndex(b, ix, chunkId, stream == 0 ? piece.video : piece.audio, p);
        }
    }
}

} // namespace

std::vector<AviPiece> expectAviPieces(const std::string& bytes) {
    std::vector<AviPiece> pieces;
    // HasFatalFailure covers the whole test, so this records whether one came before; in that case
    // the result is kept as filled.
    const bool failedBefore = ::testing::Test::HasFatalFailure();
    try {
        expectLayout(bytes, pieces);
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
        pieces.clear();
    }
    // An ASSERT in expectLayout returns only from expectLayout, which leaves pieces partly filled;
    // those pieces are dropped here.
    if (!failedBefore && ::testing::Test::HasFatalFailure())
        pieces.clear();
    return pieces;
}

} // namespace Test
