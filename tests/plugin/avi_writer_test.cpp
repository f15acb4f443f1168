/*
 * Tests the AVI writer, which turns an AviFormat and a stream of video and audio frames into a
 * RIFF AVI file written to an AviSink. A writer is driven as begin, one writeFrame per frame, then
 * finish; finish patches earlier header bytes through writeAt, which MemorySink allows only over
 * bytes already written. The output is parsed with the RIFF tree helpers and checked field by
 * field, then for the OpenDML layout once a limit splits it into pieces, and finally read back by
 * the input service and by ffmpeg.
 */
#include "core/text.h"
#include "media/image_buffer.h"
#include "platform/system/file_system.h"
#include "plugin/avi_file_writer.h"
#include "plugin/input_service.h"
#include "tests/mediafiles/media_fixtures.h"
#include "tests/plugin/plugin_fixture.h"
#include "tests/support/riff_tree.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Plugin::AviFileWriter;
using Plugin::AviFormat;

using ::Test::le16;
using ::Test::le32;
using Node = ::Test::RiffNode;

// Keeps the whole file in memory; writeAt throws when a rewrite would reach past the appended
// bytes, so a header patch the writer has not yet laid down fails the test.
class MemorySink : public Plugin::AviSink {
public:
    std::string bytes;
    void write(const void* data, size_t size) override { bytes.append(static_cast<const char*>(data), size); }
    void writeAt(int64_t position, const void* data, size_t size) override {
        if (position < 0 || static_cast<size_t>(position) + size > bytes.size())
            throw std::runtime_error("rewrite beyond the written bytes");
        std::memcpy(bytes.data() + position, data, size);
    }
};

// An 8x4 image at the default 3 bytes a pixel is 96 bytes, and 3000 samples a second at 30 frames
// a second give 100 samples per frame.
AviFormat smallFormat(int frames) {
    AviFormat f;
    f.width = 8;
    f.height = 4;
    f.rate = 30;
    f.scale = 1;
    f.audioRate = 3000; // 100 samples a frame
    f.frameCount = frames;
    return f;
}

