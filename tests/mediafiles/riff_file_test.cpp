#include "media/riff_file.h"
#include "tests/mediafiles/media_fixtures.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t code(const char (&c)[5]) { return Media::RiffFile::makeCode(c[0], c[1], c[2], c[3]); }

class RiffFileTest : public testing::Test {
protected:
    void open(const std::string& bytes) {
        ::Test::writeFile(dir / "file.riff", bytes);
        file.open((dir / "file.riff").wstring().c_str(), 0);
    }
    ::Test::TempDir dir;
    Media::RiffFile file;
};

} // namespace

TEST_F(RiffFileTest, FindsTheFormBody) {
    open(::Test::riff("WAVE", ::Test::chunk("fmt ", std::string(16, '\1'))));
    Media::RiffFile::Chunk body;
    ASSERT_TRUE(file.getRiffChunk(code("WAVE"), body));
    EXPECT_EQ(body.start, 12u);
    EXPECT_EQ(body.position, 12u);
    EXPECT_EQ(body.size, 24u);
    EXPECT_FALSE(file.getRiffChunk(code("AVI "), body));
}

TEST_F(RiffFileTest, RejectsOtherFilesWithTheirErrors) {
    Media::RiffFile::Chunk body;
    open(std::string("RIFX\x10\0\0\0WAVE", 12));
    try {
        file.getRiffChunk(code("WAVE"), body);
        ADD_FAILURE();
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), "invalid RIFF file.\n\n[Place]\nMedia::RiffFile::getRiffChunk()");
    }
    open("RIFF\x04");
    try {
        file.getRiffChunk(code("WAVE"), body);
        ADD_FAILURE();
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("[Place]\nSystem::File::readBlock()"), std::string::npos) << e.what();
    }
}

TEST_F(RiffFileTest, WalksChunksAndLists) {
    std::string hdrl = ::Test::listChunk("hdrl", ::Test::chunk("avih", std::string(5, 'a')) +
                                                   ::Test::listChunk("strl", ::Test::chunk("strh", "xyz")));
    open(::Test::riff("AVI ", ::Test::chunk("JUNK", std::string(3, '\0')) + hdrl + ::Test::listChunk("movi", "")));
    Media::RiffFile::Chunk body, header, stream, found, movi;
    ASSERT_TRUE(file.getRiffChunk(code("AVI "), body));
    ASSERT_TRUE(file.findChunk(code("hdrl"), body, header));
    EXPECT_EQ(header.start, 12u + 12u + 8u + 4u); // behind RIFF form, padded JUNK, LIST header and type
    EXPECT_EQ(header.size, 8u + 6u + 8u + 4u + 8u + 4u);
    ASSERT_TRUE(file.findChunk(code("strl"), header, stream));
    ASSERT_TRUE(file.findChunk(code("strh"), stream, found));
    EXPECT_EQ(found.size, 3u);
    EXPECT_FALSE(file.findChunk(code("strf"), stream, found));
    ASSERT_TRUE(file.findChunk(code("movi"), body, movi));
    EXPECT_EQ(movi.size, 0u);
    // The walk goes on behind the last match.
    header.position = header.start;
    EXPECT_FALSE(file.findChunk(code("idx1"), body, found));
}

TEST_F(RiffFileTest, SizesFromTheFileStayInsideTheirParent) {
    // A chunk claiming 4 GiB - 2 bytes inside a short body: the found range is cut to the body and
    // the walk ends instead of wrapping round.
    std::string data = "data";
    ::Test::putU32(data, 0xFFFFFFFEu);
    data += "abcd";
    open(::Test::riff("WAVE", data + ::Test::chunk("fmt ", "12")));
    Media::RiffFile::Chunk body, found;
    ASSERT_TRUE(file.getRiffChunk(code("WAVE"), body));
    ASSERT_TRUE(file.findChunk(code("data"), body, found));
    EXPECT_EQ(found.start, 20u);
    EXPECT_EQ(found.size, body.start + body.size - 20u);
    EXPECT_FALSE(file.findChunk(code("fmt "), body, found));

    // A body whose declared size passes the file's end ends at the file's end: a header cut off
    // there is no chunk.
    std::string truncated = "RIFF";
    ::Test::putU32(truncated, 1000);
    truncated += "WAVE";
    truncated += "LIS";
    open(truncated);
    ASSERT_TRUE(file.getRiffChunk(code("WAVE"), body));
    EXPECT_EQ(body.size, 3u);
    EXPECT_FALSE(file.findChunk(code("fmt "), body, found));
}

// Sizes in the file are clipped to its real length: a 108-byte WAV claiming a 4 GiB data chunk
// gives the bytes it has, and a RIFF size of 0xFFFFFFFF makes a search for an absent chunk end
// with false at the file's end.
TEST_F(RiffFileTest, SizesAreClippedToTheFileLength) {
    std::string data = "data";
    ::Test::putU32(data, 0xFFFFFFF0u);
    data += std::string(64, 's');
    std::string wav = "RIFF";
    ::Test::putU32(wav, 0xFFFFFFFFu);
    wav += "WAVE" + ::Test::chunk("fmt ", std::string(16, '\1')) + data;
    ASSERT_EQ(wav.size(), 108u);
    open(wav);
    Media::RiffFile::Chunk body, found;
    ASSERT_TRUE(file.getRiffChunk(code("WAVE"), body));
    EXPECT_EQ(body.size, 96u);
    ASSERT_TRUE(file.findChunk(code("data"), body, found));
    EXPECT_EQ(found.start, 44u);
    EXPECT_EQ(found.size, 64u);
    body.position = body.start;
    EXPECT_FALSE(file.findChunk(code("LIST"), body, found));
    EXPECT_FALSE(file.findChunk(code("fact"), body, found));
}
