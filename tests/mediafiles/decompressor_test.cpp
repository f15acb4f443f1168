/*
 * Checks the video and audio decompressors against reference output written by the ffmpeg
 * command-line tool through ::Test::runFfmpeg. Each test generates a small AVI or WAV file, and
 * readFirstFrame or readWave walk it with Media::RiffFile, loading the stream format into the
 * decoder's sourceFormat. Video runs openCodec (or locateCodec), then begin with an output layout,
 * then decode for each frame and flush at the end. Audio runs open, then insertSourceData and
 * decode for each piece. Further tests check that FFmpeg, SDL and the SVG renderer load only at
 * first use, and that formats beyond the decoders' limits are refused.
 */
#include "core/file.h"
#include "media/decompressor.h"
#include "media/image_buffer.h"
#include "media/riff_file.h"
#include "platform/audio/audio_output.h"
#include "platform/audio/sdl_library.h"
#include "platform/codec/ffmpeg_library.h"
#include "platform/draw/svg_renderer.h"
#include "tests/mediafiles/media_fixtures.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <unistd.h>

namespace {

// Packs a four-character literal such as "AVI " into a RIFF code; the array has five elements
// because of the terminating null, which is not used.
constexpr uint32_t code(const char (&c)[5]) { return Media::RiffFile::makeCode(c[0], c[1], c[2], c[3]); }

// Sizes out to exactly the chunk and reads the chunk's payload starting at chunk.start.
void readChunk(Media::RiffFile& file, const Media::RiffFile::Chunk& chunk, System::DataBuffer& out) {
    out.allocMemory(chunk.size);
    file.seek(chunk.start);
    file.readBlock(out.data, static_cast<int>(chunk.size));
}

// What an AVI reader takes from the file: the video format, the handler and the first frame.
struct AviVideo {
    // The four bytes that follow the stream type in the stream header; openCodec takes them as the
    // codec code.
    uint32_t handler = 0;
    std::vector<uint8_t> frame;
};

// Walks "AVI " → hdrl → strl → strh, then rewinds strl.position so strf is searched from the
// list's start again, since findChunk goes on from position. The video format goes straight into
// decoder.sourceFormat, and the first 00dc chunk of movi is the frame. EXPECT is used because
// gtest's ASSERT macros only work in functions returning void.
AviVideo readFirstFrame(const std::filesystem::path& path, Media::VideoDecompressor& decoder) {
    Media::RiffFile file;
    file.open(path.wstring().c_str(), 0);
    Media::RiffFile::Chunk body, hdrl, strl, strh, strf, movi, frame;
    EXPECT_TRUE(file.getRiffChunk(code("AVI "), body));
    EXPECT_TRUE(file.findChunk(code("hdrl"), body, hdrl));
    EXPECT_TRUE(file.findChunk(code("strl"), hdrl, strl));
    EXPECT_TRUE(file.findChunk(code("strh"), strl, strh));
    AviVideo video;
    file.seek(strh.start + 4);
    file.readBlock(&video.handler, 4);
    strl.position = strl.start;
    EXPECT_TRUE(file.findChunk(code("strf"), strl, strf));
    readChunk(file, strf, decoder.sourceFormat);
    EXPECT_TRUE(file.findChunk(code("movi"), body, movi));
    EXPECT_TRUE(file.findChunk(code("00dc"), movi, frame));
    video.frame.resize(frame.size);
    file.seek(frame.start);
    file.readBlock(video.frame.data(), static_cast<int>(frame.size));
    return video;
}

// The parameter is an index into outputCases.
class VideoDecompressorTest : public testing::TestWithParam<int> {};

// One output layout asked of begin: compression 0 with a bit depth asks for uncompressed RGB, and
// the YUY2 code for packed YUY2, while pixelFormat names the same layout for the reference
// decoder.
struct OutputCase {
    const char* name;
    uint32_t compression;
    uint16_t bits;
    const char* pixelFormat;
    int width;
    int tolerance; // 0 where only a repacking happens
};

// Width 163 makes a 24-bit row of 489 bytes, padded to 492 in the output; 160 × 2 and 160 × 4 are
// already multiples of 4.
const OutputCase outputCases[] = {
    {"yuy2", Platform::FourCCYuy2, 16, "yuyv422", 160, 0},
    {"bgra", 0, 32, "bgra", 160, 1},
    {"bgr24 odd width", 0, 24, "bgr24", 163, 1},
};

} // namespace