// Every byte of frame n is n+1, so the first byte of a decoded frame tells which frame it is.
std::string frameBytes(const AviFormat& f, int frame) { return std::string(f.imageSize(), static_cast<char>(frame + 1)); }
// Four bytes per sample; the pattern shifts by 7 per frame, so audio chunks of different frames
// differ.
std::string audioBytes(int frame, int samples) {
    std::string bytes(static_cast<size_t>(samples) * 4, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((frame * 7 + i) & 0xFF);
    return bytes;
}

void writeFrames(AviFileWriter& writer, const AviFormat& f, int from, int to) {
    for (int i = from; i < to; ++i) {
        const std::string video = frameBytes(f, i);
        const std::string audio = audioBytes(i, 100);
        writer.writeFrame(video.data(), static_cast<uint32_t>(video.size()), audio.data(),
                          static_cast<uint32_t>(audio.size()), 100);
    }
}

TEST(AviWriter, AFullHdExportHasTheHeadersOfItsFormatAndOnePlainPiece) {
    AviFormat f;
    f.width = 1920;
    f.height = 1080;
    f.rate = 30;
    f.scale = 1;
    f.audioRate = 48000;
    f.frameCount = 2;
    MemorySink sink;
    AviFileWriter writer(sink, f);
    writer.begin();
    const std::string video(f.imageSize(), '\x11');
    // 1600 samples per frame is 48000 / 30, at 4 bytes each: 6400 bytes a chunk.
    const std::string audio(1600 * 4, '\x22');
    for (int i = 0; i < 2; ++i)
        writer.writeFrame(video.data(), static_cast<uint32_t>(video.size()), audio.data(), 6400, 1600);
    writer.finish();

    const std::string& b = sink.bytes;
    auto top = ::Test::parseRiff(b);
    ASSERT_EQ(top.size(), 1u);
    const Node& riff = top[0];
    EXPECT_EQ(riff.id + riff.type, "RIFFAVI ");
    const Node* hdrl = riff.find("LIST", "hdrl");
    ASSERT_TRUE(hdrl);
    const Node* avih = hdrl->find("avih");
    ASSERT_TRUE(avih);
    EXPECT_EQ(avih->size, 56u);
    // 1000000 / 30 rounded down: the microseconds per frame.
    EXPECT_EQ(le32(b, avih->data), 33333u);
    EXPECT_EQ(le32(b, avih->data + 12), 0x810u);
    EXPECT_EQ(le32(b, avih->data + 16), 2u); // total frames
    EXPECT_EQ(le32(b, avih->data + 24), 2u); // streams
    EXPECT_EQ(le32(b, avih->data + 32), 1920u);
    EXPECT_EQ(le32(b, avih->data + 36), 1080u);

    ASSERT_EQ(hdrl->count("LIST"), 2);
    // Child 0 is avih, so the video stream list is child 1 and the audio list child 2.
    const Node& videoList = hdrl->children[1];
    const Node& audioList = hdrl->children[2];
    ASSERT_EQ(videoList.children.size(), 3u);
    const Node& vstrh = videoList.children[0];
    const Node& vstrf = videoList.children[1];
    EXPECT_EQ(b.substr(vstrh.data, 4), "vids");
    EXPECT_EQ(le32(b, vstrh.data + 20), 1u);         // scale
    EXPECT_EQ(le32(b, vstrh.data + 24), 30u);        // rate
    EXPECT_EQ(le32(b, vstrh.data + 32), 2u);         // length
    // One 1920x1080 frame at 24 bits: rows of 5760 bytes, already a multiple of four, times 1080
    // rows.
    EXPECT_EQ(le32(b, vstrh.data + 36), 6220800u);   // largest chunk
    EXPECT_EQ(le32(b, vstrh.data + 56), 1920u);
    EXPECT_EQ(vstrf.size, 40u);
    EXPECT_EQ(le16(b, vstrf.data + 14), 24u);        // biBitCount
    EXPECT_EQ(le32(b, vstrf.data + 16), 0u);         // BI_RGB
    EXPECT_EQ(le32(b, vstrf.data + 20), 6220800u);   // biSizeImage
    EXPECT_EQ(videoList.children[2].id, "JUNK");    // one piece: no super index
    EXPECT_EQ(videoList.children[2].size, 1624u);

    const Node& astrh = audioList.children[0];
    const Node& astrf = audioList.children[1];
    EXPECT_EQ(b.substr(astrh.data, 4), "auds");
    EXPECT_EQ(le32(b, astrh.data + 4), 1u);          // PCM
    EXPECT_EQ(le32(b, astrh.data + 20), 4u);         // scale = block alignment
    EXPECT_EQ(le32(b, astrh.data + 24), 192000u);
    EXPECT_EQ(le32(b, astrh.data + 32), 3200u);      // samples
    EXPECT_EQ(le32(b, astrh.data + 36), 6400u);
    EXPECT_EQ(le32(b, astrh.data + 44), 4u);
    EXPECT_EQ(astrf.size, 18u);
    // 2 channels of 16 bits make the 4-byte block alignment checked at offset 12; 48000 samples a
    // second at 4 bytes give the 192000 at offset 8.
    EXPECT_EQ(le16(b, astrf.data + 2), 2u);
    EXPECT_EQ(le32(b, astrf.data + 4), 48000u);
    EXPECT_EQ(le32(b, astrf.data + 8), 192000u);
    EXPECT_EQ(le16(b, astrf.data + 12), 4u);
    EXPECT_EQ(le16(b, astrf.data + 14), 16u);
    EXPECT_EQ(audioList.children[2].id, "JUNK");
    EXPECT_EQ(hdrl->children.back().id, "JUNK");    // the odml room stays unused
    EXPECT_EQ(hdrl->children.back().size, 260u);

    const Node* movi = riff.find("LIST", "movi");
    ASSERT_TRUE(movi);
    ASSERT_EQ(movi->children.size(), 4u);
    EXPECT_EQ(movi->children[0].id, "00db");
    EXPECT_EQ((movi->children[0].data - 8) % 2048, 0u); // the first chunk starts on the alignment
    EXPECT_EQ(movi->children[1].id, "01wb");
    EXPECT_EQ(movi->children[1].size, 6400u);
    const Node* idx1 = riff.find("idx1");
    ASSERT_TRUE(idx1);
    ASSERT_EQ(idx1->size, 4u * 16);
    for (size_t i = 0; i < 4; ++i) {
        const Node& chunk = movi->children[i];
        EXPECT_EQ(b.substr(idx1->data + i * 16, 4), chunk.id);
        EXPECT_EQ(le32(b, idx1->data + i * 16 + 4), 0x10u);
        // idx1 offsets count from the movi list's type code: chunk.data - 8 is the chunk's header,
        // so the first chunk, right behind the 4-byte "movi", is at 4.
        EXPECT_EQ(le32(b, idx1->data + i * 16 + 8), chunk.data - 8 - (movi->data)) << i;
        EXPECT_EQ(le32(b, idx1->data + i * 16 + 12), chunk.size);
    }
    EXPECT_EQ(le32(b, idx1->data + 8), 4u); // the first chunk sits behind "movi"
    EXPECT_FALSE(riff.find("LIST", "odml"));
}

// A frame given in parts writes the bytes of the frame given whole: parts that divide it, that leave
// a short last one, of one byte, of the whole frame and past it, and an odd frame's pad byte; each part
// asked once, in order.
TEST(AviWriter, AFrameGivenInPartsWritesTheWholeFramesBytes) {
    AviFormat f = smallFormat(3);
    f.bitCount = 8; // rows of 8 bytes, 4 rows: 32
    // 31 makes the video chunk odd, so the writer must add one pad byte before the audio chunk.
    for (uint32_t frameSize : {32u, 31u}) {
        // Bytes that differ along the frame, so a part taken from the wrong offset shows.
        const auto videoOf = [&](int i) {
            std::string video = frameBytes(f, i).substr(0, frameSize);
            for (size_t k = 0; k < video.size(); ++k)
                video[k] = static_cast<char>(video[k] + k);
            return video;
        };
        // The reference file, written from whole frames, that every part size must reproduce byte
        // for byte.
        MemorySink whole;
        {
            AviFileWriter writer(whole, f);
            writer.begin();
            for (int i = 0; i < 3; ++i) {
                const std::string video = videoOf(i);
                const std::string audio = audioBytes(i, 100);
                writer.writeFrame(video.data(), frameSize, audio.data(), static_cast<uint32_t>(audio.size()), 100);
            }
            writer.finish();
        }
        // Each video chunk is followed by its audio chunk at the next even offset.
        size_t chunks = 0;
        const size_t index = whole.bytes.find("idx1");
        ASSERT_NE(index, std::string::npos);
        for (size_t at = whole.bytes.find("00db"); at < index; at = whole.bytes.find("00db", at + 4)) {
            ASSERT_EQ(le32(whole.bytes, at + 4), frameSize);
            // frameSize & 1 adds the pad byte: for a 31-byte frame the audio header sits at at +
            // 40.
            EXPECT_EQ(whole.bytes.substr(at + 8 + frameSize + (frameSize & 1), 4), "01wb") << "chunk at " << at;
            ++chunks;
        }
        EXPECT_GE(chunks, 3u);
        // 0 is asked as parts of one byte and 100 as one part holding the whole frame, matching
        // min(max(part, 1), remaining) below; parts of 5 in a 32-byte frame come as 5, 5, 5, 5, 5,
        // 5 and 2.
        for (uint32_t partSize : {1u, 5u, 8u, 16u, 31u, 32u, 100u, 0u}) {
            SCOPED_TRACE(testing::Message() << "frame " << frameSize << ", parts of " << partSize);
            MemorySink parts;
            AviFileWriter writer(parts, f);
            writer.begin();
            for (int i = 0; i < 3; ++i) {
                const std::string video = videoOf(i);
                const std::string audio = audioBytes(i, 100);
                std::string part;
                uint32_t next = 0;
                writer.writeFrame(
                    frameSize, partSize,
                    [&](uint32_t offset, uint32_t size) {
                        // Parts must come in order with no gap or overlap; next tracks where the
                        // last one ended.
                        EXPECT_EQ(offset, next);
                        EXPECT_EQ(size, std::min(std::max(partSize, 1u), frameSize - offset));
                        next = offset + size;
                        // The returned pointer points into part, which is replaced only at the
                        // next request.
                        part = video.substr(offset, size);
                        return static_cast<const void*>(part.data());
                    },
                    audio.data(), static_cast<uint32_t>(audio.size()), 100);
                EXPECT_EQ(next, frameSize);
            }
            writer.finish();
            EXPECT_EQ(parts.bytes, whole.bytes);
        }
    }
}

// Rows are padded to a multiple of four bytes: 3 pixels at the default 3 bytes are 9, rounded to
// 12, and 5 rows make 60; at 16 bits 6 rounds to 8; at 64 bits 24 needs no padding.
TEST(AviWriter, RowSizesArePaddedToFourBytes) {
    AviFormat f;
    f.width = 3;
    f.height = 5;
    EXPECT_EQ(f.rowSize(), 12u);
    EXPECT_EQ(f.imageSize(), 60u);
    f.bitCount = 16;
    EXPECT_EQ(f.rowSize(), 8u);
    f.bitCount = 64;
    EXPECT_EQ(f.rowSize(), 24u);
}

// Fixture for tests that write real files: the plug-in environment the input service needs, and a
// temporary folder.
class AviWriterFiles : public ::testing::Test {
protected:
    ::Test::PluginEnvironment environment;
    ::Test::TempDir dir;
};

TEST_F(AviWriterFiles, PiecesPastTheLimitFollowTheOpenDmlLayoutAndReadBackWhole) {
    const int frames = 18;
    const AviFormat f = smallFormat(frames);
    const auto path = dir / "pieces.avi";
    Platform::AtomicFile file;
    ASSERT_TRUE(file.open(path.string()));
    Plugin::AtomicFileSink sink(file);
    // 6000 is the piece limit handed to the writer; 18 small frames cross it twice, giving three
    // RIFF pieces.
    AviFileWriter writer(sink, f, 6000);
    writer.begin();
    writeFrames(writer, f, 0, frames);
    writer.finish();
    ASSERT_TRUE(file.commit());
    ASSERT_EQ(writer.pieces(), 3); // the limit was crossed twice

    // The layout and its indexes; the chunks they point at hold each frame's bytes in order.
    const std::string b = ::Test::readFile(path);
    // Checks the OpenDML layout and returns, per piece, the positions and sizes of its video and
    // audio chunks and its sample count.
    const std::vector<::Test::AviPiece> pieces = ::Test::expectAviPieces(b);
    ASSERT_EQ(pieces.size(), 3u);
    std::vector<int> pieceFrames;
    int frame = 0;
    for (const ::Test::AviPiece& piece : pieces) {
        pieceFrames.push_back(int(piece.video.size()));
        ASSERT_EQ(piece.audio.size(), piece.video.size());
        // 100 samples belong to each frame, so a piece's sample count is 100 times its frames.
        EXPECT_EQ(piece.samples, int64_t(piece.video.size()) * 100);
        for (size_t k = 0; k < piece.video.size(); ++k, ++frame) {
            EXPECT_EQ(b.substr(piece.video[k].data, piece.video[k].size), frameBytes(f, frame)) << frame;
            EXPECT_EQ(b.substr(piece.audio[k].data, piece.audio[k].size), audioBytes(frame, 100)) << frame;
        }
    }
    EXPECT_EQ(frame, frames);
    EXPECT_GT(pieceFrames[1], 0);

    // The input service reads every frame back.
    Plugin::InputService service;
    auto input = service.getInputFile(System::toWide(path.string()), 1);
    ASSERT_TRUE(input);
    EXPECT_EQ(input->frameCount, frames);
    // The first frame, the first frame of the second piece and the last frame; each one's first
    // byte is its number plus one, as frameBytes wrote it.
    for (int i : {0, pieceFrames[0], frames - 1}) {
        auto image = input->readVideo(i);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->row(0)[0], static_cast<uint8_t>(i + 1)) << i;
    }
    // And so does the ffmpeg command.
    const auto raw = dir / "frames.raw";
    ASSERT_TRUE(::Test::runFfmpeg("-i " + ::Test::quoted(path) + " -f rawvideo -pix_fmt bgr24 " + ::Test::quoted(raw)));
    // bgr24 has no row padding: 18 frames of 8 x 4 pixels at 3 bytes are 1728 bytes.
    EXPECT_EQ(std::filesystem::file_size(raw), static_cast<uintmax_t>(frames) * 8 * 4 * 3);
}

