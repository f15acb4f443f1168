#pragma once
// Pixel format ids of the program (the numbers DXGI gives them, which the program stores in its
// configuration files) and how each is held in an OpenGL texture.

#include <cstdint>

namespace Platform::Gpu {

using Format = int32_t;

namespace Dxgi {
inline constexpr Format UNKNOWN = 0;
inline constexpr Format R32G32B32A32_FLOAT = 2;
inline constexpr Format R32G32B32A32_UINT = 3;
inline constexpr Format R32G32B32A32_SINT = 4;
inline constexpr Format R32G32B32_FLOAT = 6;
inline constexpr Format R32G32B32_UINT = 7;
inline constexpr Format R32G32B32_SINT = 8;
inline constexpr Format R16G16B16A16_FLOAT = 10;
inline constexpr Format R16G16B16A16_UNORM = 11;
inline constexpr Format R16G16B16A16_SNORM = 13;
inline constexpr Format R32G32_FLOAT = 16;
inline constexpr Format R32G32_UINT = 17;
inline constexpr Format R32G32_SINT = 18;
inline constexpr Format R8G8B8A8_UNORM = 28;
inline constexpr Format R32_FLOAT = 41;
inline constexpr Format R32_UINT = 42;
inline constexpr Format R32_SINT = 43;
inline constexpr Format A8_UNORM = 65;
inline constexpr Format G8R8_G8B8_UNORM = 69;
inline constexpr Format B8G8R8A8_UNORM = 87;
inline constexpr Format B8G8R8X8_UNORM = 88;
inline constexpr Format YUY2 = 107;
} // namespace Dxgi

// How a texture format lives in GL. Sizes are of one texel of the GL texture.
struct FormatInfo {
    Format format;
    const char* name;          // "DXGI_FORMAT_R8G8B8A8_UNORM"
    uint32_t internalFormat;   // GL sized internal format
    uint32_t transferFormat;   // format of uploads and read-backs (GL_BGRA for 87/88)
    uint32_t transferType;     // GL_UNSIGNED_BYTE, GL_HALF_FLOAT, ...
    uint32_t texelBytes;       // bytes of one GL texel (and of one transfer pixel)
    int32_t swizzle[4];        // GL_TEXTURE_SWIZZLE_RGBA, or {0} to keep the default
    uint32_t pixelsPerTexel;   // 2 for G8R8_G8B8 (two pixels per RGBA8 texel), else 1
    bool renderable;           // can be a colour attachment
};

// The entry of a format, or null for a format the layer does not hold in textures.
const FormatInfo* findFormat(Format format);
// Width in GL texels of a picture `width` pixels wide (G8R8_G8B8 packs two pixels per texel).
uint32_t texelWidth(const FormatInfo& info, uint32_t width);

} // namespace Platform::Gpu