TEST_P(VideoDecompressorTest, MjpegFrameMatchesTheReferenceDecoder) {
    const OutputCase& c = outputCases[GetParam()];
    ::Test::TempDir dir;
    auto avi = dir / "clip.avi";
    auto reference = dir / "frame.raw";
    // Two MJPEG frames of a test pattern at the case's width and 120 rows; the second command
    // writes frame 0 in the case's raw layout, without row padding.
    ASSERT_TRUE(::Test::runFfmpeg("-f lavfi -i testsrc=size=" + std::to_string(c.width) +
                                  "x120:rate=5 -frames:v 2 -c:v mjpeg -q:v 4 " + ::Test::quoted(avi)));
    ASSERT_TRUE(::Test::runFfmpeg("-i " + ::Test::quoted(avi) + " -frames:v 1 -f rawvideo -pix_fmt " +
                                  c.pixelFormat + " " + ::Test::quoted(reference)));

    Media::VideoDecompressor decoder;
    AviVideo video = readFirstFrame(avi, decoder);
    // If the handler code from the stream header opens no codec, locateCodec is tried instead.
    ASSERT_TRUE(decoder.openCodec(video.handler) || decoder.locateCodec());
    ASSERT_TRUE(decoder.begin(c.compression, c.bits));
    EXPECT_EQ(decoder.outputFormat.width, c.width);
    // Output rows round up to a multiple of 4 bytes: (163 × 3 + 3) & ~3 = 492.
    uint32_t row = (uint32_t(c.width) * (c.bits / 8u) + 3u) & ~3u;
    EXPECT_EQ(decoder.outputFormat.sizeImage, row * 120u);
    ASSERT_TRUE(decoder.decode(video.frame.data(), static_cast<uint32_t>(video.frame.size()), false));
    EXPECT_TRUE(decoder.frameDecoded); // intra-only: every frame comes out at once

    std::vector<uint8_t> expected = ::Test::readBytes(reference);
    // Reference rows are unpadded, so rowBytes differs from row whenever width × bytes per pixel
    // is not a multiple of 4.
    size_t rowBytes = size_t(c.width) * (c.bits / 8u);
    ASSERT_EQ(expected.size(), rowBytes * 120u);
    const auto* out = static_cast<const uint8_t*>(decoder.output.data);
    int worst = 0;
    for (int y = 0; y < 120; ++y) {
        // Uncompressed RGB rows are stored bottom-up, YUY2 top-down.
        int stored = c.compression == 0 ? 119 - y : y;
        for (size_t x = 0; x < rowBytes; ++x)
            worst = std::max(worst, std::abs(int(out[size_t(stored) * row + x]) - int(expected[size_t(y) * rowBytes + x])));
    }
    EXPECT_LE(worst, c.tolerance) << c.name;

    // A dropped frame (size 0) keeps the previous picture.
    std::vector<uint8_t> before(out, out + decoder.output.size);
    EXPECT_TRUE(decoder.decode(nullptr, 0, true));
    EXPECT_FALSE(decoder.frameDecoded);
    EXPECT_EQ(std::memcmp(before.data(), decoder.output.data, before.size()), 0);
    // After close, decoding the same valid frame must fail.
    decoder.close();
    EXPECT_FALSE(decoder.decode(video.frame.data(), static_cast<uint32_t>(video.frame.size()), false));
}

