/*
 * Tests for the program's image service: saving raw pixel rows as PNG or JPEG, probing and
 * decoding image files, and the errors these steps throw. The helpers in the anonymous namespace
 * build patterned pixel rows, catch the text of a thrown exception, and patch a PNG's header chunk
 * so its size can be forged. Each test gets a fresh temporary directory and its own service from
 * the fixture. Reference pictures come from ffmpeg or from Qt's image writer, and the tests read
 * the saved bytes back to check header fields.
 */
#include "core/singleton.h"
#include "media/image_buffer.h"
#include "media/image_service.h"
#include "tests/mediafiles/media_fixtures.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QImageWriter>

#include <cstring>

namespace {

using Media::ImageService;

// A width x height picture of 4-byte pixels in B, G, R, A order with a pattern in every channel.
std::vector<uint8_t> makeBgra(uint32_t width, uint32_t height, uint32_t pitch) {
    // Bytes past width * 4 in each row stay 0xEE, so a reader that ignores the pitch would pick up
    // this padding instead of pixels.
    std::vector<uint8_t> rows(size_t(pitch) * height, 0xEE);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // Example: x = 3, y = 2 gives B = 21, G = 10, R = 5, A = 252; the casts wrap any value
            // above 255.
            uint8_t* p = rows.data() + size_t(y) * pitch + x * 4u;
            p[0] = static_cast<uint8_t>(x * 7);
            p[1] = static_cast<uint8_t>(y * 5);
            p[2] = static_cast<uint8_t>(x + y);
            p[3] = static_cast<uint8_t>(255 - x);
        }
    }
    return rows;
}

// Returns the message of a thrown std::exception, or an empty string when run returns normally;
// other exception types are not caught.
std::string errorOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// The bitwise, table-free CRC-32 that PNG chunks carry, seeded with all ones and inverted at the
// end.
uint32_t crc32(const std::string& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void putBigEndian(std::string& bytes, size_t at, uint32_t value) {
    for (int k = 0; k < 4; ++k)
        bytes[at + size_t(k)] = static_cast<char>(value >> (24 - 8 * k));
}

// The PNG with its header chunk announcing another size, the chunk's checksum made to match.
std::string pngWithSize(const std::vector<uint8_t>& png, uint32_t width, uint32_t height) {
    // Assumes the input is a valid PNG: after the 8-byte signature and the 4-byte length, the IHDR
    // type sits at 12 to 15, width at 16, height at 20, and the chunk's checksum at 29.
    std::string bytes(png.begin(), png.end());
    putBigEndian(bytes, 16, width);
    putBigEndian(bytes, 20, height);
    // The checksum covers the type and the data but not the length field, so a reader that
    // verifies checksums still accepts the forged header.
    putBigEndian(bytes, 29, crc32(bytes.substr(12, 17))); // over "IHDR" and its 13 bytes
    return bytes;
}

uint32_t readBigEndian(const std::vector<uint8_t>& bytes, size_t at) {
    return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
}

class ImageServiceTest : public testing::Test {
protected:
    ::Test::TempDir dir;
    ImageService service;
};

} // namespace

TEST_F(ImageServiceTest, PngRoundTripKeepsEveryChannel) {
    // The pitch is 160 bytes against 148 of pixels, so saveToFile must step by the pitch and skip
    // 12 bytes at the end of each row.
    const uint32_t width = 37, height = 11, pitch = 37 * 4 + 12; // odd width, padded rows
    std::vector<uint8_t> rows = makeBgra(width, height, pitch);
    std::wstring path = (dir / "picture.png").wstring();
    service.saveToFile(path.c_str(), rows.data(), width, height, int32_t(pitch), ImageService::PixelFormat::Bgra32,
                       ImageService::Container::Png, nullptr);

    int32_t format = 0;
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(service.canLoadFile(path.c_str(), format, w, h));
    // The test expects the same format code from the probe and from the decoded image.
    EXPECT_EQ(format, 28);
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
    auto image = service.loadFromFile(path.c_str());
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width, int(width));
    ASSERT_EQ(image->format, 28);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // The source is B, G, R, A and the decoded rows are R, G, B, A, so red and blue swap
            // places in the comparison.
            const uint8_t* in = rows.data() + size_t(y) * pitch + x * 4u;
            const uint8_t* out = image->row(int(y)) + x * 4u;
            ASSERT_EQ(out[0], in[2]) << x << "," << y; // R
            ASSERT_EQ(out[1], in[1]);
            ASSERT_EQ(out[2], in[0]);
            ASSERT_EQ(out[3], in[3]); // straight alpha survives
        }
    }

    // 72 dots per inch: 2835 dots per metre in the pHYs chunk.
    std::vector<uint8_t> bytes = ::Test::readBytes(dir / "picture.png");
    // Only the four letters are searched, without the string's terminator; if the chunk is
    // missing, at equals bytes.size() and the next assertion fails.
    auto at = std::search(bytes.begin(), bytes.end(), std::begin("pHYs"), std::begin("pHYs") + 4) - bytes.begin();
    ASSERT_LT(size_t(at) + 13, bytes.size());
    // The chunk data follows the type: x pixels per unit at +4, y at +8, unit byte at +12; 72 /
    // 0.0254 is 2834.6, rounded to 2835.
    EXPECT_EQ(readBigEndian(bytes, size_t(at) + 4), 2835u);
    EXPECT_EQ(readBigEndian(bytes, size_t(at) + 8), 2835u);
    EXPECT_EQ(bytes[size_t(at) + 12], 1); // unit: metre
}

