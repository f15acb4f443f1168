#pragma once
// A picture in processor memory: rows top first, each row `pitch` bytes (the row size rounded up to
// 32 bytes by default), in one of the program's pixel formats; and the preview's copy of a frame.
//
// Ownership: images are shared through std::shared_ptr (create()). An image has no lock of its own.

#include "core/data_buffer.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

namespace Platform {
class Bitmap;
class DrawTarget;
} // namespace Platform

namespace Media {

class RenderBuffer;

// The DIB header fields the row converters read and write (the layout of the 40-byte header).
struct BitmapInfoHeader {
    uint32_t biSize = 0;
    int32_t biWidth = 0;
    int32_t biHeight = 0;
    uint16_t biPlanes = 0;
    uint16_t biBitCount = 0;
    uint32_t biCompression = 0;
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
};
static_assert(sizeof(BitmapInfoHeader) == 40);

// 32-byte aligned storage that only grows. Storage of LargeStorage bytes or more is a mapping of its
// own advised for 2 MB pages: a movie frame's image is new memory each frame (the image cache keeps
// every frame until its budget is full), and each 4 KB page's first touch costs a fault (tens of
// microseconds on this kind of guest), a 2 MB page's one fault per 512 of them. Such a mapping is
// rounded up to whole 2 MB pages when that adds at most an eighth; freed, it is kept for the next
// storage of the same mapped size (at most KeptBlocks of them, KeptBytes together), whose pages are
// then already there. Storage is never shared: a kept mapping belongs to no ImageData.
class ImageData {
public:
    static constexpr size_t LargeStorage = size_t{2} << 20;
    static constexpr size_t KeptBlocks = 4;
    static constexpr size_t KeptBytes = size_t{64} << 20;

    ImageData() = default;
    ~ImageData();
    ImageData(const ImageData&) = delete;
    ImageData& operator=(const ImageData&) = delete;

    // Makes room for `bytes` (old contents are not kept when it grows); throws ErrorNotEnoughMemory.
    void reserve(size_t bytes);
    uint8_t* data() { return mapped_ ? mapped_ : static_cast<uint8_t*>(heap_.data); }
    const uint8_t* data() const { return mapped_ ? mapped_ : static_cast<const uint8_t*>(heap_.data); }
    size_t capacity() const { return mapped_ ? mappedLength_ : heap_.capacity; }
    // Whether the storage is a mapping of its own (LargeStorage and up).
    bool mapped() const { return mapped_ != nullptr; }
    void swap(ImageData& other);
    size_t size = 0;  // pitch × height after a resize

    // Freed mappings kept for reuse, and their bytes (for tests).
    static size_t keptBlocks();
    static size_t keptBytes();
    // Unmaps every kept mapping (tests start from none).
    static void releaseKept();

private:
    void release();
    System::AlignedBuffer heap_; // storage under LargeStorage
    uint8_t* mapped_ = nullptr;  // storage of LargeStorage and up
    size_t mappedLength_ = 0;
};

class ImageBuffer {
public:
    int32_t width = 0;
    int32_t height = 0;
    int32_t pitch = 0;
    int32_t format = 0;
    ImageData data;

    static std::shared_ptr<ImageBuffer> create(int format, int width, int height);
    // pitch 0: the default pitch of the current format (throws "image format not supported." for a
    // format without one, after width and height are set). A size beyond the largest picture throws
    // (checkPictureSize) and leaves the image as it was.
    void resize(int width, int height, int pitch = 0);
    static int32_t getDefaultPitchSize(int32_t format, int32_t width);
    static int32_t bytesPerPixel(int32_t format);  // 0 outside the table
    // Throws "picture too large." with the size and the bound (platform/picture_limits.h) when a side
    // is negative or the picture passes the program's largest; readers call it on a file's header.
    static void checkPictureSize(const char* place, int64_t width, int64_t height);

    static void getBitmapInfoHeader(BitmapInfoHeader& header, int format, int width, int height);
    void convertFrom(const BitmapInfoHeader& header, const void* bits);
    void convertTo(const BitmapInfoHeader& header, void* bits) const;
    // DIB rows first .. first + rows - 1 of convertTo's result (row 0 the DIB's first, the bottom one
    // for the bottom-up formats) into bits, row after row at the DIB's stride: the same bytes as the
    // whole conversion's, for a writer that converts and writes a frame a band at a time.
    void convertRowsTo(const BitmapInfoHeader& header, int first, int rows, void* bits) const;
    // Writes the image's B, G, R, X rows (formats 87, 88) as a JPEG file; quality 0..100.
    void saveToJpegFile(const wchar_t* path, uint32_t quality) const;

    uint8_t* row(int y) { return data.data() + static_cast<size_t>(y) * pitch; }
    const uint8_t* row(int y) const { return data.data() + static_cast<size_t>(y) * pitch; }

    // A bitmap of the RGBA8 rows for a 2-D target (the caller owns the reference); the format field
    // is not checked. Alpha modes: 1 premultiplied rows, 2 straight alpha, 3 alpha ignored (opaque).
    void createRenderTargetBitmap(Platform::Bitmap*& out, Platform::DrawTarget* target, int32_t alphaMode) const;
};

// The image `image` holds when nobody else shares it, else a new empty one put into `image`: for the
// read-backs that refill their caller's image instead of allocating one per frame.
ImageBuffer& reuseImage(std::shared_ptr<ImageBuffer>& image);

// Images of one kind kept for reuse by a stream of frames (the player's ring): a refilled image of
// the same size keeps its storage, so in steady state a frame allocates nothing. Any thread; lock
// inside.
class ImageBufferPool {
public:
    explicit ImageBufferPool(size_t limit = 8) : limit_(limit) {}
    // A kept image, or a new empty one when none is kept (counted in made()).
    std::shared_ptr<ImageBuffer> take();
    // Keeps image for a later take() when nobody else holds it and fewer than the limit are kept;
    // otherwise lets it go.
    void give(std::shared_ptr<ImageBuffer> image);
    // Lets every kept image go; the new limit applies from now on.
    void clear(size_t limit);
    size_t made() const;
    size_t kept() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<ImageBuffer>> kept_;
    size_t limit_;
    size_t made_ = 0;
};

// The preview's last frame as RGBA8, written by the render worker and read by the UI thread under mutex.
class DisplayImageBuffer {
public:
    DisplayImageBuffer() { image.format = 28; }
    // Replaces image with the frame (resolved first when multisampled), converted to RGBA8 clamped.
    // The frame is read into a second image outside the lock; the two trade places under it.
    void copyFrom(RenderBuffer& frame);
    ImageBuffer image;
    std::mutex mutex;

private:
    ImageBuffer back_;  // render worker only
};

} // namespace Media