// For each layout, the decoder's output header is copied field by field into a
// Media::BitmapInfoHeader, and ImageBuffer::convertFrom turns the rows into an image read top-down
// through row(y). That image is compared with the reference decoder's picture.
TEST(VideoDecompressor, RowsFillTheReadersImagesTopDown) {
    // The rows the decompressor gives, turned into images the way the AVI reader does, are the
    // reference decoder's pictures row for row.
    ::Test::TempDir dir;
    auto avi = dir / "clip.avi";
    ASSERT_TRUE(::Test::runFfmpeg("-f lavfi -i testsrc=size=96x64:rate=5 -frames:v 1 -c:v mjpeg -q:v 2 " +
                                  ::Test::quoted(avi)));
    const struct {
        uint32_t compression;
        uint16_t bits;
        int format;
        const char* pixelFormat;
        int bytes;
    } cases[] = {{0, 24, 88, "bgr24", 3}, {0, 32, 87, "bgra", 4}, {Platform::FourCCYuy2, 16, 107, "yuyv422", 2}};
    for (const auto& c : cases) {
        auto reference = dir / (std::string(c.pixelFormat) + ".raw");
        ASSERT_TRUE(::Test::runFfmpeg("-i " + ::Test::quoted(avi) + " -f rawvideo -pix_fmt " + c.pixelFormat + " " +
                                      ::Test::quoted(reference)));
        std::vector<uint8_t> expected = ::Test::readBytes(reference);
        Media::VideoDecompressor decoder;
        AviVideo video = readFirstFrame(avi, decoder);
        ASSERT_TRUE(decoder.openCodec(video.handler));
        ASSERT_TRUE(decoder.begin(c.compression, c.bits));
        ASSERT_TRUE(decoder.decode(video.frame.data(), static_cast<uint32_t>(video.frame.size()), false));
        const Platform::BitmapInfoHeader& out = decoder.outputFormat;
        Media::BitmapInfoHeader header;
        header.biSize = out.size;
        header.biWidth = out.width;
        header.biHeight = out.height;
        header.biPlanes = out.planes;
        header.biBitCount = out.bitCount;
        header.biCompression = out.compression;
        header.biSizeImage = out.sizeImage;
        auto image = Media::ImageBuffer::create(c.format, 96, 64);
        image->convertFrom(header, decoder.output.data);
        int worst = 0;
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 96; ++x) {
                int channels = c.bytes == 2 ? 2 : 3; // the image's fourth byte is padding
                for (int k = 0; k < channels; ++k) {
                    // The image steps 4 bytes per RGB pixel, whatever the reference holds, and 2
                    // per YUY2 pixel; the reference steps by c.bytes.
                    int got = image->row(y)[x * (c.bytes == 2 ? 2 : 4) + k];
                    int want = expected[size_t(y) * 96 * c.bytes + size_t(x) * c.bytes + k];
                    worst = std::max(worst, std::abs(got - want));
                }
            }
        }
        // YUY2 must match exactly, and RGB may differ by at most 1 per byte.
        EXPECT_LE(worst, c.bytes == 2 ? 0 : 1) << c.pixelFormat;
    }
}

// Runs the parameterized test once for each index 0 to 2 of outputCases.
INSTANTIATE_TEST_SUITE_P(Outputs, VideoDecompressorTest, testing::Range(0, int(std::size(outputCases))));

