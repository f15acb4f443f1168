/*
 * Holds a fixed table mapping each supported format id to its GL storage and transfer parameters,
 * built once inside a function-local static. findFormat scans it linearly, and texelWidth converts
 * a pixel width into GL texels using the entry's pixels-per-texel count.
 */
#include "platform/gpu/formats.h"

#include <epoxy/gl.h>

#include <array>

namespace Platform::Gpu {
namespace {


// A swizzle of zeros keeps GL's default. The trailing UNKNOWN row is never returned, since
// findFormat rejects that id first. Ids such as R32G32B32_UINT, R32G32B32_SINT and YUY2 have no
// row, so lookups for them yield null.
const std::array<FormatInfo, 19>& table() {
    static const std::array<FormatInfo, 19> formats = {{
        {Dxgi::R32G32B32A32_FLOAT, "DXGI_FORMAT_R32G32B32A32_FLOAT", GL_RGBA32F, GL_RGBA, GL_FLOAT, 16, {0, 0, 0, 0}, 1, true},
        {Dxgi::R32G32B32A32_UINT, "DXGI_FORMAT_R32G32B32A32_UINT", GL_RGBA32UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT, 16, {0, 0, 0, 0}, 1, true},
        {Dxgi::R32G32B32A32_SINT, "DXGI_FORMAT_R32G32B32A32_SINT", GL_RGBA32I, GL_RGBA_INTEGER, GL_INT, 16, {0, 0, 0, 0}, 1, true},
        {Dxgi::R32G32B32_FLOAT, "DXGI_FORMAT_R32G32B32_FLOAT", GL_RGB32F, GL_RGB, GL_FLOAT, 12, {0, 0, 0, 0}, 1, false},
        {Dxgi::R16G16B16A16_FLOAT, "DXGI_FORMAT_R16G16B16A16_FLOAT", GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 8, {0, 0, 0, 0}, 1, true},
        {Dxgi::R16G16B16A16_UNORM, "DXGI_FORMAT_R16G16B16A16_UNORM", GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, 8, {0, 0, 0, 0}, 1, true},
        {Dxgi::R16G16B16A16_SNORM, "DXGI_FORMAT_R16G16B16A16_SNORM", GL_RGBA16_SNORM, GL_RGBA, GL_SHORT, 8, {0, 0, 0, 0}, 1, true},
        {Dxgi::R32G32_FLOAT, "DXGI_FORMAT_R32G32_FLOAT", GL_RG32F, GL_RG, GL_FLOAT, 8, {0, 0, 0, 0}, 1, true},
        {Dxgi::R32G32_UINT, "DXGI_FORMAT_R32G32_UINT", GL_RG32UI, GL_RG_INTEGER, GL_UNSIGNED_INT, 8, {0, 0, 0, 0}, 1, true},
        {Dxgi::R32G32_SINT, "DXGI_FORMAT_R32G32_SINT", GL_RG32I, GL_RG_INTEGER, GL_INT, 8, {0, 0, 0, 0}, 1, true},
        {Dxgi::R8G8B8A8_UNORM, "DXGI_FORMAT_R8G8B8A8_UNORM", GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, {0, 0, 0, 0}, 1, true},
        {Dxgi::R32_FLOAT, "DXGI_FORMAT_R32_FLOAT", GL_R32F, GL_RED, GL_FLOAT, 4, {0, 0, 0, 0}, 1, true},
        {Dxgi::R32_UINT, "DXGI_FORMAT_R32_UINT", GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, 4, {0, 0, 0, 0}, 1, true},
        {Dxgi::R32_SINT, "DXGI_FORMAT_R32_SINT", GL_R32I, GL_RED_INTEGER, GL_INT, 4, {0, 0, 0, 0}, 1, true},
        // Mask alpha lives in red; sampling sees (0, 0, 0, R).
        {Dxgi::A8_UNORM, "DXGI_FORMAT_A8_UNORM", GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED}, 1, true},
        // YUY2 rows held as RGBA8 at half width; the reading shader unpacks (U, Y0 or Y1, V).
        {Dxgi::G8R8_G8B8_UNORM, "DXGI_FORMAT_G8R8_G8B8_UNORM", GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, {0, 0, 0, 0}, 2, false},
        {Dxgi::B8G8R8A8_UNORM, "DXGI_FORMAT_B8G8R8A8_UNORM", GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, {0, 0, 0, 0}, 1, true},
        {Dxgi::B8G8R8X8_UNORM, "DXGI_FORMAT_B8G8R8X8_UNORM", GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}, 1, true},
        {Dxgi::UNKNOWN, "DXGI_FORMAT_UNKNOWN", 0, 0, 0, 0, {0, 0, 0, 0}, 1, false},
    }};
    return formats;
}

} // namespace

// Returns a pointer into the static table, valid for the rest of the process.
const FormatInfo* findFormat(Format format) {
    if (format == Dxgi::UNKNOWN)
        return nullptr;
    for (const auto& info : table())
        if (info.format == format)
            return &info;
    return nullptr;
}

uint32_t texelWidth(const FormatInfo& info, uint32_t width) {
    // Rounds up so a trailing half texel still gets storage. G8R8_G8B8 at 5 pixels gives (5 + 1) /
    // 2 = 3 texels; formats with one pixel per texel return the width unchanged.
    return (width + info.pixelsPerTexel - 1) / info.pixelsPerTexel;
}

} // namespace Platform::Gpu
