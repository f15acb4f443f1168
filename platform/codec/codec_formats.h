#pragma once
// The format records of RIFF media files (AVI "strf", WAV "fmt "), laid out byte for byte as the
// files store them, and the four-character codes the decoders are asked for.

#include <cstdint>

namespace Platform {

#pragma pack(push, 1)
struct WaveFormatEx {
    uint16_t formatTag;
    uint16_t channels;
    uint32_t samplesPerSec;
    uint32_t avgBytesPerSec;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
    uint16_t extraSize; // bytes that follow the record
};

struct BitmapInfoHeader {
    uint32_t size;
    int32_t width;
    int32_t height;
    uint16_t planes;
    uint16_t bitCount;
    uint32_t compression;
    uint32_t sizeImage;
    int32_t xPelsPerMeter;
    int32_t yPelsPerMeter;
    uint32_t clrUsed;
    uint32_t clrImportant;
};
#pragma pack(pop)
static_assert(sizeof(WaveFormatEx) == 18);
static_assert(sizeof(BitmapInfoHeader) == 40);

constexpr uint32_t makeFourCC(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
           uint32_t(uint8_t(d)) << 24;
}

inline constexpr uint16_t WaveFormatPcm = 1;
inline constexpr uint16_t WaveFormatFloat = 3;
inline constexpr uint32_t FourCCYuy2 = makeFourCC('Y', 'U', 'Y', '2');
inline constexpr uint32_t CompressionRgb = 0;

} // namespace Platform