TEST(VideoDecompressor, ReorderedFramesComeOutInOrderAndTheEndFlushes) {
    // MPEG-4 with B-frames: the file stores frames in decoding order, the codec gives them back in
    // display order, late by the frames it holds.
    ::Test::TempDir dir;
    auto avi = dir / "clip.avi";
    auto reference = dir / "frames.raw";
    // -bf 2 allows up to two B-frames in a row, and -g 12 keeps all twelve frames in one group, so
    // the file stores frames out of display order.
    const int frames = 12, width = 96, height = 64;
    ASSERT_TRUE(::Test::runFfmpeg("-f lavfi -i testsrc=size=96x64:rate=10 -frames:v 12 -c:v mpeg4 -bf 2 -g 12 -q:v 4 " +
                                  ::Test::quoted(avi)));
    // passthrough keeps every decoded frame without dropping or duplicating any, so the reference
    // holds exactly 12 frames.
    ASSERT_TRUE(::Test::runFfmpeg("-i " + ::Test::quoted(avi) + " -fps_mode passthrough -f rawvideo -pix_fmt bgra " +
                                  ::Test::quoted(reference)));
    std::vector<uint8_t> expected = ::Test::readBytes(reference);
    // 96 × 64 × 4 = 24576 bytes per BGRA frame; the 384-byte rows need no padding.
    const size_t frameBytes = size_t(width) * height * 4;
    ASSERT_EQ(expected.size(), frameBytes * frames);

    Media::VideoDecompressor decoder;
    AviVideo video = readFirstFrame(avi, decoder);
    ASSERT_TRUE(decoder.openCodec(video.handler));
    ASSERT_TRUE(decoder.begin(0, 32));

    Media::RiffFile file;
    file.open(avi.wstring().c_str(), 0);
    Media::RiffFile::Chunk body, movi, chunk;
    ASSERT_TRUE(file.getRiffChunk(code("AVI "), body));
    ASSERT_TRUE(file.findChunk(code("movi"), body, movi));
    std::vector<std::vector<uint8_t>> pictures;
    std::set<int64_t> tags;
    // Copies one picture out of the decoder's output and records its decodedTag; a tag seen twice
    // makes the insert fail.
    auto take = [&] {
        const auto* out = static_cast<const uint8_t*>(decoder.output.data);
        pictures.emplace_back(out, out + frameBytes);
        EXPECT_TRUE(tags.insert(decoder.decodedTag).second) << decoder.decodedTag;
    };
    int calls = 0, empty = 0;
    while (file.findChunk(code("00dc"), movi, chunk)) {
        std::vector<uint8_t> data(chunk.size);
        file.seek(chunk.start);
        file.readBlock(data.data(), static_cast<int>(data.size()));
        // The fourth argument is the chunk's running number, expected back in decodedTag; the
        // third is false only for the first chunk.
        ASSERT_TRUE(decoder.decode(data.data(), static_cast<uint32_t>(data.size()), calls > 0, calls));
        ++calls;
        if (decoder.frameDecoded)
            take();
        else
            ++empty;
    }
    EXPECT_EQ(calls, frames);
    EXPECT_GT(empty, 0); // the codec held frames back
    // Each flush hands out one held picture; it returns false once none remain, leaving
    // frameDecoded false.
    while (decoder.flush())
        take();
    EXPECT_FALSE(decoder.frameDecoded);
    ASSERT_EQ(pictures.size(), size_t(frames));
    // Every stored frame came out once, tagged with its own number.
    EXPECT_EQ(tags.size(), size_t(frames));
    EXPECT_EQ(*tags.begin(), 0);
    EXPECT_EQ(*tags.rbegin(), frames - 1);

    // Each picture is the reference decoder's frame of the same number (RGB rows are stored bottom-up).
    for (int f = 0; f < frames; ++f) {
        int worst = 0;
        for (int y = 0; y < height; ++y) {
            // Row height - 1 - y of picture f is compared with row y of reference frame f.
            const uint8_t* got = pictures[size_t(f)].data() + size_t(height - 1 - y) * width * 4;
            const uint8_t* want = expected.data() + f * frameBytes + size_t(y) * width * 4;
            for (int x = 0; x < width * 4; ++x)
                worst = std::max(worst, std::abs(int(got[x]) - int(want[x])));
        }
        EXPECT_LE(worst, 1) << "frame " << f;
    }

    // After the end a new pass decodes from the start again.
    decoder.reset();
    // Rewinds the movi search so findChunk starts again from its first chunk.
    movi.position = movi.start;
    ASSERT_TRUE(file.findChunk(code("00dc"), movi, chunk));
    std::vector<uint8_t> first(chunk.size);
    file.seek(chunk.start);
    file.readBlock(first.data(), static_cast<int>(first.size()));
    ASSERT_TRUE(decoder.decode(first.data(), static_cast<uint32_t>(first.size()), false));
    EXPECT_FALSE(decoder.frameDecoded);
    ASSERT_TRUE(decoder.flush());
    EXPECT_EQ(std::memcmp(decoder.output.data, pictures[0].data(), frameBytes), 0);
}

