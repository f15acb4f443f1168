// The image readers: BMP and TGA decoded by the program against pixels the test wrote, the image
// codecs' files through the service, and the fall-back from one reader to the next.

#include "core/singleton.h"
#include "core/text.h"
#include "media/image_buffer.h"
#include "media/image_service.h"
#include "plugin/image_file_reader.h"
#include "plugin/input_service.h"
#include "tests/mediafiles/media_fixtures.h"
#include "tests/plugin/plugin_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <QImage>

#include <array>
#include <climits>
#include <cstring>

namespace {

using Plugin::InputService;

// The test picture: B, G, R, A of pixel (x, y), y from the top.
std::array<uint8_t, 4> pixel(int x, int y) {
    // Each channel is a different linear mix of x and y, wrapped to a byte, so a swapped channel,
    // row or column fails the compare; for example, pixel(1, 0) is {37, 7, 6, 20}.
    return {uint8_t(x * 37 + y * 11), uint8_t(y * 53 + 7), uint8_t(x * 5 + y * 91 + 1), uint8_t(x * 17 + y * 29 + 3)};
}

struct Layout {
    int width;
    int height;
    int bits;       // 24 or 32
    // For BMP this sets the sign of the height field; for TGA, bit 0x20 of the descriptor.
    bool topFirst;  // rows stored from the top
};

// Writes the rows in file order, so a bottom-first file begins with picture row height - 1, and
// pads each row with 0xEE bytes up to a multiple of rowPadding. At 5 pixels of 24 bits that is 15
// bytes plus 1 pad; at 4 pixels it is 12 bytes and the outer % turns a pad of 4 into 0. A
// rowPadding of 1 never pads.
std::string pixelRows(const Layout& l, int rowPadding) {
    std::string out;
    int bytes = l.bits / 8;
    for (int i = 0; i < l.height; ++i) {
        int y = l.topFirst ? i : l.height - 1 - i;
        for (int x = 0; x < l.width; ++x) {
            auto p = pixel(x, y);
            // Only the first bits / 8 bytes are kept, so 24-bit rows carry B, G, R and drop the
            // alpha.
            out.append(reinterpret_cast<const char*>(p.data()), size_t(bytes));
        }
        int written = l.width * bytes;
        out.append(size_t((rowPadding - written % rowPadding) % rowPadding), '\xEE');
    }
    return out;
}

// The 14-byte file header comes first, then an info header of headerSize bytes, so the pixels
// start at 14 + headerSize. A nonzero heightField replaces the height that the layout implies.
std::string bmpFile(const Layout& l, uint32_t headerSize = 40, uint32_t compression = 0, int32_t heightField = 0) {
    std::string rows = pixelRows(l, 4);
    std::string out = "BM";
    ::Test::putU32(out, uint32_t(14 + headerSize + rows.size()));
    ::Test::putU32(out, 0);
    ::Test::putU32(out, 14 + headerSize);
    ::Test::putU32(out, headerSize);
    ::Test::putU32(out, uint32_t(l.width));
    ::Test::putU32(out, uint32_t(heightField ? heightField : (l.topFirst ? -l.height : l.height)));
    ::Test::putU16(out, 1);
    ::Test::putU16(out, uint16_t(l.bits));
    ::Test::putU32(out, compression);
    ::Test::putU32(out, uint32_t(rows.size()));
    // The info fields written so far take 24 bytes, so a 40-byte header gets 16 zero bytes and a
    // 124-byte header gets 100.
    out.append(headerSize - 24, '\0');
    return out + rows;
}

// The 18-byte header puts the width at offset 12 and the height at 14. Then come a 3-byte ID, an
// optional map of 4 entries of 24 bits (12 bytes), and unpadded rows.
std::string tgaFile(const Layout& l, uint8_t type = 2, uint8_t extraDescriptor = 0, bool colourMap = false) {
    std::string out;
    out.push_back(3); // ID length
    out.push_back(colourMap ? 1 : 0);
    out.push_back(char(type));
    ::Test::putU16(out, 0);                  // first colour map entry
    ::Test::putU16(out, colourMap ? 4 : 0);  // colour map length
    out.push_back(colourMap ? 24 : 0);     // entry bits
    ::Test::putU16(out, 0);
    ::Test::putU16(out, 0);
    ::Test::putU16(out, uint16_t(l.width));
    ::Test::putU16(out, uint16_t(l.height));
    out.push_back(char(l.bits));
    // 0x20 marks top-first rows, and 8 gives 32-bit pixels eight alpha bits; extraDescriptor ORs
    // in further bits, such as 0x10.
    out.push_back(char((l.topFirst ? 0x20 : 0) | (l.bits == 32 ? 8 : 0) | extraDescriptor));
    out += "id!";
    if (colourMap)
        out.append(12, '\x55');
    return out + pixelRows(l, 1);
}

// Every pixel equals the picture; 24-bit sources get a zero fourth byte.
void expectPicture(const Media::ImageBuffer& image, const Layout& l) {
    // ASSERT inside a void helper only returns from the helper; the caller goes on and the failure
    // is still recorded.
    ASSERT_EQ(image.width, l.width);
    ASSERT_EQ(image.height, l.height);
    ASSERT_EQ(image.format, l.bits == 32 ? 87 : 88);
    for (int y = 0; y < l.height; ++y)
        for (int x = 0; x < l.width; ++x) {
            auto p = pixel(x, y);
            if (l.bits == 24)
                p[3] = 0;
            // Output rows are always 4 bytes a pixel with row 0 at the top, whatever the stored
            // order.
            ASSERT_EQ(0, std::memcmp(image.row(y) + x * 4, p.data(), 4)) << "pixel " << x << "," << y;
        }
}

class ImageReaderTest : public ::testing::Test {
protected:
    ::Test::PluginEnvironment environment;
    ::Test::TempDir dir{"korvel-images"};
    System::Singleton<Media::ImageService> images;
    InputService service;

