/*
 * Opens uncompressed BMP and TGA files as single-frame pictures and reads their pixels into 4-byte
 * rows. openFile picks a parser by extension. Each parser reads only the fixed header, checks
 * format and size, and records the pixel offset, row length, row order and bit depth in the
 * returned file object. readVideo later reopens the path and reads all rows at once into the
 * shared video read buffer under its mutex. It then converts them into a new image, flipping
 * bottom-first files and widening 24-bit pixels to 4 bytes.
 */
#include "plugin/image_file_reader.h"

#include "core/exception.h"
#include "core/file.h"
#include "core/file_name.h"
#include "media/image_buffer.h"
#include "media/read_buffer.h"
#include "plugin/little_endian.h"

#include <cstring>
#include <iterator>

namespace Plugin {

namespace {

// Format codes stored for 32-bit and 24-bit files; readVideo compares against FormatBgrx to choose
// the 3-to-4-byte conversion.
constexpr uint32_t FormatBgra = 87;
constexpr uint32_t FormatBgrx = 88;


// Reads the first n bytes of the file; false when it cannot be opened or is shorter.
bool readHeader(const std::wstring& path, uint8_t* out, int n) {
    try {
        // A missing file, or one shorter than n bytes, surfaces as an exception and becomes false.
        System::File file;
        file.open(System::FileName::expanded(path).c_str(), System::File::ModeRead);
        file.readBlock(out, n);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// A side of 0 is no picture of this reader; a picture beyond the program's largest is refused with
// its size named, before anything is read or allocated.
bool validSize(int64_t width, int64_t height, const char* place) {
    if (width < 1 || height < 1)
        return false;
    Media::ImageBuffer::checkPictureSize(place, width, height);
    return true;
}

void setImage(InputFile& file, uint32_t bits, int32_t width, int32_t height) {
    file.flags = InputFile::FlagVideo;
    file.frameCount = 1;
    file.rate = 1;
    file.scale = 1;
    // Only 24 and 32 reach here: 32 bits keeps its fourth byte, and 24 bits gets the opaque
    // format.
    file.format = bits == 32 ? FormatBgra : FormatBgrx;
    file.width = width;
    file.height = height;
}

} // namespace

ImageFileReader::ImageFileReader() {
    name = L"Uncompressed Image File Reader";
    flags = FlagVideo | FlagImage;
    static constexpr wchar_t filter[] = L"BmpFile (*.bmp)\0*.bmp\0TgaFile (*.tga)\0*.tga\0";
    // Subtracting one drops only the literal's implicit terminator, keeping the embedded nulls
    // that separate description and pattern.
    fileFilter.assign(filter, std::size(filter) - 1);
}

std::shared_ptr<InputFile> ImageFileReader::openFile(const std::wstring& path, int32_t) {
    std::wstring extension = System::FileName::getExtension(path.c_str());
    if (extension == L"bmp")
        return openBmp(path);
    if (extension == L"tga")
        return openTga(path);
    // Any other extension gives null.
    return nullptr;
}

std::shared_ptr<ImageFileReader::InputBmpImageFile> ImageFileReader::openBmp(const std::wstring& path) {
    uint8_t header[54];
    if (!readHeader(path, header, sizeof header))
        return nullptr;
    uint32_t bits = u16(header + 28);
    // The 54 bytes are the 14-byte file header and the 40-byte info header. The checks require the
    // file signature, that info header size, compression field 0, and 24 or 32 bits per pixel.
    if (u16(header) != 0x4D42 || u32(header + 14) != 40 || u32(header + 30) != 0 || (bits != 24 && bits != 32))
        return nullptr;
    // 64 bits: the magnitude of INT_MIN does not fit an int.
    int64_t width = int32_t(u32(header + 18));
    int64_t height = int32_t(u32(header + 22));
    int64_t side = height < 0 ? -height : height;
    if (width < 0)
        width = -width;
    if (!validSize(width, side, "Plugin::ImageFileReader::openBmp"))
        return nullptr;
    auto file = std::make_shared<InputBmpImageFile>();
    setImage(*file, bits, int32_t(width), int32_t(side));
    file->path = path;
    file->pixelOffset = u32(header + 10);
    // Rows are padded to 4 bytes: width 3 at 24 bits needs 9 bytes and is stored as 12.
    file->rowBytes = (uint32_t(width) * (bits / 8) + 3) & ~3u;
    // A negative header height means the rows run top to bottom.
    file->topFirst = height < 0;
    return file;
}

std::shared_ptr<ImageFileReader::InputTgaImageFile> ImageFileReader::openTga(const std::wstring& path) {
    uint8_t header[18];
    if (!readHeader(path, header, sizeof header))
        return nullptr;
    uint32_t bits = header[16];
    uint8_t descriptor = header[17];
    // Only type 2 is accepted, and descriptor bit 0x10 is refused, since readVideo copies each row
    // left to right.
    if (header[2] != 2 || (bits != 24 && bits != 32) || (descriptor & 0x10) != 0)
        return nullptr;
    int32_t width = u16(header + 12);
    int32_t height = u16(header + 14);
    if (!validSize(width, height, "Plugin::ImageFileReader::openTga"))
        return nullptr;
    // A colour map may precede the pixels even of a true-colour image; it is skipped.
    int64_t colourMap = 0;
    if (header[1] != 0)
        colourMap = int64_t(u16(header + 5)) * ((header[7] + 7) / 8);
    auto file = std::make_shared<InputTgaImageFile>();
    setImage(*file, bits, width, height);
    file->path = path;
    // Pixels start after the 18-byte header, the ID field of header[0] bytes and the colour map.
    file->pixelOffset = 18 + header[0] + colourMap;
    // Unlike BMP rows, these are not padded.
    file->rowBytes = uint32_t(width) * (bits / 8);
    file->topFirst = (descriptor & 0x20) != 0;
    return file;
}

std::shared_ptr<Media::ImageBuffer> ImageFileReader::ImageFile::readVideo(int32_t) {
    constexpr const char* place = "Plugin::ImageFileReader::ImageFile::readVideo";
    auto& shared = Media::videoReadBuffer();
    // The shared buffer is held through reading and conversion, since the rows point into its
    // memory.
    std::lock_guard lock(shared.mutex);
    System::File file;
    file.open(System::FileName::expanded(path).c_str(), System::File::ModeRead);
    // The rows are counted in 64 bits and checked against the file and the 32-bit buffer before
    // anything is allocated for them.
    const uint64_t bytes = uint64_t(rowBytes) * uint64_t(height);
    // The file size is compared with pixelOffset first, so the subtraction cannot wrap. For
    // example, 100 rows of 12 bytes need 1200 bytes after the offset.
    if (bytes > UINT32_MAX || file.size() < pixelOffset || uint64_t(file.size() - pixelOffset) < bytes)
        throw System::makeErrorCodeException(place, System::ErrorReadFault);
    file.seek(pixelOffset);
    shared.data.allocMemory(uint32_t(bytes));
    file.readBlock(shared.data.data, int64_t(bytes));

    auto image = Media::ImageBuffer::create(int(format), width, height);
    const auto* rows = static_cast<const uint8_t*>(shared.data.data);
    const bool opaque = format == FormatBgrx;
    for (int32_t y = 0; y < height; ++y) {
        // Bottom-first files are read from the last stored row: with height 10, output row 0 comes
        // from stored row 9.
        const uint8_t* s = rows + size_t(topFirst ? y : height - 1 - y) * rowBytes;
        uint8_t* d = image->row(y);
        // 24-bit pixels are widened with 0 in the fourth byte; 32-bit rows are copied whole.
        if (opaque) {
            for (int32_t x = 0; x < width; ++x) {
                d[x * 4 + 0] = s[x * 3 + 0];
                d[x * 4 + 1] = s[x * 3 + 1];
                d[x * 4 + 2] = s[x * 3 + 2];
                d[x * 4 + 3] = 0;
            }
        } else {
            std::memcpy(d, s, size_t(width) * 4);
        }
    }
    return image;
}

} // namespace Plugin