// The media libraries opened at run time: none is mapped with the program; each comes in at its
// first use (a codec opened, an audio output initialized, an SVG document read) or with a preload,
// which load() waits for rather than opening the libraries a second time.
namespace {
// The capture-less lambdas in the table below convert to these plain function pointers. mapped
// reports whether the library is in the process, firstUse and load return true on success, and
// preload is called only in the preloaded run, before load.
struct RuntimeLibraryCase {
    const char* name;
    bool (*mapped)();
    bool (*firstUse)();
    void (*preload)();
    bool (*load)();
};
// Each first use is an ordinary operation that needs the library: opening the MJPG codec,
// initializing an audio output, or checking a tiny SVG document.
const RuntimeLibraryCase runtimeLibraryCases[] = {
    {"FFmpeg", Platform::Ffmpeg::mapped,
     [] {
         Media::VideoDecompressor decoder;
         return decoder.openCodec(Platform::makeFourCC('M', 'J', 'P', 'G'));
     },
     Platform::Ffmpeg::preload, [] { return Platform::Ffmpeg::load() != nullptr; }},
    {"SDL", Platform::Sdl::mapped, [] { return Platform::AudioOutput().initialize() == Platform::AudioOutputStatus::Ok; },
     Platform::Sdl::preload, [] { return Platform::Sdl::load() != nullptr; }},
    {"SVG", Platform::SvgRenderer::mapped,
     [] { return Platform::SvgRenderer::isValid("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"/>", ""); },
     Platform::SvgRenderer::preload, [] { return Platform::SvgRenderer::isValid("<svg xmlns=\"http://www.w3.org/2000/svg\"/>", ""); }},
};

// 0 when the libraries come in only with their first use (or, with preload, with the preload).
int loadsOnlyWhenUsed(const RuntimeLibraryCase& c, bool preload) {
    // Exit code 1 means the library was present before any use, 2 that the use failed or left the
    // library unmapped, and 0 the expected case.
    if (c.mapped())
        return 1;
    if (preload)
        c.preload();
    if (!(preload ? c.load() : c.firstUse()) || !c.mapped())
        return 2;
    return 0;
}
} // namespace

TEST(RuntimeLibraries, EachLoadsAtItsFirstUseNotWithTheProgram) {
    // A fresh process for each case (this test alone), since a library once loaded stays.
    const std::string savedStyle = GTEST_FLAG_GET(death_test_style);
    // The threadsafe style runs each death test in a newly executed copy of the test program
    // instead of a fork, so the child does not inherit libraries the parent already loaded. The
    // previous style is restored afterwards for the other tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const auto& c : runtimeLibraryCases)
        for (bool preload : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (preload ? " preloaded" : " at first use"));
            // _exit ends the child at once with the helper's code, without running exit handlers
            // or static destructors.
            EXPECT_EXIT(_exit(loadsOnlyWhenUsed(c, preload)), testing::ExitedWithCode(0), "");
        }
    GTEST_FLAG_SET(death_test_style, savedStyle);
}

// An unknown code opens nothing, and YV12 or 8-bit output is refused while 24-bit RGB is accepted.
TEST(VideoDecompressor, RefusesWhatItCannotDo) {
    ::Test::TempDir dir;
    auto avi = dir / "clip.avi";
    ASSERT_TRUE(::Test::runFfmpeg("-f lavfi -i testsrc=size=64x48:rate=5 -frames:v 1 -c:v mjpeg " + ::Test::quoted(avi)));
    Media::VideoDecompressor decoder;
    AviVideo video = readFirstFrame(avi, decoder);
    EXPECT_FALSE(decoder.begin(0, 32)); // no codec open yet
    EXPECT_FALSE(decoder.openCodec(Platform::makeFourCC('Z', 'Z', 'Z', 'Z')));
    ASSERT_TRUE(decoder.openCodec(video.handler));
    EXPECT_FALSE(decoder.begin(Platform::makeFourCC('Y', 'V', '1', '2'), 12));
    EXPECT_FALSE(decoder.begin(0, 8));
    ASSERT_TRUE(decoder.begin(0, 24));
    // A frame of garbage is a failed decode, not a crash.
    std::vector<uint8_t> garbage(video.frame.size(), 0x5A);
    EXPECT_FALSE(decoder.decode(garbage.data(), static_cast<uint32_t>(garbage.size()), false));
    // A cut-off frame either decodes what it has or fails; it never reads past its bytes.
    decoder.decode(video.frame.data(), static_cast<uint32_t>(video.frame.size() / 3), false);

    // A size beyond the limits is refused before anything is allocated.
    Platform::BitmapInfoHeader huge{};
    // The source format starts with a bitmap header; width and height are set to 1 << 20 (1048576
    // each), and the codec is reopened so begin sees them.
    std::memcpy(&huge, decoder.sourceFormat.data, sizeof(huge));
    huge.width = 1 << 20;
    huge.height = 1 << 20;
    std::memcpy(decoder.sourceFormat.data, &huge, sizeof(huge));
    decoder.close();
    // The output's capacity before reopening; the failed begin and decode must leave it unchanged.
    uint32_t capacity = decoder.output.capacity;
    ASSERT_TRUE(decoder.openCodec(video.handler));
    EXPECT_FALSE(decoder.begin(0, 32));
    EXPECT_FALSE(decoder.decode(video.frame.data(), static_cast<uint32_t>(video.frame.size()), false));
    EXPECT_EQ(decoder.output.capacity, capacity);
    // With the format record cut to 12 bytes, both begin and locateCodec must fail.
    decoder.sourceFormat.size = 12; // shorter than a bitmap header
    EXPECT_FALSE(decoder.begin(0, 32));
    EXPECT_FALSE(decoder.locateCodec());
}

namespace {

// Reads "fmt " into the decoder and returns the "data" bytes, as a WAV reader does.
std::vector<uint8_t> readWave(const std::filesystem::path& path, Media::AudioDecompressor& decoder) {
    Media::RiffFile file;
    file.open(path.wstring().c_str(), 0);
    Media::RiffFile::Chunk body, fmt, data;
    EXPECT_TRUE(file.getRiffChunk(code("WAVE"), body));
    EXPECT_TRUE(file.findChunk(code("fmt "), body, fmt));
    readChunk(file, fmt, decoder.sourceFormat);
    // Rewinds the search so "data" is found even when it comes before "fmt " in the file.
    body.position = body.start;
    EXPECT_TRUE(file.findChunk(code("data"), body, data));
    std::vector<uint8_t> bytes(data.size);
    file.seek(data.start);
    file.readBlock(bytes.data(), static_cast<int>(data.size));
    return bytes;
}

// Feeds the bytes in pieces of `piece` bytes and collects the PCM.
std::vector<uint8_t> decodeAll(Media::AudioDecompressor& decoder, const std::vector<uint8_t>& bytes, size_t piece) {
    std::vector<uint8_t> pcm;
    // Pieces need not end on a codec block; bytes left over after decode wait in source for the
    // next piece, and the last piece may be shorter.
    for (size_t at = 0; at < bytes.size(); at += piece) {
        size_t n = std::min(piece, bytes.size() - at);
        decoder.insertSourceData(bytes.data() + at, static_cast<uint32_t>(n));
        decoder.decode();
        const auto* out = static_cast<const uint8_t*>(decoder.output.data);
        // Only the first decodedBytes of output belong to this call.
        pcm.insert(pcm.end(), out, out + decoder.decodedBytes);
    }
    return pcm;
}

// encoder is pasted after "-c:a", so it may carry extra options such as a bit rate; piece is the
// feed size handed to decodeAll.
struct AudioCase {
    const char* name;
    const char* encoder;
    int channels;
    int rate;
    size_t piece;
};

const AudioCase audioCases[] = {
    {"ima adpcm mono", "adpcm_ima_wav", 1, 22050, 3000},
    {"ms adpcm stereo", "adpcm_ms", 2, 44100, 5001},
    {"mp3 stereo", "libmp3lame -b:a 128k", 2, 44100, 777},
};

class AudioDecompressorTest : public testing::TestWithParam<int> {};

} // namespace

// The reference is the same WAV decoded to 16-bit little-endian PCM, so the decoder must put out
// PCM (tag 1) at 16 bits, with the source's channels and rate.
TEST_P(AudioDecompressorTest, CompressedWaveDecodesToPcm) {
    const AudioCase& c = audioCases[GetParam()];
    ::Test::TempDir dir;
    auto wav = dir / "sound.wav";
    auto reference = dir / "sound.raw";
    ASSERT_TRUE(::Test::runFfmpeg("-f lavfi -i sine=frequency=440:sample_rate=" + std::to_string(c.rate) +
                                  ":duration=1 -ac " + std::to_string(c.channels) + " -c:a " + c.encoder +
                                  " -f wav " + ::Test::quoted(wav)));
    ASSERT_TRUE(::Test::runFfmpeg("-i " + ::Test::quoted(wav) + " -f s16le -ac " + std::to_string(c.channels) + " " +
                                  ::Test::quoted(reference)));
    Media::AudioDecompressor decoder;
    std::vector<uint8_t> bytes = readWave(wav, decoder);
    ASSERT_TRUE(decoder.open()) << c.name;
    EXPECT_EQ(decoder.outputFormat.formatTag, 1);
    EXPECT_EQ(decoder.outputFormat.bitsPerSample, 16);
    EXPECT_EQ(decoder.outputFormat.channels, c.channels);
    EXPECT_EQ(decoder.outputFormat.samplesPerSec, uint32_t(c.rate));
    // The source buffer holds rate × channels × 2 × 2 bytes, e.g. 22050 × 1 × 4 = 88200 for the
    // mono case.
    EXPECT_EQ(decoder.source.size, uint32_t(c.rate) * c.channels * 2u * 2u);

    std::vector<uint8_t> pcm = decodeAll(decoder, bytes, c.piece);
    std::vector<uint8_t> expected = ::Test::readBytes(reference);
    ASSERT_GT(expected.size(), 0u);
    // A frame-based codec may still hold its last frame when the stream simply stops.
    size_t frameBytes = size_t(c.channels) * 2u;
    // The decoded PCM may never be longer than the reference, and may fall short by at most 1152
    // frames, e.g. 1152 × 4 = 4608 bytes in stereo.
    EXPECT_LE(pcm.size(), expected.size());
    EXPECT_GE(pcm.size() + 1152 * frameBytes, expected.size());
    // n counts 16-bit values over the shared length; every one must match exactly.
    size_t n = std::min(pcm.size(), expected.size()) / 2;
    int worst = 0;
    const auto* got = reinterpret_cast<const int16_t*>(pcm.data());
    const auto* want = reinterpret_cast<const int16_t*>(expected.data());
    for (size_t i = 0; i < n; ++i)
        worst = std::max(worst, std::abs(int(got[i]) - int(want[i])));
    EXPECT_EQ(worst, 0) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Codecs, AudioDecompressorTest, testing::Range(0, int(std::size(audioCases))));

// One and a half blocks are fed in. Decode consumes the whole block and leaves the half block at
// the front of source, e.g. a block of 512 leaves 768 - 512 = 256 bytes.
TEST(AudioDecompressor, UnusedBytesWaitAtTheFront) {
    ::Test::TempDir dir;
    auto wav = dir / "sound.wav";
    ASSERT_TRUE(::Test::runFfmpeg("-f lavfi -i sine=sample_rate=22050:duration=1 -c:a adpcm_ima_wav " + ::Test::quoted(wav)));
    Media::AudioDecompressor decoder;
    std::vector<uint8_t> bytes = readWave(wav, decoder);
    ASSERT_TRUE(decoder.open());
    Platform::WaveFormatEx format{};
    std::memcpy(&format, decoder.sourceFormat.data, sizeof(format));
    uint32_t block = format.blockAlign;
    ASSERT_GT(block, 0u);
    uint32_t n = block + block / 2;
    decoder.insertSourceData(bytes.data(), n);
    decoder.decode();
    EXPECT_GT(decoder.decodedBytes, 0u);
    ASSERT_EQ(decoder.getSourceLength(), n - block);
    EXPECT_EQ(std::memcmp(decoder.source.data, bytes.data() + block, n - block), 0);

    // Straight from a file, behind what waits.
    ::Test::writeFile(dir / "bytes.bin", std::string(reinterpret_cast<const char*>(bytes.data()), 100));
    System::File raw;
    raw.open((dir / "bytes.bin").wstring().c_str(), 0);
    decoder.insertSourceData(raw, 100);
    ASSERT_EQ(decoder.getSourceLength(), n - block + 100);
    EXPECT_EQ(std::memcmp(static_cast<uint8_t*>(decoder.source.data) + (n - block), bytes.data(), 100), 0);

    // More than the source buffer holds.
    try {
        // Bytes still wait in source, so another full source.size cannot fit and must throw.
        decoder.insertSourceData(bytes.data(), decoder.source.size);
        ADD_FAILURE();
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()),
                  "not enough source buffer.\n\n[Place]\nMedia::AudioDecompressor::insertSourceData()");
    }
}

