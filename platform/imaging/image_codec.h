#pragma once
// Image file decoding and encoding on Qt's image readers and writers (PNG, JPEG, BMP, GIF, TIFF, WebP
// and the other installed image format plug-ins).
//
// Every step answers with a status code in the HRESULT layout (0 = success) so that the media layer
// can name the failing step in its own error text. Any thread may use these classes; one object
// belongs to one thread for its whole life.

#include "platform/picture_limits.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Platform {

namespace ImageStatus {
inline constexpr int32_t Ok = 0;
inline constexpr int32_t Fail = static_cast<int32_t>(0x80004005u);
inline constexpr int32_t OutOfMemory = static_cast<int32_t>(0x8007000Eu);
inline constexpr int32_t InvalidArgument = static_cast<int32_t>(0x80070057u);
// No reader or writer handles the file's format.
inline constexpr int32_t ComponentNotFound = static_cast<int32_t>(0x88982F50u);
// The file's contents cannot be decoded.
inline constexpr int32_t BadImage = static_cast<int32_t>(0x88982F60u);
// The picture is larger than the program's largest (platform/picture_limits.h).
inline constexpr int32_t TooLarge = static_cast<int32_t>(0x88982F81u);
// Errors of the file system become the facility-7 form of errno.
int32_t fromErrno(int error);
} // namespace ImageStatus

// Pixel layouts of caller memory, 4 bytes per pixel.
enum class PixelLayout {
    Rgba,  // R, G, B, A straight alpha
    Pbgra, // B, G, R, A premultiplied
    Bgrx,  // B, G, R, ignored
    Bgra,  // B, G, R, A straight alpha
};

enum class ImageContainer { Png, Jpeg };

// Reads the first frame of an image file. A picture beyond the program's largest (pictureFits) is
// refused as TooLarge from its header, before anything is decoded or allocated, so a size field never
// drives an allocation. A file whose picture data was cut short is BadImage, not a picture with filler
// rows.
class ImageDecoder {
public:
    ImageDecoder();
    ~ImageDecoder();
    ImageDecoder(const ImageDecoder&) = delete;
    ImageDecoder& operator=(const ImageDecoder&) = delete;

    // Opens the file (UTF-8 path) and reads its header.
    int32_t open(const std::string& path);
    // open for a file known to be a PNG (the program's own pictures): Qt's PNG reader alone reads it.
    // Left to find a reader by the contents, Qt first asks, and so loads, every image-format plug-in.
    int32_t openPng(const std::string& path);
    // Size of frame 0; valid after a successful open, and after one refused as TooLarge (to name it).
    int32_t getSize(uint32_t& width, uint32_t& height) const;
    // Whether frame 0 converts to the layout (every decodable frame converts to RGBA).
    bool canConvert(PixelLayout layout) const;
    // Decodes frame 0 into rows of the layout. size is the byte count behind data; the picture must
    // fit: pitch >= width * 4 and pitch * (height - 1) + width * 4 <= size.
    int32_t copyPixels(PixelLayout layout, uint32_t pitch, size_t size, void* data);

private:
    // format null: found from the contents.
    int32_t openAs(const std::string& path, const char* format);
    struct State;
    std::unique_ptr<State> state_;
};

// Writes one picture into a new file. The picture goes to a temporary file beside the target that
// replaces the target only once it is complete, so a failed save leaves an existing target as it was.
class ImageEncoder {
public:
    ImageEncoder();
    ~ImageEncoder(); // removes the temporary file when commit did not happen
    ImageEncoder(const ImageEncoder&) = delete;
    ImageEncoder& operator=(const ImageEncoder&) = delete;

    // Creates the temporary file beside the UTF-8 target path.
    int32_t create(const std::string& path);
    // Chooses the format; fails when no writer for it is installed.
    int32_t setContainer(ImageContainer container);
    // quality 0..100 (JPEG); -1 keeps the writer's default.
    void setQuality(int quality);
    void setResolution(double dpiX, double dpiY);
    // Whether rows of the layout can be written (always: the layout is converted before writing).
    bool canConvert(PixelLayout layout) const;
    // Encodes the rows into the temporary file. rows must hold pitch * height bytes.
    int32_t write(const void* rows, uint32_t width, uint32_t height, int32_t pitch, PixelLayout layout);
    // Flushes the temporary file and renames it over the target.
    int32_t commit();

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace Platform