TEST_F(ImageServiceTest, JpegFromAnImageBufferIsCloseAndOpaque) {
    auto source = Media::ImageBuffer::create(87, 64, 48);
    // The rows are built with the buffer's own pitch, so one memcpy fills it, provided the pitch
    // times 48 equals the size of its data.
    std::vector<uint8_t> rows = makeBgra(64, 48, uint32_t(source->pitch));
    std::memcpy(source->data.data(), rows.data(), rows.size());
    std::wstring fine = (dir / "fine.jpg").wstring();
    std::wstring coarse = (dir / "coarse.jpg").wstring();
    source->saveToJpegFile(fine.c_str(), 100);
    source->saveToJpegFile(coarse.c_str(), 5);
    // Only the quality differs between the two saves, so a lower setting must give a smaller file.
    EXPECT_LT(std::filesystem::file_size(dir / "coarse.jpg"), std::filesystem::file_size(dir / "fine.jpg"));

    auto image = service.loadFromFile(fine.c_str());
    ASSERT_EQ(image->width, 64);
    ASSERT_EQ(image->height, 48);
    double total = 0.0;
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            const uint8_t* in = source->row(y) + x * 4;
            const uint8_t* out = image->row(y) + x * 4;
            for (int c = 0; c < 3; ++c)
                total += std::abs(int(out[c]) - int(in[2 - c]));
            ASSERT_EQ(out[3], 255); // the fourth source byte is padding, not alpha
        }
    }
    // The mean error per channel must stay under 3 levels at quality 100.
    EXPECT_LT(total / (64 * 48 * 3), 3.0);

    // The JFIF header says 72 dots per inch.
    std::vector<uint8_t> bytes = ::Test::readBytes(dir / "fine.jpg");
    // Five bytes are searched so the NUL that ends the JFIF identifier must also match; the
    // version is at +5 and +6, the units byte at +7, and the two big-endian densities at +8 and
    // +10.
    auto at = std::search(bytes.begin(), bytes.end(), std::begin("JFIF"), std::begin("JFIF") + 5) - bytes.begin();
    ASSERT_LT(size_t(at) + 12, bytes.size());
    EXPECT_EQ(bytes[size_t(at) + 7], 1); // dots per inch
    EXPECT_EQ(bytes[size_t(at) + 8] << 8 | bytes[size_t(at) + 9], 72);
    EXPECT_EQ(bytes[size_t(at) + 10] << 8 | bytes[size_t(at) + 11], 72);
}