    // Returns the wide path that the service and reader take.
    std::wstring write(const std::string& name, const std::string& bytes) {
        ::Test::writeFile(dir / name, bytes);
        return System::toWide((dir / name).string());
    }
};

// Runs both depths and both row orders through each format; a width of 5 or 3 at 24 bits makes BMP
// rows need padding.
TEST_F(ImageReaderTest, UncompressedBmpAndTgaDecodeEveryLayout) {
    struct Case {
        const char* kind;
        Layout layout;
    };
    const Case cases[] = {
        {"bmp", {5, 3, 24, false}}, {"bmp", {4, 4, 32, false}}, {"bmp", {3, 2, 24, true}}, {"bmp", {7, 5, 32, true}},
        {"tga", {5, 3, 24, false}}, {"tga", {4, 4, 32, false}}, {"tga", {3, 2, 24, true}}, {"tga", {7, 5, 32, true}},
        {"BMP", {1, 1, 24, false}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.layout.width) + "x" +
                     std::to_string(c.layout.height) + " " + std::to_string(c.layout.bits) +
                     (c.layout.topFirst ? " top-first" : " bottom-first"));
        // Only the lower-case "tga" kind builds a TGA; "BMP" still gets BMP bytes.
        bool tga = std::string(c.kind) == "tga";
        auto path = write("p" + std::to_string(n++) + "." + c.kind, tga ? tgaFile(c.layout) : bmpFile(c.layout));
        // A single still is read with frame 5 and at time 12.0 and must still give frame 0's
        // picture.
        auto file = service.getInputFile(path, 1);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->plugin->name, L"Uncompressed Image File Reader");
        EXPECT_EQ(file->frameCount, 1);
        EXPECT_EQ(file->timeToFrame(12.0), 0);
        expectPicture(*file->readVideo(5), c.layout);
    }
}

TEST_F(ImageReaderTest, TgaColourMapIsSkipped) {
    Layout l{6, 2, 24, true};
    // Between the header and the pixels lie 3 ID bytes and 12 map bytes of 0x55; a matching
    // picture shows that both were skipped.
    auto file = service.getInputFile(write("map.tga", tgaFile(l, 2, 0, true)), 1);
    ASSERT_TRUE(file);
    expectPicture(*file->readVideo(0), l);
}

