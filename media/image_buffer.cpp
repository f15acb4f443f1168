/*
 * Storage and layout for images, plus conversion to and from DIB pixel rows. Small buffers come
 * from the heap. Buffers of LargeStorage bytes or more are large-page mappings; a freed mapping
 * goes to a process-wide kept list, capped by ImageData::KeptBlocks and KeptBytes, and a later
 * request of exactly the same mapped length takes it back. ImageBufferPool does the same for whole
 * ImageBuffers, taking back only those it alone owns. The pitch of an ImageBuffer is rounded up to
 * 32 bytes; convertFrom and convertRowsTo move rows between that layout and 4-byte-aligned DIB
 * rows, turning the 24- and 32-bit rows upside down.
 */
#include "media/image_buffer.h"

#include "core/exception.h"
#include "core/log.h"
#include "platform/picture_limits.h"
#include "platform/system/large_pages.h"

#include <algorithm>

#include <cstring>
#include <immintrin.h>
#include <new>
#include <utility>

#include <sys/mman.h>

namespace Media {
namespace {

// Packs the four characters with the first in the lowest byte, as the biCompression codes below
// expect.
constexpr uint32_t fourcc(const char (&text)[5]) {
    return static_cast<uint32_t>(text[0]) | (static_cast<uint32_t>(text[1]) << 8) | (static_cast<uint32_t>(text[2]) << 16) |
           (static_cast<uint32_t>(text[3]) << 24);
}

// 64 bits: the header may come from a plug-in.
int64_t dibStride(const BitmapInfoHeader& header) { return (int64_t(header.biBitCount / 8) * header.biWidth + 3) / 4 * 4; }

} // namespace

namespace {

// Freed mappings, by their mapped size; any thread.
struct KeptMappings {
    std::mutex mutex;
    // Each block is paired with its mapped length, and bytes is the sum of those lengths.
    std::vector<std::pair<uint8_t*, size_t>> blocks;
    size_t bytes = 0;
};

KeptMappings& keptMappings() {
    static KeptMappings* kept = new KeptMappings; // outlives every image, static ones included
    return *kept;
}

uint8_t* takeKept(size_t length) {
    KeptMappings& kept = keptMappings();
    std::lock_guard lock(kept.mutex);
    // Only an exact length match is taken, because the block is later unmapped or given back with
    // the length it was mapped at.
    for (auto it = kept.blocks.begin(); it != kept.blocks.end(); ++it) {
        if (it->second == length) {
            uint8_t* block = it->first;
            kept.bytes -= length;
            kept.blocks.erase(it);
            return block;
        }
    }
    return nullptr;
}

void unmap(uint8_t* block, size_t length) { ::munmap(block, length); }

void giveKept(uint8_t* block, size_t length) {
    KeptMappings& kept = keptMappings();
    {
        std::lock_guard lock(kept.mutex);
        // A block is kept only while both caps hold after adding it; otherwise it is unmapped,
        // outside the lock.
        if (kept.blocks.size() < ImageData::KeptBlocks && kept.bytes + length <= ImageData::KeptBytes) {
            kept.blocks.emplace_back(block, length);
            kept.bytes += length;
            return;
        }
    }
    unmap(block, length);
}


} // namespace

ImageData::~ImageData() { release(); }

// Clears both the mapping and the heap block, so calling it a second time does nothing further.
void ImageData::release() {
    if (mapped_)
        giveKept(mapped_, mappedLength_);
    mapped_ = nullptr;
    mappedLength_ = 0;
    heap_.freeMemory();
}

void ImageData::reserve(size_t bytes) {
    // Sizes stay within 32 bits, as the program's pictures do.
    if (bytes > UINT32_MAX)
        throw System::makeErrorCodeException("Media::ImageData::reserve", System::ErrorNotEnoughMemory);
    if (bytes <= capacity())
        return;
    // Smaller sizes stay on the heap and never touch the kept list.
    if (bytes < LargeStorage) {
        heap_.allocMemory(static_cast<uint32_t>(bytes));
        return;
    }
    // The large path drops the current storage first, so the old contents are not carried over
    // into the new block.
    release();
    const size_t length = Platform::largePageLength(bytes);
    uint8_t* block = takeKept(length);
    if (!block)
        block = Platform::mapLargePages(length);
    if (!block)
        throw System::makeErrorCodeException("Media::ImageData::reserve", System::ErrorNotEnoughMemory);
    mapped_ = block;
    mappedLength_ = length;
}

// Size is swapped along with the storage so each object keeps describing its own bytes.
void ImageData::swap(ImageData& other) {
    std::swap(heap_.data, other.heap_.data);
    std::swap(heap_.capacity, other.heap_.capacity);
    std::swap(heap_.size, other.heap_.size);
    std::swap(mapped_, other.mapped_);
    std::swap(mappedLength_, other.mappedLength_);
    std::swap(size, other.size);
}

size_t ImageData::keptBlocks() {
    KeptMappings& kept = keptMappings();
    std::lock_guard lock(kept.mutex);
    return kept.blocks.size();
}

size_t ImageData::keptBytes() {
    KeptMappings& kept = keptMappings();
    std::lock_guard lock(kept.mutex);
    return kept.bytes;
}

void ImageData::releaseKept() {
    std::vector<std::pair<uint8_t*, size_t>> blocks;
    {
        KeptMappings& kept = keptMappings();
        std::lock_guard lock(kept.mutex);
        // The list is moved out under the lock and unmapped afterwards, so other threads are not
        // held up by the munmap calls.
        blocks.swap(kept.blocks);
        kept.bytes = 0;
    }
    for (auto [block, length] : blocks)
        unmap(block, length);
}

ImageBuffer& reuseImage(std::shared_ptr<ImageBuffer>& image) {
    // A buffer is reused only when the caller holds the sole reference; if it is shared, a fresh
    // one is made so other holders never see it overwritten.
    if (!image || image.use_count() != 1)
        image = std::make_shared<ImageBuffer>();
    return *image;
}

std::shared_ptr<ImageBuffer> ImageBufferPool::take() {
    {
        std::lock_guard lock(mutex_);
        if (!kept_.empty()) {
            auto image = std::move(kept_.back());
            kept_.pop_back();
            return image;
        }
        // Made counts only the new buffers, not the reused ones, and the allocation itself happens
        // after the lock is dropped.
        ++made_;
    }
    return std::make_shared<ImageBuffer>();
}

void ImageBufferPool::give(std::shared_ptr<ImageBuffer> image) {
    // A null image, or one still shared elsewhere, is not kept. Past the limit the image is also
    // dropped, and it is freed when the parameter goes out of scope.
    if (!image || image.use_count() != 1)
        return;
    std::lock_guard lock(mutex_);
    if (kept_.size() < limit_)
        kept_.push_back(std::move(image));
}

void ImageBufferPool::clear(size_t limit) {
    // Gone is declared before the lock, so it is destroyed after the lock is released, and the
    // dropped images are freed without the mutex held.
    std::vector<std::shared_ptr<ImageBuffer>> gone;
    std::lock_guard lock(mutex_);
    gone.swap(kept_);
    limit_ = limit;
}

size_t ImageBufferPool::made() const {
    std::lock_guard lock(mutex_);
    return made_;
}

size_t ImageBufferPool::kept() const {
    std::lock_guard lock(mutex_);
    return kept_.size();
}

int32_t ImageBuffer::bytesPerPixel(int32_t format) {
    switch (format) {
    case 10: case 11: case 13: return 8;
    case 28: case 87: case 88: return 4;
    case 107: return 2;
    // Zero marks an unsupported format, and getDefaultPitchSize turns it into an exception.
    default: return 0;
    }
}

int32_t ImageBuffer::getDefaultPitchSize(int32_t format, int32_t width) {
    const int32_t bytes = bytesPerPixel(format);
    if (bytes == 0)
        throw System::makeExceptionFormat("Media::ImageBuffer::getDefaultPitchSize", "image format not supported.",
                                          L"dxgi format = %d", format);
    // Rounds up to 32 bytes. For example, width 5 at 4 bytes per pixel is 20 bytes, giving a pitch
    // of 32; width 1920 gives 7680, already a multiple of 32.
    const int64_t pitch = (int64_t(width) * bytes + 31) / 32 * 32;
    if (pitch > INT32_MAX)
        throw System::makeExceptionFormat("Media::ImageBuffer::getDefaultPitchSize", "picture too large.",
                                          L"width = %d", width);
    return static_cast<int32_t>(pitch);
}

std::shared_ptr<ImageBuffer> ImageBuffer::create(int format, int width, int height) {
    auto image = std::make_shared<ImageBuffer>();
    // The format must be set before resize, because resize derives the pitch from it.
    image->format = format;
    image->resize(width, height);
    return image;
}

void ImageBuffer::checkPictureSize(const char* place, int64_t w, int64_t h) {
    // A zero side is checked as if it were 1, so a 0 x N picture passes whenever 1 x N fits;
    // negative sizes always throw.
    if (w >= 0 && h >= 0 && Platform::pictureFits(uint64_t(std::max<int64_t>(w, 1)), uint64_t(std::max<int64_t>(h, 1))))
        return;
    throw System::makeExceptionFormat(place, "picture too large.",
                                      L"%lld x %lld pixels; a picture holds at most %u pixels a side and %llu in all",
                                      static_cast<long long>(w), static_cast<long long>(h), Platform::MaxPictureSide,
                                      static_cast<unsigned long long>(Platform::MaxPicturePixels));
}

void ImageBuffer::resize(int newWidth, int newHeight, int newPitch) {
    checkPictureSize("Media::ImageBuffer::resize", newWidth, newHeight);
    width = newWidth;
    height = newHeight;
    if (newPitch == 0)
        newPitch = getDefaultPitchSize(format, width);
    pitch = newPitch;
    // The reserve is rounded up to 32 bytes while size stays exact. For example, pitch 20 and
    // height 3 reserve 64 bytes for a size of 60.
    data.reserve((static_cast<size_t>(pitch) * height + 31) / 32 * 32);
    data.size = static_cast<size_t>(pitch) * height;
}

void ImageBuffer::getBitmapInfoHeader(BitmapInfoHeader& header, int format, int width, int height) {
    header.biSize = 40;
    header.biPlanes = 1;
    header.biWidth = width;
    header.biHeight = height;
    int bytes = 0;
    switch (format) {
    case 10: header.biCompression = fourcc("HF64"); header.biBitCount = 64; bytes = 8; break;
    case 11: header.biCompression = fourcc("PA64"); header.biBitCount = 64; bytes = 8; break;
    case 13: header.biCompression = fourcc("YC48"); header.biBitCount = 48; bytes = 6; break;
    case 87: header.biCompression = 0; header.biBitCount = 32; bytes = 4; break;
    case 88: header.biCompression = 0; header.biBitCount = 24; bytes = 3; break;
    case 107: header.biCompression = fourcc("YUY2"); header.biBitCount = 16; bytes = 2; break;
    default:
        throw System::makeExceptionFormat("Media::ImageBuffer::getBitmapInfoHeader", "image format not supported.",
                                          L"dxgi format = %d", format);
    }
    // A picture within the bound has at most 8 x 2^26 bytes: the 32-bit field holds it.
    checkPictureSize("Media::ImageBuffer::getBitmapInfoHeader", width, height);
    // Rows are padded to 4 bytes. For example, 24 bits at width 5 and height 2 gives 16 x 2 = 32
    // bytes.
    header.biSizeImage = static_cast<uint32_t>((int64_t(width) * bytes + 3) / 4 * 4 * height);
}

void ImageBuffer::convertFrom(const BitmapInfoHeader& header, const void* bits) {
    const auto* src = static_cast<const uint8_t*>(bits);
    const int64_t stride = dibStride(header);
    const int bit = header.biBitCount;
    // The 16-bit and 48-bit rows are copied top-down, while the 24-bit and 32-bit rows are read
    // last row first.
    if (bit == 16 && format == 107) {
        for (int y = 0; y < height; ++y)
            std::memcpy(row(y), src + static_cast<size_t>(y) * stride, static_cast<size_t>(std::min<int64_t>(stride, pitch)));
    } else if (bit == 24 && format == 88) {
        for (int y = 0; y < height; ++y) {
            const uint8_t* s = src + static_cast<size_t>(height - 1 - y) * stride;
            uint8_t* d = row(y);
            for (int x = 0; x < width; ++x) {
                d[x * 4 + 0] = s[x * 3 + 0];
                d[x * 4 + 1] = s[x * 3 + 1];
                d[x * 4 + 2] = s[x * 3 + 2];
                // The fourth byte of each pixel, which has no source, is set to 0.
                d[x * 4 + 3] = 0;
            }
        }
    } else if (bit == 32 && format == 87) {
        for (int y = 0; y < height; ++y)
            std::memcpy(row(y), src + static_cast<size_t>(height - 1 - y) * stride, static_cast<size_t>(std::min<int64_t>(stride, pitch)));
    } else if (bit == 48 && format == 13) {
        for (int y = 0; y < height; ++y) {
            const auto* s = reinterpret_cast<const uint16_t*>(src + static_cast<size_t>(y) * stride);
            auto* d = reinterpret_cast<uint16_t*>(row(y));
            for (int x = 0; x < width; ++x) {
                d[x * 4 + 0] = s[x * 3 + 0];
                d[x * 4 + 1] = s[x * 3 + 1];
                d[x * 4 + 2] = s[x * 3 + 2];
                d[x * 4 + 3] = 0;
            }
        }
    } else if (bit == 64 && (format == 10 || format == 11)) {
        // When pitch equals width x 8, the DIB stride is also width x 8, so the rows are
        // contiguous in both layouts and one copy covers them all.
        if (pitch == width * 8)
            std::memcpy(data.data(), src, static_cast<size_t>(width) * height * 8);
        else
            for (int y = 0; y < height; ++y)
                std::memcpy(row(y), src + static_cast<size_t>(y) * stride, static_cast<size_t>(width) * 8);
    } else {
        // Unknown pairs of bit count and format leave a zeroed image rather than stale bytes.
        System::Log::warn("Media::ImageBuffer::convertFrom", "can not convert DIB image data. bit=%d fcc=%04x", bit,
                          header.biCompression);
        std::memset(data.data(), 0, data.size);
    }
}

namespace {

// Pixels' B, G, R bytes of 4-byte pixels into 3-byte ones; the scalar steps the vector ones stand for.
void bgrOfBgrxPlain(const uint8_t* s, uint8_t* d, int from, int width) {
    for (int x = from; x < width; ++x) {
        d[x * 3 + 0] = s[x * 4 + 0];
        d[x * 3 + 1] = s[x * 4 + 1];
        d[x * 3 + 2] = s[x * 4 + 2];
    }
}

// Four pixels a shuffle; each 16-byte store's last 4 bytes are overwritten by the next store, so a
// store is made only where its 16 bytes stay inside the row's own 3 x width (the rest go one by one).
__attribute__((target("ssse3"))) void bgrOfBgrxShuffled(const uint8_t* s, uint8_t* d, int width) {
    // The -1 entries make the shuffle write zero to the last four bytes, which the next store or
    // the scalar tail then overwrites.
    const __m128i pick = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    int x = 0;
    // A store at x writes bytes 3x to 3x + 15, which stays inside 3 x width only while x + 6 <=
    // width. For example, width 7 stores once, at x = 0, covering 16 of its 21 bytes, and pixels 4
    // to 6 go through the scalar loop.
    for (; x + 6 <= width; x += 4) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x * 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x * 3), _mm_shuffle_epi8(pixels, pick));
    }
    bgrOfBgrxPlain(s, d, x, width);
}

} // namespace