TEST(AviWriter, TheHundredthPieceEndsTheExportWithEveryPieceIndexed) {
    const AviFormat f = smallFormat(200);
    MemorySink sink;
    AviFileWriter writer(sink, f, 1); // every frame fills a piece
    writer.begin();
    int written = 0;
    try {
        for (; written < 200; ++written)
            writeFrames(writer, f, written, written + 1);
        FAIL() << "no limit on the pieces";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("exceeded super index entry max."), std::string::npos) << e.what();
    }
    // finish still runs after the throw and closes the file with every piece written so far.
    writer.finish();
    EXPECT_EQ(written, 99); // the 100th frame's piece change is refused
    const std::string& b = sink.bytes;
    auto top = ::Test::parseRiff(b);
    // Each piece is its own top-level RIFF list: 100 of them, each holding one video chunk.
    ASSERT_EQ(top.size(), 100u);
    const Node& strl = top[0].find("LIST", "hdrl")->children[1];
    // With several pieces the video list's third child is the super index instead of JUNK; its
    // entry count at offset 4 lists all 100 pieces.
    EXPECT_EQ(le32(b, strl.children[2].data + 4), 100u);
    for (const Node& piece : top)
        EXPECT_EQ(piece.find("LIST", "movi")->count("00db"), 1);
}

TEST(AtomicFileWrites, RewritesLeaveTheAppendPositionAlone) {
    ::Test::TempDir dir;
    const auto path = dir / "a.bin";
    Platform::AtomicFile file;
    ASSERT_TRUE(file.open(path.string()));
    ASSERT_TRUE(file.write("abcdef", 6));
    // abcdef becomes abXYef; the next write still appends after f, giving abXYefgh.
    ASSERT_TRUE(file.writeAt(2, "XY", 2));
    ASSERT_TRUE(file.write("gh", 2));
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(::Test::readFile(path), "abXYefgh");
}

} // namespace