TEST_F(ImageReaderTest, RefusedKindsFallToTheNextReaderOrFail) {
    Layout l{4, 3, 24, false};
    // Bit fields and a 124-byte header: refused here, decoded by the image codecs.
    auto fields = write("fields.bmp", bmpFile({4, 3, 32, false}, 40, 3));
    auto v5 = write("v5.bmp", bmpFile(l, 124));
    for (const auto& path : {fields, v5}) {
        auto file = service.getInputFile(path, 1);
        ASSERT_TRUE(file) << System::toUtf8(path);
        // The fall-back reader answers for both files and gives its own pixel format, not 87 or
        // 88.
        EXPECT_EQ(file->plugin->name, L"WIC image file reader");
        EXPECT_EQ(file->format, 28u);
    }
    // Nothing else reads TGA: run-length, colour-mapped, right-to-left and odd depths fail.
    const std::string refused[] = {tgaFile(l, 10), tgaFile(l, 1), tgaFile(l, 2, 0x10), tgaFile({4, 3, 16, false})};
    int n = 0;
    for (const auto& bytes : refused) {
        auto path = write("r" + std::to_string(n++) + ".tga", bytes);
        // The same file gives null from getInputFile, while openFile throws an error beginning
        // "can not open file."; the rfind at 0 is a prefix test.
        EXPECT_EQ(service.getInputFile(path, 1), nullptr);
        try {
            service.openFile(path, 1);
            ADD_FAILURE() << "opened a refused TGA";
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()).rfind("can not open file.", 0), 0u) << e.what();
        }
    }
    // Sides out of range and truncated headers are refused, never allocated from.
    auto& reader = static_cast<Plugin::ImageFileReader&>(*service.videoExtTable.at(L"tga")[0]);
    EXPECT_FALSE(reader.openFile(write("zero.tga", tgaFile({0, 3, 24, false})), 0));
    EXPECT_THROW(reader.openFile(write("huge.bmp", bmpFile(l, 40, 0, INT_MIN)), 0), std::exception);
    EXPECT_THROW(reader.openFile(write("wide.bmp", bmpFile({20000, 1, 24, false})), 0), std::exception);
    EXPECT_FALSE(reader.openFile(write("short.bmp", "BM\x10"), 0));
    EXPECT_FALSE(reader.openFile(System::toWide((dir / "nothing.bmp").string()), 0));
    // A header promising more rows than the file holds fails at the read.
    std::string cut = bmpFile(l);
    // Dropping the last 5 bytes leaves the header intact, so the open succeeds and only the read
    // throws.
    cut.resize(cut.size() - 5);
    auto truncated = service.getInputFile(write("cut.bmp", cut), 1);
    ASSERT_TRUE(truncated);
    EXPECT_THROW(truncated->readVideo(0), std::exception);
}

