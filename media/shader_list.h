#pragma once
// The shaders every part of the program shares: the 26 full-screen passes, the quad vertex shaders
// and quad vertex buffers, the object pipeline (12 pixel and 9 vertex shaders with its single-quad
// buffers and constant blocks) and the 3 single-pixel compute shaders. Users address a shader by its
// place in the list.
//
// Lifetime: built once by the render resource service after the Direct3D service, which must
// outlive it. The shaders load on a thread the constructor starts, the quad and constant buffers
// when the device is up: the first GPU user waits for both (Direct3DService::whenDeviceUp), and a
// shader that cannot be loaded throws out of that first use.
// Threads: built on one thread, then only read; the constant blocks' memory copies and the
// single-quad buffers are refilled per draw and assume one thread issues the drawing.

#include "media/direct3d_service.h"
#include "media/shader.h"
#include "media/vertex_buffer.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>

namespace Shader {

// The object constant block "Constant" (slot 0 of the object vertex and pixel shaders).
struct alignas(16) ObjectConstant {
    float projection[16];
    float alpha;
    int32_t blend;
    float reserved0[2];
    float normalWorld[16];
    float shine;
    float reserved1[3];
};
static_assert(sizeof(ObjectConstant) == 160);
static_assert(offsetof(ObjectConstant, alpha) == 64 && offsetof(ObjectConstant, blend) == 68);
static_assert(offsetof(ObjectConstant, normalWorld) == 80 && offsetof(ObjectConstant, shine) == 144);

// The light projection block (slot 1 of the shadow vertex shaders).
struct alignas(16) LightProjectionConstant {
    float lightProjection[16];
};
static_assert(sizeof(LightProjectionConstant) == 64);

// The small block shared by the passes whose "constant0" fits in 16 bytes.
struct alignas(16) SmallConstant {
    uint8_t bytes[16];
};

class ShaderList {
public:
    static constexpr size_t PixelShaderCount = 26;
    static constexpr size_t ObjectPixelShaderCount = 14;
    static constexpr size_t ObjectVertexShaderCount = 9;
    static constexpr size_t ComputeShaderCount = 3;

    ShaderList();
    ~ShaderList();
    ShaderList(const ShaderList&) = delete;
    ShaderList& operator=(const ShaderList&) = delete;

    // Uploads the memory copy of a constant block into its buffer on the calling thread's context.
    void updateSmallConstant();
    void updateObjectConstant();
    void updateLightProjection();

    // Members in construction order; destruction runs in reverse.
    std::array<Media::PixelShader, PixelShaderCount> pixelShaders;  // table A: full-screen passes
    Media::VertexShader positionVertexShader;                       // "POSITION" -> "SV_Position"
    Media::VertexShader texturedVertexShader;                       // plus "TEXCOORD"
    Media::VertexBufferCommon positionQuad;                         // 4 vertices of 12 bytes, strip
    Media::VertexBufferCommon texturedQuad;                         // 4 vertices of 28 bytes, strip
    Media::ConstantBufferCommon smallConstant;                      // 16 bytes
    SmallConstant smallConstantData{};
    std::array<Media::PixelShader, ObjectPixelShaderCount> objectPixelShaders;    // ps0 .. ps13
    std::array<Media::VertexShader, ObjectVertexShaderCount> objectVertexShaders;  // vs0 .. vs8
    Media::VertexBufferCommon singleQuad28;                         // 4 vertices of 28 bytes, strip
    Media::VertexBufferCommon singleQuad40;                         // 4 vertices of 40 bytes, strip
    Media::ConstantBufferCommon objectConstant;                     // 160 bytes
    ObjectConstant objectConstantData{};
    Media::ConstantBufferCommon lightProjection;                    // 64 bytes
    LightProjectionConstant lightProjectionData{};
    std::array<Media::ComputeShader, ComputeShaderCount> computeShaders;  // cs0 .. cs2

private:
    void loadShaders();
    void startLoading();
    void finishLoading();
    void createBuffers();
    std::mutex loaderMutex_;
    bool loadStarted_ = false;  // the loader thread is running or the shaders are in
    std::thread loader_;
    std::exception_ptr loadError_;
    uint64_t devicePrepare_ = 0;
    uint64_t deviceUse_ = 0;
};

} // namespace Shader