TEST(AudioDecompressor, FormatsWithoutCodecOrOutsideTheLimits) {
    // The record gets the given tag, channels and rate, with blockAlign 4, 4 bits and no extra
    // bytes. size sets the allocated length, and only min(size, sizeof(format)) bytes are copied,
    // so a small size cuts the record off.
    auto withFormat = [](uint16_t tag, uint16_t channels, uint32_t rate, size_t size) {
        auto decoder = std::make_unique<Media::AudioDecompressor>();
        Platform::WaveFormatEx format{tag, channels, rate, rate * 4u, 4, 4, 0};
        decoder->sourceFormat.allocMemory(static_cast<uint32_t>(size));
        std::memcpy(decoder->sourceFormat.data, &format, std::min(size, sizeof(format)));
        return decoder;
    };
    // A default decoder has no format record at all.
    EXPECT_FALSE(Media::AudioDecompressor().open());             // no format
    EXPECT_FALSE(withFormat(1, 2, 44100, 18)->open());           // PCM needs no codec
    EXPECT_FALSE(withFormat(0xABCD, 2, 44100, 18)->open());      // no codec for the tag
    EXPECT_FALSE(withFormat(0x11, 60000, 44100, 18)->open());    // channels beyond the limit
    EXPECT_FALSE(withFormat(0x11, 2, 0xFFFFFFF0u, 18)->open());  // rate beyond the limit
    EXPECT_FALSE(withFormat(0x11, 2, 44100, 10)->open());        // cut-off format record
    // Tag 7, mono at 8000 Hz, with the same header fields, is expected to open.
    auto mulaw = withFormat(7, 1, 8000, 18);
    ASSERT_TRUE(mulaw->open());
    // Decoding does nothing until open succeeded.
    Media::AudioDecompressor closed;
    closed.decode();
    EXPECT_EQ(closed.decodedBytes, 0u);
    // Garbage of a block codec decodes to something or nothing, never past its buffers.
    auto adpcm = withFormat(0x11, 1, 22050, 20);
    Platform::WaveFormatEx* f = static_cast<Platform::WaveFormatEx*>(adpcm->sourceFormat.data);
    f->blockAlign = 512;
    f->extraSize = 2;
    uint16_t samplesPerBlock = 1017;
    std::memcpy(static_cast<uint8_t*>(adpcm->sourceFormat.data) + 18, &samplesPerBlock, 2);
    // Opening may fail here; the check applies only when it succeeds.
    if (adpcm->open()) {
        std::vector<uint8_t> noise(4096);
        for (size_t i = 0; i < noise.size(); ++i)
            noise[i] = static_cast<uint8_t>(i * 7919u >> 3);
        adpcm->insertSourceData(noise.data(), static_cast<uint32_t>(noise.size()));
        adpcm->decode();
        // Whatever the input, decodedBytes must stay within the output buffer.
        EXPECT_LE(adpcm->decodedBytes, adpcm->output.size);
    }
}