void ImageBuffer::convertTo(const BitmapInfoHeader& header, void* bits) const { convertRowsTo(header, 0, height, bits); }

void ImageBuffer::convertRowsTo(const BitmapInfoHeader& header, int first, int rows, void* bits) const {
    auto* dst = static_cast<uint8_t*>(bits);
    const int64_t stride = dibStride(header);
    const int bit = header.biBitCount;
    // Rows past the image's own are left as they are, as the whole conversion leaves them.
    const int end = std::min(first + rows, height);
    // Output rows are counted from first, so bits points at the band's first row, not the whole
    // picture.
    auto out = [&](int y) { return dst + static_cast<size_t>(y - first) * stride; };
    if (bit == 16 && format == 107) {
        for (int y = first; y < end; ++y)
            std::memcpy(out(y), row(y), static_cast<size_t>(std::min<int64_t>(stride, pitch)));
    } else if (bit == 24 && format == 88) {
        // The CPU check runs once per process, the first time a 24-bit conversion happens.
        static const bool shuffled = __builtin_cpu_supports("ssse3");
        for (int y = first; y < end; ++y) {
            if (shuffled)
                bgrOfBgrxShuffled(row(height - 1 - y), out(y), width);
            else
                bgrOfBgrxPlain(row(height - 1 - y), out(y), 0, width);
        }
    } else if (bit == 32 && format == 87) {
        for (int y = first; y < end; ++y)
            std::memcpy(out(y), row(height - 1 - y), static_cast<size_t>(std::min<int64_t>(stride, pitch)));
    } else if (bit == 48 && format == 13) {
        for (int y = first; y < end; ++y) {
            const auto* s = reinterpret_cast<const uint16_t*>(row(y));
            auto* d = reinterpret_cast<uint16_t*>(out(y));
            for (int x = 0; x < width; ++x) {
                d[x * 3 + 0] = s[x * 4 + 0];
                d[x * 3 + 1] = s[x * 4 + 1];
                d[x * 3 + 2] = s[x * 4 + 2];
            }
        }
    } else if (bit == 64 && (format == 10 || format == 11)) {
        // The end > first test skips the single copy for an empty band, so row(first) is never
        // taken past the last row.
        if (stride == pitch && end > first)
            std::memcpy(dst, row(first), static_cast<size_t>(stride) * static_cast<size_t>(end - first));
        else
            for (int y = first; y < end; ++y)
                std::memcpy(out(y), row(y), static_cast<size_t>(width) * 8);
    }
}

} // namespace Media