TEST_F(ImageServiceTest, FailedSaveLeavesTheOldFileAndNoOther) {
    ::Test::writeFile(dir / "keep.jpg", "old contents");
    // JPEG cannot hold 70000 pixels a row: the encoder fails while writing.
    std::vector<uint8_t> rows(70000u * 4u, 0x80);
    std::wstring path = (dir / "keep.jpg").wstring();
    // The old file already exists, so a failed save must leave its contents untouched.
    std::string error = errorOf([&] {
        service.saveToFile(path.c_str(), rows.data(), 70000, 1, 70000 * 4, ImageService::PixelFormat::Bgr32,
                           ImageService::Container::Jpeg, nullptr);
    });
    EXPECT_NE(error.find("frame->WriteSource() failed."), std::string::npos) << error;
    // The error text must name both the failing call and the place, after the "[Place]" line.
    EXPECT_NE(error.find("[Place]\nMedia::ImageService::saveToFile()"), std::string::npos) << error;
    EXPECT_EQ(::Test::readFile(dir / "keep.jpg"), "old contents");

    std::wstring fresh = (dir / "fresh.jpg").wstring();
    // With no earlier file, a failed save must create nothing at the target path.
    EXPECT_THROW(service.saveToFile(fresh.c_str(), rows.data(), 70000, 1, 70000 * 4, ImageService::PixelFormat::Bgr32,
                                    ImageService::Container::Jpeg, nullptr),
                 std::exception);
    // Only the file that was there before remains: no new file, no temporary one.
    int files = 0;
    // Any leftover, such as a partly written fresh.jpg or a temporary file, shows up as another
    // entry and fails both checks.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        EXPECT_EQ(entry.path().filename(), "keep.jpg");
        ++files;
    }
    EXPECT_EQ(files, 1);

    // The parent directory does not exist, so opening the output stream fails before any pixels
    // are encoded.
    std::wstring nowhere = (dir / "missing" / "a.png").wstring();
    error = errorOf([&] {
        service.saveToFile(nowhere.c_str(), rows.data(), 4, 1, 16, ImageService::PixelFormat::Bgra32,
                           ImageService::Container::Png, nullptr);
    });
    EXPECT_NE(error.find("stream->InitializeFromFilename() failed."), std::string::npos) << error;
}

TEST_F(ImageServiceTest, ReadsTheOtherFormatsAndTheFirstFrame) {
    auto png = dir / "pattern.png";
    ASSERT_TRUE(::Test::runFfmpeg("-f lavfi -i testsrc=size=40x30 -frames:v 1 " + ::Test::quoted(png)));
    auto reference = service.loadFromFile(png.wstring().c_str());
    for (const char* name : {"pattern.bmp", "pattern.tif", "pattern.webp"}) {
        auto file = dir / name;
        // WebP is made lossless so every format can be compared byte for byte with the PNG
        // reference.
        std::string codec = std::string(name).ends_with("webp") ? " -c:v libwebp -lossless 1" : "";
        ASSERT_TRUE(::Test::runFfmpeg("-i " + ::Test::quoted(png) + codec + " " + ::Test::quoted(file))) << name;
        auto image = service.loadFromFile(file.wstring().c_str());
        ASSERT_EQ(image->width, 40) << name;
        ASSERT_EQ(image->height, 30) << name;
        for (int y = 0; y < 30; ++y)
            ASSERT_EQ(std::memcmp(image->row(y), reference->row(y), 40 * 4), 0) << name << " row " << y;
    }

    // An animated GIF: red first, then blue; the first frame is read.
    auto gif = dir / "frames.gif";
    // Each input is trimmed to one frame and the two are joined, so the GIF holds exactly a red
    // frame followed by a blue one.
    ASSERT_TRUE(::Test::runFfmpeg("-f lavfi -i color=c=red:size=16x16:rate=2 -f lavfi -i color=c=blue:size=16x16:rate=2 "
                                  "-filter_complex \"[0:v]trim=end_frame=1[a];[1:v]trim=end_frame=1[b];[a][b]concat=n=2\" " +
                                  ::Test::quoted(gif)));
    auto first = service.loadFromFile(gif.wstring().c_str());
    // A pixel from the middle of the 16 x 16 frame; byte 0 is red and byte 2 is blue in the
    // decoded order.
    const uint8_t* pixel = first->row(8) + 8 * 4;
    EXPECT_GT(pixel[0], 200);
    EXPECT_LT(pixel[2], 50);
}

TEST_F(ImageServiceTest, FilesThatCannotBeReadFailWithTheDecoderError) {
    ::Test::writeFile(dir / "text.png", "this is no picture at all");
    std::vector<uint8_t> png;
    {
        auto file = dir / "good.png";
        ASSERT_TRUE(::Test::runFfmpeg("-f lavfi -i testsrc=size=64x64 -frames:v 1 " + ::Test::quoted(file)));
        png = ::Test::readBytes(file);
    }
    ::Test::writeFile(dir / "cut.png", std::string(png.begin(), png.begin() + long(png.size() / 2)));
    // A well-formed header (its checksum right) that announces 100000 x 100000 pixels.
    ::Test::writeFile(dir / "huge.png", pngWithSize(png, 100000, 100000));

    // Left unset because canLoadFile only writes these out parameters.
    int32_t format;
    uint32_t w, h;
    std::wstring missing = (dir / "missing.png").wstring();
    // A file that does not exist fails when the decoder is created, and the error must name
    // canLoadFile.
    std::string error = errorOf([&] { service.canLoadFile(missing.c_str(), format, w, h); });
    EXPECT_NE(error.find("factory->CreateDecoderFromFilename() failed."), std::string::npos) << error;
    EXPECT_NE(error.find("Media::ImageService::canLoadFile()"), std::string::npos) << error;

    for (const char* name : {"text.png", "cut.png", "huge.png"}) {
        std::wstring path = (dir / name).wstring();
        error = errorOf([&] { service.loadFromFile(path.c_str()); });
        EXPECT_NE(error.find("[Place]\nMedia::ImageService::loadFromFile()"), std::string::npos) << name << ": " << error;
    }
}