// Priorities must rise strictly, starting above 0, across the list; the union of all drivers' tags
// must leave out 1 and 3 and include the five listed tags.
TEST(AudioDecompressor, CodecListNamesTheCompressedTags) {
    const auto& drivers = Platform::enumerateAudioDrivers();
    std::set<uint16_t> tags;
    uint32_t lastPriority = 0;
    for (const auto& driver : drivers) {
        EXPECT_GT(driver.priority, lastPriority); // ascending and unique
        lastPriority = driver.priority;
        tags.insert(driver.formatTags.begin(), driver.formatTags.end());
    }
    EXPECT_FALSE(tags.count(1)); // PCM and float are read directly
    EXPECT_FALSE(tags.count(3));
    for (uint16_t tag : {uint16_t(0x02), uint16_t(0x06), uint16_t(0x07), uint16_t(0x11), uint16_t(0x55)})
        EXPECT_TRUE(tags.count(tag)) << tag;
}

TEST(AudioDecompressor, FramesThatContradictTheFormatAreConverted) {
    // A mono MP3 stream whose format record claims two channels: the PCM follows the record.
    ::Test::TempDir dir;
    auto wav = dir / "mono.wav";
    auto reference = dir / "mono.raw";
    ASSERT_TRUE(::Test::runFfmpeg("-f lavfi -i sine=sample_rate=44100:duration=1 -ac 1 -c:a libmp3lame -f wav " +
                                  ::Test::quoted(wav)));
    ASSERT_TRUE(::Test::runFfmpeg("-i " + ::Test::quoted(wav) + " -f s16le " + ::Test::quoted(reference)));
    Media::AudioDecompressor decoder;
    std::vector<uint8_t> bytes = readWave(wav, decoder);
    auto* format = static_cast<Platform::WaveFormatEx*>(decoder.sourceFormat.data);
    // Only the channel count is changed, after readWave loaded the record and before open reads
    // it.
    format->channels = 2;
    ASSERT_TRUE(decoder.open());
    std::vector<uint8_t> pcm = decodeAll(decoder, bytes, 4096);
    std::vector<uint8_t> mono = ::Test::readBytes(reference);
    // Twice the mono reference's bytes means every mono sample became a left and right pair.
    ASSERT_EQ(pcm.size(), mono.size() * 2);
    const auto* stereo = reinterpret_cast<const int16_t*>(pcm.data());
    const auto* single = reinterpret_cast<const int16_t*>(mono.data());
    // Both channels carry the one channel (up-mixing may scale it).
    size_t loud = 0;
    for (size_t i = 0; i < mono.size() / 2; ++i) {
        EXPECT_EQ(stereo[i * 2], stereo[i * 2 + 1]);
        // A sample counts as loud when the reference exceeds 1000 in magnitude and the left output
        // exceeds 500, which lets up-mixing scale the copy down. More than mono.size() / 8, that
        // is a quarter of the mono samples, must count.
        if (std::abs(int(single[i])) > 1000 && std::abs(int(stereo[i * 2])) > 500)
            ++loud;
    }
    EXPECT_GT(loud, mono.size() / 8);
}
