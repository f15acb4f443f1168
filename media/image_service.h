#pragma once
// Image files: decodes the first frame of an image file into an RGBA picture (format 28) and encodes
// rows into PNG or JPEG files. The service exists once, held by the entry function.
//
// Threads: any thread may call it at the same time (the pre-load caches decode, the output worker
// encodes); each call uses its own decoder or encoder and keeps nothing afterwards.

#include <cstdint>
#include <memory>
#include <string>

namespace Platform {
class Bitmap;
class DrawTarget;
} // namespace Platform

namespace Media {

class ImageBuffer;

class ImageService {
public:
    // Layouts of the rows handed to saveToFile and of the decoded pictures, 4 bytes a pixel.
    enum class PixelFormat {
        Rgba32,  // R, G, B, A: what decoding produces (format 28)
        Pbgra32, // B, G, R, A premultiplied
        Bgr32,   // B, G, R, ignored byte
        Bgra32,  // B, G, R, A
    };
    enum class Container { Png, Jpeg };
    // One encoder option: "ImageQuality" (0.0 .. 1.0) is the one the writers use.
    struct EncoderOption {
        std::wstring name;
        float value = 0.0f;
    };

    ImageService();
    ~ImageService();
    ImageService(const ImageService&) = delete;
    ImageService& operator=(const ImageService&) = delete;

    // Reads the file's header: format 28 and the size of frame 0; whether it converts to RGBA.
    // A file that cannot be opened or read throws.
    bool canLoadFile(const wchar_t* path, int32_t& format, uint32_t& width, uint32_t& height);
    // Frame 0 as a new image of format 28 with the default pitch. Throws on any failure.
    std::shared_ptr<ImageBuffer> loadFromFile(const wchar_t* path);
    // Encodes the rows into the file, replacing it only once the new file is complete: a failed save
    // leaves no new file and an existing file as it was. Throws on any failure.
    void saveToFile(const wchar_t* path, const void* rows, uint32_t width, uint32_t height, int32_t pitch,
                    PixelFormat sourceFormat, Container container, const EncoderOption* option);
    // The program's PNG resource of the id (the file icons/<id>.png beside the program) decoded to
    // premultiplied RGBA for the target; the caller owns the reference. A missing resource throws
    // the FindResource error (media/image_resource.cpp).
    Platform::Bitmap* loadFromResource(int resourceId, Platform::DrawTarget* target);
};

} // namespace Media