TEST_F(ImageServiceTest, HeadersBeyondTheProgramsPictureBoundAreRefusedBeforeDecoding) {
    auto file = dir / "good.png";
    ASSERT_TRUE(::Test::runFfmpeg("-f lavfi -i testsrc=size=64x64 -frames:v 1 " + ::Test::quoted(file)));
    std::vector<uint8_t> png = ::Test::readBytes(file);
    // The bound of every picture: at most 16384 a side and 8192 x 8192 pixels in all.
    const struct {
        uint32_t width, height;
        bool opens;
    } cases[] = {{8192, 8192, true},      {16384, 4096, true},     {4096, 16384, true},
                 {7680, 4320, true},      {16384, 4097, false},    {4097, 16384, false},
                 {8193, 8192, false},     {16384, 16384, false},   {60000, 1, false},
                 {16385, 1, false},       {100000, 100000, false}};
    for (const auto& c : cases) {
        auto path = dir / "header.png";
        ::Test::writeFile(path, pngWithSize(png, c.width, c.height));
        int32_t format = 0;
        uint32_t w = 0, h = 0;
        // Only the header is probed here, so a refusal must come from the announced size and not
        // from decoding the forged file.
        std::string error = errorOf([&] { service.canLoadFile(path.wstring().c_str(), format, w, h); });
        if (c.opens) {
            EXPECT_EQ(error, "") << c.width << "x" << c.height;
            EXPECT_EQ(w, c.width);
            EXPECT_EQ(h, c.height);
        } else {
            // The error names the picture and the bound.
            EXPECT_NE(error.find("picture too large."), std::string::npos) << c.width << "x" << c.height << ": " << error;
            // The message must repeat the announced width and height so the caller can see which
            // picture failed.
            EXPECT_NE(error.find(std::to_string(c.width) + " x " + std::to_string(c.height) + " pixels"),
                      std::string::npos)
                << error;
            EXPECT_NE(error.find("16384 pixels a side and 67108864 in all"), std::string::npos) << error;
            EXPECT_NE(error.find("Media::ImageService::canLoadFile"), std::string::npos) << error;
        }
    }
}

TEST_F(ImageServiceTest, LargePicturesUpToTheBoundLoad) {
    // 8000 x 6000 needs 183 MiB of pixels, beyond the image reader's own default limit.
    auto jpeg = dir / "large.jpg";
    {
        // 8000 x 6000 x 4 bytes is 192000000 bytes, about 183 MiB once decoded to four bytes a
        // pixel.
        QImage picture(8000, 6000, QImage::Format_Grayscale8); // a quarter of the memory to fill
        picture.fill(0x66);
        ASSERT_TRUE(QImageWriter(QString::fromStdString(jpeg.string()), "jpeg").write(picture));
    }
    auto image = service.loadFromFile(jpeg.wstring().c_str());
    ASSERT_EQ(image->width, 8000);
    ASSERT_EQ(image->height, 6000);
    for (int y : {0, 2999, 5999}) {
        for (int x : {0, 4000, 7999}) {
            const uint8_t* pixel = image->row(y) + x * 4;
            // JPEG rounding may shift a flat grey by one level; alpha must still come out fully
            // opaque.
            EXPECT_NEAR(pixel[0], 0x66, 1) << x << "," << y;
            EXPECT_NEAR(pixel[1], 0x66, 1) << x << "," << y;
            EXPECT_NEAR(pixel[2], 0x66, 1) << x << "," << y;
            EXPECT_EQ(pixel[3], 255);
        }
    }
}