TEST_F(ImageReaderTest, PicturesBeyondTheLargestAreRefusedFromTheHeaderWithTheirSize) {
    // Headers of 4 x 3 files announcing another size: at most 16384 a side and 8192 x 8192 pixels.
    auto& reader = static_cast<Plugin::ImageFileReader&>(*service.videoExtTable.at(L"tga")[0]);
    const struct {
        uint32_t width, height;
        bool opens;
    } cases[] = {{16384, 4096, true}, {4096, 16384, true}, {7680, 4320, true}, {16384, 4097, false},
                 {4097, 16384, false}, {8193, 8192, false}, {16384, 16384, false}, {65535, 1, false}};
    for (const auto& c : cases) {
        for (const bool tga : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << (tga ? " tga" : " bmp"));
            std::string bytes = tga ? tgaFile({4, 3, 24, false}) : bmpFile({4, 3, 24, false});
            // The width sits at offset 12 in a TGA and at 18 in a BMP, with the height right after
            // it.
            const size_t at = tga ? 12 : 18;
            // Writes both values little-endian into 2-byte TGA fields or 4-byte BMP fields; 65535
            // still fits the TGA field.
            for (int i = 0; i < (tga ? 2 : 4); ++i) {
                bytes[at + size_t(i)] = char(c.width >> (8 * i));
                bytes[at + (tga ? 2 : 4) + size_t(i)] = char(c.height >> (8 * i));
            }
            const std::wstring path = write(tga ? "big.tga" : "big.bmp", bytes);
            std::string error;
            std::shared_ptr<Plugin::InputFile> file;
            try {
                file = reader.openFile(path, 0);
            } catch (const std::exception& e) {
                error = e.what();
            }
            if (c.opens) {
                ASSERT_TRUE(file) << error;
                EXPECT_EQ(file->width, int32_t(c.width));
                EXPECT_EQ(file->height, int32_t(c.height));
                // The header promised more than the file holds: the read fails before allocating.
                EXPECT_THROW(file->readVideo(0), std::exception);
            } else {
                EXPECT_FALSE(file);
                // A refusal must name the cause, the announced size and the routine that read the
                // header.
                EXPECT_NE(error.find("picture too large."), std::string::npos) << error;
                EXPECT_NE(error.find(std::to_string(c.width) + " x " + std::to_string(c.height) + " pixels"),
                          std::string::npos)
                    << error;
                EXPECT_NE(error.find(tga ? "Plugin::ImageFileReader::openTga" : "Plugin::ImageFileReader::openBmp"),
                          std::string::npos)
                    << error;
            }
        }
    }
}

TEST_F(ImageReaderTest, CodecImagesDecodeToRgba) {
    QImage picture(5, 3, QImage::Format_RGBA8888);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            auto p = pixel(x, y);
            // QColor takes R, G, B, so the picture's channels are reversed from the B, G, R order
            // of pixel().
            picture.setPixelColor(x, y, QColor(p[2], p[1], p[0], 255));
        }
    auto png = (dir / "c.png").string();
    ASSERT_TRUE(picture.save(QString::fromStdString(png)));
    auto file = service.getInputFile(System::toWide(png), 1);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->plugin->name, L"WIC image file reader");
    auto image = file->readVideo(0);
    ASSERT_EQ(image->format, 28);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            auto p = pixel(x, y);
            const uint8_t* d = image->row(y) + x * 4;
            // Decoded bytes come out in R, G, B, A order, with full alpha.
            ASSERT_EQ((std::array<uint8_t, 4>{d[0], d[1], d[2], d[3]}), (std::array<uint8_t, 4>{p[2], p[1], p[0], 255}));
        }
    // Made by the ffmpeg command: JPEG, GIF and an 8-bit BMP, all solid red.
    const char* kinds[] = {"jpg", "gif", "bmp"};
    for (const char* kind : kinds) {
        auto path = dir / (std::string("red.") + kind);
        // pal8 gives an 8-bit palette BMP, which the WIC image file reader is expected to decode.
        std::string extra = std::string(kind) == "bmp" ? " -pix_fmt pal8" : "";
        ASSERT_TRUE(::Test::runFfmpeg("-f lavfi -i color=c=red:s=6x4 -frames:v 1" + extra + " " + ::Test::quoted(path)));
        auto red = service.getInputFile(System::toWide(path.string()), 1);
        ASSERT_TRUE(red) << kind;
        EXPECT_EQ(red->plugin->name, L"WIC image file reader") << kind;
        auto decoded = red->readVideo(0);
        ASSERT_EQ(decoded->width, 6);
        ASSERT_EQ(decoded->height, 4);
        // The middle pixel is checked against thresholds, not exact values, because JPEG is lossy;
        // byte 0 is red in this order.
        const uint8_t* d = decoded->row(2) + 3 * 4;
        EXPECT_GT(d[0], 230) << kind;
        EXPECT_LT(d[1], 30) << kind;
        EXPECT_LT(d[2], 30) << kind;
    }
    // Not an image at all: the codecs' error ends the search.
    EXPECT_EQ(service.getInputFile(write("bad.png", "not a png"), 1), nullptr);
}

} // namespace
