#pragma once
// Shaders: SPIR-V (compiled from HLSL by glslc at build time, or by compileHlsl at run time) is
// reflected with SPIRV-Cross and turned into GLSL 4.50 for the GL driver.
//
// Conventions of the translation (the HLSL side writes ordinary shader-model-5 code):
// - t#/s# pairs become combined samplers; each module keeps the table unit -> (t slot, s slot).
//   Pixel and compute shaders use units from 0, vertex shaders from VertexUnitBase.
// - Constant buffers (b#) become plain uniforms (GLSL blocks cannot express HLSL packing, such as
//   an int2 at offset 4); the context copies each member from the bound buffer's contents, so the
//   host structs keep the HLSL offsets.
// - Varyings get locations by semantic (case-insensitive), so stages written in different orders link.
// - RWTexture2D (u#) become image units #; four-float storage images take Device::storageFormat4().
// - `[[vk::input_attachment_index(N)]] SubpassInput<float4>` is read through framebuffer fetch from
//   colour attachment N (written through SV_TargetN): the ordered per-pixel buffers.
// - A pixel shader with outputs SV_Target0 and SV_Target1 and no attachment input is a
//   dual-source shader: its second output becomes location 0, index 1.

#include "platform/gpu/device.h"
#include "platform/gpu/formats.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Platform::Gpu {

enum class Stage { Vertex, Pixel, Compute };

inline constexpr uint32_t VertexUnitBase = 24;
inline constexpr uint32_t MaxSlots = 16;

// Component types of signature parameters, with the reflection values the program compares.
inline constexpr int ComponentUnknown = 0;
inline constexpr int ComponentUint32 = 1;
inline constexpr int ComponentSint32 = 2;
inline constexpr int ComponentFloat32 = 3;

struct SignatureParameter {
    std::string semanticName;  // as reflection reports it (upper case, without the index digits)
    uint32_t semanticIndex = 0;
    int componentType = ComponentUnknown;
    uint32_t mask = 0;         // 1, 3, 7 or 15
    int location = -1;         // GL location, -1 for built-ins
    bool builtIn = false;
};

struct TextureUnit {
    uint32_t unit;
    uint32_t textureSlot;
    int samplerSlot;  // -1: no sampler (loads only)
    bool multisample;
};

struct ImageBinding {
    uint32_t slot;
    Format format;
    bool written = true;  // false where the shader declares the image read-only
};

// One scalar, vector or matrix of a constant buffer, at its HLSL byte offset, given to GL as a
// plain uniform (HLSL packing has no GLSL block layout; see ShaderModule).
struct ConstantLeaf {
    std::string uniformName;  // "ps_cb0.m1[3].m0"
    uint32_t offset;
    int componentType;        // ComponentFloat32, ComponentSint32, ComponentUint32
    uint32_t rows;            // vector size (rows of a matrix)
    uint32_t columns;         // 1 for scalars and vectors
    uint32_t matrixStride;
    bool rowMajor;            // memory holds rows at matrixStride (SPIR-V RowMajor)
};

struct ConstantBlock {
    uint32_t slot;
    uint32_t size;  // bytes the shader declares
    std::vector<ConstantLeaf> leaves;
};

// One compiled stage: a GL shader object (shared) and what the context needs to bind it.
class ShaderModule : public std::enable_shared_from_this<ShaderModule> {
public:
    virtual ~ShaderModule();
    Stage stage() const { return stage_; }
    // The GL shader, compiled from glsl() on first use on the calling thread's context (a failed
    // compile is logged and gives 0, so the program that links it fails and is logged too).
    uint32_t glShader() const;
    uint64_t serial() const { return serial_; }
    const std::vector<SignatureParameter>& inputs() const { return inputs_; }
    const std::vector<SignatureParameter>& outputs() const { return outputs_; }
    const std::vector<TextureUnit>& textureUnits() const { return units_; }
    const std::vector<ImageBinding>& images() const { return images_; }
    const std::vector<ConstantBlock>& constantBlocks() const { return blocks_; }
    const std::vector<uint32_t>& attachmentInputs() const { return attachmentInputs_; }
    bool dualSource() const { return dualSource_; }
    const std::string& glsl() const { return glsl_; }

    // Pixel shaders drawing into an A8 (mask) target: GL holds the mask in red (R8), so this variant
    // of the stage copies the alpha of its four-component SV_Target0 into red after the shader ran.
    // The GLSL is made with the module; the GL shader is compiled once, on first use, on the
    // calling thread's context. Without such an output (or on a failed compile, which is logged)
    // the plain shader is returned.
    bool hasMaskVariant() const { return !maskGlsl_.empty(); }
    const std::string& maskGlsl() const { return maskGlsl_; }
    uint32_t glMaskShader() const;

    // Translates to GLSL; on failure returns E_InvalidArg with the reason in `error`. The GL compile
    // waits for the first use, so loading the program's shader lists costs no driver compile.
    static HResult create(Stage stage, const void* code, size_t size, std::shared_ptr<ShaderModule>& out,
                          std::string* error = nullptr);

protected:
    ShaderModule() = default;
    Stage stage_ = Stage::Pixel;
    mutable std::once_flag compileOnce_;
    mutable uint32_t shader_ = 0;
    uint64_t serial_ = 0;
    std::vector<SignatureParameter> inputs_, outputs_;
    std::vector<TextureUnit> units_;
    std::vector<ImageBinding> images_;
    std::vector<ConstantBlock> blocks_;
    std::vector<uint32_t> attachmentInputs_;
    bool dualSource_ = false;
    std::string glsl_;
    std::string maskGlsl_;
    mutable std::once_flag maskOnce_;
    mutable uint32_t maskShader_ = 0;
};

// Reflection only (no GL objects): the signatures of a SPIR-V module.
struct Reflection {
    Stage stage = Stage::Pixel;
    std::vector<SignatureParameter> inputs, outputs;
};
HResult reflect(const void* code, size_t size, Reflection& out, std::string* error = nullptr);

// True when the bytes are a SPIR-V module.
bool isSpirv(const void* code, size_t size);

// Compiles HLSL text to SPIR-V with the build's options (HLSL I/O mapping, binding bases b0 t16 s32
// u48, optimisation) and warnings as errors. `target` is "ps_5_0", "vs_5_0" or "cs_5_0". Includes
// are looked up beside sourceName. Returns false with the compiler's messages in `messages`.
// The compiler is a module beside the program, opened at the first call; a module that cannot be
// opened gives false with "cannot load the HLSL compiler: " and the loader's reason.
bool compileHlsl(const char* sourceName, const char* source, const char* entryPoint, const char* target,
                 std::vector<uint32_t>& spirv, std::string& messages);
// True once the compiler module is in the process.
bool hlslCompilerLoaded();

// The location a varying semantic gets in every stage (upper-cased name with its index).
int varyingLocation(const std::string& semanticWithIndex);

} // namespace Platform::Gpu