TEST_F(ImageServiceTest, FilesCutShortAreErrorsInEveryFormat) {
    auto png = dir / "source.png";
    ASSERT_TRUE(::Test::runFfmpeg("-f lavfi -i testsrc=size=96x64 -frames:v 1 " + ::Test::quoted(png)));
    const struct {
        const char* name;
        const char* options;
    } formats[] = {{"a.jpg", "-q:v 3"}, {"a.gif", ""}, {"a.bmp", ""}, {"a.png", ""}, {"a.tif", ""},
                   {"a.webp", "-c:v libwebp"}};
    for (const auto& f : formats) {
        auto whole = dir / f.name;
        ASSERT_TRUE(::Test::runFfmpeg("-i " + ::Test::quoted(png) + " " + f.options + " " + ::Test::quoted(whole)))
            << f.name;
        // The whole file must decode first, so the failures below come from the cut alone.
        EXPECT_EQ(service.loadFromFile(whole.wstring().c_str())->height, 64) << f.name;
        std::vector<uint8_t> bytes = ::Test::readBytes(whole);
        std::vector<size_t> cuts = {bytes.size() / 2};
        if (std::string(f.name) == "a.jpg")
            cuts.push_back(bytes.size() - 2); // only the end marker is missing
        if (std::string(f.name) == "a.bmp")
            cuts.push_back(bytes.size() - 96 * 3); // one row short
        for (size_t cut : cuts) {
            // The cut length prefixes the name, so each truncated copy gets its own file.
            auto path = dir / (std::to_string(cut) + f.name);
            ::Test::writeFile(path, std::string(bytes.begin(), bytes.begin() + long(cut)));
            std::string error = errorOf([&] { service.loadFromFile(path.wstring().c_str()); });
            EXPECT_NE(error.find("[Place]\nMedia::ImageService::loadFromFile()"), std::string::npos)
                << f.name << " cut at " << cut << " of " << bytes.size() << ": " << error;
        }
    }
}

TEST_F(ImageServiceTest, JpegStructuresThatAreCompleteLoad) {
    auto baseline = dir / "baseline.jpg";
    ASSERT_TRUE(::Test::runFfmpeg("-f lavfi -i testsrc=size=64x48 -frames:v 1 -q:v 3 " + ::Test::quoted(baseline)));
    auto reference = service.loadFromFile(baseline.wstring().c_str());
    std::vector<uint8_t> bytes = ::Test::readBytes(baseline);

    // A segment that holds a whole embedded picture, end marker included (as an EXIF thumbnail does),
    // and bytes after the end marker.
    std::string thumbnail = std::string("Exif") + std::string(2, '\0') + std::string(bytes.begin(), bytes.begin() + 40) +
                            std::string("\xFF\xD9", 2);
    std::string segment = "\xFF\xE1";
    // The length is big-endian and counts its own two bytes: 4 + 2 + 40 + 2 = 48 bytes of data
    // give 50, written as 0x00 and 0x32.
    segment += static_cast<char>((thumbnail.size() + 2) >> 8);
    segment += static_cast<char>((thumbnail.size() + 2) & 0xFF);
    // The segment is inserted right after the 2-byte start marker, ahead of every original
    // segment, and text is appended after the final end marker.
    std::string withThumbnail = std::string(bytes.begin(), bytes.begin() + 2) + segment + thumbnail +
                                std::string(bytes.begin() + 2, bytes.end()) + "trailing bytes";
    ::Test::writeFile(dir / "thumbnail.jpg", withThumbnail);

    // Progressive: several scans with tables between them.
    QImage picture(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            picture.setPixel(x, y, qRgb(x * 4, y * 5, 128));
    QImageWriter writer(QString::fromStdString((dir / "progressive.jpg").string()), "jpeg");
    writer.setProgressiveScanWrite(true);
    ASSERT_TRUE(writer.write(picture));
    std::vector<uint8_t> progressive = ::Test::readBytes(dir / "progressive.jpg");
    int scans = 0;
    for (size_t i = 0; i + 1 < progressive.size(); ++i)
        scans += progressive[i] == 0xFF && progressive[i + 1] == 0xDA;
    EXPECT_GT(scans, 1);

    auto withExif = service.loadFromFile((dir / "thumbnail.jpg").wstring().c_str());
    for (int y = 0; y < 48; ++y)
        ASSERT_EQ(std::memcmp(withExif->row(y), reference->row(y), 64 * 4), 0) << y;
    auto read = service.loadFromFile((dir / "progressive.jpg").wstring().c_str());
    // At x = 60, y = 40 the pattern sets red to 240 and green to 200; the tolerance of 8 leaves
    // room for JPEG loss.
    EXPECT_NEAR(read->row(40)[60 * 4], 240, 8);
    EXPECT_NEAR(read->row(40)[60 * 4 + 1], 200, 8);
}
